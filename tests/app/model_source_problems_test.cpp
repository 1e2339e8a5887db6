// A model source in the game's Models folder that the start-up cannot
// convert, or a texture of it the game cannot use, is named on the main
// menu's problem line and in the log; the other sources still load, and a
// player's model is drawn with its own textures and materials.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "tests/tools/converter/zev/converter_scene_support.h"
#include "world/world.h"

namespace fs = std::filesystem;

namespace {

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

  const std::string expected =
      "model source columns.zev was not converted: " + source.string() + " holds no mesh and no material";
  const std::string log = harness.folder.Read("debug.log");
  EXPECT_NE(log.find(expected + "\n"), std::string::npos) << log;
  auto status = GUI::FindByID(harness.game->GetGuiSystem()->GetDocument(), "status");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->text, expected);

  harness.Stop();
  EXPECT_FALSE(fs::exists(harness.folder.path() / "Assets" / "columns.cmf"));
  EXPECT_TRUE(fs::exists(harness.folder.path() / "Assets" / "rock.cmf"));
}

TEST(ModelSourceProblems, AnOwnTexturedPickaxeIsDrawnWithItsTextureTheTreesKeepTheirWoodAndABadTextureIsNamed) {
  GameHarness harness(R"({"luaDirectory":"Lua","timeScale":1,"maxElapsed":0.1})");
  const fs::path data = PROJECT_DATA_DIR;
  const fs::path game = harness.folder.path();
  fs::copy(data / "Lua", game / "Lua", fs::copy_options::recursive);
  fs::copy(data / "Assets", game / "Assets", fs::copy_options::recursive);
  fs::copy(data / "Config" / "World", game / "Config" / "World", fs::copy_options::recursive);
  harness.folder.Write("Config/World/world.json", R"({"width":128,"regionWidth":64,"preSimulation":false})");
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
  harness.createAssetFactory = [](std::shared_ptr<platform::gfx::Device> device, const fs::path& folder) {
    return std::make_shared<platform::gfx::DeviceAssetFactory>(std::move(device), folder);
  };

  ASSERT_NO_THROW(harness.StartAndInitialize(800, 600));
  harness.Frame(1.0 / 60.0);
  auto status = GUI::FindByID(harness.game->GetGuiSystem()->GetDocument(), "status");
  ASSERT_TRUE(status);
  EXPECT_NE(status->text.find("model source crate.zev: the texture Textures/crate/cracked.png of material crate "
                              "cannot be used ("),
            std::string::npos)
      << status->text;
  EXPECT_EQ(status->text.find("pickaxe"), std::string::npos) << status->text;

  EventBus::Raise<std::string, std::string, JsonParser>(event_id::NewWorld, "World 1", "7", JsonParser("{}"));
  ASSERT_TRUE(harness.FramesUntil([&] { return harness.game->GetWorld() && harness.game->GetWorld()->IsRunning(); }));
  // The pickaxe's 6x5 picture is uploaded once it is drawn.
  const auto uploaded = [&] {
    const auto calls = harness.LastDevice().CallsNamed("CreateTexture2D");
    return std::any_of(calls.begin(), calls.end(),
                       [](const std::string& call) { return call.find("CreateTexture2D(6x5, ") != std::string::npos; });
  };
  EXPECT_TRUE(harness.FramesUntil(uploaded));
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

}  // namespace
