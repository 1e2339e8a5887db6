#include "world/systems/building_system.h"

namespace world {

// Filled in by its own subsystem.
void BuildingSystem::UpdateRegions(const double& , const RegionSet&) {}

}  // namespace world
