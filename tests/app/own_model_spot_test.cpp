// A player's own pickaxe on the README's road: a 3DS cube turned into
// Assets/Models/pickaxe.zev by the built zevconvert, the shipped game
// started on it and New World made. The main menu names a model whose mesh
// does not hold its origin, or far from the shipped pickaxe's size, with
// what to do; and whatever is drawn at the pickaxe's place is what the
// hint offers to pick up there, or the menu has said why nothing is (or
// why the player stands inside it, where nothing of it is seen).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <cmath>
#include <cstdint>
#include <cstdlib>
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
#include "tests/app/player_hands.h"
#include "tests/app/small_new_world.h"
#include "tests/support/three_ds_cube.h"
#include "tools/converter/mesh_placement.h"
#include "world/agent.h"
#include "world/agent_input.h"
#include "world/player_component.h"
#include "world/systems/reach_offer.h"
#include "render/drawn_levels.h"
#include "render/render_system.h"
#include "app/window_procedure.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "platform/message.h"
#include "world/model_component.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/world.h"
#include "geometry/cmf.h"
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
  std::string model;  // the drawn model's name, for a failure's message
  float3 low, high;   // the world box round what the frame drew of it
};

World& TheWorld(GameHarness& harness) { return *harness.game->GetWorld(); }

// The box round the points of what the frame draws of `model` at the
// instance: the level of detail its distance picks, placed by its matrix.
std::optional<Drawn> DrawnBox(const ::RenderInstance& instance, geometry::CMF& model, float3 eye) {
  geometry::LodGroup* level = render::DrawnLodGroupAt(model, platform::math::Distance(eye, instance.position));
  if (level == nullptr) return std::nullopt;
  Drawn drawn;
  drawn.id = static_cast<std::uint32_t>(instance.entityId);
  drawn.model = model.GetName();
  bool first = true;
  for (const geometry::Mesh& mesh : level->GetMeshes()) {
    const auto placement = mesh.GetTransform() * instance.world;
    for (const auto& part : mesh.GetParts()) {
      if (!part) continue;
      for (const auto& vertex : part->vertices) {
        const float3 at = platform::math::TransformPoint(vertex.position, placement);
        drawn.low = first ? at : platform::math::Min(drawn.low, at);
        drawn.high = first ? at : platform::math::Max(drawn.high, at);
        first = false;
      }
    }
  }
  if (first) return std::nullopt;
  return drawn;
}

// What the render system drew in the last frame, seen from the player's
// eye looking at (x, ground, z), within the spot's box round (x, z): the
// instances it listed in every drawn region (not the aim marker, the held
// thing nor, in first person, the player: those are listed apart).
std::vector<Drawn> DrawnAt(GameHarness& harness, float x, float z, float ground, float halfWidth = kSpotHalfWidth,
                           float height = kSpotHeight, float lookAtHeight = kSpotHeight / 4) {
  player_hands::LookAt(harness, {x, ground + lookAtHeight, z});
  harness.Frame(1.0 / 60.0);
  World& world = TheWorld(harness);
  const auto render = world.GetSystem<world::RenderSystem>("RenderSystem");
  std::vector<Drawn> found;
  if (!render) {
    ADD_FAILURE() << "the world draws nothing: no render system";
    return found;
  }
  const float3 eye = platform::math::TransformPoint({0, 0, 0}, platform::math::Inverse(render->GetView()));
  for (const auto& [region, lists] : render->GetRegionLists()) {
    if (!render->GetVisibleRegions().contains(region)) continue;
    for (const ::RenderInstance& instance : lists.all) {
      const auto model = AssetManager::Instance()->GetModelById(instance.modelAssetId, instance.source);
      if (!model) continue;
      const std::optional<Drawn> drawn = DrawnBox(instance, *model, eye);
      if (!drawn) continue;
      if (drawn->high.x < x - halfWidth || drawn->low.x > x + halfWidth) continue;
      if (drawn->high.z < z - halfWidth || drawn->low.z > z + halfWidth) continue;
      if (drawn->high.y < ground || drawn->low.y > ground + height) continue;
      found.push_back(*drawn);
    }
  }
  return found;
}

std::string Describe(const Drawn& drawn) {
  std::ostringstream out;
  out << "entity " << drawn.id << " (model \"" << drawn.model << "\") drawn from (" << drawn.low.x << ", "
      << drawn.low.y << ", " << drawn.low.z << ") to (" << drawn.high.x << ", " << drawn.high.y << ", "
      << drawn.high.z << ")";
  return out.str();
}

// What is drawn within a few metres of (x, z), at any height, for a failure's message.
std::string Around(GameHarness& harness, float x, float z, float ground) {
  std::string found;
  for (const Drawn& drawn : DrawnAt(harness, x, z, ground - 1e6f, 3.0f, 2e6f, 1e6f + kSpotHeight / 4)) {
    found += Describe(drawn) + "; ";
  }
  return found;
}

// The middle of the part of `drawn` at the spot, where the cross is put.
float3 PartAtTheSpot(const Drawn& drawn, float x, float z, float ground) {
  return {std::clamp(x, drawn.low.x, drawn.high.x),
          (std::max(drawn.low.y, ground) + std::min(drawn.high.y, ground + kSpotHeight)) / 2,
          std::clamp(z, drawn.low.z, drawn.high.z)};
}

struct Taking {
  bool offered = false;  // the hint offered to pick up
  std::uint32_t held = 0;
};

// With the cross on `drawn` at the spot, what the hint offers and what the
// right button then takes, the press going through the game's window
// procedure as a click does; what was taken is let go again (Q).
Taking TakeWithTheRightButton(GameHarness& harness, const Drawn& drawn, float x, float z, float ground) {
  player_hands::OfferWatch hint;
  player_hands::LookAt(harness, PartAtTheSpot(drawn, x, z, ground));
  for (int frame = 0; frame < 3; ++frame) harness.Frame(1.0 / 60.0);
  Taking taking;
  taking.offered = (*hint.offered & world::PickUp) != 0;
  player_hands::Click(harness, platform::MessageKind::RButtonDown, platform::MessageKind::RButtonUp);
  taking.held = player_hands::Held(harness);
  if (taking.held != 0) {
    WindowProcedure procedure(*harness.game);
    procedure.Handle(harness.window, platform::MakeKeyMessage(platform::MessageKind::KeyDown, 'Q', false, false));
    for (int frame = 0; frame < 3; ++frame) harness.Frame(1.0 / 60.0);
    procedure.Handle(harness.window, platform::MakeKeyMessage(platform::MessageKind::KeyUp, 'Q', false, false));
    for (int frame = 0; frame < 30; ++frame) harness.Frame(1.0 / 60.0);
  }
  return taking;
}

// Whatever is drawn at (x, z) is offered by the hint and taken by the right
// button; nothing may be drawn there only when the menu said why
// (`menuSaysWhy`).
void ExpectWhatIsDrawnThereTaken(GameHarness& harness, float x, float z, bool menuSaysWhy) {
  const auto terrain = TheWorld(harness).GetSystem<world::TerrainSystem>("TerrainSystem");
  ASSERT_TRUE(terrain);
  const float ground = terrain->GetHeight(x, z);
  const std::vector<Drawn> drawn = DrawnAt(harness, x, z, ground);
  std::string seen;
  for (const Drawn& thing : drawn) seen += Describe(thing) + "; ";
  if (drawn.empty()) {
    EXPECT_TRUE(menuSaysWhy) << "nothing is drawn at (" << x << ", " << z << "), and the menu does not say why"
                             << " (ground " << ground << ", drawn within reach: " << Around(harness, x, z, ground)
                             << ")";
  }
  const float3 eye = player_hands::Eye(harness);
  for (const Drawn& thing : drawn) {
    // Each face is drawn towards the thing's outside: from within what is
    // drawn of it, nothing of it is seen, nor offered.
    if (eye.x > thing.low.x && eye.x < thing.high.x && eye.y > thing.low.y && eye.y < thing.high.y &&
        eye.z > thing.low.z && eye.z < thing.high.z) {
      EXPECT_TRUE(menuSaysWhy) << Describe(thing) << " is drawn round the player's eyes, where nothing of it is seen,"
                               << " and the menu does not say why";
      continue;
    }
    const Taking taking = TakeWithTheRightButton(harness, thing, x, z, ground);
      EXPECT_TRUE(taking.offered) << Describe(thing) << " is drawn at (" << x << ", " << z
                                << ") but the hint does not offer to pick it up (drawn there: " << seen << ")";
    EXPECT_EQ(taking.held, thing.id) << Describe(thing) << " is drawn at (" << x << ", " << z
                                     << ") but the right button does not take it (drawn there: " << seen << ")";
  }
}

struct SpotCase {
  const char* what;
  // The cube in the 3DS file's own units (z up): its middle and half side.
  float x, y, z, halfSide;
  // What the menu's problem about the pickaxe must say; none for a model
  // placed well and of a pickaxe's size.
  std::vector<std::string> said;
  // A real file of another program in place of the cube, with the
  // pictures beside it, from the test data's 3DS folder.
  std::vector<const char*> file;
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
  // The shipped bindings: the right button picks up, Q drops.
  GameHarness harness(own_model::ReadBytes(fs::path(PROJECT_DATA_DIR) / "Config" / "Game" / "game.json"));
  FillSmallGameFolder(harness);
  const fs::path game = harness.folder.path();
  fs::create_directories(game / "outside");
  if (c.file.empty()) {
    test_support::WriteThreeDsCube(game / "outside" / "cube.3ds", c.x, c.y, c.z, c.halfSide);
  } else {
    const fs::path files = fs::path(TEST_SOURCE_DIR) / ".." / "data" / "models" / "3ds";
    for (const char* name : c.file) fs::copy_file(files / name, game / "outside" / name);
    fs::rename(game / "outside" / c.file.front(), game / "outside" / "cube.3ds");
  }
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
  ExpectWhatIsDrawnThereTaken(harness, kPickaxeSpotX, kPickaxeSpotZ, !placement.empty());
  harness.Stop();
}

// The folder the next test hands its helper run, where that run leaves the
// saved worlds of the game as shipped.
constexpr const char* kShippedWorldFolder = "OWN_MODEL_SPOT_SHIPPED_WORLD";

// Run by the next test in a process of its own (the game's assets are one
// per process): New World of the game as shipped, closed, its saves copied
// to the folder the variable names.
TEST(OwnModelAtThePickaxesPlace, DISABLED_MakesAWorldWithTheShippedPickaxe) {
  const char* folder = std::getenv(kShippedWorldFolder);
  if (folder == nullptr) GTEST_SKIP() << "run by AWorldMadeBeforeTheOwnModelCame";
  GameHarness harness(own_model::ReadBytes(fs::path(PROJECT_DATA_DIR) / "Config" / "Game" / "game.json"));
  FillSmallGameFolder(harness);
  ASSERT_NO_THROW(harness.StartAndInitialize(800, 600));
  ASSERT_NO_FATAL_FAILURE(StartNewWorld(harness));
  EventBus::Raise<>(event_id::CloseWorld);
  harness.Stop();
  fs::copy(harness.folder.path() / "Saves", folder, fs::copy_options::recursive);
}

// A shipped thing a player's own model replaces, and where a new world lays it.
struct ReplacedThing {
  const char* model;
  float x, z;
};

void PrintTo(const ReplacedThing& thing, std::ostream* out) { *out << thing.model; }

// A world made with the shipped things, continued after the player's own
// model (a 3DS cube, which has no collision volumes) took one's place: the
// thing lying there is drawn as the player's model, and is offered and
// taken as it is drawn.
class ShippedThingReplacedAfterTheWorldWasMade : public ::testing::TestWithParam<ReplacedThing> {};

TEST_P(ShippedThingReplacedAfterTheWorldWasMade, WhatIsDrawnThereIsOfferedAndTaken) {
  const ReplacedThing& thing = GetParam();
  TempFolder saves;
  const std::string helper = "'" + fs::read_symlink("/proc/self/exe").string() +
                             "' --gtest_also_run_disabled_tests "
                             "--gtest_filter=OwnModelAtThePickaxesPlace.DISABLED_MakesAWorldWithTheShippedPickaxe";
  ASSERT_EQ(::setenv(kShippedWorldFolder, saves.path().c_str(), 1), 0);
  const int made = std::system((helper + " >/dev/null 2>&1").c_str());
  ::unsetenv(kShippedWorldFolder);
  ASSERT_EQ(made, 0) << helper;
  ASSERT_TRUE(fs::exists(saves.path() / "World 1"));

  GameHarness harness(own_model::ReadBytes(fs::path(PROJECT_DATA_DIR) / "Config" / "Game" / "game.json"));
  FillSmallGameFolder(harness);
  const fs::path game = harness.folder.path();
  fs::copy(saves.path(), game / "Saves", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  fs::create_directories(game / "outside");
  // 0.51 m, resting on its origin: drawn a light grey box.
  test_support::WriteThreeDsCube(game / "outside" / "cube.3ds", 0, 0, 0.1f, 0.1f);
  const std::string zev = std::string(thing.model) + ".zev";
  fs::remove(game / "Assets" / "Models" / zev);
  ASSERT_EQ(own_model::Zevconvert(game, "outside/cube.3ds Assets/Models/" + zev), 0);
  ASSERT_NO_THROW(harness.StartAndInitialize(800, 600));
  ASSERT_TRUE(harness.game->LoadWorld("World 1"));
  harness.FramesUntil([&] { return harness.game->GetWorld()->IsRunning(); });
  for (int frame = 0; frame < 30; ++frame) harness.Frame(1.0 / 60.0);
  ExpectWhatIsDrawnThereTaken(harness, thing.x, thing.z, false);
  harness.Stop();
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedThingReplacedAfterTheWorldWasMade,
                         ::testing::Values(ReplacedThing{"pickaxe", kPickaxeSpotX, kPickaxeSpotZ},
                                           // The stick lies 1.5 left of the player and 2 ahead.
                                           ReplacedThing{"stick", 26.5f, 30.0f}));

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
                  "Rescaling=false"},
                 {}},
        // 9.5 m, resting on its origin.
        SpotCase{"a cube over ten times the pickaxe's size",
                 0,
                 0,
                 1.87f,
                 1.87f,
                 {"9.50 m long, 10.4 times the size of the game's own pickaxe", "Scale it to about that size",
                  "Rescaling=false"},
                 {}},
        // 0.51 m, resting on its origin.
        SpotCase{"a cube of a pickaxe's size resting on its origin", 0, 0, 0.1f, 0.1f, {}, {}},
        // 2.54 m, 146 units behind its origin and 14 below.
        SpotCase{"a cube far behind its origin", 0, 146, -14, 0.5f, {"Move the mesh onto its origin"}, {}},
        // Another program's eight textured cubes of 2 units, one mesh held by
        // eight nodes, 5 units across in all round its origin: 12.70 m.
        SpotCase{"a real file's textured cubes",
                 0,
                 0,
                 0,
                 0,
                 {"12.70 m long, 14.0 times the size of the game's own pickaxe", "Scale it to about that size",
                  "Rescaling=false"},
                 {"cube_hierarchy.3ds", "cube.png"}}));

}  // namespace
