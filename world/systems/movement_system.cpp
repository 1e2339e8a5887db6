#include "world/systems/movement_system.h"

namespace world {

// Filled in by its own subsystem.
void MovementSystem::UpdateRegions(const double& , const RegionSet&) {}

}  // namespace world
