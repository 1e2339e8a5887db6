#pragma once

#include <string>

#include "world/world_system.h"

namespace world {

// Simulates the entities' collisions; registered as "CollisionSystem".
class CollisionSystem : public WorldSystem {
 public:
  using WorldSystem::WorldSystem;

  std::string GetName() override { return "Collision"; }
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;
};

}  // namespace world
