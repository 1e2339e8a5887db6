// A tool dropped while looking ahead falls to the ground before the player,
// where the hint offers it again and a right click takes it; the same when
// it is dropped at the angle it was taken at, and after Close World and
// Continue. Played on the built game as a person does, under the test
// display, with the long updates of a few frames a second: every wait is
// on what the game prints, the time-outs only bound a failure.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/app/game_harness.h"
#include "tests/app/game_log.h"
#include "tests/app/play_session.h"
#include "tests/app/x_session.h"

#if defined(HAVE_X11) && defined(HAVE_XTEST)
#include <X11/keysym.h>
#endif

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace drop_pick_up {

#if defined(HAVE_X11) && defined(HAVE_XTEST)

using play_session::PlaySession;

// The view turns 0.005 radians a pixel at any frame rate: level lies this
// many pixels below the pitch limit at the top, straight down as many again.
constexpr int kLevelFromTheTop = 312;
constexpr int kStepPixels = 8;
// Moves of at most this many pixels are never sped up by the X server.
constexpr int kUnacceleratedPixels = 4;

// Turns the view down by `pixels` (up when negative), a multiple of the
// unaccelerated move.
void Turn(Display* display, int pixels) {
  const int move = pixels > 0 ? kUnacceleratedPixels : -kUnacceleratedPixels;
  for (int moved = 0; moved != pixels; moved += move) {
    MovePointerBy(display, 0, move);
    std::this_thread::sleep_for(10ms);
  }
}

// The rest of the last line that starts with `mark`; empty when none.
std::string LastLine(const std::string& log, const std::string& mark) {
  const size_t at = log.rfind(mark);
  if (at == std::string::npos) return "";
  const size_t start = at + mark.size();
  return log.substr(start, log.find('\n', start) - start);
}

class DropAndFind {
 public:
  DropAndFind(Display* display, const fs::path& folder, const fs::path& output)
      : display_(display), output_(output), run_(display, folder, output) {}

  PlaySession& run() { return run_; }
  std::string Log() const { return ::ReadAll(output_ / "stdout.txt"); }
  std::string Held() const { return LastLine(Log(), "[gui] holding "); }

  // New World on the main menu, then the world's HUD on the screen.
  bool NewWorld() {
    return run_.WaitFor("main menu", 60s, [&] { return run_.MainMenuShown(); }) &&
           run_.ClickUntilMenu("New World", [&] { run_.ClickMainMenuButton(0); }, "loading") &&
           run_.WaitForMenu("HUD", 0, 300s) && run_.CentreMarkShown(60s);
  }

  void LookLevel() {
    run_.LookAllTheWayUp();
    Turn(display_, kLevelFromTheTop);
  }

  // From level to straight down a step at a time, a right click at each
  // view, until what the hint offered is taken: true once it is held.
  // `taken` is where the view was then, in pixels below level. A click
  // reads the hint of its first frame, and while the button is still down
  // the game takes what the hint comes to offer in a later frame: a take is
  // told by what the game says it holds, whichever frame made it.
  bool SweepDownAndTake(int& taken) {
    LookLevel();
    const size_t holdings = run_.LinesSeen("[gui] holding ");
    const auto holding = [&] { return run_.LinesSeen("[gui] holding ") > holdings && Held() != "nothing"; };
    for (int below = 0; below <= kLevelFromTheTop; below += kStepPixels) {
      if (holding()) {
        taken = below;
        return true;
      }
      const size_t presses = run_.LinesSeen("[gui] pressed ");
      PressButton(display_, 3, true);
      std::this_thread::sleep_for(100ms);
      PressButton(display_, 3, false);
      if (!run_.WaitFor("press read", 60s, [&] { return run_.LinesSeen("[gui] pressed ") > presses; })) return false;
      const std::string pressed = LastLine(Log(), "[gui] pressed ");
      if (pressed.find("nothing to ") == std::string::npos) {
        std::printf("%d pixels below level: %s\n", below, pressed.c_str());
        taken = below;
        return run_.WaitFor("held after the click", 60s, holding);
      }
      Turn(display_, kStepPixels);
    }
    return holding();
  }

  bool SweepDownAndTake() {
    int taken = 0;
    return SweepDownAndTake(taken);
  }

  // Q, held until the game says the hands are empty.
  bool Drop() {
    const size_t holdings = run_.LinesSeen("[gui] holding ");
    PressKey(display_, XK_q, true);
    const bool dropped = run_.WaitFor("dropped", 60s, [&] { return run_.LinesSeen("[gui] holding ") > holdings; });
    PressKey(display_, XK_q, false);
    return dropped && Held() == "nothing";
  }

  // Pause, Close World, then Continue back into the world.
  bool CloseAndContinue() {
    const size_t huds = run_.MenusSeen("HUD");
    return run_.HoldUntilMenu(XK_Escape, "game_paused", 30s) && run_.CloseWorld() &&
           run_.ClickUntilMenu("Continue", [&] { run_.ClickMainMenuButton(1); }, "loading") &&
           run_.WaitForMenu("HUD", huds, 120s) && run_.CentreMarkShown(60s);
  }

 private:
  Display* display_;
  fs::path output_;
  PlaySession run_;
};

TEST(DropAndPickUp, AToolDroppedLookingAheadOrDownIsFoundOnTheGroundAndTakenAgainAlsoAfterContinue) {
  const DisplayConnection connection = ConnectToDisplay();
  if (!connection) GTEST_SKIP() << "no display to connect to";
  TempFolder folder;
  fs::copy(PROJECT_DATA_DIR, folder.path(), fs::copy_options::recursive);
  // A small world, so that New World is quick.
  folder.Write("Config/World/world.json",
               R"({"width": 128, "regionWidth": 64, "loadRange": 192, "preSimulation": false})");
  // Whatever the machine, each frame moves the world on as a frame of a
  // game drawn at a few frames a second does: eight times the frame's time,
  // up to 0.8 s.
  std::string settings = folder.Read("Config/Game/game.json");
  const size_t scale = settings.find("\"timeScale\": 1,");
  ASSERT_NE(scale, std::string::npos) << settings;
  settings.replace(scale, std::string("\"timeScale\": 1,").size(), "\"timeScale\": 8,");
  folder.Write("Config/Game/game.json", settings);
  DropAndFind play(connection.get(), folder.path(), FreshFolder(fs::current_path() / "drop_pick_up"));
  ASSERT_TRUE(play.run().started());
  ASSERT_TRUE(play.NewWorld());

  // The pickaxe lying ahead of the new player.
  int takenAt = 0;
  ASSERT_TRUE(play.SweepDownAndTake(takenAt)) << "the pickaxe ahead was never offered; printed:\n" << play.Log();
  ASSERT_EQ(play.Held(), "pickaxe");

  // Let go looking level: it falls to the ground ahead, and is there to take.
  play.LookLevel();
  ASSERT_TRUE(play.Drop());
  play.run().Picture("dropped_looking_level.png");
  EXPECT_TRUE(play.SweepDownAndTake()) << "dropped looking level, it was never offered again; printed:\n"
                                       << play.Log();
  EXPECT_EQ(play.Held(), "pickaxe");

  // Let go at the angle it was taken at.
  play.LookLevel();
  Turn(connection.get(), takenAt);
  ASSERT_TRUE(play.Drop());
  EXPECT_TRUE(play.SweepDownAndTake()) << "dropped at the pick-up angle, it was never offered again; printed:\n"
                                       << play.Log();
  EXPECT_EQ(play.Held(), "pickaxe");

  // Let go looking level, then the world is closed and continued.
  play.LookLevel();
  ASSERT_TRUE(play.Drop());
  ASSERT_TRUE(play.CloseAndContinue());
  EXPECT_TRUE(play.SweepDownAndTake()) << "after Close World and Continue it was never offered again; printed:\n"
                                       << play.Log();
  EXPECT_EQ(play.Held(), "pickaxe");
  play.run().Picture("taken_again.png");

  play.run().CloseWindow();
  EXPECT_EQ(play.run().process().WaitForExit(120s), 0);
}

#endif

}  // namespace drop_pick_up
