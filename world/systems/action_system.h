#pragma once

#include <string>

#include "world/world_system.h"

namespace world {

// Simulates the entities' interactions with what they reach; registered as "ActionSystem".
class ActionSystem : public WorldSystem {
 public:
  using WorldSystem::WorldSystem;

  std::string GetName() override { return "Action"; }
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;
};

}  // namespace world
