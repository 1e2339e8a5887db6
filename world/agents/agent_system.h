#pragma once

#include <string>

#include "world/world_system.h"

namespace world {

// Simulates the agents' bodies: actions, movement, energy and age; registered as "AgentSystem".
class AgentSystem : public WorldSystem {
 public:
  using WorldSystem::WorldSystem;

  std::string GetName() override { return "Agent"; }
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;
};

}  // namespace world
