// The things of a new world as shipped, played the way the player plays
// them: found lying about, picked up and dropped, struck, dug, and brought
// to a construction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/manager/asset_manager.h"
#include "tests/world/shipped/shipped_things.h"
#include "tests/world/shipped/shipped_world.h"
#include "tests/world/systems/fake_player_input.h"
#include "world/agent.h"
#include "world/agent_input.h"
#include "world/asset_entity_manager.h"
#include "world/collision_component.h"
#include "world/model_component.h"
#include "world/movement.h"
#include "world/player_component.h"
#include "world/terrain/terrain_system.h"

namespace shipped_world {
namespace {

using platform::math::float3;
using world::Agent;
using world::Collision;
using world::Model;
using world::Position;

constexpr int kPickUpKey = 0x50;  // P
constexpr int kUseKey = 0x49;     // I
constexpr int kDropKey = 0x51;    // Q
constexpr double kFrame = 0.05;
constexpr float3 kSpawn{28, 0, 28};

class WorldThingsTest : public ShippedWorldTest {
 protected:
  WorldThingsTest() {
    input.keyBindings = {{static_cast<int>(world::AgentInput::PickUp), kPickUpKey},
                         {static_cast<int>(world::AgentInput::Interact), kUseKey},
                         {static_cast<int>(world::AgentInput::Drop), kDropKey}};
    input.mouse.positionMode = platform::Mouse::Mode::Relative;
    terrain = world.System<world::TerrainSystem>("TerrainSystem");
    // Heights read here are the file's, wherever the player is.
    everywhere = world.Regions().GetAllRegions();
    terrain->AcquireRegions(everywhere);
  }
  ~WorldThingsTest() override { terrain->ReleaseRegions(everywhere); }

  uint32_t PlayerId() {
    const auto ids = world.Having<world::Player>();
    return ids.empty() ? 0 : ids.front();
  }
  Agent& PlayerAgent() { return world.Regions().GetProxy<Position, Agent>(PlayerId())->Get<Agent>(); }
  uint32_t Held() { return PlayerAgent().heldItem; }
  bool Exists(uint32_t id) { return world.Regions().GetProxy<Position>(id) != nullptr; }
  Position& PoseOf(uint32_t id) { return world.Regions().GetProxy<Position>(id)->Get<Position>(); }
  Collision& BodyOf(uint32_t id) { return world.Regions().GetProxy<Collision>(id)->Get<Collision>(); }
  Model& LookOf(uint32_t id) { return world.Regions().GetProxy<Model>(id)->Get<Model>(); }
  float Ground(float x, float z) { return terrain->GetHeight(x, z); }

  // The entities drawn as the model asset (id, source).
  std::vector<uint32_t> DrawnAs(int asset, int source = AssetManager::kGameSource) {
    return shipped_world::DrawnAs(world, asset, source);
  }

  // The one of `ids` nearest to `to`.
  uint32_t Nearest(const std::vector<uint32_t>& ids, float3 to) { return shipped_world::Nearest(world, ids, to); }

  // The flying player put where its eye sees `target` from 0.6 away
  // horizontally (from the side `from` points to) and 0.7 above, looking at it.
  void AimAt(float3 target, float3 from = {0, 0, -1}) {
    const float3 eye = target + from * 0.6f + float3{0, 0.7f, 0};
    PlaceEye(eye, target - eye);
  }
  void PlaceEye(float3 eye, float3 look) {
    const uint32_t player = PlayerId();
    auto proxy = world.Regions().GetProxy<Position, world::Movement, Agent>(player);
    ASSERT_NE(proxy, nullptr);
    proxy->Get<Position>().position = eye - proxy->Get<Agent>().eyeOffset;
    proxy->Get<world::Movement>().velocity = {0, 0, 0};
    proxy->Get<Agent>().forward = platform::math::Normalize(look);
  }

  // Holds the key for frames until `done`, at most `limit` frames; lets go.
  bool HoldUntil(int key, const std::function<bool()>& done, int limit = 60) {
    play_test::FakePlayerInput::Press(input.keys, key);
    for (int frame = 0; frame < limit && !done(); ++frame) world.Tick(kFrame);
    input.keys.bits[key / 32] &= ~(1u << (key % 32));
    world.Tick(kFrame);
    return done();
  }
  void Tap(int key) {
    HoldUntil(key, [] { return false; }, 1);
  }

  bool PickUp(uint32_t thing) {
    AimAt(PoseOf(thing).position);
    return HoldUntil(kPickUpKey, [&] { return Held() == thing; });
  }

  uint32_t TakePickaxe() {
    const uint32_t pickaxe = Nearest(DrawnAs(GameAssetId("pickaxe")), kSpawn);
    EXPECT_NE(pickaxe, 0u);
    const bool taken = PickUp(pickaxe);
    EXPECT_TRUE(taken) << "the pickaxe by the spawn point was not taken";
    return taken ? pickaxe : 0;
  }

  // A flat spot of the levelled spawn site with nothing lying within 2.
  float3 FreeSpot(int skip) {
    const uint32_t player = PlayerId();
    std::vector<float3> bodies;
    world.ForEach<Collision>([&](const auto& entity) {
      if (entity.template Get<Position>().id != player) bodies.push_back(entity.template Get<Position>().position);
    });
    for (int dz = -4; dz <= 4; dz += 2) {
      for (int dx = -4; dx <= 4; dx += 2) {
        const float3 spot{kSpawn.x + static_cast<float>(dx), 0, kSpawn.z + static_cast<float>(dz)};
        const bool clear = std::none_of(bodies.begin(), bodies.end(),
                                        [&](float3 body) { return HorizontalDistance(body, spot) < 2.0f; });
        if (clear && skip-- == 0) return {spot.x, Ground(spot.x, spot.z), spot.z};
      }
    }
    ADD_FAILURE() << "no free spot on the spawn site";
    return kSpawn;
  }

  play_test::InstalledInput installed;
  play_test::FakePlayerInput& input = *installed.input;
  std::shared_ptr<world::TerrainSystem> terrain;
  RegionManager::RegionSet everywhere;
};

TEST_F(WorldThingsTest, StonesStoneNodesAndSticksLieInANewWorld) {
  const std::shared_ptr<Entity> stone = AssetManager::Instance()->GetItem("Stone");
  ASSERT_NE(stone, nullptr);
  const std::map<std::string, int> kinds = {
      {"StoneNode", GameAssetId("StoneNode")}, {"Stone", stone->GetId()}, {"stick", GameAssetId("stick")}};
  // Stones and sticks lie with their middle on the ground, half in sight;
  // a stone node is set half its height into it. Off the spawn site (its
  // levelling moves what lies there on its own).
  const std::map<std::string, float> sunk = {{"StoneNode", 0.5f}, {"Stone", 0.0f}, {"stick", 0.0f}};
  for (const auto& [name, asset] : kinds) {
    ASSERT_GE(asset, 0) << name;
    const auto placed = DrawnAs(asset);
    EXPECT_GT(placed.size(), 100u) << name;
    int wrong = 0;
    for (uint32_t id : placed) {
      EXPECT_TRUE(BodyOf(id).enabled) << name;
      const float3 at = PoseOf(id).position;
      if (HorizontalDistance(at, kSpawn) < 10.0f) continue;
      const float depth = Ground(at.x, at.z) - at.y;
      if (!(std::fabs(depth - sunk.at(name)) < 0.01f) && ++wrong <= 3) {
        ADD_FAILURE() << name << " at " << at.x << ", " << at.z << " lies " << depth << " under the ground";
      }
    }
    EXPECT_EQ(wrong, 0) << name;
  }
}

TEST_F(WorldThingsTest, AStoneIsPickedUpAndDroppedBackOntoTheGround) {
  const std::shared_ptr<Entity> kind = AssetManager::Instance()->GetItem("Stone");
  ASSERT_NE(kind, nullptr);
  const uint32_t stone = Nearest(DrawnAs(kind->GetId()), kSpawn);
  ASSERT_NE(stone, 0u);
  ASSERT_TRUE(PickUp(stone)) << "the stone was not lifted";
  // Carried to the spawn site and held before the eyes, looking ahead.
  const float3 spot = FreeSpot(0);
  PlaceEye(spot + float3{0, 1.3f, -0.75f}, {0, 0, 1});
  world.Tick(kFrame, 3);
  const float3 held = PoseOf(stone).position;
  EXPECT_NEAR(held.y, spot.y + 1.3f, 0.05f) << "a carried stone is held before the eyes";

  Tap(kDropKey);
  EXPECT_EQ(Held(), 0u);
  for (int frame = 0; frame < 100 && !BodyOf(stone).rest; ++frame) world.Tick(kFrame);
  ASSERT_TRUE(Exists(stone));
  EXPECT_TRUE(BodyOf(stone).rest) << "the dropped stone never came to rest";
  const float3 lying = PoseOf(stone).position;
  EXPECT_NEAR(lying.y, Ground(lying.x, lying.z), 0.1f);
  EXPECT_LT(HorizontalDistance(lying, held), 0.3f) << "it fell straight down";
}

// A tree weighs far more than a player carries, and a pickaxe fells it
// only after several blows, wearing a little at each.
TEST_F(WorldThingsTest, ATreeCannotBeLiftedAndFallsToSeveralBlowsOfThePickaxe) {
  std::shared_ptr<Entity> treeAsset;
  AssetEntityManager* worldAssets = AssetManager::Instance()->GetWorldEntityManager();
  ASSERT_NE(worldAssets, nullptr);
  ASSERT_TRUE(AssetManager::Instance()->FindAssetByPath(*worldAssets, "tree", treeAsset));
  const uint32_t tree = Nearest(DrawnAs(treeAsset->GetId(), AssetManager::kWorldSource), kSpawn);
  ASSERT_NE(tree, 0u);
  const float3 trunk = PoseOf(tree).position + float3{0, 1.2f, 0};

  AimAt(trunk);
  HoldUntil(kPickUpKey, [&] { return Held() != 0; }, 20);
  EXPECT_EQ(Held(), 0u) << "the tree was lifted";

  const uint32_t pickaxe = TakePickaxe();
  ASSERT_NE(pickaxe, 0u);
  AimAt(trunk);
  int blows = 0;
  float integrity = BodyOf(tree).integrity;
  HoldUntil(
      kUseKey,
      [&] {
        // The blow that cuts it may take it away before it is seen.
        if (!Exists(tree)) return true;
        if (BodyOf(tree).integrity < integrity) ++blows, integrity = BodyOf(tree).integrity;
        return false;
      },
      600);
  if (!Exists(tree) && integrity > 0) ++blows;
  EXPECT_FALSE(Exists(tree)) << "the tree still stands after " << blows << " blows";
  EXPECT_GE(blows, 3);
  EXPECT_LE(blows, 20);
  EXPECT_EQ(Held(), pickaxe) << "the pickaxe broke on a tree";
  EXPECT_GT(BodyOf(pickaxe).integrity, 0.5f);
}

// One blow of the pickaxe takes much off snow, less off dirt and turf, and
// next to nothing off stone.
TEST_F(WorldThingsTest, OneBlowDigsLessTheStrongerTheGround) {
  struct Case {
    const char* name;
    uint8_t kind;
  };
  const Case cases[] = {{"snow", world::kSnow}, {"grass", world::kGrass}, {"dirt", world::kDirt}, {"stone", world::kStone}};
  ASSERT_NE(TakePickaxe(), 0u);
  std::map<std::string, float> dug;
  int spot = 0;
  for (const Case& c : cases) {
    const float3 at = FreeSpot(spot++);
    const int x = static_cast<int>(at.x), z = static_cast<int>(at.z);
    world::TerrainVertex vertex = terrain->GetVertex(x, z);
    // The case's material on top, thick enough for one blow.
    for (auto& layer : vertex.layers) {
      if (layer.kind != world::kStone) layer.amount = layer.kind == c.kind ? 5.0f : 0.0f;
    }
    terrain->SetVertex(x, z, vertex);
    const float before = terrain->GetVertex(x, z).height;
    AimAt({static_cast<float>(x), before, static_cast<float>(z)});
    HoldUntil(kUseKey, [&] { return terrain->GetVertex(x, z).height != before; });
    dug[c.name] = before - terrain->GetVertex(x, z).height;
    EXPECT_EQ(terrain->GetVertex(x, z).TopLayer().kind, c.kind) << c.name;
  }
  EXPECT_GT(dug["snow"], 2 * dug["dirt"]);
  EXPECT_GT(dug["dirt"], dug["grass"]);
  EXPECT_GT(dug["grass"], 10 * dug["stone"]);
  EXPECT_GT(dug["stone"], 0.0f);
  EXPECT_LE(dug["snow"], 1.0f);
}

TEST_F(WorldThingsTest, ADirtItemThatComesToRestBecomesGround) {
  const int dirt = GameAssetId("Dirt");
  ASSERT_GE(dirt, 0);
  const float3 at = FreeSpot(0);
  const int x = static_cast<int>(std::lround(at.x)), z = static_cast<int>(std::lround(at.z));
  const float before = terrain->GetVertex(x, z).height;
  Position pose(at + float3{0, 1, 0}, {0, 0, 0, 1}, {1, 1, 1});
  world::Movement movement({0, 0, 0}, {0, 0, 0});
  Collision collision(dirt, AssetManager::kGameSource, 1.0f, true);
  Model look(dirt, AssetManager::kGameSource);
  const uint32_t clod = world.Regions().CreateEntity(pose, movement, collision, look);

  world.Tick(kFrame, 2);
  EXPECT_TRUE(Exists(clod)) << "gone while still falling";
  EXPECT_EQ(terrain->GetVertex(x, z).height, before);
  for (int frame = 0; frame < 100 && Exists(clod); ++frame) world.Tick(kFrame);
  EXPECT_FALSE(Exists(clod)) << "the clod lies on the ground and stays an item";
  EXPECT_NEAR(terrain->GetVertex(x, z).height, before + 0.1f, 1e-4f);
  world.Tick(kFrame, 10);
  EXPECT_NEAR(terrain->GetVertex(x, z).height, before + 0.1f, 1e-4f) << "returned more than once";
}

TEST_F(WorldThingsTest, AStickDroppedOntoTheFirePitMakesACampfireThatOutlastsCloseAndContinue) {
  const int campfire = GameAssetId("campfire");
  ASSERT_GE(campfire, 0);
  const uint32_t pit = Nearest(DrawnAs(GameAssetId("fire_pit")), kSpawn);
  ASSERT_NE(pit, 0u) << "a new world has no fire pit by the spawn point";
  const float3 pitAt = PoseOf(pit).position;
  const uint32_t stick = Nearest(DrawnAs(GameAssetId("stick")), pitAt);
  ASSERT_TRUE(PickUp(stick)) << "the stick was not lifted";

  // Held over the pit, then let go: it falls onto it.
  PlaceEye(pitAt + float3{0, 1.5f, -0.5f}, {0, -0.8f, 0.5f});
  world.Tick(kFrame, 3);
  Tap(kDropKey);
  EXPECT_EQ(Held(), 0u);
  for (int frame = 0; frame < 100 && Exists(stick); ++frame) world.Tick(kFrame);
  EXPECT_FALSE(Exists(stick)) << "the stick was not taken by the fire pit";
  EXPECT_EQ(LookOf(pit).modelAssetId, campfire);
  EXPECT_EQ(BodyOf(pit).modelId, campfire);

  world.CloseAndContinue();
  ASSERT_TRUE(Exists(pit));
  EXPECT_EQ(LookOf(pit).modelAssetId, campfire);
  EXPECT_EQ(LookOf(pit).assetSource, AssetManager::kGameSource);
  EXPECT_EQ(BodyOf(pit).modelId, campfire);
}

}  // namespace
}  // namespace shipped_world
