// A game folder whose asset files were partly deleted: the game starts, says
// which files are missing in one line, on the log and on the main menu, and
// leaves the files it found as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "gui/gui_element.h"
#include "gui/gui_system.h"
#include "platform/debug_output.h"
#include "platform/gfxkit/device_asset_factory.h"
#include "tests/app/game_harness.h"
#include "tests/app/listed_problems.h"

namespace fs = std::filesystem;

namespace {

std::map<std::string, std::string> FilesUnder(const TempFolder& folder, const fs::path& relative) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder.path() / relative)) {
    if (entry.is_regular_file()) {
      const std::string name = fs::relative(entry.path(), folder.path()).generic_string();
      files[name] = folder.Read(name);
    }
  }
  return files;
}

TEST(MissingAssets, TheGameStartsAndNamesTheMissingFilesInOneLineOnTheLogAndTheMenu) {
  GameHarness harness(R"({"luaDirectory":"Lua","timeScale":1,"maxElapsed":0.1})");
  const fs::path data = PROJECT_DATA_DIR;
  fs::copy(data / "Lua", harness.folder.path() / "Lua", fs::copy_options::recursive);
  fs::copy(data / "Assets", harness.folder.path() / "Assets", fs::copy_options::recursive);
  // A pixel stage of a preset effect, a texture, and the source of the
  // player's model (whose file the start-up then cannot convert).
  for (const char* file : {"Terrain.frag", "grass.DDS", "Models/sphere.zev"}) {
    ASSERT_TRUE(fs::remove(harness.folder.path() / "Assets" / file)) << file;
  }
  const auto before = FilesUnder(harness.folder, "Assets");
  harness.createAssetFactory = [](std::shared_ptr<platform::gfx::Device> device, const fs::path& folder) {
    return std::make_shared<platform::gfx::DeviceAssetFactory>(std::move(device), folder);
  };

  platform::SetDebugLogFile(harness.folder.path() / "debug.log");
  ASSERT_NO_THROW(harness.StartAndInitialize(800, 600));
  harness.Frame(1.0 / 60.0);
  platform::CloseDebugLogFile();

  const std::string log = harness.folder.Read("debug.log");
  const std::string expected = "missing asset files in " + (harness.folder.path() / "Assets").string() +
                               ": Terrain.frag, grass.DDS, sphere.cmf; what needs them is left out";
  EXPECT_NE(log.find(expected + "\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("missing asset files"), log.rfind("missing asset files")) << log;
  // The converter's dumps of what it read are in the game folder's log, not
  // among these lines.
  const std::string dumps = harness.folder.Read("converter.log");
  for (const char* dump : {"__________Material__________", "Name : "}) {
    EXPECT_NE(dumps.find(dump), std::string::npos) << dump;
    EXPECT_EQ(log.find(dump), std::string::npos) << dump;
  }

  // On the menu the folder is named as the player finds it from the game's.
  EXPECT_EQ(ListedProblems(harness),
            std::vector<std::string>{"missing asset files in Assets: Terrain.frag, grass.DDS, sphere.cmf; what needs "
                                     "them is left out"});
  auto status = GUI::FindByID(harness.game->GetGuiSystem()->GetDocument(), "status");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->text, "1 problem at start-up, listed on the right");
  EXPECT_TRUE(GUI::FindByID(harness.game->GetGuiSystem()->GetDocument(), "new_world"));

  harness.Stop();
  // The start-up converts the other sources (adding their files and the
  // shared materials' entity); nothing that was there is touched but the
  // next entity id.
  const auto after = FilesUnder(harness.folder, "Assets");
  for (const auto& [name, bytes] : before) {
    if (name == "Assets/Next_Entity.txt") continue;
    const auto found = after.find(name);
    ASSERT_NE(found, after.end()) << name;
    EXPECT_EQ(found->second, bytes) << name;
  }
  EXPECT_EQ(after.count("Assets/sphere.cmf"), 0u);
  EXPECT_EQ(after.count("Assets/rock.cmf"), 1u);
}

TEST(MissingAssets, ACompleteFolderStartsWithoutAProblemLine) {
  GameHarness harness(R"({"luaDirectory":"Lua","timeScale":1,"maxElapsed":0.1})");
  const fs::path data = PROJECT_DATA_DIR;
  fs::copy(data / "Lua", harness.folder.path() / "Lua", fs::copy_options::recursive);
  fs::copy(data / "Assets", harness.folder.path() / "Assets", fs::copy_options::recursive);
  harness.createAssetFactory = [](std::shared_ptr<platform::gfx::Device> device, const fs::path& folder) {
    return std::make_shared<platform::gfx::DeviceAssetFactory>(std::move(device), folder);
  };
  platform::SetDebugLogFile(harness.folder.path() / "debug.log");
  harness.StartAndInitialize(800, 600);
  harness.Frame(1.0 / 60.0);
  platform::CloseDebugLogFile();
  EXPECT_EQ(harness.folder.Read("debug.log").find("missing asset files"), std::string::npos);
  auto status = GUI::FindByID(harness.game->GetGuiSystem()->GetDocument(), "status");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->text, "");
  EXPECT_TRUE(ListedProblems(harness).empty());
}

}  // namespace
