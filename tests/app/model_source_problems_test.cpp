// A model source in the game's Models folder that the start-up cannot
// convert is named on the main menu's problem line and in the log; the
// other sources still load.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gui/gui_element.h"
#include "gui/gui_system.h"
#include "platform/debug_output.h"
#include "platform/gfxkit/device_asset_factory.h"
#include "tests/app/game_harness.h"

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

}  // namespace
