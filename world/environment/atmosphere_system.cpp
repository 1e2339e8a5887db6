#include "world/environment/atmosphere_system.h"

namespace world {

// Filled in by its own subsystem.
void AtmosphereSystem::UpdateRegions(const double& , const RegionSet&) {}

}  // namespace world
