#include "world/agents/ai_system.h"

namespace world {

// Filled in by its own subsystem.
void AiSystem::UpdateRegions(const double& , const RegionSet&) {}

}  // namespace world
