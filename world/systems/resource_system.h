#pragma once

#include <string>

#include "world/world_system.h"

namespace world {

// Simulates the resources: their integrity and harvest; registered as "ResourceSystem".
class ResourceSystem : public WorldSystem {
 public:
  using WorldSystem::WorldSystem;

  std::string GetName() override { return "Resource"; }
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;
};

}  // namespace world
