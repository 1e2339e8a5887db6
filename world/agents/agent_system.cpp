#include "world/agents/agent_system.h"

namespace world {

// Filled in by its own subsystem.
void AgentSystem::UpdateRegions(const double& , const RegionSet&) {}

}  // namespace world
