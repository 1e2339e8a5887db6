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
#include <iterator>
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
#include "world/collision_component.h"
#include "world/component_view.h"
#include "world/model_component.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/systems/collision_system.h"
#include "world/terrain/terrain_system.h"
#include "world/world.h"

namespace fs = std::filesystem;

namespace {

// The game's scripts and shipped assets in the harness folder, assets made
// on the device.
void UseShippedDataOnTheDevice(GameHarness& harness) {
  const fs::path data = PROJECT_DATA_DIR;
  fs::copy(data / "Lua", harness.folder.path() / "Lua", fs::copy_options::recursive);
  fs::copy(data / "Assets", harness.folder.path() / "Assets", fs::copy_options::recursive);
  harness.createAssetFactory = [](std::shared_ptr<platform::gfx::Device> device, const fs::path& folder) {
    return std::make_shared<platform::gfx::DeviceAssetFactory>(std::move(device), folder);
  };
}

TEST(ModelSourceProblems, ASceneWithoutAMeshIsNamedOnTheMenuAndInTheLog) {
  GameHarness harness(R"({"luaDirectory":"Lua","timeScale":1,"maxElapsed":0.1})");
  UseShippedDataOnTheDevice(harness);
  // A drawing of lines only, as zevconvert writes it: nodes without any mesh.
  const fs::path source = harness.folder.path() / "Assets" / "Models" / "columns.zev";
  fs::copy_file(fs::path(TEST_SOURCE_DIR) / "../data/converter/columns.zev", source);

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

// A scene file cut short (a copy that stopped) is named with the reader's
// reason, not taken for a scene that holds nothing.
TEST(ModelSourceProblems, ACutSceneIsNamedWithTheReadersReason) {
  GameHarness harness(R"({"luaDirectory":"Lua","timeScale":1,"maxElapsed":0.1})");
  UseShippedDataOnTheDevice(harness);
  std::ifstream in(fs::path(TEST_SOURCE_DIR) / "../data/converter/rock.zev", std::ios::binary);
  const std::string rock((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const fs::path source = harness.folder.path() / "Assets" / "Models" / "boulder.zev";
  std::ofstream(source, std::ios::binary) << rock.substr(0, rock.size() * 3 / 10);

  ASSERT_NO_THROW(harness.StartAndInitialize(800, 600));
  harness.Frame(1.0 / 60.0);

  auto status = GUI::FindByID(harness.game->GetGuiSystem()->GetDocument(), "status");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->text.rfind("model source boulder.zev was not converted: ", 0), 0u) << status->text;
  EXPECT_NE(status->text.find("File is corrupted"), std::string::npos) << status->text;
  harness.Stop();
  EXPECT_FALSE(fs::exists(harness.folder.path() / "Assets" / "boulder.cmf"));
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

// The README's route for a pickaxe of one's own from an OBJ file: a file
// without a collision node still gives the pickaxe lying ahead of a new
// player, colliding by its mesh.
TEST(ModelSourceProblems, AnOwnPickaxeConvertedFromAnObjFileLiesAheadOfANewPlayer) {
  GameHarness harness(R"({"luaDirectory":"Lua","timeScale":1,"maxElapsed":0.1})");
  const fs::path data = PROJECT_DATA_DIR;
  const fs::path game = harness.folder.path();
  fs::copy(data / "Lua", game / "Lua", fs::copy_options::recursive);
  fs::copy(data / "Assets", game / "Assets", fs::copy_options::recursive);
  fs::copy(data / "Config" / "World", game / "Config" / "World", fs::copy_options::recursive);
  harness.folder.Write("Config/World/world.json", R"({"width":128,"regionWidth":64,"preSimulation":false})");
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
  harness.createAssetFactory = [](std::shared_ptr<platform::gfx::Device> device, const fs::path& folder) {
    return std::make_shared<platform::gfx::DeviceAssetFactory>(std::move(device), folder);
  };

  ASSERT_NO_THROW(harness.StartAndInitialize(800, 600));
  harness.Frame(1.0 / 60.0);
  AssetManager* assets = AssetManager::Instance();
  const auto own = assets->GetModelByName("pickaxe", AssetManager::kGameSource);
  ASSERT_TRUE(own);
  EXPECT_FALSE(own->GetCollisionModel()) << "no collision node, no volumes";

  EventBus::Raise<std::string, std::string, JsonParser>(event_id::NewWorld, "World 1", "7", JsonParser("{}"));
  ASSERT_TRUE(harness.FramesUntil([&] { return harness.game->GetWorld() && harness.game->GetWorld()->IsRunning(); }));
  for (int frame = 0; frame < 30; ++frame) harness.Frame(1.0 / 60.0);

  // Ahead of the player at (28, 28), lying on the ground, drawn as the box.
  RegionManager& regions = *harness.game->GetWorld()->GetRegionManager();
  ComponentView<world::Position, world::Model, world::Collision> view(
      regions.typeTable.Bit<world::Position>() | regions.typeTable.Bit<world::Model>() |
          regions.typeTable.Bit<world::Collision>(),
      regions.GetAllRegions());
  regions.CollectView(view, 0, false);
  int laid = 0;
  for (auto& entity : view) {
    const world::Position& at = entity.Get<world::Position>();
    if (std::abs(at.position.x - 28.0f) > 0.5f || std::abs(at.position.z - 28.9f) > 0.5f) continue;
    const world::Model& look = entity.Get<world::Model>();
    const auto drawn = assets->GetModelById(look.modelAssetId, look.assetSource);
    ASSERT_TRUE(drawn);
    ASSERT_EQ(drawn->GetLodGroups().size(), own->GetLodGroups().size());
    const auto& drawnPart = *drawn->GetLodGroups()[0].GetMeshes()[0].GetParts()[0];
    const auto& ownPart = *own->GetLodGroups()[0].GetMeshes()[0].GetParts()[0];
    ASSERT_EQ(drawnPart.vertices.size(), ownPart.vertices.size());
    for (std::size_t i = 0; i < ownPart.vertices.size(); ++i) {
      EXPECT_EQ(drawnPart.vertices[i].position, ownPart.vertices[i].position);
    }
    const world::Collision& body = entity.Get<world::Collision>();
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
  }
  EXPECT_EQ(laid, 1);
  EXPECT_EQ(assets->GetModelByName("pickaxe", AssetManager::kGameSource)->GetCollisionModel(), nullptr)
      << "the game's model stays without volumes";
  harness.Stop();
}

}  // namespace
