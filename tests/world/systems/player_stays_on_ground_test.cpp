#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "geometry/convex_hull.h"
#include "platform/debug_output.h"
#include "tests/world/systems/generated_world.h"
#include "tests/world/systems/play_assets.h"
#include "tests/world/world_fixture.h"
#include "world/agent_input.h"
#include "world/entity_id_table.h"
#include "world/model_component.h"
#include "world/movement.h"
#include "world/collision_component.h"
#include "world/component_view.h"
#include "world/player_component.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/systems/collision_system.h"
#include "world/terrain/terrain_system.h"
#include "world/world.h"

namespace {

using namespace world;
using generated_world::PlayerOnGeneratedGround;
using platform::math::float3;

// Whatever the seed, the player of a new world stands on dry land at the
// spawn point, at rest, with the pickaxe on the ground within reach ahead.
TEST_F(PlayerOnGeneratedGround, ANewPlayerStandsOnLandWithTheToolAhead) {
  for (const int seed : {7, 424242}) {
    SCOPED_TRACE(seed);
    const std::string name = "Seed " + std::to_string(seed);
    float3 toolAt{0, 0, 0};
    {
      World created(Saves(), name, Template());
      created.Create(seed, {});
      RegionManager& regions = *created.GetRegionManager();
      auto terrain = created.GetSystem<TerrainSystem>("TerrainSystem");
      ASSERT_TRUE(terrain);
      const auto players = Having<Player>(regions);
      ASSERT_EQ(players.size(), 1u);
      const uint32_t player = players[0];
      const float3 spawn = regions.GetProxy<Position>(player)->Get<Position>().position;
      EXPECT_EQ(spawn.x, 28.0f);
      EXPECT_EQ(spawn.z, 28.0f);
      const float ground = terrain->GetHeight(28.0f, 28.0f);
      EXPECT_GT(ground, 1.0f) << "the spawn point lies in the sea";
      // The test's sphere: radius 0.5 about the origin.
      EXPECT_NEAR(spawn.y, ground + 0.5f, 1e-3f);

      const auto tools = Pickaxes(regions);
      ASSERT_EQ(tools.size(), 1u);
      toolAt = regions.GetProxy<Position>(tools[0])->Get<Position>().position;
      EXPECT_NEAR(toolAt.x, 28.0f, 0.01f);
      EXPECT_GT(toolAt.z, 28.5f) << "ahead of the player's first view (+z)";
      EXPECT_LT(toolAt.z, 29.5f);
      EXPECT_NEAR(toolAt.y, terrain->GetHeight(toolAt.x, toolAt.z) + 0.04f, 1e-3f) << "lying on the ground";
      EntityIdTableEntry* entry = nullptr;
      ASSERT_TRUE(regions.entityIds.Find(tools[0], entry));
      EXPECT_EQ(entry->mask, regions.typeTable.Bit<Position>() | regions.typeTable.Bit<Model>() |
                                 regions.typeTable.Bit<Collision>())
          << "a resting collider";

      // On foot: at rest on the ground within a few frames, and it stays.
      regions.GetProxy<Agent>(player)->Get<Agent>().movementState = 0;
      regions.GetProxy<Collision>(player)->Get<Collision>().enabled = 1;
      for (int frame = 0; frame < 10; ++frame) created.Update(1.0 / 60.0);
      const float3 settled = regions.GetProxy<Position>(player)->Get<Position>().position;
      for (int frame = 0; frame < 120; ++frame) created.Update(1.0 / 60.0);
      const float3 later = regions.GetProxy<Position>(player)->Get<Position>().position;
      EXPECT_NEAR(later.x, settled.x, 1e-3f);
      EXPECT_NEAR(later.y, settled.y, 1e-3f);
      EXPECT_NEAR(later.z, settled.z, 1e-3f);
      EXPECT_NEAR(later.y, ground + 0.5f, 0.02f);
    }
    // Saved with the world and read back.
    World reopened(Saves(), name, Template());
    reopened.ReadConfig();
    reopened.CreateSystems();
    RegionManager& regions = *reopened.GetRegionManager();
    const auto tools = Pickaxes(regions);
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(regions.GetProxy<Position>(tools[0])->Get<Position>().position, toolAt);
  }
}

TEST_F(PlayerOnGeneratedGround, WalkingPlayerStaysOnTheTerrain) {
  World created(Saves(), "Hills", Template());
  created.Create(7, {});
  RegionManager& regions = *created.GetRegionManager();
  auto terrain = created.GetSystem<TerrainSystem>("TerrainSystem");
  ASSERT_TRUE(terrain);
  const uint32_t player = Having<Player>(regions).at(0);
  // As after the walking toggle and a first look: on foot, colliding,
  // facing +z.
  regions.GetProxy<Agent>(player)->Get<Agent>().movementState = 0;
  regions.GetProxy<Agent>(player)->Get<Agent>().forward = {1, 0, 0};
  regions.GetProxy<Collision>(player)->Get<Collision>().enabled = 1;

  float lowest = 1e9f;
  const float3 walkStart = regions.GetProxy<Position>(player)->Get<Position>().position;
  for (int frame = 0; frame < 600; ++frame) {
    regions.GetProxy<Agent>(player)->Get<Agent>().inputs = frame < 300 ? static_cast<uint32_t>(MoveForward) : 0u;
    created.Update(1.0 / 60.0);
    const float3 at = regions.GetProxy<Position>(player)->Get<Position>().position;
    const float ground = GroundUnder(*terrain, at);
    lowest = std::min(lowest, at.y - 0.5f - ground);
    ASSERT_GE(at.y - 0.5f, ground - 0.1f) << "frame " << frame << " at (" << at.x << ", " << at.y << ", " << at.z << ")";
  }
  const float3 end = regions.GetProxy<Position>(player)->Get<Position>().position;
  // Five seconds at walking speed carried it well over the ground, and it
  // stopped when the key was let go.
  EXPECT_GT(std::hypot(end.x - walkStart.x, end.z - walkStart.z), 10.0f);
  EXPECT_EQ(regions.GetProxy<Movement>(player)->Get<Movement>().velocity, (float3{0, 0, 0}));
  EXPECT_GT(lowest, -0.1f);
}

}  // namespace

// Hand-edited tool entries: only the ones naming a model and landing inside
// the world are laid out.
TEST_F(PlayerOnGeneratedGround, SpawnItemsOutsideTheWorldOrWithoutAModelAreSkipped) {
  WriteTemplate(R"({"width": 128, "regionWidth": 64})");
  WriteSystemConfig("TerrainSystem", R"({"enabled": true, "updatePeriod": 1, "flat": true, "sampleSpacing": 16})");
  WriteSystemConfig("PlayerSystem", R"({"enabled": true, "updatePeriod": 1, "spawnItems": [
      {"model": "pickaxe", "x": 1, "z": 1},
      {"model": "pickaxe", "x": 1e39, "z": 0},
      {"model": "pickaxe", "x": -500, "z": 0},
      {"model": "pickaxe", "x": 0, "z": 5000},
      {"x": 0, "z": 1},
      {"model": "no such model", "x": 0, "z": 1},
      "pickaxe"]})");
  World created(Saves(), "Edited", Template());
  created.Create(7, {});
  RegionManager& regions = *created.GetRegionManager();
  const auto tools = Pickaxes(regions);
  ASSERT_EQ(tools.size(), 1u);
  const float3 at = regions.GetProxy<Position>(tools[0])->Get<Position>().position;
  EXPECT_EQ(at.x, 29.0f);
  EXPECT_EQ(at.z, 29.0f);
}

// Trees grow wherever the ground allows, the spawn point too: none is left
// standing on the levelled ground where the player arrives.
TEST_F(PlayerOnGeneratedGround, NoTreeStandsWhereThePlayerArrives) {
  WriteTemplate(R"({"width": 128, "regionWidth": 32})");
  WriteSystemConfig("TerrainSystem", R"({"enabled": true, "updatePeriod": 1, "flat": true, "sampleSpacing": 16})");
  WriteSystemConfig("PlantSystem", R"({"enabled": true, "updatePeriod": 1, "trees": true, "grass": true})");
  int treesElsewhere = 0;
  for (int seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    World created(Saves(), "Trees " + std::to_string(seed), Template());
    created.Create(seed, {});
    RegionManager& regions = *created.GetRegionManager();
    for (uint32_t id : Having<Collision>(regions)) {
      if (regions.GetProxy<Collision>(id)->Get<Collision>().assetSource != AssetManager::kWorldSource) continue;
      const float3 at = regions.GetProxy<Position>(id)->Get<Position>().position;
      const float distance = std::hypot(at.x - 28.0f, at.z - 28.0f);
      EXPECT_GT(distance, 7.0f) << "a tree at (" << at.x << ", " << at.z << ")";
      treesElsewhere += distance > 7.0f ? 1 : 0;
    }
  }
  // The clearing is all that keeps them off: trees grow all round it.
  EXPECT_GT(treesElsewhere, 100);
}

// What other systems left on the spawn site (here food) keeps its height
// above the ground when the site is levelled under it.
TEST_F(PlayerOnGeneratedGround, ThingsOnTheSpawnSiteMoveWithTheLevelledGround) {
  WriteTemplate(R"({"width": 128, "regionWidth": 32})");
  WriteSystemConfig("PlantSystem", R"({"enabled": false, "updatePeriod": 1})");
  WriteSystemConfig("AgentFoodSystem", R"({"enabled": true, "updatePeriod": 1, "foodsPerRegion": 100})");
  int onSite = 0;
  float levelled = 0;
  for (const int seed : {7, 424242}) {
    SCOPED_TRACE(seed);
    World created(Saves(), "Food " + std::to_string(seed), Template());
    created.Create(seed, {});
    RegionManager& regions = *created.GetRegionManager();
    auto terrain = created.GetSystem<TerrainSystem>("TerrainSystem");
    ASSERT_TRUE(terrain);
    const uint32_t player = Having<Player>(regions).at(0);
    const int sphere = regions.GetProxy<Collision>(player)->Get<Collision>().modelId;
    for (uint32_t id : Having<Collision>(regions)) {
      if (id == player || regions.GetProxy<Collision>(id)->Get<Collision>().modelId != sphere) continue;
      const float3 at = regions.GetProxy<Position>(id)->Get<Position>().position;
      if (std::hypot(at.x - 28.0f, at.z - 28.0f) > 7.0f) continue;
      ++onSite;
      EXPECT_NEAR(at.y, terrain->GetHeight(at.x, at.z) + 0.5f, 1e-3f) << "food at (" << at.x << ", " << at.z << ")";
    }
    levelled = std::max(levelled, std::abs(terrain->GetHeight(28.0f, 28.0f) - terrain->GetHeight(33.0f, 28.0f)));
  }
  EXPECT_GE(onSite, 4);
  // The site was levelled from uneven ground, or the test shows nothing.
  EXPECT_LT(levelled, 1e-3f);
}

namespace {

// A game model drawn by a box mesh but without collision volumes, as a
// player's own model converted from a file without a collision node is.
int MeshOnlyModel(const std::string& name, float3 half) {
  if (const int earlier = terrain_test::FindGameAsset(name)) return earlier;
  auto cmf = std::make_shared<geometry::CMF>(name);
  const int group = cmf->AddLodGroup(1000);
  geometry::Mesh mesh;
  if (half.x > 0) mesh.AddPart(play_test::BoxPart(half));
  cmf->AddMesh(mesh, group);
  return AssetManager::Instance()->AddModel(cmf, AssetManager::kGameSource);
}

}  // namespace

// A spawn item whose model has meshes but no collision volumes lies on the
// ground by its meshes' shape and can be lifted, in the new world and when
// it is opened again; the game's model gains no volumes. A model with
// neither meshes nor volumes is not laid.
TEST_F(PlayerOnGeneratedGround, ASpawnItemWithoutCollisionVolumesLiesOnTheGroundByItsMeshes) {
  const int own = MeshOnlyModel("own_tool", {0.2f, 0.1f, 0.4f});
  MeshOnlyModel("nothing_drawn", {0, 0, 0});
  WriteTemplate(R"({"width": 128, "regionWidth": 64})");
  WriteSystemConfig("TerrainSystem", R"({"enabled": true, "updatePeriod": 1, "flat": true, "sampleSpacing": 16})");
  WriteSystemConfig("PlayerSystem", R"({"enabled": true, "updatePeriod": 1, "spawnItems": [
      {"model": "own_tool", "x": 1, "z": 1},
      {"model": "own_tool", "x": -1, "z": 1},
      {"model": "nothing_drawn", "x": 0, "z": 2}]})");
  AssetManager* assets = AssetManager::Instance();
  std::vector<float3> laidAt;
  const std::filesystem::path log = Saves().parent_path() / "debug.log";
  {
    World created(Saves(), "Own tool", Template());
    ASSERT_TRUE(platform::SetDebugLogFile(log));
    created.Create(7, {});
    platform::CloseDebugLogFile();
    EXPECT_NE(world_test::ReadBytes(log).find(
                  "Spawn item nothing_drawn is not laid: its model has neither collision volumes nor meshes\n"),
              std::string::npos);
    RegionManager& regions = *created.GetRegionManager();
    auto terrain = created.GetSystem<TerrainSystem>("TerrainSystem");
    ASSERT_TRUE(terrain);
    int bodyId = 0;
    for (uint32_t id : Having<Model, Collision>(regions)) {
      const Collision& body = regions.GetProxy<Collision>(id)->Get<Collision>();
      const Model& look = regions.GetProxy<Model>(id)->Get<Model>();
      if (body.assetSource != AssetManager::kWorldSource) continue;
      const auto model = assets->GetModelById(body.modelId, body.assetSource);
      ASSERT_TRUE(model);
      // The trees collide as cylinders.
      const auto shape = model->GetCollisionModel();
      ASSERT_TRUE(shape && !shape->volumes.empty());
      if (!dynamic_cast<const geometry::ConvexHull*>(shape->volumes[0].get())) continue;
      EXPECT_EQ(shape->volumes.size(), 1u);
      EXPECT_EQ(look.modelAssetId, body.modelId);
      EXPECT_EQ(look.assetSource, body.assetSource);
      EXPECT_TRUE(body.enabled);
      // Both items of the model share one colliding copy.
      if (bodyId != 0) {
        EXPECT_EQ(body.modelId, bodyId);
      }
      bodyId = body.modelId;
      const float3 at = regions.GetProxy<Position>(id)->Get<Position>().position;
      EXPECT_NEAR(at.y, terrain->GetHeight(at.x, at.z) + 0.1f, 1e-3f) << "lying on the ground";
      laidAt.push_back(at);
    }
    ASSERT_EQ(laidAt.size(), 2u);
    const auto copy = assets->GetModelById(bodyId, AssetManager::kWorldSource);
    // Light enough to lift: a hull of unknown material weighs its default.
    EXPECT_GT(copy->GetCollisionModel()->GetMass(), 0.0f);
    EXPECT_EQ(copy->GetCollisionModel()->GetBounds().extents, (float3{0.2f, 0.1f, 0.4f}));
    EXPECT_FALSE(assets->GetModelById(own, AssetManager::kGameSource)->GetCollisionModel())
        << "the game's model stays without volumes";
  }
  // Opened again, the copy read from the world's folder still collides.
  World reopened(Saves(), "Own tool", Template());
  reopened.ReadConfig();
  reopened.CreateSystems();
  RegionManager& regions = *reopened.GetRegionManager();
  int found = 0;
  for (uint32_t id : Having<Collision>(regions)) {
    const float3 at = regions.GetProxy<Position>(id)->Get<Position>().position;
    if (std::find(laidAt.begin(), laidAt.end(), at) == laidAt.end()) continue;
    const Collision& body = regions.GetProxy<Collision>(id)->Get<Collision>();
    const auto shape = CollisionModelOf(body);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->volumes.size(), 1u);
    ++found;
  }
  EXPECT_EQ(found, 2);
}
