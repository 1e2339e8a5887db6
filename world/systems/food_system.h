#pragma once

#include "world/world_system.h"

namespace world {

// Simulates the food entities; registered as "FoodSystem".
class FoodSystem : public WorldSystem {
 public:
  using WorldSystem::WorldSystem;

  // GetName: its registration name.
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;
};

}  // namespace world
