#include "world/systems/action_system.h"

namespace world {

// Filled in by its own subsystem.
void ActionSystem::UpdateRegions(const double& , const RegionSet&) {}

}  // namespace world
