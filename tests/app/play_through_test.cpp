// Plays the built game the way a person does, under the test display: the
// main menu, New World with its loading screen, the world with the HUD,
// picking up the tool by the spawn point and digging with it, walking and
// looking, pause, Close World and quit; then a second run
// continues the same world. Input goes through the X server (XTest), so the
// game reads it through SDL's own event queue. Each step waits on the game
// (a line it printed, a frame it finished, its window's pixels), however
// long the machine takes, and keeps a picture of the window when it fails.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <utility>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/entry.h"
#include "tests/app/game_harness.h"
#include "tests/app/game_log.h"
#include "tests/app/game_process.h"
#include "tests/app/play_session.h"
#include "tests/app/x_session.h"

#if defined(HAVE_X11) && defined(HAVE_XTEST)
#include <X11/keysym.h>
#endif

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

#if defined(HAVE_X11) && defined(HAVE_XTEST)

using Clock = std::chrono::steady_clock;
using play_session::Ground;
using play_session::PlaySession;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

fs::path OutputFolder(const std::string& run) { return FreshFolder(fs::current_path() / "play_through" / run); }

// The script's seed: its New World leaves nothing in the way of the pickaxe ahead.
constexpr int kSeed = 1;

TEST(PlayThrough, NewWorldWalkPauseCloseQuitThenContinue) {
  const DisplayConnection connection = ConnectToDisplay();
  if (!connection) GTEST_SKIP() << "no display to connect to";
  Display* display = connection.get();

  TempFolder folder;
  fs::copy(PROJECT_DATA_DIR, folder.path(), fs::copy_options::recursive);
  ASSERT_TRUE(play_session::SeedTheScript(folder.path(), kSeed));
  std::optional<std::pair<double, double>> closedAt;

  {
    PlaySession run(display, folder.path(), OutputFolder("first"));
    ASSERT_TRUE(run.started());
    const auto start = Clock::now();
    ASSERT_TRUE(run.WaitFor("main menu", [&] { return run.MainMenuShown(); }));
    std::printf("main menu shown after %.1f s\n", SecondsSince(start));
    run.Picture("main_menu.png");

    const auto generation = Clock::now();
    ASSERT_TRUE(run.ClickNewWorld());
    ASSERT_TRUE(run.WaitForMenu("loading", 0));
    ASSERT_TRUE(run.FramesAfterInput(2));
    run.Picture("loading.png");
    ASSERT_TRUE(run.WaitForMenu("HUD", 0));
    std::printf("new world generated and loaded after %.1f s\n", SecondsSince(generation));
    ASSERT_TRUE(fs::is_directory(folder.path() / "Saves" / "World 1"));
    std::printf("fresh save: %.1f MB\n", static_cast<double>(FolderBytes(folder.path() / "Saves" / "World 1")) / 1e6);
    // The view on arrival, before anything is touched, marked in its middle.
    EXPECT_TRUE(run.CentreMarkShown());
    run.Picture("arrival.png");

    // On foot (F toggles walking and flying; a new player flies).
    PressKey(display, XK_f, true);
    std::this_thread::sleep_for(300ms);
    PressKey(display, XK_f, false);
    ASSERT_TRUE(run.FramesAfterInput(2));

    // The pickaxe the shipped world lays ahead: picked up, then a held
    // strike digs again and again.
    ASSERT_TRUE(run.PickUpTheToolAndDig());
    run.Picture("dug.png");

    // Back to the horizon for the picture: down from level a little.
    ASSERT_TRUE(run.LookLevel());
    ASSERT_TRUE(run.Turn(48));

    // Walk forward while looking around, each look in frames of its own.
    PressKey(display, XK_w, true);
    for (int i = 0; i < 10; ++i) {
      MovePointerBy(display, 8, i % 2 == 0 ? 2 : -2);
      ASSERT_TRUE(run.FramesAfterInput(1));
    }
    PressKey(display, XK_w, false);
    ASSERT_TRUE(run.FramesAfterInput(2));
    run.Picture("world.png");

    // A player that landed on a slope may still be sliding: pause some
    // frames of play apart until two pauses find it at the same place, so
    // the world closes with the player at rest and the continued world can
    // be compared.
    constexpr int kFramesBetweenPauses = 10;
    bool resting = false;
    for (int attempt = 0; attempt < 30 && !resting; ++attempt) {
      if (attempt > 0) {
        ASSERT_TRUE(run.ClickUntilMenu("Resume", [&] { run.ClickPauseMenuButton(0); }, "HUD"));
        ASSERT_TRUE(run.FramesAfterInput(kFramesBetweenPauses));
      }
      ASSERT_TRUE(run.HoldUntilMenu(XK_Escape, "game_paused"));
      const auto at = Ground(run.PausedAt());
      ASSERT_TRUE(at.has_value()) << run.PausedAt();
      resting = closedAt && std::abs(at->first - closedAt->first) < 0.02 &&
                std::abs(at->second - closedAt->second) < 0.02;
      closedAt = at;
    }
    ASSERT_TRUE(resting) << "the player never came to rest; last at " << run.PausedAt();
    const auto closing = Clock::now();
    ASSERT_TRUE(run.CloseWorld());
    std::printf("world closed after %.1f s\n", SecondsSince(closing));
    // The save reports how the frames fared beside it; how many fit and how
    // long the longest took depend on the machine, so they are printed, not
    // judged.
    const std::string saved = run.LastSaveReport();
    int frames = 0;
    double longestMs = 0;
    ASSERT_EQ(std::sscanf(saved.c_str(), "[game] world saved in %*f s; %d frames drawn meanwhile, the longest %lf ms",
                          &frames, &longestMs),
              2)
        << saved;
    std::printf("%s\n", saved.c_str());
    run.CloseWindow();
    EXPECT_EQ(run.process().WaitForExit(), 0);
    // The error output is where a player looks for problems: each of its
    // lines says what it is about, none is a bare count.
    const fs::path errors = fs::current_path() / "play_through" / "first" / "stderr.txt";
    ASSERT_TRUE(fs::exists(errors)) << errors;
    std::istringstream said(ReadAll(errors));
    int lines = 0;
    for (std::string line; std::getline(said, line); ++lines) {
      EXPECT_FALSE(!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
          << "line " << lines + 1 << " of the error output is a bare number: " << line;
    }
    std::printf("the error output held %d lines\n", lines);
  }

  {
    PlaySession run(display, folder.path(), OutputFolder("second"));
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.WaitFor("main menu", [&] { return run.MainMenuShown(); }));
    const auto continuing = Clock::now();
    ASSERT_TRUE(run.ClickUntilMenu("Continue", [&] { run.ClickMainMenuButton(1); }, "loading"));
    ASSERT_TRUE(run.WaitForMenu("HUD", 0));
    std::printf("saved world loaded after %.1f s\n", SecondsSince(continuing));
    EXPECT_EQ(run.MenusSeen("loading"), 1u);
    run.Picture("continued.png");
    // The continued world put the player back where the first run closed
    // (over the ground: the height is not kept still, see the notes).
    const std::optional<std::pair<double, double>> continuedAt = run.PauseForPosition();
    ASSERT_TRUE(continuedAt.has_value()) << run.PausedAt();
    EXPECT_NEAR(continuedAt->first, closedAt->first, 0.2) << run.PausedAt();
    EXPECT_NEAR(continuedAt->second, closedAt->second, 0.2) << run.PausedAt();
    ASSERT_TRUE(run.CloseWorld());
    run.CloseWindow();
    EXPECT_EQ(run.process().WaitForExit(), 0);
  }
}

// A run that died while saving leaves a world folder with a cut-off index.
// Continue says what is wrong, the menu stays usable, and the folder is
// left as it was for the player to inspect.
TEST(PlayThrough, ContinuingACrashedSaveSaysSoAndKeepsTheFolder) {
  const DisplayConnection connection = ConnectToDisplay();
  if (!connection) GTEST_SKIP() << "no display to connect to";
  Display* display = connection.get();

  TempFolder folder;
  fs::copy(PROJECT_DATA_DIR, folder.path(), fs::copy_options::recursive);
  folder.Write("Saves/World 1/Component/entity.index", std::string("\x07\x00\x00", 3));
  std::string settings = folder.Read("Config/Game/game.json");
  settings.insert(settings.find('{') + 1, "\"CurrentWorld\": \"World 1\", ");
  folder.Write("Config/Game/game.json", settings);

  const fs::path output = OutputFolder("crashed_save");
  PlaySession run(display, folder.path(), output);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.WaitFor("main menu", [&] { return run.MainMenuShown(); }));
  const auto reported = [&] { return ReadAll(output / "stderr.txt").find("!*!*") != std::string::npos; };
  ASSERT_TRUE(run.ClickUntil("Continue", [&] { run.ClickMainMenuButton(1); }, reported));
  ASSERT_TRUE(run.WaitFor("main menu after the error", [&] { return run.MainMenuShown(); }));
  EXPECT_EQ(run.MenusSeen("HUD"), 0u);
  EXPECT_EQ(folder.Read("Saves/World 1/Component/entity.index"), std::string("\x07\x00\x00", 3));
  run.CloseWindow();
  EXPECT_EQ(run.process().WaitForExit(), 0);
}

// The game killed while the player flies fast into regions it never saw
// and the regions left behind are saved, then started again: Continue opens
// the world every time, with its player, and says nothing was lost. The
// kills come once the game has said that regions were saved, wherever the
// saves then are.
TEST(PlayThrough, AKillWhileThePlayerFliesIntoNewRegionsLeavesAWorldThatOpens) {
  const DisplayConnection connection = ConnectToDisplay();
  if (!connection) GTEST_SKIP() << "no display to connect to";
  Display* display = connection.get();

  TempFolder folder;
  fs::copy(PROJECT_DATA_DIR, folder.path(), fs::copy_options::recursive);
  // Regions close around the player, so a flight leaves one behind every few seconds.
  folder.Write("Config/World/world.json",
               R"({"width": 512, "regionWidth": 64, "loadRange": 64, "preSimulation": false})");
  // A region saved is routine: the game says so on its standard output.
  const auto saved = [](const fs::path& output) { return CountOf(ReadAll(output / "stdout.txt"), " saved\n"); };
  // Shift and W held from the HUD, until `regions` more were saved.
  const auto flyUntilSaved = [&](PlaySession& run, const fs::path& output, size_t regions) {
    const size_t before = saved(output);
    PressKey(display, XK_Shift_L, true);
    PressKey(display, XK_w, true);
    const bool flown = run.WaitFor("regions saved", [&] { return saved(output) >= before + regions; });
    PressKey(display, XK_w, false);
    PressKey(display, XK_Shift_L, false);
    return flown;
  };

  {
    const fs::path output = OutputFolder("flight_killed");
    PlaySession run(display, folder.path(), output);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.NewWorld());
    ASSERT_TRUE(flyUntilSaved(run, output, 2));
    // Leaving the scope kills the game while it flies.
  }
  for (const char* next : {"killed_again", "continued"}) {
    SCOPED_TRACE(next);
    MovePointer(display, DefaultRootWindow(display), 0, 0);
    const fs::path output = OutputFolder(next);
    PlaySession run(display, folder.path(), output);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.WaitFor("main menu", [&] { return run.MainMenuShown(); }));
    ASSERT_TRUE(run.ClickUntilMenu("Continue", [&] { run.ClickMainMenuButton(1); }, "loading"));
    ASSERT_TRUE(run.WaitForMenu("HUD", 0));
    ASSERT_TRUE(run.CentreMarkShown());
    const std::string said = ReadAll(output / "stderr.txt") + ReadAll(output / "stdout.txt");
    EXPECT_EQ(said.find("is damaged"), std::string::npos) << said;
    EXPECT_EQ(said.find("opened, but"), std::string::npos) << said;
    // The player is there: the pause menu prints where it is.
    ASSERT_TRUE(run.PauseForPosition().has_value()) << run.PausedAt();
    if (std::string(next) == "continued") {
      run.CloseWindow();
      EXPECT_EQ(run.process().WaitForExit(), 0);
      break;
    }
    ASSERT_TRUE(run.ClickUntilMenu("Resume", [&] { run.ClickPauseMenuButton(0); }, "HUD"));
    // Killed again, at the first region saved this time.
    ASSERT_TRUE(flyUntilSaved(run, output, 1));
  }
}

#endif

}  // namespace
