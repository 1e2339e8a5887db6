// A model of one's own on the README's road (a 3DS file turned into a .zev
// by the built zevconvert, put in the game's Models folder): the start
// writes each model's size and where its mesh lies from its origin to
// converter.log, and names on the main menu a model drawn far from where
// the game lays it. One centred on its origin lies where the pickaxe lies.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "assets/manager/asset_manager.h"
#include "platform/debug_output.h"
#include "tests/app/game_harness.h"
#include "tests/app/listed_problems.h"
#include "tests/app/own_model_sources.h"
#include "tests/app/small_new_world.h"
#include "tests/support/three_ds_cube.h"
#include "world/collision_component.h"
#include "world/systems/collision_system.h"

namespace fs = std::filesystem;

namespace {

// `zevconvert <3DS file> Assets/Models/<name>.zev`, run in the game's folder.
void ConvertIntoModels(GameHarness& harness, const fs::path& threeDs, const std::string& name) {
  fs::remove(harness.folder.path() / "Assets" / "Models" / (name + ".zev"));
  ASSERT_EQ(own_model::Zevconvert(harness.folder.path(), "'" + threeDs.string() + "' Assets/Models/" + name + ".zev"),
            0);
}

bool HasLine(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST(OwnModelPlacement, TheLogGivesEachModelsPlacementAndTheMenuNamesOneDrawnFarFromWhereItLies) {
  GameHarness harness(R"({"luaDirectory":"Lua","timeScale":1,"maxElapsed":0.1})");
  FillSmallGameFolder(harness);
  const fs::path game = harness.folder.path();
  // The user's pickaxe: a cube of 1 unit, 146 units behind and 14 below
  // its file's origin; beside it a real file's eight cubes (one mesh that
  // eight nodes hold) round theirs.
  test_support::WriteThreeDsCube(game / "far_cube.3ds", 0, 146, -14, 0.5f);
  ASSERT_NO_FATAL_FAILURE(ConvertIntoModels(harness, game / "far_cube.3ds", "pickaxe"));
  ASSERT_NO_FATAL_FAILURE(
      ConvertIntoModels(harness, fs::path(TEST_SOURCE_DIR) / "../data/models/3ds/cube_hierarchy.3ds", "blocks"));

  platform::SetDebugLogFile(game / "debug.log");
  ASSERT_NO_THROW(harness.StartAndInitialize(800, 600));
  const std::vector<std::string> problems = ListedProblems(harness);
  platform::CloseDebugLogFile();

  const std::string log = harness.folder.Read("converter.log");
  EXPECT_TRUE(HasLine(log,
                      "Model pickaxe: 2.54 x 2.54 x 2.54 m (x, y up, z), the middle of its mesh at x 0.00, y -35.56, z "
                      "-370.84 from its origin, 372.54 m away: its mesh does not hold its origin, so it is drawn "
                      "apart from where the game places it"))
      << log.substr(0, 2000);
  EXPECT_TRUE(HasLine(log,
                      "Model blocks: 12.70 x 12.70 x 12.70 m (x, y up, z), the middle of its mesh at x 3.81, y 3.81, "
                      "z -3.81 from its origin"));
  // Every model has its line, the shipped ones too.
  EXPECT_TRUE(HasLine(log,
                      "Model rock: 1.00 x 1.00 x 0.00 m (x, y up, z), the middle of its mesh at x 0.50, y 0.50, z 0.00 "
                      "from its origin"));

  // Said once on standard error, without a banner round it.
  const std::string far =
      "pickaxe.zev: the game lays a model by its origin (its point 0, 0, 0), but the middle of this one's mesh is "
      "372.54 m from it (at x 0.00, y -35.56, z -370.84), so it is drawn that far from where the game lays it or a "
      "player lets it go, and collides and is picked up there. Move the mesh onto its origin in your modelling "
      "program, resting on it, and convert it again\n";
  const std::string debug = harness.folder.Read("debug.log");
  const size_t said = debug.find(far);
  ASSERT_NE(said, std::string::npos) << debug;
  EXPECT_EQ(debug.find(far, said + 1), std::string::npos) << "said twice:\n" << debug;
  EXPECT_EQ(debug.find("!*"), std::string::npos) << debug;
  // The blocks' own problem (a mesh of several materials) is listed too.
  std::vector<std::string> placed;
  std::copy_if(problems.begin(), problems.end(), std::back_inserter(placed), [](const std::string& problem) {
    return problem.find("the game lays a model by its origin") != std::string::npos;
  });
  ASSERT_EQ(placed.size(), 1u) << ::testing::PrintToString(problems);
  EXPECT_EQ(placed[0].rfind("model source pickaxe.zev: the game lays a model by its origin", 0), 0u) << placed[0];
  harness.Stop();
}

TEST(OwnModelPlacement, A3dsCubeCentredOnItsOriginLiesWhereThePickaxeLies) {
  GameHarness harness(R"({"luaDirectory":"Lua","timeScale":1,"maxElapsed":0.1})");
  FillSmallGameFolder(harness);
  const fs::path game = harness.folder.path();
  // 0.2 units a side: 0.51 m in the game.
  test_support::WriteThreeDsCube(game / "cube.3ds", 0, 0, 0, 0.1f);
  ASSERT_NO_FATAL_FAILURE(ConvertIntoModels(harness, game / "cube.3ds", "pickaxe"));
  ASSERT_NO_THROW(harness.StartAndInitialize(800, 600));
  // Placed well and of a pickaxe's size; only its want of a material is listed.
  const std::vector<std::string> problems = ListedProblems(harness);
  ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
  EXPECT_EQ(problems[0].rfind("model source pickaxe.zev: its parts name \"CubeMat\", no material of the game", 0), 0u) << problems[0];
  EXPECT_TRUE(HasLine(harness.folder.Read("converter.log"),
                      "Model pickaxe: 0.51 x 0.51 x 0.51 m (x, y up, z), the middle of its mesh at x 0.00, y 0.00, z "
                      "0.00 from its origin"));

  ASSERT_NO_FATAL_FAILURE(StartNewWorld(harness));

  // At the pickaxe's spot: the cube's colliding box round the point the
  // thing stands at.
  int laid = 0;
  const auto own = AssetManager::Instance()->GetModelByName("pickaxe", AssetManager::kGameSource);
  ASSERT_TRUE(own);
  ForEachLaidNear(harness, kPickaxeSpotX, kPickaxeSpotZ, [&](auto& entity) {
    const world::Model& look = entity.template Get<world::Model>();
    const auto drawn = AssetManager::Instance()->GetModelById(look.modelAssetId, look.assetSource);
    ASSERT_TRUE(drawn);
    ExpectDrawnAs(*drawn, *own);
    const auto shape = world::CollisionModelOf(entity.template Get<world::Collision>());
    ASSERT_TRUE(shape);
    const auto bounds = shape->GetBounds();
    EXPECT_NEAR(bounds.center.x, 0.0f, 1e-4f);
    EXPECT_NEAR(bounds.center.z, 0.0f, 1e-4f);
    EXPECT_NEAR(bounds.extents.x, 0.254f, 1e-3f);
    ++laid;
  });
  EXPECT_EQ(laid, 1);
  harness.Stop();
}

}  // namespace
