#include "world/systems/construct_system.h"

namespace world {

// Filled in by its own subsystem.
void ConstructSystem::UpdateRegions(const double& , const RegionSet&) {}

}  // namespace world
