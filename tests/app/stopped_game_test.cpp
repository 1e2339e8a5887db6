// The built game, a world open, told to stop by a signal or losing its
// display (the X server ended or killed, the game and the server stopped
// together as a session's teardown does, the window destroyed by another
// program): it saves the world and ends, with nothing on standard error but
// one line of its own where the display or the window was lost, and the next
// start continues the world whole. Each run has an X server of its own, which
// the test may end; a case's world is the one the next run continues.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/json_parser.h"
#include "tests/app/game_harness.h"
#include "tests/app/game_log.h"
#include "tests/app/game_process.h"
#include "tests/app/virtual_screen.h"
#include "world/world_loading.h"
// After the game's headers: the X11 headers define macros (None, Bool) their names use.
#include "tests/app/play_session.h"
#include "tests/app/x_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

#if defined(HAVE_X11) && defined(HAVE_XTEST)

using play_session::PlaySession;

// Only so that a game that never ends fails the test rather than holding
// the suite: the verdict is that it ended, not how soon.
constexpr auto kEndBound = 60s;

enum class Stop { kSignal, kServerEnded, kServerKilled, kSignalAndServer, kWindowDestroyed };

struct StopCase {
  const char* label;
  Stop stop;
  int signal;
  // What the one line on standard error says; null when nothing may be
  // said there.
  const char* said;
  // Whether the line may be missing: the game stopped together with its
  // server may end before it notices the server went.
  bool lineMayBeMissing;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string CurrentWorldIn(const fs::path& game) {
  return JsonParser::Unquote(JsonParser(ReadAll(game / "Config" / "Game" / "game.json")).Get("CurrentWorld").text);
}

void Disturb(const StopCase& test, PlaySession& run, VirtualScreen& screen, DisplayConnection& connection) {
  // The test's own connection goes before its server: Xlib would end the
  // test with it.
  switch (test.stop) {
    case Stop::kSignal:
      ::kill(run.process().pid(), test.signal);
      break;
    case Stop::kServerEnded:
      connection.reset();
      screen.End(SIGTERM);
      break;
    case Stop::kServerKilled:
      connection.reset();
      screen.End(SIGKILL);
      break;
    case Stop::kSignalAndServer:
      connection.reset();
      ::kill(run.process().pid(), test.signal);
      screen.End(SIGTERM);
      break;
    case Stop::kWindowDestroyed:
      XDestroyWindow(connection.get(), run.window());
      XSync(connection.get(), False);
      break;
  }
}

// What the stopped game said on standard error, against the case.
void CheckSaid(const StopCase& test, const std::string& errors, const std::string& displayName) {
  const std::vector<std::string> lines = Lines(errors);
  if (test.said == nullptr) {
    EXPECT_TRUE(lines.empty()) << errors;
    return;
  }
  if (lines.empty() && test.lineMayBeMissing) return;
  ASSERT_EQ(lines.size(), 1u) << errors;
  EXPECT_NE(lines[0].find(test.said), std::string::npos) << errors;
  if (test.stop != Stop::kWindowDestroyed) {
    EXPECT_NE(lines[0].find(displayName), std::string::npos) << errors;
  }
}

// New World in a fresh copy of the shipped game folder, then each case
// stops the game with a world open; the run after each continues the world
// it left and must find it whole.
void StopEachInTurn(const std::vector<StopCase>& cases, const std::string& runs) {
  TempFolder folder;
  fs::copy(PROJECT_DATA_DIR, folder.path(), fs::copy_options::recursive);
  const fs::path saved = folder.path() / "Saves" / "World 1";
  for (size_t index = 0; index <= cases.size(); ++index) {
    VirtualScreen screen(1280, 720);
    if (!screen.started()) GTEST_SKIP() << screen.problem();
    DisplayConnection connection = ConnectToDisplay(screen.name());
    ASSERT_TRUE(connection) << "cannot connect to " << screen.name();
    const fs::path output = FreshFolder(fs::current_path() / runs / ("run_" + std::to_string(index)));
    PlaySession run(connection.get(), folder.path(), output, screen.name());
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.WaitFor("main menu", [&] { return run.MainMenuShown(); }));
    if (index == 0) {
      ASSERT_TRUE(run.NewWorld());
    } else {
      SCOPED_TRACE(std::string("continuing the world left by: ") + cases[index - 1].label);
      ASSERT_TRUE(run.ClickUntilMenu("Continue", [&] { run.ClickMainMenuButton(1); }, "loading"));
      ASSERT_TRUE(run.WaitForMenu("HUD", 0));
      // A world that opens whole says nothing of itself on the way.
      const std::string log = run.Log();
      const std::string opening = log.substr(0, log.find("[gui] menu HUD\n"));
      EXPECT_EQ(opening.find("[game] "), std::string::npos) << opening;
      EXPECT_EQ(ReadAll(output / "stderr.txt"), "");
      EXPECT_EQ(CurrentWorldIn(folder.path()), "World 1");
    }
    if (index == cases.size()) {
      run.CloseWindow();
      EXPECT_EQ(run.process().WaitForExit(), 0);
      break;
    }

    const StopCase& test = cases[index];
    SCOPED_TRACE(test.label);
    const size_t saves = run.LinesSeen("[game] world saved");
    Disturb(test, run, screen, connection);
    ASSERT_TRUE(run.process().WaitForEnd(kEndBound))
        << "the game still runs " << kEndBound.count() << " s after it was stopped; printed:\n"
        << run.Log() << ReadAll(output / "stderr.txt");
    EXPECT_EQ(run.process().HowItEnded(), "exited with 0");
    EXPECT_GT(run.LinesSeen("[game] world saved"), saves) << "the open world was not saved:\n" << run.Log();
    CheckSaid(test, ReadAll(output / "stderr.txt"), screen.name());
    EXPECT_EQ(world::CheckSavedWorld(saved).state, world::SavedWorldState::kComplete);
    EXPECT_EQ(CurrentWorldIn(folder.path()), "World 1");
  }
}

TEST(StoppedGame, AStopSignalSavesTheOpenWorldAndTheGameEnds) {
  StopEachInTurn({{"SIGTERM", Stop::kSignal, SIGTERM, nullptr, false},
                  {"SIGINT", Stop::kSignal, SIGINT, nullptr, false},
                  {"SIGHUP", Stop::kSignal, SIGHUP, nullptr, false}},
                 "stopped_game_signal");
}

TEST(StoppedGame, ALostDisplaySavesTheOpenWorldAndTheGameEndsWithOneLine) {
  StopEachInTurn({{"the X server ended", Stop::kServerEnded, 0, "was lost", false},
                  {"the X server killed", Stop::kServerKilled, 0, "was lost", false},
                  {"SIGTERM to the game and its X server at once", Stop::kSignalAndServer, SIGTERM, "was lost", true},
                  {"the window destroyed by another program", Stop::kWindowDestroyed, 0, "window was destroyed", false}},
                 "stopped_game_display");
}

#endif

}  // namespace
