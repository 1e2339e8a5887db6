#pragma once

#include <string>

#include "world/world_system.h"

namespace world {

// Simulates the world's air: its grid of temperatures and winds; registered as "AtmosphereSystem".
class AtmosphereSystem : public WorldSystem {
 public:
  using WorldSystem::WorldSystem;

  std::string GetName() override { return "Atmosphere"; }
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;
};

}  // namespace world
