#include "world/systems/food_system.h"

namespace world {

// Filled in by its own subsystem.
void FoodSystem::UpdateRegions(const double& , const RegionSet&) {}

}  // namespace world
