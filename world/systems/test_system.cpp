#include "world/systems/test_system.h"

namespace world {

// Filled in by its own subsystem.
void TestSystem::UpdateRegions(const double& , const RegionSet&) {}

}  // namespace world
