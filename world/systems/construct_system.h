#pragma once

#include <string>

#include "world/world_system.h"

namespace world {

// Constructions assembled from delivered items; registered as
// "ConstructSystem". Each update, a movable item (a model asset with an
// Item) touching an entity whose model asset carries a Construct that
// requires it is consumed ("ConstructSystem_Delete"), and the construct
// takes its successor as model and collision asset.
class ConstructSystem : public WorldSystem {
 public:
  using WorldSystem::WorldSystem;

  std::string GetName() override { return "Construct"; }
  // Runs the task "ConstructSystem" over the regions.
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;

 private:
  void AdvanceConstructs(const RegionSet& regions);
  // Hands one item candidate's contacts to the constructs they touch.
  void DeliverItem(uint32_t itemEntity, int itemAssetId, const class Collision& collision);
};

}  // namespace world
