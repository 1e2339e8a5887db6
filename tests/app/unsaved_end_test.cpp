// The built game ending on a save that does not complete, driven through
// the X server as a player drives it: a closing save that the disk refuses
// (a full disk, an entity table that may not be written), whether a signal,
// the window's close or another program destroying the window ends the
// game, ends it with exit 2 and says once that the world was not saved,
// never that it was; a
// stop signal while a closing save hangs (a stalled disk) ends the game at
// once, saying the save was not finished. Each time the next start
// continues the world as its last whole save left it, with nothing lost.
// The disk's refusals and the stall come from the game's file fault hook
// (GAME_FILE_FAULT, app/entry.h): a test run by anyone meets them.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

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

// Only so that a game that never ends fails the test rather than holding
// the suite: the verdict is how it ended, not how soon.
constexpr auto kUnsavedEndBound = 60s;

fs::path UnsavedRunOutput(const std::string& run) { return FreshFolder(fs::current_path() / "unsaved_end" / run); }

size_t TimesSaid(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The pointer is moved off the window before the next game opens one under
// it: a button under the pointer shows its hover colour.
void MovePointerOffTheWindow(Display* display) { MovePointer(display, DefaultRootWindow(display), 0, 0); }

// New World in a fresh copy of the shipped game folder, closed with the
// window: "World 1" saved whole.
void MakeWorldOne(Display* display, const fs::path& game) {
  fs::copy(PROJECT_DATA_DIR, game, fs::copy_options::recursive);
  PlaySession run(display, game, UnsavedRunOutput("world_one"));
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.WaitFor("main menu", [&] { return run.MainMenuShown(); }));
  ASSERT_TRUE(run.NewWorld());
  run.CloseWindow();
  ASSERT_EQ(run.process().WaitForExit(), 0);
  ASSERT_EQ(world::CheckSavedWorld(game / "Saves" / "World 1").state, world::SavedWorldState::kComplete);
  MovePointerOffTheWindow(display);
}

// Continue, up to the HUD.
bool Continue(PlaySession& run) {
  return run.WaitFor("main menu", [&] { return run.MainMenuShown(); }) &&
         run.ClickUntilMenu("Continue", [&] { run.ClickMainMenuButton(1); }, "loading") && run.WaitForMenu("HUD", 0);
}

// The next start continues the world whole: nothing said of it on the way,
// nothing on the standard error.
void ExpectContinuedWhole(Display* display, const fs::path& game, const std::string& name) {
  const fs::path output = UnsavedRunOutput(name);
  PlaySession run(display, game, output);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(Continue(run));
  const std::string log = run.Log();
  const std::string opening = log.substr(0, log.find("[gui] menu HUD\n"));
  EXPECT_EQ(opening.find("[game] "), std::string::npos) << opening;
  run.CloseWindow();
  EXPECT_EQ(run.process().WaitForExit(), 0);
  EXPECT_EQ(ReadAll(output / "stderr.txt"), "");
  MovePointerOffTheWindow(display);
}

// One connection for the suite: the X server starts afresh when its last
// client goes, and refuses connections meanwhile.
class UnsavedEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { connection = new DisplayConnection(ConnectToDisplay()); }
  static void TearDownTestSuite() {
    delete connection;
    connection = nullptr;
  }
  void SetUp() override {
    if (!*connection) GTEST_SKIP() << "no display to connect to";
  }
  static Display* TheDisplay() { return connection->get(); }

  static DisplayConnection* connection;
};

DisplayConnection* UnsavedEnd::connection = nullptr;

// Frames after the HUD before the game is stopped: the plants come up, so
// the save has new entities to write.
constexpr int kFramesPlayed = 120;

// How the game is made to end.
enum class Ending { kSignal, kWindowClosed, kWindowDestroyed };

struct RefusedEnd {
  const char* label;
  const char* fault;  // GAME_FILE_FAULT
  Ending ending;
  const char* said;
};

TEST_F(UnsavedEnd, AClosingSaveTheDiskRefusesEndsWithExitTwoAndTheLastWholeSaveContinues) {
  TempFolder folder;
  ASSERT_NO_FATAL_FAILURE(MakeWorldOne(TheDisplay(), folder.path()));

  const RefusedEnd cases[] = {
      {"SIGTERM on a full disk", "ENOSPC@Saves/World 1/Component/", Ending::kSignal, "no space is left on the disk"},
      {"the window closed on a full disk", "ENOSPC@Saves/World 1/", Ending::kWindowClosed,
       "no space is left on the disk"},
      {"the window destroyed by another program on a full disk", "ENOSPC@Saves/World 1/Component/",
       Ending::kWindowDestroyed, "no space is left on the disk"},
      {"SIGTERM with the entity table unwritable", "EACCES@Saves/World 1/Component/entity.index", Ending::kSignal,
       "the saves folder may not be written (permission denied)"},
      {"SIGTERM with the Saves folder read-only", "EROFS@Saves/", Ending::kSignal,
       "the saves folder is on a read-only disk"},
  };
  for (const RefusedEnd& test : cases) {
    SCOPED_TRACE(test.label);
    const fs::path output = UnsavedRunOutput("refused_" + std::to_string(&test - cases));
    PlaySession run(TheDisplay(), folder.path(), output, "", {std::string("GAME_FILE_FAULT=") + test.fault});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(Continue(run));
    ASSERT_TRUE(run.FramesAfterInput(kFramesPlayed));
    switch (test.ending) {
      case Ending::kSignal:
        ::kill(run.process().pid(), SIGTERM);
        break;
      case Ending::kWindowClosed:
        run.CloseWindow();
        break;
      case Ending::kWindowDestroyed:
        // Saved at once, without frames (Game::Shutdown).
        XDestroyWindow(TheDisplay(), run.window());
        XSync(TheDisplay(), False);
        break;
    }
    ASSERT_TRUE(run.process().WaitForEnd(kUnsavedEndBound)) << run.Log();
    EXPECT_EQ(run.process().HowItEnded(), "exited with 2");
    const std::string log = run.Log();
    EXPECT_EQ(TimesSaid(log, "[game] saving the world"), 1u) << log;
    EXPECT_EQ(TimesSaid(log, "world saved"), 0u) << log;
    EXPECT_EQ(TimesSaid(log, "[game] The world \"World 1\" was not saved: "), 1u) << log;
    EXPECT_NE(log.find(std::string("was not saved: ") + test.said), std::string::npos) << log;
    EXPECT_NE(log.find("; its last whole save is kept\n"), std::string::npos) << log;
    // One line a cause: the save's between its banners, and what else the
    // disk refused (the plants' models, the agents' statistics) once each.
    const std::string errors = ReadAll(output / "stderr.txt");
    EXPECT_EQ(TimesSaid(errors, "was not saved"), 1u) << errors;
    EXPECT_EQ(TimesSaid(errors, "!*!*!*!*!\n"), 2u) << errors;
    std::set<std::string> lines;
    for (size_t start = 0, end = 0; (end = errors.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = errors.substr(start, end - start);
      EXPECT_TRUE(lines.insert(line).second || line.starts_with("!*!*")) << "said twice: " << line;
      // In words, and what to do for this cause, not for another.
      EXPECT_EQ(line.find("filesystem error"), std::string::npos) << line;
      if (!std::string(test.fault).starts_with("ENOSPC")) {
        EXPECT_EQ(line.find("free some space"), std::string::npos) << line;
      }
    }
    EXPECT_EQ(world::CheckSavedWorld(folder.path() / "Saves" / "World 1").state, world::SavedWorldState::kComplete);
    MovePointerOffTheWindow(TheDisplay());
    ASSERT_NO_FATAL_FAILURE(ExpectContinuedWhole(TheDisplay(), folder.path(), output.filename().string() + "_next"));
  }
}

TEST_F(UnsavedEnd, AStopSignalWhileTheClosingSaveHangsEndsTheGameAtOnce) {
  TempFolder folder;
  ASSERT_NO_FATAL_FAILURE(MakeWorldOne(TheDisplay(), folder.path()));

  for (const int second : {SIGINT, SIGTERM}) {
    const std::string name = second == SIGINT ? "SIGINT" : "SIGTERM";
    SCOPED_TRACE(name);
    const fs::path output = UnsavedRunOutput("hang_" + name);
    PlaySession run(TheDisplay(), folder.path(), output, "", {"GAME_FILE_FAULT=hang@Saves/World 1/Component/"});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(Continue(run));
    ASSERT_TRUE(run.FramesAfterInput(kFramesPlayed));
    ::kill(run.process().pid(), SIGTERM);
    ASSERT_TRUE(run.WaitFor("the closing save", [&] { return run.LinesSeen("[game] saving the world\n") > 0; }));
    // The save hangs; the frames go on meanwhile.
    const std::uint64_t frames = run.FramesDrawn();
    ASSERT_TRUE(run.WaitFor("frames while the save hangs", [&] { return run.FramesDrawn() > frames + 5; }));
    ::kill(run.process().pid(), second);
    ASSERT_TRUE(run.process().WaitForEnd(kUnsavedEndBound)) << run.Log();
    EXPECT_EQ(run.process().HowItEnded(), "exited with 2");
    const std::string said = "asked again to stop by " + name +
                             ": the game ends at once; the world's save was not finished, its last whole save is "
                             "kept\n";
    const std::string log = ReadAll(output / "stdout.txt");
    EXPECT_EQ(TimesSaid(log, said), 1u) << log;
    EXPECT_EQ(TimesSaid(log, "world saved"), 0u) << log;
    EXPECT_EQ(ReadAll(output / "stderr.txt"), said);
    MovePointerOffTheWindow(TheDisplay());
    ASSERT_NO_FATAL_FAILURE(ExpectContinuedWhole(TheDisplay(), folder.path(), "hang_" + name + "_next"));
  }
}

#endif

}  // namespace
