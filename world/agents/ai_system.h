#pragma once

#include <string>

#include "world/world_system.h"

namespace world {

// Simulates the agents' decisions and the evolution of their networks; registered as "AiSystem".
class AiSystem : public WorldSystem {
 public:
  using WorldSystem::WorldSystem;

  std::string GetName() override { return "AI"; }
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;
};

}  // namespace world
