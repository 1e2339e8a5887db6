// A player's own pickaxe on the README's road: a 3DS cube turned into
// Assets/Models/pickaxe.zev by the built zevconvert, the shipped game
// started on it and New World made. The main menu names a model whose mesh
// does not hold its origin, or far from the shipped pickaxe's size, with
// what to do; and whatever is drawn at the pickaxe's place is what the
// hint offers to pick up there, or the menu has said why nothing is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "assets/manager/asset_manager.h"
#include "core/lock_set.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "tests/app/game_harness.h"
#include "tests/app/listed_problems.h"
#include "tests/app/own_model_sources.h"
#include "tests/app/small_new_world.h"
#include "tests/support/three_ds_cube.h"
#include "tools/converter/mesh_placement.h"
#include "world/agent.h"
#include "world/agent_input.h"
#include "world/player_component.h"
#include "world/systems/reach_offer.h"
#include "world/terrain/terrain_system.h"

namespace fs = std::filesystem;
using platform::math::float3;

namespace {

// What lies within this of the pickaxe's spot, across the ground and up to
// a metre above it, is what a player looking there sees.
constexpr float kSpotHalfWidth = 0.45f;
constexpr float kSpotHeight = 1.0f;

struct Drawn {
  std::uint32_t id = 0;
  float3 low, high;  // the world box round its drawn mesh
};

// The box round the corners of the model's mesh box, placed as the entity.
Drawn DrawnBox(std::uint32_t id, const world::Position& pose, const geometry::CMF& model) {
  const MeshPlacement mesh = PlacementOf(model);
  const auto world = pose.GetWorldMatrix();
  Drawn drawn;
  drawn.id = id;
  bool first = true;
  for (float x : {mesh.lowest.x, mesh.highest.x})
    for (float y : {mesh.lowest.y, mesh.highest.y})
      for (float z : {mesh.lowest.z, mesh.highest.z}) {
        const float3 at = platform::math::TransformPoint({x, y, z}, world);
        drawn.low = first ? at : platform::math::Min(drawn.low, at);
        drawn.high = first ? at : platform::math::Max(drawn.high, at);
        first = false;
      }
  return drawn;
}

// The things drawn at (x, z), other than the player (not drawn in first
// person) and its aim marker, found under read locks on every region.
std::vector<Drawn> DrawnAt(GameHarness& harness, float x, float z, float ground, float halfWidth = kSpotHalfWidth,
                           float height = kSpotHeight) {
  RegionManager& regions = *harness.game->GetWorld()->GetRegionManager();
  const auto& types = regions.typeTable;
  const std::uint64_t mask = types.Bit<world::Position>() | types.Bit<world::Model>();
  const auto all = regions.GetAllRegions();
  std::vector<Drawn> found;
  TaskManager::Instance().RunTask(
      Task("Test_DrawnAt", LockSet(static_cast<std::uint32_t>(mask | types.Bit<world::Player>()), 0,
                                   RegionManager::GetRegionIds(all)),
           [&] {
             std::vector<std::uint32_t> markers;
             ComponentView<world::Position, world::Player> players(types.Bit<world::Position>() | types.Bit<world::Player>(),
                                                                   all);
             regions.CollectView(players, 0, false);
             for (auto& player : players) markers.push_back(player.Get<world::Player>().indicatorEntity);
             ComponentView<world::Position, world::Model> view(mask, all);
             regions.CollectView(view, 0, false);
             for (auto& entity : view) {
               const world::Position& pose = entity.Get<world::Position>();
               if ((entity.Mask() & types.Bit<world::Player>()) != 0) continue;
               if (std::find(markers.begin(), markers.end(), pose.id) != markers.end()) continue;
               const world::Model& look = entity.Get<world::Model>();
               const auto model = AssetManager::Instance()->GetModelById(look.modelAssetId, look.assetSource);
               if (!model || !PlacementOf(*model).hasMesh) continue;
               const Drawn drawn = DrawnBox(pose.id, pose, *model);
               if (drawn.high.x < x - halfWidth || drawn.low.x > x + halfWidth) continue;
               if (drawn.high.z < z - halfWidth || drawn.low.z > z + halfWidth) continue;
               if (drawn.high.y < ground || drawn.low.y > ground + height) continue;
               found.push_back(drawn);
             }
           }));
  return found;
}

// What the hint offers the player looking, from where it stands, at the
// part of `drawn` at the spot.
world::ReachOffer OfferLookingAt(GameHarness& harness, const Drawn& drawn, float x, float z, float ground) {
  World& world = *harness.game->GetWorld();
  RegionManager& regions = *world.GetRegionManager();
  const auto& types = regions.typeTable;
  const auto all = regions.GetAllRegions();
  world::ReachOffer offer;
  const auto read = static_cast<std::uint32_t>(types.Bit<world::Position>() | types.Bit<world::Agent>() |
                                               types.Bit<world::Player>() | types.Bit<world::Collision>() |
                                               types.Bit<world::Model>());
  TaskManager::Instance().RunTask(Task("Test_Offer", LockSet(read, 0, RegionManager::GetRegionIds(all)), [&] {
    ComponentView<world::Position, world::Agent, world::Player> players(
        types.Bit<world::Position>() | types.Bit<world::Agent>() | types.Bit<world::Player>(), all);
    regions.CollectView(players, 0, false);
    for (auto& player : players) {
      const world::Position& pose = player.Get<world::Position>();
      world::Agent agent = player.Get<world::Agent>();
      const float3 aim{std::clamp(x, drawn.low.x, drawn.high.x),
                       std::clamp(ground + kSpotHeight / 4, std::max(drawn.low.y, ground),
                                  std::min(drawn.high.y, ground + kSpotHeight)),
                       std::clamp(z, drawn.low.z, drawn.high.z)};
      agent.forward = platform::math::Normalize(aim - (pose.position + agent.eyeOffset));
      offer = world::DecideOffer(world, regions, all, pose, agent);
    }
  }));
  return offer;
}

std::string Describe(const Drawn& drawn);

// What is drawn within a few metres of (x, z), at any height, for a failure's message.
std::string Around(GameHarness& harness, float x, float z) {
  std::string found;
  for (const Drawn& drawn : DrawnAt(harness, x, z, -1e6f, 3.0f, 2e6f)) found += Describe(drawn) + "; ";
  return found;
}

std::string Describe(const Drawn& drawn) {
  std::ostringstream out;
  out << "entity " << drawn.id << " drawn from (" << drawn.low.x << ", " << drawn.low.y << ", " << drawn.low.z
      << ") to (" << drawn.high.x << ", " << drawn.high.y << ", " << drawn.high.z << ")";
  return out.str();
}

struct SpotCase {
  const char* what;
  // The cube in the 3DS file's own units (z up): its middle and half side.
  float x, y, z, halfSide;
  // What the menu's problem about the pickaxe must say; none for a model
  // placed well and of a pickaxe's size.
  std::vector<std::string> said;
};

void PrintTo(const SpotCase& c, std::ostream* out) { *out << c.what; }

bool IsPlacementProblem(const std::string& problem) {
  return problem.rfind("model source pickaxe.zev: ", 0) == 0 &&
         (problem.find("origin") != std::string::npos || problem.find("the size of the game's own") != std::string::npos);
}

// The game's assets are one per process: each case starts a game of its
// own in a process of its own.
class OwnModelAtThePickaxesPlace : public ::testing::TestWithParam<SpotCase> {};

TEST_P(OwnModelAtThePickaxesPlace, TheMenuNamesWhatIsWrongAndWhatIsDrawnThereIsOfferedToPickUp) {
  const SpotCase& c = GetParam();
  SCOPED_TRACE(c.what);
  GameHarness harness(R"({"luaDirectory":"Lua","timeScale":1,"maxElapsed":0.1})");
  FillSmallGameFolder(harness);
  const fs::path game = harness.folder.path();
  fs::create_directories(game / "outside");
  test_support::WriteThreeDsCube(game / "outside" / "cube.3ds", c.x, c.y, c.z, c.halfSide);
  fs::remove(game / "Assets" / "Models" / "pickaxe.zev");
  ASSERT_EQ(own_model::Zevconvert(game, "outside/cube.3ds Assets/Models/pickaxe.zev"), 0);
  ASSERT_NO_THROW(harness.StartAndInitialize(800, 600));

  const std::vector<std::string> problems = ListedProblems(harness);
  std::vector<std::string> placement;
  std::copy_if(problems.begin(), problems.end(), std::back_inserter(placement), IsPlacementProblem);
  if (c.said.empty()) {
    EXPECT_EQ(placement, std::vector<std::string>{});
  } else {
    ASSERT_EQ(placement.size(), 1u) << ::testing::PrintToString(problems);
    for (const std::string& words : c.said) EXPECT_NE(placement[0].find(words), std::string::npos) << words;
  }

  ASSERT_NO_FATAL_FAILURE(StartNewWorld(harness));
  const auto terrain = harness.game->GetWorld()->GetSystem<world::TerrainSystem>("TerrainSystem");
  ASSERT_TRUE(terrain);
  const float ground = terrain->GetHeight(kPickaxeSpotX, kPickaxeSpotZ);
  const std::vector<Drawn> drawn = DrawnAt(harness, kPickaxeSpotX, kPickaxeSpotZ, ground);
  if (drawn.empty()) {
    EXPECT_FALSE(placement.empty()) << "nothing is drawn at the pickaxe's place, and the menu does not say why"
                                    << " (ground " << ground << ", drawn within reach: "
                                    << Around(harness, kPickaxeSpotX, kPickaxeSpotZ) << ")";
  }
  for (const Drawn& thing : drawn) {
    const world::ReachOffer offer = OfferLookingAt(harness, thing, kPickaxeSpotX, kPickaxeSpotZ, ground);
    const bool taken = offer.target == thing.id && offer.Offers(world::PickUp);
    EXPECT_TRUE(taken || !placement.empty())
        << Describe(thing) << " is not offered to pick up (the reach found " << offer.target
        << "), and the menu does not say why";
  }
  harness.Stop();
}

INSTANTIATE_TEST_SUITE_P(
    Cubes, OwnModelAtThePickaxesPlace,
    ::testing::Values(
        // 50 units a side, 57.6 behind its origin and 5.5 below: 127 m in the
        // game, its middle 160 m from where it lies.
        SpotCase{"a cube beside its origin within its own size",
                 -25,
                 57.6181f,
                 -5.5394f,
                 25,
                 {"Move the mesh onto its origin in your modelling program",
                  "127.00 m long, 140 times the size of the game's own pickaxe it replaces (0.91 m)",
                  "Rescaling=false"}},
        // 9.5 m, resting on its origin.
        SpotCase{"a cube over ten times the pickaxe's size",
                 0,
                 0,
                 1.87f,
                 1.87f,
                 {"9.50 m long, 10.4 times the size of the game's own pickaxe", "Scale it to about that size",
                  "Rescaling=false"}},
        // 0.51 m, resting on its origin.
        SpotCase{"a cube of a pickaxe's size resting on its origin", 0, 0, 0.1f, 0.1f, {}}));

}  // namespace
