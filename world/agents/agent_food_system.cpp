#include "world/agents/agent_food_system.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "assets/manager/asset_manager.h"
#include "core/lock_set.h"
#include "core/random.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "geometry/cmf.h"
#include "geometry/collision_model.h"
#include "world/agent.h"
#include "world/agents/game_asset.h"
#include "world/ai_component.h"
#include "world/entity_removal.h"
#include "world/interaction.h"
#include "world/model_component.h"
#include "world/position.h"
#include "world/region.h"
#include "world/region_manager.h"
#include "world/terrain/terrain_system.h"
#include "world/terrain_component.h"

namespace world {

using platform::math::float3;

namespace {

// A food model without collision volumes is laid this far above the ground.
constexpr float kAboveGround = 0.5f;
const char* const kFoodAsset = "sphere";

// How far above the ground the food's origin goes so that the lowest point
// of its collision model rests on the ground: food has no Movement and
// never falls.
float FoodLift(int32_t assetId) {
  const auto model = assetId < 0 ? nullptr : AssetManager::Instance()->GetModelById(assetId, AssetManager::kGameSource);
  const auto shape = model ? model->GetCollisionModel() : nullptr;
  if (!shape || shape->volumes.empty()) return kAboveGround;
  const auto bounds = shape->GetBounds();
  return bounds.extents.y - bounds.center.y;
}

// A random point of the region's rectangle, kept inside it: a draw of its
// far edge would belong to the neighbour.
std::array<float, 2> PointInRegion(const Region& region) {
  const RegionRectangle& r = region.rectangle;
  const auto [x, z] = RandomPointInRect(IntRect{r.x, r.z, r.width, r.depth});
  const auto inside = [](float v, int32_t from, int32_t size) {
    return std::min(v, std::nextafter(static_cast<float>(from + size), static_cast<float>(from)));
  };
  return {inside(x, r.x, r.width), inside(z, r.z, r.depth)};
}

}  // namespace

int32_t AgentFoodSystem::FoodsPerRegion() const { return std::max(0, config.Get<int32_t>("foodsPerRegion")); }

void AgentFoodSystem::Generate(std::function<void(float, std::string)>) {
  const auto terrain = systemManager != nullptr ? systemManager->GetSystem<TerrainSystem>("TerrainSystem") : nullptr;
  if (!terrain || regionManager == nullptr) return;
  const int width = static_cast<int>(regionManager->width);
  const int64_t regions = static_cast<int64_t>(regionManager->regionsPerSide) * regionManager->regionsPerSide;
  const int64_t count = regions * FoodsPerRegion();
  if (count <= 0) return;
  const float lift = FoodLift(GameAssetId(kFoodAsset));
  for (int64_t n = 0; n < count; ++n) {
    const auto [x, z] = RandomPointInRect(IntRect{0, 0, width, width});
    CreateFood(kFoodAsset, {x, terrain->GetHeight(x, z) + lift, z});
  }
}

void AgentFoodSystem::CreateFood(const std::string& path, float3 position) {
  if (regionManager == nullptr) return;
  const int32_t id = GameAssetId(path);
  if (id < 0) return;
  Position where(position, {0, 0, 0, 1}, {1, 1, 1});
  Collision collision(id, 0, 1.0f, true);
  Model model(id, 0);
  regionManager->CreateEntity(where, collision, model);
}

void AgentFoodSystem::UpdateRegions(const double&, const RegionSet& regions) {
  if (regionManager == nullptr) return;
  const int32_t sphereId = GameAssetId(kFoodAsset);
  const auto& types = regionManager->typeTable;
  const auto written = static_cast<uint32_t>(types.Bit<AI>() | types.Bit<Agent>());
  const auto read = written | static_cast<uint32_t>(types.Bit<Collision>() | types.Bit<Interaction>() |
                                                    types.Bit<Position>());
  TaskManager::Instance().RunTask(Task("Test1_Update", LockSet(read, written, RegionManager::GetRegionIds(regions)),
                                       [this, &regions, sphereId] { FeedAgents(regions, sphereId); }));
}

void AgentFoodSystem::FeedAgents(const RegionSet& regions, int32_t sphereId) {
  const auto& types = regionManager->typeTable;
  EntityQuery<Position, AI, Agent, Interaction> agents(
      types.Bit<Position>() | types.Bit<AI>() | types.Bit<Agent>() | types.Bit<Interaction>(), regions);
  regionManager->CollectView(agents, 0, false);
  for (auto& entity : agents) {
    const Interaction& interaction = entity.Get<Interaction>();
    if (interaction.target == 0 || !(interaction.elapsed > 0)) continue;
    const uint32_t target = interaction.target;
    const uint64_t mask = MaskOf(*regionManager, target);
    // The player's body is the food's ball too: an agent is never eaten.
    if ((mask & types.Bit<Collision>()) == 0 || (mask & types.Bit<Agent>()) != 0) continue;
    const auto proxy = regionManager->GetProxy<Collision>(target);
    if (!proxy) continue;
    const Collision& collision = proxy->Get<Collision>();
    if (sphereId < 0 || collision.modelId != sphereId || collision.assetSource != 0) continue;
    entity.Get<Agent>().energy += 1.0f;
    entity.Get<AI>().foodEaten += 1.0;
    EntityIdTableEntry entry;
    if (!regionManager->entityIds.Lookup(target, entry) || entry.regionX >= regionManager->regionsPerSide ||
        entry.regionZ >= regionManager->regionsPerSide) {
      continue;
    }
    const std::shared_ptr<Region> home = regionManager->grid[entry.regionX][entry.regionZ];
    const LockSet locks(0, static_cast<uint32_t>(mask), {home->id});
    const uint32_t eaten = collision.id;
    regionManager->deferredTasks.Add(
        Task("Test1_Delete", locks, [this, eaten, home] { ReplaceSphere(eaten, home); }));
  }
}

void AgentFoodSystem::ReplaceSphere(uint32_t sphereId, const std::shared_ptr<Region>& home) {
  RegionManager* manager = regionManager;
  if (manager == nullptr || !manager->SetComponentMask(sphereId, 0)) return;
  const auto terrain = systemManager != nullptr ? systemManager->GetSystem<TerrainSystem>("TerrainSystem") : nullptr;
  if (!terrain) return;
  // The new ball comes up in the region the eaten one lay in: each region
  // keeps the stock generation gave it, so the food stays where the agents
  // are (they are set down around the player) rather than draining away
  // to the rest of the world.
  const RegionSet region{home};
  const LockSet terrainLocks(static_cast<uint32_t>(manager->typeTable.Bit<Terrain>()), 0,
                             RegionManager::GetRegionIds(region));
  TaskManager::Instance().RunTask(Task("Test1_LockTerrain", terrainLocks, [this, manager, &terrain, &region, &home] {
    terrain->AcquireRegions(region);
    const auto [x, z] = PointInRegion(*home);
    const float3 placed{x, terrain->GetHeight(x, z) + FoodLift(GameAssetId(kFoodAsset)), z};
    const auto& types = manager->typeTable;
    const auto created = static_cast<uint32_t>(types.Bit<Model>() | types.Bit<Collision>() | types.Bit<Position>());
    manager->deferredTasks.Add(Task("Test1_Create", LockSet(0, created, manager->GetRegionIdsAt(placed)),
                                    [this, placed] { CreateFood(kFoodAsset, placed); }));
    terrain->ReleaseRegions(region);
  }));
}

}  // namespace world
