#include "world/agents/agent_food_system.h"

namespace world {

// Filled in by its own subsystem.
void AgentFoodSystem::UpdateRegions(const double& , const RegionSet&) {}

}  // namespace world
