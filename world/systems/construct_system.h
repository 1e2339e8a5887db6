#pragma once

#include <string>

#include "world/world_system.h"

namespace world {

// Simulates the constructions and their assembly; registered as "ConstructSystem".
class ConstructSystem : public WorldSystem {
 public:
  using WorldSystem::WorldSystem;

  std::string GetName() override { return "Construct"; }
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;
};

}  // namespace world
