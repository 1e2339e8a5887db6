#include "world/systems/resource_system.h"

namespace world {

// Filled in by its own subsystem.
void ResourceSystem::UpdateRegions(const double& , const RegionSet&) {}

}  // namespace world
