/*
 * Checks how the game's settings file is read, used and written back. Loading yields a parsed
 * value, a writeBack flag and a problem text: a missing or empty file gives the shipped settings
 * and may be written, while a file that cannot be used as it stands is corrected only in memory
 * and kept on disk. The first tests call the loading and saving functions directly in a temporary
 * folder; the round-trip tests start and stop a game through a harness and look at what it leaves
 * behind.
 */
#include "app/game_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/task_manager.h"
#include "gui/gui_element.h"
#include "gui/gui_system.h"
#include "platform/debug_output.h"
#include "platform/gfxkit/device_asset_factory.h"
#include "tests/app/game_harness.h"

namespace fs = std::filesystem;

namespace {

// The built-in copy is the one the repository ships, bindings and all.
TEST(ShippedGameConfig, IsTheShippedFileWithItsBindings) {
  TempFolder folder;
  const std::string shipped = folder.Read(fs::path(PROJECT_DATA_DIR) / "Config" / "Game" / "game.json");
  // The text is compared byte for byte, so a change to the shipped game.json, even in its spacing,
  // also needs the built-in copy brought up to date.
  EXPECT_EQ(ShippedGameConfigText(), shipped);
  const JsonParser value(ShippedGameConfigText());
  EXPECT_GT(value.Get("keyBindings").Size(), 0u);
  EXPECT_GT(value.Get("mouseBindings").Size(), 0u);
  EXPECT_EQ(value.Get<double>("timeScale"), 1.0);
}

// An empty file counts as missing: both report no problem and may be overwritten. The broken files
// keep writeBack false, so the player's text survives to be mended, and none of their readable
// members is used: broken.json sets timeScale to 2, yet the loaded value equals the shipped one.
TEST(LoadGameConfig, MissingEmptyAndBrokenFilesGiveTheShippedSettings) {
  TempFolder folder;
  struct Case {
    const char* name;
    std::optional<std::string> content;
    bool writeBack;
    std::string problem;
  } cases[] = {
      {"missing.json", std::nullopt, true, ""},
      {"empty.json", "", true, ""},
      {"broken.json", R"({"timeScale": 2, "keyBindings": [)",
       false, "broken.json: line 1: an array is not closed with ']'; the shipped settings are in use"},
      {"array.json", "[1,2,3]", false,
       "array.json: line 1: the text does not start with '{'; the shipped settings are in use"},
      {"misspelt.json", "{\"timeScale\": 2,\n\"profile\":flase}", false,
       "misspelt.json: line 2: flase is not a value (a number, true, false, null or a quoted text); "
       "the shipped settings are in use"},
      {"word.json", R"({"profile":xyz})", false,
       "word.json: line 1: xyz is not a value (a number, true, false, null or a quoted text); "
       "the shipped settings are in use"},
  };
  // Parsed and printed again, because the loaded value is compared in ToString's form, not in the
  // shipped text's own layout.
  const std::string shipped = JsonParser(ShippedGameConfigText()).ToString();
  for (const Case& c : cases) {
    if (c.content) folder.Write(c.name, *c.content);
    const GameConfigFile loaded = LoadGameConfig(folder.path() / c.name);
    EXPECT_EQ(loaded.writeBack, c.writeBack) << c.name;
    EXPECT_EQ(loaded.value.ToString(), shipped) << c.name;
    EXPECT_EQ(loaded.problem, c.problem) << c.name;
  }
}

TEST(LoadGameConfig, AFolderInPlaceOfTheFileIsLeftAlone) {
  TempFolder folder;
  // A directory takes the file's name, so the path exists but holds no settings to read; this must
  // not pass for a missing file, which may be written.
  fs::create_directories(folder.path() / "game.json");
  const GameConfigFile loaded = LoadGameConfig(folder.path() / "game.json");
  EXPECT_FALSE(loaded.writeBack);
  EXPECT_EQ(loaded.problem, "game.json: not a regular file; the shipped settings are in use");
  EXPECT_GT(loaded.value.Get("keyBindings").Size(), 0u);
}

TEST(LoadGameConfig, ReadsTheLenientDialect) {
  TempFolder folder;
  // Strict JSON would refuse the line comment and the comma before the closing brace; here they
  // are no fault, so writeBack stays true.
  folder.Write("game.json", "{\n  // speed\n  \"timeScale\": 2,\n  \"luaDirectory\": \"Lua\",\n}\n");
  const GameConfigFile loaded = LoadGameConfig(folder.path() / "game.json");
  EXPECT_TRUE(loaded.writeBack);
  EXPECT_EQ(loaded.value.Get<double>("timeScale"), 2.0);
  EXPECT_EQ(ReadConfigText(loaded.value, "luaDirectory"), "Lua");
}

// A binding list of the wrong type is replaced by the shipped one, while the file's other settings
// still count. The loaded value then no longer matches the file, so writeBack is false and the
// player's text is kept.
TEST(LoadGameConfig, BindingsThatAreNotListsLeaveTheFileAsItIsAndTheShippedOnesServe) {
  TempFolder folder;
  const JsonParser shipped(ShippedGameConfigText());
  const struct {
    const char* text;
    const char* key;
  } cases[] = {{R"({"keyBindings": 5, "bogus": {"x": 1}})", "keyBindings"},
               {R"({"mouseBindings": "left", "timeScale": 3})", "mouseBindings"}};
  for (const auto& c : cases) {
    folder.Write("game.json", c.text);
    const GameConfigFile loaded = LoadGameConfig(folder.path() / "game.json");
    EXPECT_FALSE(loaded.writeBack) << c.text;
    EXPECT_EQ(loaded.value.Get(c.key).ToString(), shipped.Get(c.key).ToString()) << c.text;
    EXPECT_EQ(loaded.problem, std::string("game.json: \"") + c.key + "\" is not a list; the shipped bindings are in use");
  }
  // The loop's last text is still on disk: its mouseBindings is refused, but its timeScale of 3 is
  // read.
  EXPECT_EQ(LoadGameConfig(folder.path() / "game.json").value.Get<double>("timeScale"), 3.0);
  // An empty list is still a list, and neither an unknown key nor a timeScale of the wrong type
  // stops the file from being written back.
  folder.Write("game.json", R"({"keyBindings": [], "bogus": {"x": 1}, "timeScale": "slow"})");
  EXPECT_TRUE(LoadGameConfig(folder.path() / "game.json").writeBack);
}

// Without a script folder the game would start with no menu at all.
TEST(ScriptFolderOf, FallsBackToTheShippedFolderWhenTheSettingsNameNone) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {R"({"luaDirectory": "Scripts"})", "Scripts"},
      {"{}", "Lua"},
      {R"({"luaDirectory": ""})", "Lua"},
      {R"({"bogus": 1})", "Lua"},
  };
  for (const auto& c : cases) EXPECT_EQ(ScriptFolderOf(JsonParser(c.text)), c.expected) << c.text;
  EXPECT_EQ(ScriptFolderOf(LoadGameConfig("no such folder/game.json").value), "Lua");
}

TEST(SaveGameConfig, ReplacesTheFileAndKeepsItsPermissions) {
  TempFolder folder;
  const fs::path file = folder.path() / "game.json";
  folder.Write("game.json", "old");
  // With the common umask of 022 a new file would get 0644, so 0640 shows that the old mode was
  // carried over.
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);

  ASSERT_TRUE(SaveGameConfig(file, JsonParser(std::string(R"({"b":"x","a":2})"))));
  EXPECT_EQ(folder.Read("game.json"), R"({"a":2,"b":"x"})");
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(SaveGameConfig, DoesNotCreateMissingFolders) {
  TempFolder folder;
  EXPECT_FALSE(SaveGameConfig(folder.path() / "Config" / "Game" / "game.json", JsonParser()));
  // The topmost missing folder is checked, so not even a part of the path may be left behind.
  EXPECT_FALSE(fs::exists(folder.path() / "Config"));
}

// What a whole run (construct the game, exit) leaves in "game.json".
TEST(GameConfigRoundTrip, ARunRewritesTheFileAsSpecified) {
  // In the first case keys 87 and "38" both claim action 1: the later entry wins, and its quoted
  // key is written as the number 38. Mouse entries are not folded this way, so buttons 3 and 1
  // both stay on action 128, in their order. Comments are lost, key bindings are sorted by action,
  // and an empty keyBindings list is added where the file had none.
  struct Case {
    const char* label;
    std::optional<std::string> before;
    std::string after;
  } cases[] = {
      {"duplicate action, quoted key, odd values kept",
       R"({"keyBindings":[{"key":87,"action":1},{"key":"38","action":1}],"profile":"True","timeScale":"fast"})",
       R"({"keyBindings":[{"action":1,"key":38}],"profile":"True","timeScale":"fast"})"},
      {"missing file", std::nullopt, JsonParser(ShippedGameConfigText()).ToString()},
      {"empty file", "", JsonParser(ShippedGameConfigText()).ToString()},
      {"pretty file with comments and keys the game does not change",
       "{\n  // mine\n  \"timeScale\": 1,\n  \"mouseBindings\": [ {\"button\": 3, \"action\": 128},"
       " {\"button\": 1, \"action\": 128} ],\n  \"CurrentWorld\": \"Valley\",\n"
       "  \"keyBindings\": [ {\"action\": 64, \"key\": 32}, {\"action\": 1, \"key\": 87} ]\n}\n",
       R"({"CurrentWorld":"Valley","keyBindings":[{"action":1,"key":87},{"action":64,"key":32}],)"
       R"("mouseBindings":[{"action":128,"button":3},{"action":128,"button":1}],"timeScale":1})"},
      {"escaped text survives", R"({"luaDirectory":"a \"quoted\" \\ dir"})",
       R"({"keyBindings":[],"luaDirectory":"a \"quoted\" \\ dir"})"},
  };
  for (const Case& c : cases) {
    GameHarness harness(c.before);
    harness.Start();
    harness.Stop();
    EXPECT_EQ(harness.ReadGameJson(), c.after) << c.label;
  }
}

// The three texts fail in different ways: an unclosed list, a missing comma and no opening brace.
// Each run must play at the shipped timeScale of 1, not the 2 in the text, and leave the file byte
// for byte.
TEST(GameConfigRoundTrip, ABrokenFileIsNotOverwritten) {
  for (const std::string broken : {R"({"timeScale": 2, "keyBindings": [{"key": 87, "action": 1})",
                                   R"({"timeScale": 2 "maxElapsed": 0.1})", "timeScale = 2"}) {
    GameHarness harness(broken);
    Game& game = harness.Start();
    // The player keeps the shipped controls: W moves forward, the right button picks up.
    EXPECT_EQ(game.GetKeyBindings().at(1), 87) << broken;
    EXPECT_EQ(game.GetMouseBindings().at(128), 3) << broken;
    EXPECT_EQ(game.GetConfig().Get<double>("timeScale"), 1.0) << broken;
    game.GetKeyBindings()[4] = 32;  // a change during the run is not written either
    harness.Stop();
    EXPECT_EQ(harness.ReadGameJson(), broken);
  }
}

TEST(GameConfigRoundTrip, ABrokenFileIsNamedOnItsOwnLineOfTheMainMenu) {
  const struct {
    std::string broken;
    std::string shown;
  } cases[] = {
      {"{\"timeScale\": 2,\n\"maxElapsed\" 0.1}",
       "game.json: line 2: ':' is missing after a member name; the shipped settings are in use"},
      // A misspelt word would otherwise turn the setting off without a word.
      {"{\"timeScale\": 2,\n\"profile\":flase}",
       "game.json: line 2: flase is not a value (a number, true, false, null or a quoted text); "
       "the shipped settings are in use"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.broken);
    GameHarness harness(c.broken);
    const fs::path data = PROJECT_DATA_DIR;
    // The line is looked up in the menu that the shipped scripts build, so the real Lua and Assets
    // folders must be in place before the game starts.
    fs::copy(data / "Lua", harness.folder.path() / "Lua", fs::copy_options::recursive);
    fs::copy(data / "Assets", harness.folder.path() / "Assets", fs::copy_options::recursive);
    harness.createAssetFactory = [](std::shared_ptr<platform::gfx::Device> device, const fs::path& folder) {
      return std::make_shared<platform::gfx::DeviceAssetFactory>(std::move(device), folder);
    };
    harness.StartAndInitialize(800, 600);
    harness.Frame(1.0 / 60.0);
    const auto line = GUI::FindByID(harness.game->GetGuiSystem()->GetDocument(), "settings_problem");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text, c.shown);
    // The status line stays free for the menu's own messages.
    EXPECT_EQ(GUI::FindByID(harness.game->GetGuiSystem()->GetDocument(), "status")->text, "");
    harness.Stop();
    EXPECT_EQ(harness.ReadGameJson(), c.broken);
  }
}

TEST(GameConfigRoundTrip, ABrokenFileIsReportedOnceWithItsPathAndReason) {
  TempFolder logFolder;
  const fs::path log = logFolder.path() / "debug.log";
  // The log has to be open before the game starts, because the settings are read, and a broken
  // file reported, without any frame being run.
  ASSERT_TRUE(platform::SetDebugLogFile(log));
  {
    // The inner scope destroys the harness before the log is closed, so a second report made on
    // the way out would be counted too.
    GameHarness harness(std::string("{\"timeScale\": 2,\n\"maxElapsed\" 0.1}"));
    harness.Start();
    harness.Stop();
  }
  platform::CloseDebugLogFile();

  std::vector<std::string> settingsLines;
  std::istringstream lines(logFolder.Read("debug.log"));
  for (std::string line; std::getline(lines, line);) {
    if (line.find("game.json") != std::string::npos) settingsLines.push_back(line);
  }
  ASSERT_EQ(settingsLines.size(), 1u);
  EXPECT_NE(settingsLines[0].find("Config/Game/game.json"), std::string::npos) << settingsLines[0];
  EXPECT_NE(settingsLines[0].find("line 2: ':' is missing after a member name"), std::string::npos)
      << settingsLines[0];
}

TEST(GameConfigRoundTrip, BindingsChangedDuringTheRunAreWrittenInOrder) {
  GameHarness harness(R"({"keyBindings":[{"key":87,"action":1}]})");
  Game& game = harness.Start();
  // Added out of order, 4 before 2; the file must still list actions 1, 2, 4.
  game.GetKeyBindings()[4] = 32;
  game.GetKeyBindings()[2] = 83;
  harness.Stop();
  EXPECT_EQ(harness.ReadGameJson(),
            R"({"keyBindings":[{"action":1,"key":87},{"action":2,"key":83},{"action":4,"key":32}]})");
}

TEST(GameConfigRoundTrip, WithoutAConfigFolderNothingIsWritten) {
  GameHarness harness;
  // Removed after the harness is built and before the game starts, so neither the start nor the
  // exit may bring the folder back.
  fs::remove_all(harness.folder.path() / "Config");
  harness.Start();
  harness.Stop();
  EXPECT_FALSE(fs::exists(harness.folder.path() / "Config"));
}

// The boolean true and the text "true" both count, and the text must match in case: "True" leaves
// profiling off, as do 1 and "yes".
TEST(GameConfig, OnlyTheWordTrueTurnsProfilingOn) {
  TaskManager& tasks = TaskManager::Instance();
  const bool before = tasks.IsProfiling();
  for (const auto& [text, expected] : std::initializer_list<std::pair<const char*, bool>>{
           {R"({"profile":"True"})", false}, {R"({"profile":1})", false}, {R"({"profile":"yes"})", false},
           {R"({"profile":true})", true}, {R"({"profile":"true"})", true}}) {
    // The TaskManager is shared by the whole process and is switched by a toggle, so it is turned
    // off before each game; otherwise a case expecting false could see the state an earlier one
    // left.
    if (tasks.IsProfiling()) tasks.ToggleProfiling();
    GameHarness harness{std::string(text)};
    harness.Start();
    EXPECT_EQ(tasks.IsProfiling(), expected) << text;
  }
  // The last case leaves profiling on, so the state found at the beginning is put back for the
  // tests that follow.
  if (tasks.IsProfiling() != before) tasks.ToggleProfiling();
}

}  // namespace
