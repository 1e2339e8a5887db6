/*
 * Scatters stone nodes, stones and sticks over the vertices of a terrain map as colliding
 * entities. Each placed thing is remembered with its vertex and the ground height it was placed
 * on. SettlePlacedThings must run after the heights have changed: it moves each thing by the
 * change in its ground and then forgets the list.
 */
#include <algorithm>

#include "assets/manager/asset_manager.h"
#include "core/random.h"
#include "core/said_once.h"
#include "platform/math/quaternion.h"
#include "world/asset_entity_manager.h"
#include "world/model_component.h"
#include "world/region_manager.h"
#include "world/terrain/terrain_system.h"

namespace world {

namespace {

constexpr float kFullTurn = 6.2831855f;
constexpr float kStoneNodeChance = 0.005f;
constexpr float kStoneChance = 0.01f;
constexpr float kStickChance = 0.01f;
// Nodes are sunk this far below the ground height of their vertex.
constexpr float kStoneNodeDepth = 0.5f;

platform::math::float4 ToFloat4(platform::math::quaternion q) { return {q.x, q.y, q.z, q.w}; }

// Three draws: roll, pitch, yaw.
platform::math::float4 RandomRotation() {
  // The draws go into locals because the order in which function arguments are evaluated is not
  // fixed, and the same random sequence should give the same rotation.
  const float roll = RandomFloat(0, kFullTurn);
  const float pitch = RandomFloat(0, kFullTurn);
  const float yaw = RandomFloat(0, kFullTurn);
  return ToFloat4(platform::math::quaternion::RotationRollPitchYaw(pitch, yaw, roll));
}

void SayMissing(const std::string& what) { SayOnce("The game's " + what + " is missing: a new world gets none"); }

// Returns the id of the asset's entity, or -1 after reporting it missing; callers test for a
// negative value.
int FindGameAsset(const std::string& path) {
  AssetManager* assets = AssetManager::Instance();
  AssetEntityManager* game = assets->GetGameEntityManager();
  std::shared_ptr<Entity> entity;
  if (game == nullptr || !assets->FindAssetByPath(*game, path, entity) || !entity) {
    SayMissing("asset \"" + path + "\"");
    return -1;
  }
  return entity->GetId();
}

// A placed, colliding entity drawn as the game asset; its id, 0 when none.
uint32_t CreatePlaced(RegionManager* regions, int asset, platform::math::float3 at, platform::math::float4 rotation) {
  // Callers that keep a list skip the id 0, so nothing unplaced is remembered.
  if (regions == nullptr) return 0;
  Position position(at, rotation, {1, 1, 1});
  Model model(asset, 0);
  Collision collision(asset, 0, 1.0f, true);
  return regions->CreateEntity(position, model, collision);
}

}  // namespace

// Does not add to placedThings, so SettlePlacedThings leaves such an entity where it was put.
void TerrainSystem::PlaceModelEntity(platform::math::float3 at, platform::math::float4 rotation, const std::string& path) {
  const int asset = FindGameAsset(path);
  if (asset >= 0) CreatePlaced(regionManager, asset, at, rotation);
}

void TerrainSystem::SettlePlacedThings() {
  if (!wholeWorldMap || regionManager == nullptr) return;
  for (const PlacedThing& thing : placedThings) {
    const float now = wholeWorldMap->samples[static_cast<std::size_t>(thing.i)][static_cast<std::size_t>(thing.k)].height;
    if (now == thing.ground) continue;
    // Adds the difference rather than setting the height, which keeps a node's sunken offset:
    // placed at 9.5 on ground 10, it moves to 11.5 when the ground becomes 12. An entity without a
    // proxy is passed over.
    if (const auto proxy = regionManager->GetProxy<Position>(thing.id)) proxy->Get<Position>().position.y += now - thing.ground;
  }
  placedThings.clear();
}

void TerrainSystem::PlaceStones(const Samples& samples) {
  // A side of n cells has n + 1 vertices. The smallest count wins, so the loops stay inside both
  // the world and the samples.
  const int w = std::min({worldWidth, samples.cellsX + 1, samples.cellsY + 1});
  const auto vertex = [&samples](int i, int k) -> const TerrainVertex& {
    return samples.samples[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
  };
  // Fixed stone nodes, likelier the steeper the ground.
  for (int i = 0; i < w; ++i) {
    for (int k = 0; k < w; ++k) {
      const TerrainVertex& v = vertex(i, k);
      // Flat ground has a normal with y = 1 and gives a chance of 0; at y = 0.6 the chance is at
      // most 0.005 * 0.4 = 0.002.
      const float p = RandomFloat(0, kStoneNodeChance) * (1 - v.normal.y);
      if (!RandomChance(p)) continue;
      // Drawn before the asset lookup, so a missing asset does not shift the draws for later
      // vertices.
      const platform::math::float4 q = RandomRotation();
      const int node = FindGameAsset("StoneNode");
      if (node < 0) continue;
      const uint32_t id =
          CreatePlaced(regionManager, node, {static_cast<float>(i), v.height - kStoneNodeDepth, static_cast<float>(k)}, q);
      if (id != 0) placedThings.push_back({id, i, k, v.height});
    }
  }
  // Assets do not change while the world is generated.
  const std::shared_ptr<Entity> stone = AssetManager::Instance()->GetItem("Stone");
  if (!stone) SayMissing("item \"Stone\"");
  const int stick = FindGameAsset("stick");
  const auto place = [this](int asset, int i, int k, float ground, platform::math::float4 rotation) {
    const uint32_t id = CreatePlaced(regionManager, asset, {static_cast<float>(i), ground, static_cast<float>(k)}, rotation);
    if (id != 0) placedThings.push_back({id, i, k, ground});
  };
  for (int i = 0; i < w; ++i) {
    for (int k = 0; k < w; ++k) {
      // The chance is drawn first, so each vertex uses that draw even when there is no stone item.
      if (!RandomChance(kStoneChance) || !stone) continue;
      place(stone->GetId(), i, k, vertex(i, k).height, RandomRotation());
    }
  }
  for (int i = 0; i < w; ++i) {
    for (int k = 0; k < w; ++k) {
      if (!RandomChance(kStickChance) || stick < 0) continue;
      // Sticks turn about one axis only, with a single draw. No pass checks what already stands on
      // a vertex, so things may share one.
      const float pitch = RandomFloat(0, kFullTurn);
      place(stick, i, k, vertex(i, k).height, ToFloat4(platform::math::quaternion::RotationRollPitchYaw(pitch, 0, 0)));
    }
  }
}

}  // namespace world
