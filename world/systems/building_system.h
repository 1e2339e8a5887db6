#pragma once

#include <string>

#include "world/world_system.h"

namespace world {

// Simulates the player's building; registered as "BuildingSystem".
class BuildingSystem : public WorldSystem {
 public:
  using WorldSystem::WorldSystem;

  std::string GetName() override { return "Building"; }
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;
};

}  // namespace world
