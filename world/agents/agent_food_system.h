#pragma once

#include <string>

#include "world/world_system.h"

namespace world {

// Simulates the agents' eating; registered as "AgentFoodSystem".
class AgentFoodSystem : public WorldSystem {
 public:
  using WorldSystem::WorldSystem;

  std::string GetName() override { return "Test1"; }
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;
};

}  // namespace world
