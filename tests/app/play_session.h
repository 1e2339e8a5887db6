#pragma once
// One run of the built game with its window, driven as a person plays it
// through the X server (XTest), and read through what it prints.
#if defined(HAVE_X11) && defined(HAVE_XTEST)

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/entry.h"
#include "tests/app/game_log.h"
#include "tests/app/game_process.h"
#include "tests/app/x_session.h"

namespace play_session {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Height of the main menu column's content.
constexpr int kMainMenuColumn = 514;

// x and z of a printed "(x, y, z)".
inline std::optional<std::pair<double, double>> Ground(const std::string& text) {
  double x = 0, y = 0, z = 0;
  if (std::sscanf(text.c_str(), "(%lf, %lf, %lf)", &x, &y, &z) != 3) return std::nullopt;
  return std::pair{x, z};
}

// One run of the game with its window, its printed lines and the pictures
// it leaves: in "pictures/" for people, in "failures/" when a step fails.
class PlaySession {
 public:
  PlaySession(Display* display, const fs::path& workingFolder, const fs::path& outputFolder)
      : display_(display),
        output_(outputFolder),
        log_(outputFolder / "stdout.txt"),
        game_(workingFolder, {}, {}, outputFolder / "stderr.txt", outputFolder / "stdout.txt") {}

  bool started() const { return game_.started(); }
  Window window() const { return window_; }
  GameProcess& process() { return game_; }

  // Polls `ready` until it holds or `timeout` passes.
  bool Poll(std::chrono::seconds timeout, const std::function<bool()>& ready) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      if (window_ == 0) window_ = FindWindowByTitle(display_, DefaultRootWindow(display_), kWindowTitle);
      if (window_ != 0 && ready()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // Polls `ready` until it holds; false (with a picture kept) after `timeout`.
  bool WaitFor(const std::string& step, std::chrono::seconds timeout, const std::function<bool()>& ready) {
    if (Poll(timeout, ready)) return true;
    if (window_ != 0) SaveWindowPicture(display_, window_, output_ / "failures" / (step + ".png"));
    ADD_FAILURE() << "step \"" << step << "\" did not finish within " << timeout.count() << " s; printed:\n"
                  << ::ReadAll(log_) << ::ReadAll(output_ / "stderr.txt");
    return false;
  }

  // Clicks until the menu is announced once more. The game reads the
  // buttons once per frame, and on a loaded machine a frame can outlast a
  // click; a click that was taken opens the menu within seconds.
  bool ClickUntilMenu(const std::string& button, const std::function<void()>& click, const std::string& menu) {
    const size_t seen = MenusSeen(menu);
    for (int attempt = 1; attempt < 4; ++attempt) {
      click();
      if (Poll(15s, [&] { return MenusSeen(menu) > seen; })) return true;
      std::printf("%s: click %d not taken\n", button.c_str(), attempt);
    }
    click();
    return WaitForMenu(menu, seen, 15s);
  }

  // Waits for the menu's announcement beyond the `seen` ones before it.
  bool WaitForMenu(const std::string& name, size_t seen, std::chrono::seconds timeout) {
    return WaitFor("menu " + name, timeout, [&] { return ::CountOf(::ReadAll(log_), "[gui] menu " + name + "\n") > seen; });
  }

  // The player's position the pause menu printed last, empty when none.
  std::string PausedAt() const {
    const std::string text = ::ReadAll(log_);
    const std::string mark = "[gui] paused at ";
    const size_t at = text.rfind(mark);
    if (at == std::string::npos) return "";
    return text.substr(at + mark.size(), text.find('\n', at) - at - mark.size());
  }

  size_t MenusSeen(const std::string& name) const { return ::CountOf(::ReadAll(log_), "[gui] menu " + name + "\n"); }

  // Where the player is, from the pause menu, which stays open. The
  // position is known once the player has been updated: a pause on the
  // first frame after loading has none yet, so it resumes and pauses again.
  std::optional<std::pair<double, double>> PauseForPosition() {
    std::optional<std::pair<double, double>> at;
    for (int attempt = 0; attempt < 10 && !at; ++attempt) {
      if (attempt > 0) {
        if (!ClickUntilMenu("Resume", [&] { ClickPauseMenuButton(0); }, "HUD")) return std::nullopt;
        std::this_thread::sleep_for(1s);
      }
      if (!HoldUntilMenu(XK_Escape, "game_paused", 30s)) return std::nullopt;
      at = Ground(PausedAt());
    }
    return at;
  }

  size_t LinesSeen(const std::string& start) const { return ::CountOf(::ReadAll(log_), start); }

  // The number printed after the last `mark`, 0 when none.
  double LastNumberAfter(const std::string& mark) const {
    const std::string text = ::ReadAll(log_);
    const size_t at = text.rfind(mark);
    return at == std::string::npos ? 0 : std::atof(text.c_str() + at + mark.size());
  }

  // Every number printed after `mark`, in order.
  std::vector<double> NumbersAfter(const std::string& mark) const {
    const std::string text = ::ReadAll(log_);
    std::vector<double> numbers;
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + mark.size())) {
      numbers.push_back(std::atof(text.c_str() + at + mark.size()));
    }
    return numbers;
  }

  // Whether the script's last word on the hint was that it shows.
  bool HintShows() const {
    const std::string text = ::ReadAll(log_);
    const size_t last = text.rfind("[gui] hint ");
    return last != std::string::npos && text.compare(last, 18, "[gui] hint hidden\n") != 0;
  }

  // Turns the view all the way up (the pitch stops short of straight up),
  // so a sweep down starts from a known view with nothing in reach.
  void LookAllTheWayUp() {
    for (int i = 0; i < 20; ++i) {
      MovePointerBy(display_, 0, -200);
      std::this_thread::sleep_for(50ms);
    }
    std::this_thread::sleep_for(500ms);
  }

  // Turns the view down a pixel at a time until the hint shows, or until
  // `timeout`. The hint reaches this process some frames after the game saw
  // the target, so the sweep is slow and may still end past what it met.
  bool SweepDownUntilTheHintShows(std::chrono::seconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      if (HintShows()) return true;
      MovePointerBy(display_, 0, 1);
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // Holds the use button (left) until `count` strikes wear the held tool,
  // all in one hold, turning the view further down while nothing is in
  // reach (a strike digs the ground away from the reach). Only a held tool
  // strikes, so a strike proves the pick-up.
  bool StrikesWithin(size_t count, std::chrono::seconds timeout) {
    const size_t strikes = LinesSeen("[gui] item integrity ");
    const auto deadline = Clock::now() + timeout;
    PressButton(display_, 1, true);
    bool struck = false;
    while (!struck && Clock::now() < deadline) {
      if (!HintShows()) MovePointerBy(display_, 0, 1);
      std::this_thread::sleep_for(100ms);
      struck = LinesSeen("[gui] item integrity ") >= strikes + count;
    }
    PressButton(display_, 1, false);
    if (!struck) return false;
    // Each strike of the hold wore the tool further: strikes that happened,
    // not one report seen twice.
    const std::vector<double> integrity = NumbersAfter("[gui] item integrity ");
    for (size_t i = strikes + 1; i < integrity.size(); ++i) {
      EXPECT_LT(integrity[i], integrity[i - 1]) << "strike " << i + 1 - strikes << " of the hold";
    }
    return true;
  }

  // Whether the window shows the HUD's cross. The HUD is announced when its
  // menu opens, before the frame that draws it is on the screen (that frame
  // may take seconds on a loaded machine), so the window is read until it
  // shows the cross or `timeout` passes.
  bool CentreMarkShown(std::chrono::seconds timeout) {
    if (Poll(timeout, [&] { return CentreMarkDrawn(display_, window_); })) return true;
    SaveWindowPicture(display_, window_, output_ / "failures" / "centre mark.png");
    return false;
  }

  // Picks up the tool lying ahead and digs twice with it in one hold. The pick-up button
  // (right) is held through the whole sweep down: the game takes the tool
  // in the frame its reach meets it, whatever the delay of the hint. Past
  // the tool the reach meets the ground, where the use button strikes. No
  // strike means the sweep turned past the tool between two frames: it is
  // tried again from the top (a tool already held stays held).
  bool PickUpTheToolAndDig(int attempts) {
    for (int attempt = 1; attempt <= attempts; ++attempt) {
      LookAllTheWayUp();
      WaitFor("nothing in reach looking up", 30s, [&] { return !HintShows(); });
      PressButton(display_, 3, true);
      const bool inReach = SweepDownUntilTheHintShows(60s);
      // A few more frames with the button held, for a tool met last.
      std::this_thread::sleep_for(1s);
      PressButton(display_, 3, false);
      if (attempt == 1) Picture("aiming_at_the_tool.png");
      if (inReach && StrikesWithin(2, 30s)) {
        std::printf("picked up the tool and dug on attempt %d\n", attempt);
        return true;
      }
      std::printf("attempt %d to pick up the tool and dig: %s\n", attempt,
                  inReach ? "no strike" : "nothing came in reach");
    }
    SaveWindowPicture(display_, window_, output_ / "failures" / "pick up the tool and dig.png");
    ADD_FAILURE() << "no strike with the tool after " << attempts << " sweeps; printed:\n" << ::ReadAll(log_);
    return false;
  }

  void Picture(const std::string& name) { SaveWindowPicture(display_, window_, output_ / "pictures" / name); }

  void Size(int& width, int& height) const {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window_, &attributes);
    width = attributes.width;
    height = attributes.height;
  }

  // The shipped main menu: a 340-wide column of buttons beside a 20 + 420
  // panel, centred; the column's content (title 70, four 60-high buttons,
  // three 30-high lines: status, world problem, settings problem) centred in
  // its height. `index` 0 is New World, 1 Continue, 2 Load World.
  void ClickMainMenuButton(int index) {
    int width = 0, height = 0;
    Size(width, height);
    const int x = width / 2 - 780 / 2 + 170;
    const int y = height / 2 - kMainMenuColumn / 2 + 70 + 6 + 24 + 60 * index;
    ClickLeft(display_, window_, x, y);
  }

  // The first row of the main menu's panel (80% of the height, centred; rows
  // 32 high after a 4-pixel margin).
  void ClickFirstPanelRow() {
    int width = 0, height = 0;
    Size(width, height);
    ClickLeft(display_, window_, width / 2 - 780 / 2 + 340 + 20 + 210, height / 10 + 4 + 16);
  }

  // The line the game printed when its last save ended, empty when none.
  std::string LastSaveReport() const {
    const std::string text = ::ReadAll(log_);
    const std::string mark = "[game] world saved in ";
    const size_t at = text.rfind(mark);
    return at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at);
  }

  // The pause menu: title 60 and two 60-high buttons centred; 1 is Close World.
  void ClickPauseMenuButton(int index) {
    int width = 0, height = 0;
    Size(width, height);
    ClickLeft(display_, window_, width / 2, height / 2 - 90 + 60 + 6 + 24 + 60 * index);
  }

  // Holds the key down until the menu is announced: a frame of a loading
  // world may outlast a short tap, and the game reads the keyboard's state
  // once per frame; a held key counts as one press.
  bool HoldUntilMenu(unsigned long keysym, const std::string& menu, std::chrono::seconds timeout) {
    const size_t seen = MenusSeen(menu);
    PressKey(display_, keysym, true);
    const bool shown = WaitForMenu(menu, seen, timeout);
    PressKey(display_, keysym, false);
    return shown;
  }

  void CloseWindow() { SendWindowClose(display_, window_); }

  // Close World on the pause menu: the saving screen at once, the main
  // menu once the world is saved.
  bool CloseWorld() {
    const size_t mainMenus = MenusSeen("main");
    return ClickUntilMenu("Close World", [&] { ClickPauseMenuButton(1); }, "loading") &&
           WaitForMenu("main", mainMenus, 300s) &&
           WaitFor("main menu after Close World", 30s, [&] { return MainMenuShown(); });
  }

  bool MainMenuShown() {
    int width = 0, height = 0;
    Size(width, height);
    // New World's background colour, 0.2 0.3 0.5.
    const auto pixel = PixelAt(display_, window_, width / 2 - 780 / 2 + 32, height / 2 - kMainMenuColumn / 2 + 76 + 24);
    return pixel && NearColour(*pixel, 51, 77, 128);
  }

 private:
  Display* display_;
  fs::path output_;
  fs::path log_;
  GameProcess game_;
  Window window_ = 0;
};

}  // namespace play_session

#endif
