// The hint and the click agree in the built game, played as a person does
// under the test display: New World, then the view goes from level to
// straight down a few pixels at a time, and at every step the mouse button
// for what can be done is clicked (right while the hands are empty, left
// with the pickaxe held). The game's log says which hint was on the screen
// when the click was read and what the click did; whenever the hint offered
// pick-up the pickaxe must be held after it, and whenever it offered a
// strike the tool must strike. Every wait is on the game's log and the
// frames it finishes, however long they take.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/entry.h"
#include "tests/app/game_harness.h"
#include "tests/app/game_log.h"
#include "tests/app/game_process.h"
#include "tests/app/play_session.h"
#include "tests/app/x_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace hint_click {

#if defined(HAVE_X11) && defined(HAVE_XTEST)

// From level to straight down is 0.005 radians a pixel up to the pitch
// limit just short of a right angle: 40 steps of 8 pixels.
constexpr int kSteps = 40;
constexpr int kStepPixels = 8;

// The rest of the line from the `index`th (from 0) start of `mark`.
std::string LineAfter(const std::string& text, const std::string& mark, size_t index, size_t* where = nullptr) {
  size_t at = text.find(mark);
  for (size_t i = 0; i < index && at != std::string::npos; ++i) at = text.find(mark, at + 1);
  if (at == std::string::npos) return "";
  if (where != nullptr) *where = at;
  const size_t start = at + mark.size();
  return text.substr(start, text.find('\n', start) - start);
}

// The hint's text on the screen before `at` in the log: empty when hidden.
std::string HintBefore(const std::string& text, size_t at) {
  const size_t last = text.rfind("[gui] hint ", at);
  if (last == std::string::npos) return "";
  const std::string line = text.substr(last + 11, text.find('\n', last) - last - 11);
  return line == "hidden" ? "" : line;
}

// Whether the hands hold something, as the log last said.
bool Holding(const std::string& log) {
  const size_t last = log.rfind("[gui] holding ");
  return last != std::string::npos && log.compare(last, 21, "[gui] holding nothing") != 0;
}

// One run of the built game on its folder, with its log.
class HintSession {
 public:
  HintSession(Display* display, const fs::path& folder, const fs::path& output)
      : display_(display), run_(display, folder, output) {}

  bool started() const { return run_.started(); }
  GameProcess& process() { return run_.process(); }
  std::string Log() const { return run_.Log(); }
  size_t Count(const std::string& mark) const { return run_.LinesSeen(mark); }

  bool WaitFor(const std::string& step, const std::function<bool()>& ready) { return run_.WaitFor(step, ready); }
  bool NewWorld() { return run_.NewWorld(); }

  // Down by `pixels`: the next click may be read in the same frame, and
  // then acts on the hint shown before it, which the log tells.
  bool TurnDown(int pixels) { return run_.Turn(pixels); }

  // A click of `button` as a hand makes it; the line the game printed when it read the press.
  std::string Click(unsigned int button, size_t& at) {
    const size_t presses = Count("[gui] pressed ");
    PressButton(display_, button, true);
    std::this_thread::sleep_for(100ms);
    PressButton(display_, button, false);
    if (!WaitFor("press read", [&] { return Count("[gui] pressed ") > presses; })) return "";
    return LineAfter(Log(), "[gui] pressed ", presses, &at);
  }

  void Picture(const std::string& name) { run_.Picture(name); }
  Window window() const { return run_.window(); }

  // The window made that size, and the HUD drawn at it.
  bool Resize(int width, int height) {
    ResizeWindow(display_, window(), width, height);
    return WaitFor("the HUD drawn at " + std::to_string(width) + "x" + std::to_string(height), [&] {
      XWindowAttributes attributes{};
      XGetWindowAttributes(display_, window(), &attributes);
      return attributes.width == width && attributes.height == height && CentreMarkDrawn(display_, window());
    });
  }
  void CloseWindow() { run_.CloseWindow(); }

 private:
  Display* display_;
  play_session::PlaySession run_;
};

struct SweepResult {
  std::string heldName;  // what the first pick-up held, as the game names it
  int strikes = 0;
};

// Whether a hint offering `offer` was on the screen when the click before
// `effect` (the log's last "[gui] pressed " line before it) was read, or
// came while its button was down, before the effect.
bool OfferedBefore(const std::string& log, size_t effect, const std::string& offer) {
  const size_t press = log.rfind("[gui] pressed ", effect);
  if (press == std::string::npos) return false;
  if (HintBefore(log, press).find(": " + offer) != std::string::npos) return true;
  for (size_t at = log.find("[gui] hint ", press); at != std::string::npos && at < effect;
       at = log.find("[gui] hint ", at + 1)) {
    if (log.substr(at, log.find('\n', at) - at).find(": " + offer) != std::string::npos) return true;
  }
  return false;
}

// Every pick-up and every strike in the log came from a click whose hint
// offered it; once an item is held, the hint no longer offers a pick-up.
void ExpectEveryEffectWasOffered(const std::string& log) {
  for (size_t at = log.find("[gui] holding "); at != std::string::npos; at = log.find("[gui] holding ", at + 1)) {
    if (log.compare(at, 21, "[gui] holding nothing") == 0) continue;
    EXPECT_TRUE(OfferedBefore(log, at, "pick up")) << "picked up unoffered at " << at << " of\n" << log;
    EXPECT_EQ(HintBefore(log, at).find(": pick up"), std::string::npos) << "still offered once held, at " << at;
  }
  for (size_t at = log.find("[gui] item integrity "); at != std::string::npos;
       at = log.find("[gui] item integrity ", at + 1)) {
    EXPECT_TRUE(OfferedBefore(log, at, "strike")) << "struck unoffered at " << at << " of\n" << log;
  }
}

// The sweep from level to straight down in the world the game has open: a
// click at each view, then a turn down. The button is let go before the
// view turns, so the view a click is read at is the one it acts on.
SweepResult SweepDown(HintSession& run) {
  SweepResult result;
  for (int step = 1; step <= kSteps && !::testing::Test::HasFatalFailure(); ++step) {
    const bool holding = Holding(run.Log());
    const std::string offer = holding ? "strike" : "pick up";
    size_t at = 0;
    const std::string pressed = run.Click(holding ? 1 : 3, at);
    if (pressed.empty()) return result;
    const std::string log = run.Log();
    const std::string hint = HintBefore(log, at);
    const bool offered = hint.find(": " + offer) != std::string::npos;
    const bool taken = pressed.find("nothing to ") == std::string::npos;
    std::printf("step %d: hint \"%s\", %s\n", step, hint.c_str(), pressed.c_str());
    EXPECT_EQ(taken, offered) << "step " << step << ": the hint \"" << hint << "\" and the click \"" << pressed
                              << "\" disagree";
    // What the click did is printed after it was read.
    const std::string mark = holding ? "[gui] item integrity " : "[gui] holding ";
    const size_t done = CountOf(log.substr(0, at), mark);
    if (offered && !run.WaitFor(holding ? "strike after the click" : "held after the click",
                                [&] { return run.Count(mark) > done; })) {
      return result;
    }
    if (offered) run.Picture(holding ? "struck.png" : "held.png");
    if (!run.TurnDown(kStepPixels)) return result;
  }
  // A button held down over a few frames also acts on what the hint comes
  // to offer meanwhile: every effect is counted, each checked against it.
  const std::string log = run.Log();
  ExpectEveryEffectWasOffered(log);
  for (size_t i = 0; result.heldName.empty() || result.heldName == "nothing"; ++i) {
    result.heldName = LineAfter(log, "[gui] holding ", i);
    if (result.heldName.empty()) break;
  }
  result.strikes = static_cast<int>(CountOf(log, "[gui] item integrity "));
  return result;
}

fs::path OutputFolder(const std::string& run) { return FreshFolder(fs::current_path() / "hint_click" / run); }

// The shipped game folder with a small world, so that New World is quick,
// the same every run, with nothing else in the way of the pickaxe.
void MakeGameFolder(const TempFolder& folder) {
  fs::copy(PROJECT_DATA_DIR, folder.path(), fs::copy_options::recursive);
  ASSERT_TRUE(play_session::SeedTheScript(folder.path(), 1));
  folder.Write("Config/World/world.json",
               R"({"width": 128, "regionWidth": 64, "loadRange": 192, "preSimulation": false})");
}

SweepResult PlayTheSweep(Display* display, const TempFolder& folder, const std::string& run) {
  HintSession session(display, folder.path(), OutputFolder(run));
  EXPECT_TRUE(session.started());
  SweepResult result;
  if (!session.started() || !session.NewWorld()) return result;
  result = SweepDown(session);
  session.Picture("straight_down.png");
  session.CloseWindow();
  EXPECT_EQ(session.process().WaitForExit(), 0);
  return result;
}

TEST(HintAndClick, LookingDownEveryOfferOfTheHintIsWhatTheClickDoes) {
  const DisplayConnection connection = ConnectToDisplay();
  if (!connection) GTEST_SKIP() << "no display to connect to";
  TempFolder folder;
  ASSERT_NO_FATAL_FAILURE(MakeGameFolder(folder));
  const SweepResult result = PlayTheSweep(connection.get(), folder, "shipped");
  EXPECT_EQ(result.heldName, "pickaxe") << "the pickaxe ahead was never offered and picked up";
  EXPECT_GT(result.strikes, 0) << "no strike was offered with the pickaxe held";
}

// A pickaxe of the player's own, an OBJ file zevconvert put into the game
// folder's Assets/Models: it collides by its two parts.
TEST(HintAndClick, TheSameWithAPickaxeOfOnesOwnConvertedFromAnObjFile) {
  const DisplayConnection connection = ConnectToDisplay();
  if (!connection) GTEST_SKIP() << "no display to connect to";
  TempFolder folder;
  ASSERT_NO_FATAL_FAILURE(MakeGameFolder(folder));
  // A handle along the view, lying on the ground, and a head across its far end.
  folder.Write("outside/pickaxe.obj",
               "o handle\n"
               "v -0.03 0 -0.45\nv 0.03 0 -0.45\nv 0.03 0.06 -0.45\nv -0.03 0.06 -0.45\n"
               "v -0.03 0 0.4\nv 0.03 0 0.4\nv 0.03 0.06 0.4\nv -0.03 0.06 0.4\n"
               "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 4 8 7 3\nf 1 5 8 4\nf 2 3 7 6\n"
               "o head\n"
               "v -0.25 0 0.4\nv 0.25 0 0.4\nv 0.25 0.08 0.4\nv -0.25 0.08 0.4\n"
               "v -0.25 0 0.5\nv 0.25 0 0.5\nv 0.25 0.08 0.5\nv -0.25 0.08 0.5\n"
               "f 9 12 11 10\nf 13 14 15 16\nf 9 10 14 13\nf 12 16 15 11\nf 9 13 16 12\nf 10 11 15 14\n");
  const fs::path pickaxe = folder.path() / "Assets" / "Models" / "pickaxe.zev";
  fs::remove(pickaxe);
  const std::string convert = "'" + std::string(ZEVCONVERT_BINARY) + "' '" +
                              (folder.path() / "outside" / "pickaxe.obj").string() + "' '" + pickaxe.string() +
                              "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(convert.c_str()), 0);
  const SweepResult result = PlayTheSweep(connection.get(), folder, "own_pickaxe");
  // The world keeps its own colliding copy of a model without volumes,
  // named by a number: the output names it by the file it copies.
  EXPECT_EQ(result.heldName, "pickaxe") << "the pickaxe ahead was never offered and picked up";
  EXPECT_GT(result.strikes, 0) << "no strike was offered with the pickaxe held";
}

// The aim marker's colour: the shipped marker material's, drawn unlit.
bool MarkerColour(unsigned long pixel) {
  const auto near = [](unsigned long channel, int wanted) { return std::abs(static_cast<int>(channel) - wanted) <= 12; };
  return near((pixel >> 16) & 0xFF, 255) && near((pixel >> 8) & 0xFF, 217) && near(pixel & 0xFF, 51);
}

// Whether the marker's colour is drawn within `reach` pixels of the cross.
bool MarkerSeenRoundTheCross(Display* display, Window window, int reach) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
  const std::vector<unsigned long> pixels = PixelsIn(display, window, attributes.width / 2 - reach,
                                                     attributes.height / 2 - reach, 2 * reach + 1, 2 * reach + 1);
  return std::any_of(pixels.begin(), pixels.end(), MarkerColour);
}

class AimMarker : public ::testing::TestWithParam<std::pair<int, int>> {};

// The pickaxe is carried in front of the eyes on the view axis, between
// them and where a strike lands: the marker there is drawn over it. Down a
// step at a time from level, each view read by a right click (pick-up: the
// pickaxe ahead is taken when the hint offers it; once held, the click does
// nothing), until the hint offers a strike.
TEST_P(AimMarker, IsSeenOverTheHeldPickaxeWhenAStrikeIsOffered) {
  const DisplayConnection connection = ConnectToDisplay();
  if (!connection) GTEST_SKIP() << "no display to connect to";
  const auto [width, height] = GetParam();
  TempFolder folder;
  ASSERT_NO_FATAL_FAILURE(MakeGameFolder(folder));
  HintSession session(connection.get(), folder.path(), FreshFolder(folder.path() / "run"));
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.NewWorld());
  ASSERT_TRUE(session.Resize(width, height));
  bool offered = false;
  for (int step = 1; step <= kSteps && !offered; ++step) {
    size_t at = 0;
    const std::string pressed = session.Click(3, at);
    ASSERT_FALSE(pressed.empty());
    if (pressed == "Right button: pick up") {
      ASSERT_TRUE(session.WaitFor("held", [&] { return Holding(session.Log()); }));
    }
    offered = Holding(session.Log()) && HintBefore(session.Log(), at).find(": strike") != std::string::npos;
    std::printf("step %d: hint \"%s\", %s\n", step, HintBefore(session.Log(), at).c_str(), pressed.c_str());
    if (!offered) {
      ASSERT_TRUE(session.TurnDown(kStepPixels));
    }
  }
  ASSERT_TRUE(offered) << "no strike was offered with the pickaxe held; printed:\n" << session.Log();
  EXPECT_TRUE(session.WaitFor("the marker seen round the cross", [&] {
    return MarkerSeenRoundTheCross(connection.get(), session.window(), 40);
  }));
  session.CloseWindow();
  EXPECT_EQ(session.process().WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, AimMarker, ::testing::Values(std::pair{1280, 720}, std::pair{1920, 1080}),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

// A double click on a slow frame: both clicks arrive between two frames,
// and each is a press. Down a step at a time, two right clicks at once at
// each: the first takes the pickaxe when the hint offers it, the second
// then finds nothing to pick up; then, with a strike offered, two left
// clicks at once are two strikes.
TEST(HintAndClick, TwoClicksWithinOneFrameAreTwoPresses) {
  const DisplayConnection connection = ConnectToDisplay();
  if (!connection) GTEST_SKIP() << "no display to connect to";
  TempFolder folder;
  ASSERT_NO_FATAL_FAILURE(MakeGameFolder(folder));
  HintSession session(connection.get(), folder.path(), FreshFolder(folder.path() / "run"));
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.NewWorld());
  const auto doubleClick = [&](unsigned int button) -> std::pair<std::string, std::string> {
    const size_t presses = session.Count("[gui] pressed ");
    ClickTwiceAtOnce(connection.get(), button);
    if (!session.WaitFor("two presses read", [&] { return session.Count("[gui] pressed ") >= presses + 2; })) {
      return {};
    }
    const std::string log = session.Log();
    EXPECT_EQ(CountOf(log, "[gui] pressed "), presses + 2) << log;
    std::pair<std::string, std::string> read{LineAfter(log, "[gui] pressed ", presses),
                                             LineAfter(log, "[gui] pressed ", presses + 1)};
    std::printf("double click: %s, then %s\n", read.first.c_str(), read.second.c_str());
    return read;
  };

  int step = 1;
  for (; step <= kSteps && !Holding(session.Log()); ++step) {
    const auto [first, second] = doubleClick(3);
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first.find("Right button: "), std::string::npos) << first;
    EXPECT_NE(second.find("Right button: "), std::string::npos) << second;
    if (first == "Right button: pick up") {
      EXPECT_EQ(second, "Right button: nothing to pick up");
      ASSERT_TRUE(session.WaitFor("held", [&] { return Holding(session.Log()); }));
    } else if (second == "Right button: pick up") {
      ASSERT_TRUE(session.WaitFor("held", [&] { return Holding(session.Log()); }));
    } else {
      ASSERT_TRUE(session.TurnDown(kStepPixels));
    }
  }
  ASSERT_TRUE(Holding(session.Log())) << "the pickaxe ahead was never offered and picked up";

  bool struck = false;
  for (; step <= kSteps && !struck; ++step) {
    size_t at = 0;
    ASSERT_FALSE(session.Click(3, at).empty());
    if (HintBefore(session.Log(), at).find(": strike") == std::string::npos) {
      ASSERT_TRUE(session.TurnDown(kStepPixels));
      continue;
    }
    const size_t blows = session.Count("[gui] item integrity ");
    const auto [first, second] = doubleClick(1);
    EXPECT_EQ(first, "Left button: strike");
    EXPECT_NE(second.find("Left button: "), std::string::npos) << second;
    const size_t strikes = (first == "Left button: strike" ? 1 : 0) + (second == "Left button: strike" ? 1 : 0);
    EXPECT_TRUE(session.WaitFor("each strike's blow",
                                [&] { return session.Count("[gui] item integrity ") >= blows + strikes; }));
    struck = true;
  }
  EXPECT_TRUE(struck) << "no strike was offered with the pickaxe held";
  session.CloseWindow();
  EXPECT_EQ(session.process().WaitForExit(), 0);
}

#endif

}  // namespace hint_click
