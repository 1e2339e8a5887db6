#include "world/systems/collision_system.h"

namespace world {

// Filled in by its own subsystem.
void CollisionSystem::UpdateRegions(const double& , const RegionSet&) {}

}  // namespace world
