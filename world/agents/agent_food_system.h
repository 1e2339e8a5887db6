#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/math/vector.h"
#include "world/collision_component.h"
#include "world/world_system.h"

namespace world {

class Region;

// Keeps a stock of food spheres (the game asset "sphere") for the evolving
// agents: generation scatters "foodsPerRegion" per region over the terrain;
// an agent whose interaction touches one gains 1.0 energy and 1.0 foodEaten,
// and the sphere is replaced at a random point of the region it lay in by
// deferred tasks ("Test1_Delete", "Test1_LockTerrain", "Test1_Create"), so
// every region keeps its stock. Registered as "AgentFoodSystem", reports
// "Test1".
class AgentFoodSystem : public WorldSystem {
 public:
  using WorldSystem::WorldSystem;

  std::string GetName() override { return "Test1"; }
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;
  void Generate(std::function<void(float, std::string)> progress) override;

  // A food entity (position, collision, model) of the game asset at `path`,
  // created at once; nothing when there is no such asset.
  void CreateFood(const std::string& path, platform::math::float3 position);

  // "foodsPerRegion"; a negative value counts as none.
  int32_t FoodsPerRegion() const;

 private:
  void FeedAgents(const RegionSet& regions, int32_t sphereId);
  // Body of "Test1_Delete": deletes the eaten sphere and, when it was still
  // there, places its replacement in `home`, the region it lay in.
  void ReplaceSphere(uint32_t sphereId, const std::shared_ptr<Region>& home);
};

}  // namespace world
