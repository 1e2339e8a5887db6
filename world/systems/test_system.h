#pragma once

#include "world/world_system.h"

namespace world {

// Simulates the test entities; registered as "TestSystem".
class TestSystem : public WorldSystem {
 public:
  using WorldSystem::WorldSystem;

  // GetName: its registration name.
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;
};

}  // namespace world
