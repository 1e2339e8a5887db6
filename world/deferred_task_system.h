#pragma once

#include <string>

#include "world/world_system.h"

namespace world {

// Runs the world's deferred-task queue (RegionManager::deferredTasks) each
// time its countdown runs out; registered as "DeferredTaskSystem".
class DeferredTaskSystem : public WorldSystem {
 public:
  using WorldSystem::WorldSystem;

  std::string GetName() override { return "DeferredTask"; }
  // Neither argument is used: the queue names its own regions.
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;
};

}  // namespace world
