// A model source in the game's Models folder that the start-up cannot
// convert, or a texture of it the game cannot use, is named on the main
// menu's problem line and in the log; the other sources still load, and a
// player's model is drawn with its own textures and materials.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "assets/manager/asset_manager.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/json_parser.h"
#include "geometry/material.h"
#include "gui/gui_element.h"
#include "gui/gui_system.h"
#include "platform/debug_output.h"
#include "platform/gfxkit/device_asset_factory.h"
#include "tests/app/game_harness.h"
#include "tests/app/listed_problems.h"
#include "tests/app/own_model_sources.h"
#include "tests/app/small_new_world.h"
#include "tests/tools/converter/zev/converter_scene_support.h"
#include "world/collision_component.h"
#include "world/systems/collision_system.h"
#include "world/terrain/terrain_system.h"
#include "world/world.h"

namespace fs = std::filesystem;

namespace {

// Starts the game with its own asset factory (decoding real pictures); the
// problems the main menu lists.
std::vector<std::string> StartAndListTheProblems(GameHarness& harness) {
  harness.createAssetFactory = [](std::shared_ptr<platform::gfx::Device> device, const fs::path& folder) {
    return std::make_shared<platform::gfx::DeviceAssetFactory>(std::move(device), folder);
  };
  harness.StartAndInitialize(800, 600);
  return ListedProblems(harness);
}

// New World, whose pickaxe ahead of the player is drawn: its picture, the
// tests' 6x5 one (the size of no shipped texture), is uploaded then.
void ExpectTheTestPictureDrawnInANewWorld(GameHarness& harness) {
  EventBus::Raise<std::string, std::string, JsonParser>(event_id::NewWorld, "World 1", "7", JsonParser("{}"));
  harness.FramesUntil([&] { return harness.game->GetWorld() && harness.game->GetWorld()->IsRunning(); });
  const auto uploaded = [&] {
    const auto calls = harness.LastDevice().CallsNamed("CreateTexture2D");
    return std::any_of(calls.begin(), calls.end(),
                       [](const std::string& call) { return call.find("CreateTexture2D(6x5, ") != std::string::npos; });
  };
  harness.FramesUntil(uploaded);
}

TEST(ModelSourceProblems, ASceneWithoutAMeshIsNamedOnTheMenuAndInTheLog) {
  GameHarness harness(R"({"luaDirectory":"Lua","timeScale":1,"maxElapsed":0.1})");
  const fs::path data = PROJECT_DATA_DIR;
  fs::copy(data / "Lua", harness.folder.path() / "Lua", fs::copy_options::recursive);
  fs::copy(data / "Assets", harness.folder.path() / "Assets", fs::copy_options::recursive);
  // A drawing of lines only, as zevconvert writes it: nodes without any mesh.
  const fs::path source = harness.folder.path() / "Assets" / "Models" / "columns.zev";
  fs::copy_file(fs::path(TEST_SOURCE_DIR) / "../data/converter/columns.zev", source);
  harness.createAssetFactory = [](std::shared_ptr<platform::gfx::Device> device, const fs::path& folder) {
    return std::make_shared<platform::gfx::DeviceAssetFactory>(std::move(device), folder);
  };

  platform::SetDebugLogFile(harness.folder.path() / "debug.log");
  ASSERT_NO_THROW(harness.StartAndInitialize(800, 600));
  harness.Frame(1.0 / 60.0);
  platform::CloseDebugLogFile();

  // Once, as the asset manager met it.
  const std::string expected =
      "Model source " + source.string() + " was not converted: " + source.string() + " holds no mesh and no material";
  const std::string log = harness.folder.Read("debug.log");
  EXPECT_NE(log.find(expected + "\n"), std::string::npos) << log;
  // The menu names the file from the game's folder.
  EXPECT_EQ(ListedProblems(harness),
            std::vector<std::string>{
                "model source columns.zev was not converted: Assets/Models/columns.zev holds no mesh and no material"});

  harness.Stop();
  EXPECT_FALSE(fs::exists(harness.folder.path() / "Assets" / "columns.cmf"));
  EXPECT_TRUE(fs::exists(harness.folder.path() / "Assets" / "rock.cmf"));
}

// A scene file cut short (a copy that stopped) is named with the reader's
// reason, not taken for a scene that holds nothing.
TEST(ModelSourceProblems, ACutSceneIsNamedWithTheReadersReason) {
  GameHarness harness(R"({"luaDirectory":"Lua","timeScale":1,"maxElapsed":0.1})");
  const fs::path data = PROJECT_DATA_DIR;
  fs::copy(data / "Lua", harness.folder.path() / "Lua", fs::copy_options::recursive);
  fs::copy(data / "Assets", harness.folder.path() / "Assets", fs::copy_options::recursive);
  std::ifstream in(fs::path(TEST_SOURCE_DIR) / "../data/converter/rock.zev", std::ios::binary);
  const std::string rock((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const fs::path source = harness.folder.path() / "Assets" / "Models" / "boulder.zev";
  std::ofstream(source, std::ios::binary) << rock.substr(0, rock.size() * 3 / 10);

  std::vector<std::string> problems;
  ASSERT_NO_FATAL_FAILURE(problems = StartAndListTheProblems(harness));
  ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
  EXPECT_EQ(problems[0].rfind("model source boulder.zev was not converted: ", 0), 0u) << problems[0];
  EXPECT_NE(problems[0].find("File is corrupted"), std::string::npos) << problems[0];
  harness.Stop();
  EXPECT_FALSE(fs::exists(harness.folder.path() / "Assets" / "boulder.cmf"));
  EXPECT_TRUE(fs::exists(harness.folder.path() / "Assets" / "rock.cmf"));
}

TEST(ModelSourceProblems, AnOwnTexturedPickaxeIsDrawnWithItsTextureTheTreesKeepTheirWoodAndABadTextureIsNamed) {
  GameHarness harness(R"({"luaDirectory":"Lua","timeScale":1,"maxElapsed":0.1})");
  FillSmallGameFolder(harness);
  const fs::path game = harness.folder.path();
  // The pickaxe the player finds ahead is a quad of the player's own, its
  // material named like the trees' and textured from a folder outside the game's.
  fs::create_directories(game / "outside");
  fs::copy_file(fs::path(TEST_SOURCE_DIR) / "../data/converter/bark.jpg", game / "outside" / "bark.jpg");
  const fs::path models = game / "Assets" / "Models";
  fs::remove(models / "pickaxe.zev");
  ASSERT_TRUE(converter_test::WriteTexturedQuad((models / "pickaxe.zev").string(), "wood", ZevDouble3(0.9, 0.1, 0.1),
                                                (game / "outside" / "bark.jpg").string()));
  std::ofstream(game / "outside" / "cracked.png") << "not a picture\n";
  ASSERT_TRUE(converter_test::WriteTexturedQuad((models / "crate.zev").string(), "crate", ZevDouble3(1, 1, 1),
                                                (game / "outside" / "cracked.png").string()));
  std::vector<std::string> problems;
  ASSERT_NO_FATAL_FAILURE(problems = StartAndListTheProblems(harness));
  const auto named = [&](const std::string& start) {
    return std::any_of(problems.begin(), problems.end(),
                       [&](const std::string& problem) { return problem.rfind(start, 0) == 0; });
  };
  EXPECT_TRUE(named("model source crate.zev: the texture Textures/crate/cracked.png of material crate cannot be used ("))
      << ::testing::PrintToString(problems);
  // Its texture is found; only its volumes, which name no material, are.
  EXPECT_EQ(std::count_if(problems.begin(), problems.end(),
                          [](const std::string& problem) { return problem.rfind("model source pickaxe", 0) == 0; }),
            1)
      << ::testing::PrintToString(problems);
  EXPECT_TRUE(named("model source pickaxe.zev: the volumes under its \"collision\" node name no material, so it has "
                    "no strength: as a tool it breaks at its first strike. Name them after one of the game's "
                    "materials: ash, "))
      << ::testing::PrintToString(problems);

  ASSERT_NO_FATAL_FAILURE(ExpectTheTestPictureDrawnInANewWorld(harness));
  EXPECT_TRUE(harness.game->GetWorld()->IsRunning());

  const std::shared_ptr<geometry::Material> wood = AssetManager::Instance()->GetMaterial("wood");
  ASSERT_TRUE(wood);
  EXPECT_EQ(wood->diffuseColor, (std::array<float, 3>{0.45f, 0.3f, 0.18f}));
  EXPECT_EQ(wood->textures, std::vector<std::string>{"wood.DDS"});
  const std::shared_ptr<geometry::Material> own = AssetManager::Instance()->GetMaterial("pickaxe.wood");
  ASSERT_TRUE(own);
  EXPECT_EQ(own->textures, std::vector<std::string>{"Textures/pickaxe/bark.jpg"});
  harness.Stop();
}

// A pickaxe converted from inside its own folder by an earlier zevconvert,
// which kept only relative names (the picture's name from the folder it ran
// in, and from the .zev's folder): copied by scripts/run.sh into a game
// folder elsewhere, its picture is still drawn.
TEST(ModelSourceProblems, AnOwnPickaxeConvertedInItsOwnFolderIsDrawnWithItsPictureFromAGameFolderElsewhere) {
  TempFolder player;
  const fs::path data = player.path() / "repo" / "data";
  fs::create_directories(data.parent_path());
  fs::copy(PROJECT_DATA_DIR, data, fs::copy_options::recursive);
  const fs::path own = player.path() / "tk" / "f7";
  own_model::WriteTexturedObj(own, "pickaxe", "pickaxe.jpg");
  ASSERT_EQ(own_model::Zevconvert(own, "--form ascii pickaxe.obj ../../repo/data/Assets/Models/pickaxe.zev"), 0);
  own_model::AsWrittenBefore(data / "Assets" / "Models" / "pickaxe.zev", (own / "pickaxe.jpg").string(),
                             "pickaxe.jpg");

  GameHarness harness(R"({"luaDirectory":"Lua","timeScale":1,"maxElapsed":0.1})");
  ASSERT_EQ(own_model::MakeGameFolder(data, harness.folder.path()), 0);
  harness.folder.Write("Config/World/world.json", R"({"width":128,"regionWidth":64,"preSimulation":false})");
  std::vector<std::string> problems;
  ASSERT_NO_FATAL_FAILURE(problems = StartAndListTheProblems(harness));
  // Its picture is found; only its material, none of the game's, is named.
  ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
  EXPECT_EQ(problems[0].rfind("model source pickaxe.zev: its parts name \"pickaxe\", no material of the game", 0), 0u)
      << problems[0];
  EXPECT_EQ(harness.folder.Read("Assets/Textures/pickaxe/pickaxe.jpg"),
            own_model::ReadBytes(own_model::TestPicture()));

  ExpectTheTestPictureDrawnInANewWorld(harness);
  harness.Stop();
}

// The README's route for a pickaxe of one's own from an OBJ file: a file
// without a collision node still gives the pickaxe lying ahead of a new
// player, colliding by its mesh.
TEST(ModelSourceProblems, AnOwnPickaxeConvertedFromAnObjFileLiesAheadOfANewPlayer) {
  GameHarness harness(R"({"luaDirectory":"Lua","timeScale":1,"maxElapsed":0.1})");
  FillSmallGameFolder(harness);
  const fs::path game = harness.folder.path();
  // A box 0.2 x 0.1 x 0.8 standing on its origin.
  harness.folder.Write("outside/box.obj",
                       "v -0.1 0 -0.4\nv 0.1 0 -0.4\nv 0.1 0.1 -0.4\nv -0.1 0.1 -0.4\n"
                       "v -0.1 0 0.4\nv 0.1 0 0.4\nv 0.1 0.1 0.4\nv -0.1 0.1 0.4\n"
                       "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 4 8 7 3\nf 1 5 8 4\nf 2 3 7 6\n");
  const fs::path pickaxe = game / "Assets" / "Models" / "pickaxe.zev";
  fs::remove(pickaxe);
  const std::string convert = "'" + std::string(ZEVCONVERT_BINARY) + "' '" + (game / "outside" / "box.obj").string() +
                              "' '" + pickaxe.string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(convert.c_str()), 0);

  ASSERT_NO_THROW(harness.StartAndInitialize(800, 600));
  harness.Frame(1.0 / 60.0);
  AssetManager* assets = AssetManager::Instance();
  const auto own = assets->GetModelByName("pickaxe", AssetManager::kGameSource);
  ASSERT_TRUE(own);
  // No collision node: in place of the shipped pickaxe it collides by its
  // part's hull, wherever a world lays the pickaxe.
  ASSERT_TRUE(own->GetCollisionModel());
  EXPECT_EQ(own->GetCollisionModel()->volumes.size(), 1u);

  ASSERT_NO_FATAL_FAILURE(StartNewWorld(harness));

  // Ahead of the player, lying on the ground, drawn as the box.
  int laid = 0;
  ForEachLaidNear(harness, kPickaxeSpotX, kPickaxeSpotZ, [&](auto& entity) {
    const world::Position& at = entity.template Get<world::Position>();
    const world::Model& look = entity.template Get<world::Model>();
    const auto drawn = assets->GetModelById(look.modelAssetId, look.assetSource);
    ASSERT_TRUE(drawn);
    ExpectDrawnAs(*drawn, *own);
    const world::Collision& body = entity.template Get<world::Collision>();
    const auto shape = world::CollisionModelOf(body);
    ASSERT_TRUE(shape) << "it collides by its mesh";
    const auto bounds = shape->GetBounds();
    EXPECT_NEAR(bounds.extents.x, 0.1f, 1e-5f);
    EXPECT_NEAR(bounds.extents.z, 0.4f, 1e-5f);
    EXPECT_NEAR(at.position.y, harness.game->GetWorld()->GetSystem<world::TerrainSystem>("TerrainSystem")->GetHeight(
                                   at.position.x, at.position.z),
                0.01f)
        << "lying on the ground";
    ++laid;
  });
  EXPECT_EQ(laid, 1);
  harness.Stop();
}

}  // namespace
