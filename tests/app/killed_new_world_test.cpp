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

fs::path KilledRunOutput(const std::string& run) { return FreshFolder(fs::current_path() / "killed_new_world" / run); }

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
  PlaySession run(display, game, KilledRunOutput("world_one"));
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.WaitFor("main menu", [&] { return run.MainMenuShown(); }));
  ASSERT_TRUE(run.ClickNewWorld());
  ASSERT_TRUE(run.WaitForMenu("HUD", 0));
  ASSERT_TRUE(run.HoldUntilMenu(XK_Escape, "game_paused"));
  ASSERT_TRUE(run.CloseWorld());
  run.CloseWindow();
  ASSERT_EQ(run.process().WaitForExit(), 0);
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

// Polls the file a millisecond apart until the line is in it, while the
// game runs: a first save is short.
bool SeenClosely(GameProcess& game, const fs::path& file, const std::string& line) {
  for (;;) {
    if (ReadAll(file).find(line) != std::string::npos) return true;
    if (!game.Running()) return ReadAll(file).find(line) != std::string::npos;
    std::this_thread::sleep_for(1ms);
  }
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

    // A first save can end before the kill reaches it, leaving the world
    // whole: then it is tried again until a kill comes first.
    bool unfinished = false;
    for (int attempt = 1; !unfinished; ++attempt) {
      for (const auto& entry : fs::directory_iterator(folder.path())) fs::remove_all(entry.path());
      fs::copy(test.worldOne ? saved.path() : fs::path(PROJECT_DATA_DIR), folder.path(), fs::copy_options::recursive);
      if (test.olderWorldThree) {
        fs::copy(saves / "World 1", saves / "World 3", fs::copy_options::recursive);
        const fs::path table = saves / "World 3" / "Component" / "entity.index";
        fs::last_write_time(table, fs::last_write_time(saves / "World 1" / "Component" / "entity.index") - 1h);
      }
      const fs::path output = KilledRunOutput(run + "_killed");
      PlaySession killed(display, folder.path(), output);
      ASSERT_TRUE(killed.started());
      ASSERT_TRUE(killed.WaitFor("main menu", [&] { return killed.MainMenuShown(); }));
      ASSERT_TRUE(killed.ClickNewWorld());
      const char* killAfter = test.duringSave ? "[game] saving the world\n" : "[gui] menu loading\n";
      ASSERT_TRUE(SeenClosely(killed.process(), output / "stdout.txt", killAfter)) << ReadAll(output / "stdout.txt");
      if (!test.duringSave) {
        // A second copy of the game on the folder meanwhile is refused it
        // and leaves the world being made alone.
        GameProcess second(folder.path(), {}, {}, output / "second_stderr.txt", output / "second_stdout.txt");
        ASSERT_TRUE(second.started());
        EXPECT_EQ(second.WaitForExit(), 1);
        EXPECT_NE(ReadAll(output / "second_stderr.txt").find("is in use"), std::string::npos)
            << ReadAll(output / "second_stderr.txt");
        EXPECT_TRUE(fs::exists(saves / made / world::kUnfinishedWorldFile));
      }
      ::kill(killed.process().pid(), SIGKILL);
      EXPECT_FALSE(killed.process().WaitForExit().has_value());
      unfinished = fs::exists(saves / made / world::kUnfinishedWorldFile);
      PointerAside(display);
      if (unfinished) break;
      // Only a save that ended before the kill may leave no mark.
      ASSERT_EQ(world::CheckSavedWorld(saves / made).state, world::SavedWorldState::kComplete)
          << "\"" << made << "\" is neither marked unfinished nor whole";
      std::printf("attempt %d: \"%s\" was finished before the kill\n", attempt, made.c_str());
    }
    ASSERT_TRUE(unfinished);
    ASSERT_EQ(CurrentWorldIn(folder.path()), made);
    std::printf("%s: the unfinished \"%s\" holds %.1f MB\n", test.label, made.c_str(),
                static_cast<double>(FolderBytes(saves / made)) / 1e6);

    const fs::path output = KilledRunOutput(run + "_again");
    PlaySession again(display, folder.path(), output);
    ASSERT_TRUE(again.started());
    ASSERT_TRUE(again.WaitFor("main menu", [&] { return again.MainMenuShown(); }));
    again.Picture("main_menu.png");
    // Said before the menu is drawn.
    const std::string removed = "The unfinished world \"" + made + "\" was removed: its first save never completed";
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
      ASSERT_TRUE(again.WaitForMenu("HUD", 0));
      EXPECT_EQ(CurrentWorldIn(folder.path()), "World 1");
      again.Picture("continued.png");
      ASSERT_TRUE(again.HoldUntilMenu(XK_Escape, "game_paused"));
      ASSERT_TRUE(again.CloseWorld());
      // Load World's first row is World 1 and opens it; the row is there to
      // click once the game has taken the click that lists the worlds.
      const size_t loadings = again.MenusSeen("loading");
      ASSERT_TRUE(again.ClickUntilMenu("Load World", [&] {
        again.ClickMainMenuButton(2);
        again.FramesAfterInput(play_session::kFramesToTakeAClick);
        again.ClickFirstPanelRow();
      }, "loading"));
      ASSERT_TRUE(again.WaitForMenu("HUD", 1));
      EXPECT_GT(again.MenusSeen("loading"), loadings);
      EXPECT_EQ(CurrentWorldIn(folder.path()), "World 1");
      ASSERT_TRUE(again.HoldUntilMenu(XK_Escape, "game_paused"));
      ASSERT_TRUE(again.CloseWorld());
    } else {
      // Nothing to continue, and the menu says so; nothing loads.
      const std::string nothing = "There is no world to continue";
      EXPECT_TRUE(again.ClickUntil("Continue", [&] { again.ClickMainMenuButton(1); },
                                   [&] { return again.LinesSeen(nothing) > 0; }));
      again.Picture("nothing_to_continue.png");
      EXPECT_EQ(again.MenusSeen("loading"), 0u);
    }

    // The next New World takes the freed name.
    ASSERT_TRUE(again.ClickNewWorld());
    EXPECT_TRUE(fs::exists(saves / made));
    EXPECT_EQ(CurrentWorldIn(folder.path()), made);
    EXPECT_FALSE(fs::exists(saves / "World 4"));
    if (!test.olderWorldThree) {
      EXPECT_FALSE(fs::exists(saves / (test.worldOne ? "World 3" : "World 2")));
    }
    // A close stops it; nothing unfinished is left.
    again.CloseWindow();
    EXPECT_EQ(again.process().WaitForExit(), 0);
    EXPECT_FALSE(fs::exists(saves / made));
    PointerAside(display);
  }
}

#endif

}  // namespace
