#include "world/systems/collision_system.h"

namespace world {

// Filled in by its own subsystem.
void CollisionSystem::UpdateRegions(const double&, RegionSet) {}

}  // namespace world
