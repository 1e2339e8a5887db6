// A tool dropped while looking ahead falls to the ground before the player,
// where the hint offers it again and a right click takes it; the same when
// it is dropped at the angle it was taken at, and after Close World and
// Continue. Played on the built game as a person does, under the test
// display, with the long updates of a few frames a second: every wait is
// on what the game prints and the frames it finishes, however long they
// take.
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

using play_session::kGroundOutOfReachAbove;
using play_session::kLevelFromTheTop;
using play_session::PlaySession;

constexpr int kStepPixels = 8;

class DropAndFind {
 public:
  DropAndFind(Display* display, const fs::path& folder, const fs::path& output)
      : display_(display), run_(display, folder, output) {}

  PlaySession& run() { return run_; }
  std::string Log() const { return run_.Log(); }
  std::string Held() const { return run_.Held(); }

  // From where the ground comes in reach to straight down a step at a time,
  // a right click at each view, until what the hint offered is taken: true
  // once it is held. `taken` is where the view was then, in pixels below
  // level. A click reads the hint of its first frame, which may still be
  // the view before the last step; while the button is still down the game
  // takes what the hint comes to offer in a later frame: a take is told by
  // what the game says it holds, whichever frame made it.
  bool SweepDownAndTake(int& taken) {
    if (!run_.LookLevel() || !run_.Turn(kGroundOutOfReachAbove)) return false;
    const size_t holdings = run_.LinesSeen("[gui] holding ");
    const auto holding = [&] { return run_.LinesSeen("[gui] holding ") > holdings && Held() != "nothing"; };
    for (int below = kGroundOutOfReachAbove; below <= kLevelFromTheTop; below += kStepPixels) {
      if (below > kGroundOutOfReachAbove && !run_.Turn(kStepPixels)) return false;
      if (holding()) {
        taken = below;
        return true;
      }
      const size_t presses = run_.LinesSeen("[gui] pressed ");
      PressButton(display_, 3, true);
      std::this_thread::sleep_for(100ms);
      PressButton(display_, 3, false);
      if (!run_.WaitFor("press read", [&] { return run_.LinesSeen("[gui] pressed ") > presses; })) return false;
      const std::string pressed = run_.LastLineAfter("[gui] pressed ");
      if (pressed.find("nothing to ") == std::string::npos) {
        std::printf("%d pixels below level: %s\n", below, pressed.c_str());
        taken = below;
        return run_.WaitFor("held after the click", holding);
      }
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
    const bool dropped = run_.WaitFor("dropped", [&] { return run_.LinesSeen("[gui] holding ") > holdings; });
    PressKey(display_, XK_q, false);
    return dropped && Held() == "nothing";
  }

  // Pause, Close World, then Continue back into the world.
  bool CloseAndContinue() {
    const size_t huds = run_.MenusSeen("HUD");
    return run_.HoldUntilMenu(XK_Escape, "game_paused") && run_.CloseWorld() &&
           run_.ClickUntilMenu("Continue", [&] { run_.ClickMainMenuButton(1); }, "loading") &&
           run_.WaitForMenu("HUD", huds) && run_.CentreMarkShown();
  }

 private:
  Display* display_;
  PlaySession run_;
};

TEST(DropAndPickUp, AToolDroppedLookingAheadOrDownIsFoundOnTheGroundAndTakenAgainAlsoAfterContinue) {
  const DisplayConnection connection = ConnectToDisplay();
  if (!connection) GTEST_SKIP() << "no display to connect to";
  TempFolder folder;
  fs::copy(PROJECT_DATA_DIR, folder.path(), fs::copy_options::recursive);
  // The same world every run, with nothing else in the way of the pickaxe.
  ASSERT_TRUE(play_session::SeedTheScript(folder.path(), 1));
  // A small world, so that New World is quick.
  folder.Write("Config/World/world.json",
               R"({"width": 128, "regionWidth": 64, "loadRange": 192, "preSimulation": false})");
  // Whatever the machine, each frame moves the world on as a frame of a
  // game drawn at a few frames a second does: every frame is longer than
  // the paced sixtieth of a second, so each is cut to 0.015 s and counts
  // as 0.4 s of the world's time.
  std::string settings = folder.Read("Config/Game/game.json");
  for (const auto& [shipped, slow] : {std::pair<std::string, std::string>{"\"timeScale\": 1,", "\"timeScale\": 26.6666667,"},
                                      {"\"maxElapsed\": 0.1", "\"maxElapsed\": 0.015"}}) {
    const size_t at = settings.find(shipped);
    ASSERT_NE(at, std::string::npos) << settings;
    settings.replace(at, shipped.size(), slow);
  }
  folder.Write("Config/Game/game.json", settings);
  DropAndFind play(connection.get(), folder.path(), FreshFolder(fs::current_path() / "drop_pick_up"));
  ASSERT_TRUE(play.run().started());
  ASSERT_TRUE(play.run().NewWorld());

  // The pickaxe lying ahead of the new player.
  int takenAt = 0;
  ASSERT_TRUE(play.SweepDownAndTake(takenAt)) << "the pickaxe ahead was never offered; printed:\n" << play.Log();
  ASSERT_EQ(play.Held(), "pickaxe");

  // Let go looking level: it falls to the ground ahead, and is there to take.
  ASSERT_TRUE(play.run().LookLevel());
  ASSERT_TRUE(play.Drop());
  play.run().Picture("dropped_looking_level.png");
  EXPECT_TRUE(play.SweepDownAndTake()) << "dropped looking level, it was never offered again; printed:\n"
                                       << play.Log();
  EXPECT_EQ(play.Held(), "pickaxe");

  // Let go at the angle it was taken at.
  ASSERT_TRUE(play.run().LookLevel());
  ASSERT_TRUE(play.run().Turn(takenAt));
  ASSERT_TRUE(play.run().FramesAfterInput(2));
  ASSERT_TRUE(play.Drop());
  EXPECT_TRUE(play.SweepDownAndTake()) << "dropped at the pick-up angle, it was never offered again; printed:\n"
                                       << play.Log();
  EXPECT_EQ(play.Held(), "pickaxe");

  // Let go looking level, then the world is closed and continued.
  ASSERT_TRUE(play.run().LookLevel());
  ASSERT_TRUE(play.Drop());
  ASSERT_TRUE(play.CloseAndContinue());
  EXPECT_TRUE(play.SweepDownAndTake()) << "after Close World and Continue it was never offered again; printed:\n"
                                       << play.Log();
  EXPECT_EQ(play.Held(), "pickaxe");
  play.run().Picture("taken_again.png");

  play.run().CloseWindow();
  EXPECT_EQ(play.run().process().WaitForExit(), 0);
}

#endif

}  // namespace drop_pick_up
