#pragma once

#include <memory>
#include <string>

#include "world/world_system.h"

namespace world {

class AtmosphereSystem;
class TerrainSystem;

// Grows the world's trees and grass; registered as "PlantSystem". Finds the
// terrain and atmosphere systems by registration name when initialised.
class PlantSystem : public WorldSystem {
 public:
  using WorldSystem::WorldSystem;

  std::string GetName() override { return "Plant"; }
  // May run more than once: a new world initialises its systems twice.
  void Initialize() override;
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;

  const std::shared_ptr<TerrainSystem>& GetTerrain() const { return terrain; }
  const std::shared_ptr<AtmosphereSystem>& GetAtmosphere() const { return atmosphere; }

 private:
  std::shared_ptr<TerrainSystem> terrain;
  std::shared_ptr<AtmosphereSystem> atmosphere;
};

}  // namespace world
