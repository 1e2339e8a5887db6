#pragma once

#include <string>

#include "world/world_system.h"

namespace world {

// Simulates the entities' movement and region changes; registered as "MovementSystem".
class MovementSystem : public WorldSystem {
 public:
  using WorldSystem::WorldSystem;

  std::string GetName() override { return "Movement"; }
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;
};

}  // namespace world
