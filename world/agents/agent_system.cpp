#include "world/agents/agent_system.h"

namespace world {

// Filled in by its own subsystem.
void AgentSystem::UpdateRegions(const double&, RegionSet) {}

}  // namespace world
