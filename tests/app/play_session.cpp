/*
 * Plays the built game as a person would: it starts the process, sends X11 key, pointer and button
 * input, and learns the outcome from the printed lines, the frame log and pixels of the window. A
 * typical step counts a kind of line, sends input and waits until the count has grown, so the
 * count must be taken before the input. Waits run through Poll, which also finds the window;
 * clicks and pictures use that window, so a wait has to come first. A wait ends when its condition
 * holds or the game has ended.
 */
#include "tests/app/play_session.h"

#if defined(HAVE_X11) && defined(HAVE_XTEST)

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/entry.h"
#include "tests/app/game_log.h"
#include "tests/app/x_session.h"

namespace play_session {

namespace fs = std::filesystem;

// XSync returns once the server has handled the input sent so far. With 10 frames finished, frame
// 11 may already have read its input, so 12 is the first sure to start afterwards.
std::uint64_t FrameReadingInput(Display* display, const fs::path& frameLog) {
  XSync(display, False);
  return ::FramesFinished(frameLog) + 2;
}

// Puts a fixed seed in place of the script's own, for a world that does not vary by
// StartingSeed(). Returns false and leaves the file alone when the seeding call is not found.
bool SeedTheScript(const fs::path& gameFolder, int seed) {
  const fs::path script = gameFolder / "Lua" / "main.lua";
  std::string text = ::ReadAll(script);
  const std::string seeding = "math.randomseed(StartingSeed())";
  const size_t at = text.find(seeding);
  if (at == std::string::npos) return false;
  text.replace(at, seeding.size(), "math.randomseed(" + std::to_string(seed) + ")");
  std::ofstream(script, std::ios::binary | std::ios::trunc) << text;
  return true;
}

namespace {

// An empty display name adds no DISPLAY, so the game keeps the one the test runs under.
std::vector<std::string> SessionEnvironment(const fs::path& outputFolder, const std::string& displayName,
                                            std::vector<std::string> environment) {
  environment.push_back("GAME_FRAME_LOG=" + (outputFolder / "frames.txt").string());
  if (!displayName.empty()) environment.push_back("DISPLAY=" + displayName);
  return environment;
}

// A file fault of the test's own environment never reaches the game.
std::vector<std::string> SessionDropped(const std::string& displayName) {
  if (displayName.empty()) return {"GAME_FRAME_LOG", "GAME_FILE_FAULT"};
  return {"GAME_FRAME_LOG", "GAME_FILE_FAULT", "DISPLAY", "WAYLAND_DISPLAY"};
}

}  // namespace

// Starting the game is part of construction, but its window is not awaited here: window_ stays 0
// until a Poll finds it.
PlaySession::PlaySession(Display* display, const fs::path& workingFolder, const fs::path& outputFolder,
                         const std::string& displayName, const std::vector<std::string>& environment)
    : display_(display),
      output_(outputFolder),
      log_(outputFolder / "stdout.txt"),
      frames_(outputFolder / "frames.txt"),
      game_(workingFolder, SessionEnvironment(outputFolder, displayName, environment), SessionDropped(displayName),
            outputFolder / "stderr.txt", outputFolder / "stdout.txt") {}

std::string PlaySession::Log() const {
  // A line the game is still writing (its output buffer filled mid-line) is
  // left for the next read: only whole lines are what it said.
  std::string text = ::ReadAll(log_);
  // With "a\nb" in the file the result is "a\n"; with no line end yet it is empty.
  const size_t end = text.rfind('\n');
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

// Counts from the start of the log, so callers compare with an earlier count to tell new lines
// from old.
size_t PlaySession::LinesSeen(const std::string& start) const { return ::CountOf(Log(), start); }

std::string PlaySession::LastLineAfter(const std::string& mark) const {
  const std::string text = Log();
  const size_t at = text.rfind(mark);
  if (at == std::string::npos) return "";
  const size_t start = at + mark.size();
  return text.substr(start, text.find('\n', start) - start);
}

// Gives 0 both when the mark is missing and when no number follows it, so the two cannot be told
// apart here.
double PlaySession::LastNumberAfter(const std::string& mark) const {
  const std::string text = Log();
  const size_t at = text.rfind(mark);
  return at == std::string::npos ? 0 : std::atof(text.c_str() + at + mark.size());
}

std::vector<double> PlaySession::NumbersAfter(const std::string& mark) const {
  const std::string text = Log();
  std::vector<double> numbers;
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + mark.size())) {
    numbers.push_back(std::atof(text.c_str() + at + mark.size()));
  }
  return numbers;
}

// Goes by the last hint line: before the first one, as after "hidden", no hint shows.
bool PlaySession::HintShows() const {
  const std::string hint = LastLineAfter("[gui] hint ");
  return !hint.empty() && hint != "hidden";
}

std::uint64_t PlaySession::FramesDrawn() const { return ::FramesFinished(frames_); }

// Waits until the given number of frames that could read the input are finished. With 10 finished
// and frames at 2, it waits for frame 13: 12 and 13 both started after the input.
bool PlaySession::FramesAfterInput(int frames) {
  const std::uint64_t until = FrameReadingInput(display_, frames_) + static_cast<std::uint64_t>(frames) - 1;
  return WaitFor("frame " + std::to_string(until), [&] { return FramesDrawn() >= until; });
}

bool PlaySession::Poll(const std::function<bool()>& ready) {
  return game_.WaitWhileRunning([&] {
    // Looked up again at each try until the window exists, then kept. The condition is not asked
    // before that, so it may use window_.
    if (window_ == 0) window_ = FindWindowByTitle(display_, DefaultRootWindow(display_), kWindowTitle);
    return window_ != 0 && ready();
  });
}

bool PlaySession::WaitFor(const std::string& step, const std::function<bool()>& ready) {
  // A step that takes long is said once, with a picture, so that a run
  // ended by ctest's time-out shows where it was; it does not end the wait.
  const auto start = std::chrono::steady_clock::now();
  bool told = false;
  const bool done = Poll([&] {
    if (ready()) return true;
    if (!told && std::chrono::steady_clock::now() - start > std::chrono::minutes(2)) {
      told = true;
      std::printf("still waiting for \"%s\" at frame %llu\n", step.c_str(),
                  static_cast<unsigned long long>(FramesDrawn()));
      std::fflush(stdout);
      SaveWindowPicture(display_, window_, output_ / "waiting" / (step + ".png"));
    }
    return false;
  });
  if (done) return true;
  // The raw file is read here, not Log(), so that a last line cut short by the game's end is shown
  // too.
  ADD_FAILURE() << "step \"" << step << "\": the game " << game_.HowItEnded() << " before it; printed:\n"
                << ::ReadAll(log_) << ::ReadAll(output_ / "stderr.txt");
  return false;
}

// Repeats a click that the game read but did not act on. The condition must be false before the
// first click, or a button that did nothing would count as taken.
bool PlaySession::ClickUntil(const std::string& button, const std::function<void()>& click,
                             const std::function<bool()>& taken) {
  constexpr int kClicks = 4;
  for (int attempt = 1; attempt <= kClicks; ++attempt) {
    click();
    const std::uint64_t until = FrameReadingInput(display_, frames_) + kFramesToTakeAClick - 1;
    // Ends early when the click is taken, else once the game has had its frames to do so. False
    // means the game ended, which WaitFor has already reported.
    if (!WaitFor(button, [&] { return taken() || FramesDrawn() >= until; })) return false;
    if (taken()) return true;
    std::printf("%s: click %d read by frame %llu and not taken\n", button.c_str(), attempt,
                static_cast<unsigned long long>(until));
  }
  SaveWindowPicture(display_, window_, output_ / "failures" / (button + ".png"));
  ADD_FAILURE() << button << " was clicked " << kClicks << " times, each read by the game, and never taken; printed:\n"
                << Log();
  return false;
}

bool PlaySession::ClickUntilMenu(const std::string& button, const std::function<void()>& click,
                                 const std::string& menu) {
  const size_t seen = MenusSeen(menu);
  return ClickUntil(button, click, [&] { return MenusSeen(menu) > seen; });
}

// The line end belongs to the mark, so a menu whose name merely begins with this one is not
// counted.
size_t PlaySession::MenusSeen(const std::string& name) const { return LinesSeen("[gui] menu " + name + "\n"); }

bool PlaySession::WaitForMenu(const std::string& name, size_t seen) {
  return WaitFor("menu " + name, [&] { return MenusSeen(name) > seen; });
}

// The key stays down until the menu is reported, so a slow frame cannot miss a short press, and it
// is released even when the wait fails.
bool PlaySession::HoldUntilMenu(unsigned long keysym, const std::string& menu) {
  const size_t seen = MenusSeen(menu);
  PressKey(display_, keysym, true);
  const bool shown = WaitForMenu(menu, seen);
  PressKey(display_, keysym, false);
  return shown;
}

std::string PlaySession::PausedAt() const { return LastLineAfter("[gui] paused at "); }

// A pause may come without a position line; then the game is resumed and paused again, up to ten
// times. On success the pause menu is left open, so the caller has to resume.
std::optional<std::pair<double, double>> PlaySession::PauseForPosition() {
  constexpr int kPauses = 10;
  for (int attempt = 0; attempt < kPauses; ++attempt) {
    if (attempt > 0 && !ClickUntilMenu("Resume", [&] { ClickPauseMenuButton(0); }, "HUD")) return std::nullopt;
    if (!FramesAfterInput(2)) return std::nullopt;
    const size_t pauses = LinesSeen("[gui] paused at ");
    if (!HoldUntilMenu(XK_Escape, "game_paused")) return std::nullopt;
    if (LinesSeen("[gui] paused at ") > pauses) return Ground(PausedAt());
  }
  return std::nullopt;
}

// Positive pixels look down, negative up, and 0 does nothing. The pointer goes in small moves,
// with a wait for a frame after about kPointerReach pixels. The last stretch is not waited for, so
// callers add FramesAfterInput.
bool PlaySession::Turn(int pixels) {
  const int sign = pixels > 0 ? 1 : -1;
  int sinceRead = 0;
  int previous = 0;
  for (int left = pixels * sign; left > 0;) {
    if (sinceRead >= kPointerReach) {
      if (!FramesAfterInput(1)) return false;
      sinceRead = 0;
    }
    // 4 and 3 by turns, then what is left (never the last move again).
    int move = std::min(kUnacceleratedPixels, left);
    // For 10 pixels the moves are 4, 3, 2 and 1: the third would be 3 again and is cut to 2, and
    // the remainder follows.
    if (move == previous) --move;
    MovePointerBy(display_, 0, sign * move);
    left -= move;
    sinceRead += move;
    previous = move;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool PlaySession::LookAllTheWayUp() {
  // Past the limit from straight down: the pitch stops there, however much
  // the X server speeds the moves up.
  for (int moved = 0; moved < 2 * kLevelFromTheTop; moved += kPointerReach) {
    MovePointerBy(display_, 0, -kPointerReach);
    if (!FramesAfterInput(1)) return false;
  }
  return true;
}

// The pitch at the start is unknown, so the stop at the top serves as the fixed point from which
// level is measured.
bool PlaySession::LookLevel() { return LookAllTheWayUp() && Turn(kLevelFromTheTop) && FramesAfterInput(1); }

// Sweeps the view down from just below level with the right button held until a tool is taken,
// then holds the left button until two strikes are reported. The variable below carries the pixels
// under level through both sweeps, and kLevelFromTheTop, straight down, bounds them.
bool PlaySession::PickUpTheToolAndDig() {
  int below = kGroundOutOfReachAbove;
  if (!LookLevel() || !Turn(below)) return false;
  const size_t holdings = LinesSeen("[gui] holding ");
  // A new holding line is needed, and one that names something, since "nothing" is reported in the
  // same form.
  const auto holding = [&] { return LinesSeen("[gui] holding ") > holdings && Held() != "nothing"; };
  // No step is read in the frame of the one before it: each view has an
  // update of the player, and what it offered is taken while the button is
  // still down.
  PressButton(display_, 3, true);
  bool read = FramesAfterInput(1);
  while (read && !holding() && below < kLevelFromTheTop) {
    below += kSweepStep;
    read = Turn(kSweepStep) && FramesAfterInput(1);
  }
  // The take of the last view's offer comes a frame after it.
  if (read && !holding()) read = FramesAfterInput(2);
  // Released before any return below, so the button does not stay down for later steps.
  PressButton(display_, 3, false);
  if (!read) return false;
  Picture("aiming_at_the_tool.png");
  if (!holding()) {
    SaveWindowPicture(display_, window_, output_ / "failures" / "pick up the tool.png");
    ADD_FAILURE() << "from level to straight down the tool ahead was never taken; printed:\n" << Log();
    return false;
  }
  std::printf("took the %s %d pixels below level\n", Held().c_str(), below);

  const size_t strikes = LinesSeen("[gui] item integrity ");
  const auto strikeOffered = [&] { return LastLineAfter("[gui] hint ").find(": strike") != std::string::npos; };
  PressButton(display_, 1, true);
  bool struck = false;
  // Two new reports are wanted because the check at the end compares one strike with the one
  // before.
  while (read && !(struck = LinesSeen("[gui] item integrity ") >= strikes + 2)) {
    // The view moves on only while no strike is offered; otherwise it rests and lets frames pass
    // for the strike to land.
    if (!strikeOffered()) {
      if (below >= kLevelFromTheTop) break;
      below += kUnacceleratedPixels;
      if (!Turn(kUnacceleratedPixels)) break;
    }
    read = FramesAfterInput(1);
  }
  PressButton(display_, 1, false);
  if (!read) return false;
  if (!struck) {
    SaveWindowPicture(display_, window_, output_ / "failures" / "dig.png");
    ADD_FAILURE() << "holding the " << Held() << ", nothing to strike down to straight down; printed:\n" << Log();
    return false;
  }
  // Each strike of the hold wore the tool further: strikes that happened,
  // not one report seen twice.
  const std::vector<double> integrity = NumbersAfter("[gui] item integrity ");
  // With 3 reports before the hold, its own are at 3 and 4, and the loop starts at 4. The first is
  // not compared with what came before the hold.
  for (size_t i = strikes + 1; i < integrity.size(); ++i) {
    EXPECT_LT(integrity[i], integrity[i - 1]) << "strike " << i + 1 - strikes << " of the hold";
  }
  return true;
}

bool PlaySession::CentreMarkShown() {
  return WaitFor("centre mark", [&] { return CentreMarkDrawn(display_, window_); });
}

bool PlaySession::ClickNewWorld() {
  const size_t made = LinesSeen("[game] making the world ");
  return ClickUntil("New World", [&] { ClickMainMenuButton(0); },
                    [&] { return LinesSeen("[game] making the world ") > made; });
}

// The HUD lines are counted before the click, so a HUD from an earlier world does not pass for
// this one.
bool PlaySession::NewWorld() {
  const size_t huds = MenusSeen("HUD");
  return WaitFor("main menu", [&] { return MainMenuShown(); }) && ClickNewWorld() && WaitForMenu("HUD", huds) &&
         CentreMarkShown();
}

void PlaySession::Picture(const std::string& name) {
  SaveWindowPicture(display_, window_, output_ / "pictures" / name);
}

void PlaySession::Size(int& width, int& height) const {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, window_, &attributes);
  width = attributes.width;
  height = attributes.height;
}

void PlaySession::ClickMainMenuButton(int index) {
  int width = 0, height = 0;
  Size(width, height);
  const int x = width / 2 - 780 / 2 + 170;
  // Rows are 60 apart, the first 100 below the column's top: index 0 is at 100, index 1 at 160.
  const int y = height / 2 - kMainMenuColumn / 2 + 70 + 6 + 24 + 60 * index;
  ClickLeft(display_, window_, x, y);
}

void PlaySession::ClickFirstPanelRow() {
  int width = 0, height = 0;
  Size(width, height);
  ClickLeft(display_, window_, width / 2 - 780 / 2 + 340 + 20 + 210, height / 10 + 4 + 16);
}

void PlaySession::ClickPauseMenuButton(int index) {
  int width = 0, height = 0;
  Size(width, height);
  // Title 60, buttons 44 with 6 above and below, the problem line 72 with 12.
  constexpr int kColumn = 60 + 2 * 56 + 96;
  // The column is 60 + 112 + 96 = 268 high. In a window 1080 high its top is at 406, so Resume is
  // clicked at 494 and Close World at 550.
  ClickLeft(display_, window_, width / 2, height / 2 - kColumn / 2 + 60 + 28 + 56 * index);
}

std::string PlaySession::LastSaveReport() const {
  const std::string text = Log();
  const std::string mark = "[game] world saved in ";
  const size_t at = text.rfind(mark);
  return at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at);
}

void PlaySession::CloseWindow() { SendWindowClose(display_, window_); }

// Needs the pause menu open. The main menu's line can be printed before the menu is on screen, so
// its pixel is awaited as well.
bool PlaySession::CloseWorld() {
  const size_t mainMenus = MenusSeen("main");
  return ClickUntilMenu("Close World", [&] { ClickPauseMenuButton(1); }, "loading") &&
         WaitForMenu("main", mainMenus) && WaitFor("main menu after Close World", [&] { return MainMenuShown(); });
}

bool PlaySession::MainMenuShown() {
  int width = 0, height = 0;
  Size(width, height);
  // New World's background colour, 0.2 0.3 0.5.
  const auto pixel = PixelAt(display_, window_, width / 2 - 780 / 2 + 32, height / 2 - kMainMenuColumn / 2 + 76 + 24);
  return pixel && NearColour(*pixel, 51, 77, 128);
}

}  // namespace play_session

#endif
