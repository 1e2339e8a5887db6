// The built game killed (SIGKILL) while New World makes a world, then
// started again, driven through the X server as a player drives it: the
// world that never finished is removed with one line saying so, Continue
// opens the whole world saved most recently, Load World lists only whole
// worlds and the next New World takes the freed name.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "app/game_config.h"
#include "core/json_parser.h"
#include "tests/app/game_harness.h"
#include "tests/app/game_log.h"
#include "tests/app/game_process.h"
#include "tests/app/play_session.h"
#include "tests/app/x_session.h"
#include "world/world_loading.h"

#if defined(HAVE_X11) && defined(HAVE_XTEST)
#include <X11/keysym.h>
#endif

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

#if defined(HAVE_X11) && defined(HAVE_XTEST)

using play_session::PlaySession;

fs::path OutputFolder(const std::string& run) { return FreshFolder(fs::current_path() / "killed_new_world" / run); }

std::string CurrentWorldIn(const fs::path& game) {
  return JsonParser::Unquote(JsonParser(ReadAll(game / "Config" / "Game" / "game.json")).Get("CurrentWorld").text);
}

// The folders Load World lists.
std::set<std::string> SavedFolders(const fs::path& game) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(game / "Saves", error)) {
    if (entry.is_directory(error)) names.insert(entry.path().filename().string());
  }
  return names;
}

// The pointer is moved off the window before the next game opens one under it.
void PointerAside(Display* display) { MovePointer(display, DefaultRootWindow(display), 0, 0); }

// New World, played until the HUD, then Close World and quit: "World 1"
// saved whole, as a player leaves it.
void SaveWorldOne(Display* display, const fs::path& game) {
  PlaySession run(display, game, OutputFolder("world_one"));
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.WaitFor("main menu", 60s, [&] { return run.MainMenuShown(); }));
  ASSERT_TRUE(run.ClickUntilMenu("New World", [&] { run.ClickMainMenuButton(0); }, "loading"));
  ASSERT_TRUE(run.WaitForMenu("HUD", 0, 300s));
  ASSERT_TRUE(run.HoldUntilMenu(XK_Escape, "game_paused", 60s));
  ASSERT_TRUE(run.CloseWorld());
  run.CloseWindow();
  ASSERT_EQ(run.process().WaitForExit(60s), 0);
  ASSERT_EQ(world::CheckSavedWorld(game / "Saves" / "World 1").state, world::SavedWorldState::kComplete);
}

struct KillCase {
  const char* label;
  // "World 1" saved before; with it an older "World 3".
  bool worldOne;
  bool olderWorldThree;
  // Killed once the first save has begun, else once generation has.
  bool duringSave;
};

// Polls the file a millisecond apart until the line is in it: a first save
// is short.
bool SeenClosely(const fs::path& file, const std::string& line, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (ReadAll(file).find(line) != std::string::npos) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

TEST(KilledNewWorld, TheUnfinishedWorldIsRemovedAtTheNextStartAndContinueOpensTheWorldSavedLast) {
  const DisplayConnection connection = ConnectToDisplay();
  if (!connection) GTEST_SKIP() << "no display to connect to";
  Display* display = connection.get();

  TempFolder saved;
  fs::copy(PROJECT_DATA_DIR, saved.path(), fs::copy_options::recursive);
  SaveWorldOne(display, saved.path());
  if (HasFatalFailure()) return;

  const KillCase cases[] = {
      {"killed early in generation", true, false, false},
      {"killed during the first save, an older World 3 beside", true, true, true},
      {"killed early in generation of the only world", false, false, false},
  };
  for (const KillCase& test : cases) {
    SCOPED_TRACE(test.label);
    TempFolder folder;
    const fs::path saves = folder.path() / "Saves";
    const std::string made = test.worldOne ? "World 2" : "World 1";
    const std::string whole = test.worldOne ? "World 1" : "";
    const std::string run = std::string(test.worldOne ? "beside" : "alone") + (test.olderWorldThree ? "_three" : "") +
                            (test.duringSave ? "_save" : "_early");

    // A first save can end before the kill reaches it: then it is tried again.
    bool unfinished = false;
    for (int attempt = 1; attempt <= 3 && !unfinished; ++attempt) {
      for (const auto& entry : fs::directory_iterator(folder.path())) fs::remove_all(entry.path());
      fs::copy(test.worldOne ? saved.path() : fs::path(PROJECT_DATA_DIR), folder.path(), fs::copy_options::recursive);
      if (test.olderWorldThree) {
        fs::copy(saves / "World 1", saves / "World 3", fs::copy_options::recursive);
        const fs::path table = saves / "World 3" / "Component" / "entity.index";
        fs::last_write_time(table, fs::last_write_time(saves / "World 1" / "Component" / "entity.index") - 1h);
      }
      const fs::path output = OutputFolder(run + "_killed");
      PlaySession killed(display, folder.path(), output);
      ASSERT_TRUE(killed.started());
      ASSERT_TRUE(killed.WaitFor("main menu", 60s, [&] { return killed.MainMenuShown(); }));
      ASSERT_TRUE(killed.ClickUntilMenu("New World", [&] { killed.ClickMainMenuButton(0); }, "loading"));
      const char* killAfter = test.duringSave ? "[game] saving the world\n" : "[gui] menu loading\n";
      ASSERT_TRUE(SeenClosely(output / "stdout.txt", killAfter, 300s)) << ReadAll(output / "stdout.txt");
      if (!test.duringSave) {
        // A second copy of the game on the folder meanwhile is refused it
        // and leaves the world being made alone.
        GameProcess second(folder.path(), {}, {}, output / "second_stderr.txt", output / "second_stdout.txt");
        ASSERT_TRUE(second.started());
        EXPECT_EQ(second.WaitForExit(60s), 1);
        EXPECT_NE(ReadAll(output / "second_stderr.txt").find("is in use"), std::string::npos)
            << ReadAll(output / "second_stderr.txt");
        EXPECT_TRUE(fs::exists(saves / made / world::kUnfinishedWorldFile));
      }
      ::kill(killed.process().pid(), SIGKILL);
      EXPECT_FALSE(killed.process().WaitForExit(60s).has_value());
      unfinished = fs::exists(saves / made / world::kUnfinishedWorldFile);
      if (!unfinished) std::printf("attempt %d: \"%s\" was finished before the kill\n", attempt, made.c_str());
      PointerAside(display);
    }
    ASSERT_TRUE(unfinished);
    ASSERT_EQ(CurrentWorldIn(folder.path()), made);
    std::printf("%s: the unfinished \"%s\" holds %.1f MB\n", test.label, made.c_str(),
                static_cast<double>(FolderBytes(saves / made)) / 1e6);

    const fs::path output = OutputFolder(run + "_again");
    PlaySession again(display, folder.path(), output);
    ASSERT_TRUE(again.started());
    ASSERT_TRUE(again.WaitFor("main menu", 60s, [&] { return again.MainMenuShown(); }));
    again.Picture("main_menu.png");
    const std::string removed = "The unfinished world \"" + made + "\" was removed: its first save never completed";
    EXPECT_TRUE(again.WaitFor("the line on the removed world", 30s, [&] { return again.LinesSeen(removed) > 0; }));
    const std::string printed = ReadAll(output / "stdout.txt") + ReadAll(output / "stderr.txt");
    EXPECT_EQ(CountOf(printed, removed), 1u) << printed;
    EXPECT_EQ(CountOf(printed, "\"" + made + "\""), 1u) << printed;
    EXPECT_FALSE(fs::exists(saves / made));
    std::set<std::string> listed;
    if (test.worldOne) listed.insert("World 1");
    if (test.olderWorldThree) listed.insert("World 3");
    EXPECT_EQ(SavedFolders(folder.path()), listed);
    EXPECT_EQ(CurrentWorldIn(folder.path()), whole);
    EXPECT_EQ(ReadLastWorldFile(folder.path() / "Config" / "Game" / kLastWorldFile), whole);

    if (test.worldOne) {
      // Continue opens World 1, the whole world saved last.
      ASSERT_TRUE(again.ClickUntilMenu("Continue", [&] { again.ClickMainMenuButton(1); }, "loading"));
      ASSERT_TRUE(again.WaitForMenu("HUD", 0, 120s));
      EXPECT_EQ(CurrentWorldIn(folder.path()), "World 1");
      again.Picture("continued.png");
      ASSERT_TRUE(again.HoldUntilMenu(XK_Escape, "game_paused", 60s));
      ASSERT_TRUE(again.CloseWorld());
      // Load World's first row is World 1 and opens it.
      const size_t loadings = again.MenusSeen("loading");
      ASSERT_TRUE(again.ClickUntilMenu("Load World", [&] {
        again.ClickMainMenuButton(2);
        std::this_thread::sleep_for(1s);
        again.ClickFirstPanelRow();
      }, "loading"));
      ASSERT_TRUE(again.WaitForMenu("HUD", 1, 120s));
      EXPECT_GT(again.MenusSeen("loading"), loadings);
      EXPECT_EQ(CurrentWorldIn(folder.path()), "World 1");
      ASSERT_TRUE(again.HoldUntilMenu(XK_Escape, "game_paused", 60s));
      ASSERT_TRUE(again.CloseWorld());
    } else {
      // Nothing to continue, and the menu says so; nothing loads.
      const std::string nothing = "There is no world to continue";
      for (int attempt = 0; attempt < 3 && again.LinesSeen(nothing) == 0; ++attempt) {
        again.ClickMainMenuButton(1);
        again.Poll(15s, [&] { return again.LinesSeen(nothing) > 0; });
      }
      EXPECT_GT(again.LinesSeen(nothing), 0u);
      again.Picture("nothing_to_continue.png");
      EXPECT_EQ(again.MenusSeen("loading"), 0u);
    }

    // The next New World takes the freed name.
    ASSERT_TRUE(again.ClickUntilMenu("New World", [&] { again.ClickMainMenuButton(0); }, "loading"));
    EXPECT_TRUE(again.WaitFor("the next world's folder", 60s, [&] { return fs::exists(saves / made); }));
    EXPECT_EQ(CurrentWorldIn(folder.path()), made);
    EXPECT_FALSE(fs::exists(saves / "World 4"));
    if (!test.olderWorldThree) {
      EXPECT_FALSE(fs::exists(saves / (test.worldOne ? "World 3" : "World 2")));
    }
    // A close stops it; nothing unfinished is left.
    again.CloseWindow();
    EXPECT_EQ(again.process().WaitForExit(120s), 0);
    EXPECT_FALSE(fs::exists(saves / made));
    PointerAside(display);
  }
}

#endif

}  // namespace
