#include "world/environment/plant_system.h"

#include "world/environment/atmosphere_system.h"
#include "world/terrain/terrain_system.h"

namespace world {

void PlantSystem::Initialize() {
  terrain = systemManager->GetSystem<TerrainSystem>("TerrainSystem");
  atmosphere = systemManager->GetSystem<AtmosphereSystem>("AtmosphereSystem");
}

// Filled in by its own subsystem.
void PlantSystem::UpdateRegions(const double& , const RegionSet&) {}

}  // namespace world
