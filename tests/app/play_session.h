#pragma once
// One run of the built game with its window, driven as a person plays it
// through the X server (XTest), and read through what it prints and the
// frames it says it has finished. Every wait is on the game: a line it
// printed, a frame it finished, a picture on its window. A step takes as
// long as the machine needs; ctest's time-out ends a run that never gets
// there, and a game that ends first fails the step at once.
#if defined(HAVE_X11) && defined(HAVE_XTEST)

#include <X11/Xlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/game_process.h"

namespace play_session {

// Height of the main menu column's content.
constexpr int kMainMenuColumn = 514;
// The view turns 0.005 radians a pixel at any frame rate: level lies this
// many pixels below the pitch limit at the top, straight down as many again.
constexpr int kLevelFromTheTop = 312;
// Looking less far down than this (30 degrees) the reach, 2.4 m from the
// eyes, ends above level ground (what lies on it is in reach up to some 2 m
// away): a sweep for a thing on the ground may start here.
constexpr int kGroundOutOfReachAbove = 104;
// Moves of at most this many pixels are never sped up by the X server.
constexpr int kUnacceleratedPixels = 4;
// The pointer's moves between two frames stay this far from the window's
// middle, short of the edge of the smallest window the tests use.
constexpr int kPointerReach = 200;
// Frames after a click has been read within which the game acts on it: the
// press and the release each have a frame, and what the main thread queues
// runs at the start of the next.
constexpr int kFramesToTakeAClick = 5;

// The frame by which the game has read every input the X server holds for
// it now: the one after the frame under way, which may have drained the
// window's queue before the input came. `frameLog` is the game's
// GAME_FRAME_LOG.
std::uint64_t FrameReadingInput(Display* display, const std::filesystem::path& frameLog);

// Makes the game folder's script seed its random draws (New World's seed
// among them) with `seed` rather than the clock, so that every run plays
// the same world: the stones and sticks a world scatters may lie in the
// view ahead of the player. False when the script has no such line.
bool SeedTheScript(const std::filesystem::path& gameFolder, int seed);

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
  // `displayName` names the display the game opens its window on, when it
  // is not the tests' own ($DISPLAY); `environment` ("NAME=value") is the
  // game's besides.
  PlaySession(Display* display, const std::filesystem::path& workingFolder,
              const std::filesystem::path& outputFolder, const std::string& displayName = "",
              const std::vector<std::string>& environment = {});

  bool started() const { return game_.started(); }
  Window window() const { return window_; }
  GameProcess& process() { return game_; }
  Display* display() const { return display_; }

  // The whole lines the game printed on its standard output.
  std::string Log() const;
  // How many printed lines hold `start`.
  size_t LinesSeen(const std::string& start) const;
  // The rest of the last line from `mark`; empty when none.
  std::string LastLineAfter(const std::string& mark) const;
  // The number printed after the last `mark`, 0 when none.
  double LastNumberAfter(const std::string& mark) const;
  // Every number printed after `mark`, in order.
  std::vector<double> NumbersAfter(const std::string& mark) const;
  // What the game last said the player holds ("nothing" when empty).
  std::string Held() const { return LastLineAfter("[gui] holding "); }
  // Whether the script's last word on the hint was that it shows.
  bool HintShows() const;

  // Frames the game has finished.
  std::uint64_t FramesDrawn() const;
  // Waits until the game has read every input sent so far and finished
  // `frames` frames from the one that read it.
  bool FramesAfterInput(int frames = 1);

  // Polls `ready` (once the window is there) until it holds; false once
  // the game has ended without it.
  bool Poll(const std::function<bool()>& ready);
  // The same for a step of the play; when the game ends first, the step
  // fails with what the game printed.
  bool WaitFor(const std::string& step, const std::function<bool()>& ready);

  // Clicks until `taken` holds. A click the game has read and not acted on
  // within kFramesToTakeAClick frames is sent again, a few times at most.
  bool ClickUntil(const std::string& button, const std::function<void()>& click, const std::function<bool()>& taken);
  // The same, taken once the menu is announced once more.
  bool ClickUntilMenu(const std::string& button, const std::function<void()>& click, const std::string& menu);

  size_t MenusSeen(const std::string& name) const;
  // Waits for the menu's announcement beyond the `seen` ones before it.
  bool WaitForMenu(const std::string& name, size_t seen);
  // Holds the key down until the menu is announced once more: the game
  // reads the keyboard's state once per frame; a held key counts as one
  // press.
  bool HoldUntilMenu(unsigned long keysym, const std::string& menu);

  // The player's position the pause menu printed last, empty when none.
  std::string PausedAt() const;
  // Where the player is, from the pause menu, which stays open. Paused
  // once the world has run a frame since the HUD, so the player has been
  // updated; a pause that still finds no position resumes and pauses again.
  std::optional<std::pair<double, double>> PauseForPosition();

  // Turns the view down by `pixels` (up when negative) in moves the X
  // server never speeds up, each unlike the one before: SDL drops a raw
  // move equal to the one before it at the same server time (as one move
  // seen through two devices), and a loaded machine hands the server many
  // in one millisecond. Every kPointerReach pixels the game is given the
  // frames to read what came, so that a pointer it brings back to the
  // window's middle never meets the edge.
  bool Turn(int pixels);
  // Turns the view all the way up (the pitch stops short of straight up),
  // each move taken by the game before the next, so that no later turn is
  // added to it in one frame: the view then is a known one.
  bool LookAllTheWayUp();
  // All the way up, then down by the pitch limit, taken by the game.
  bool LookLevel();

  // Picks up the tool lying ahead and digs twice with it in one hold. The
  // pick-up button (right) is held while the view goes down a step at a
  // time, each step read by a frame of its own: the game takes the tool in
  // the frame after the one whose view its reach met. Then the use button (left)
  // is held, the view turned further down while nothing is in reach (a
  // strike digs the ground away from the reach), until two strikes wear the
  // tool. Only a held tool strikes.
  bool PickUpTheToolAndDig();

  // Whether the window shows the HUD's cross; the HUD is announced before
  // the frame that draws it is on the screen, so the window is read until
  // it shows it.
  bool CentreMarkShown();
  // New World on the main menu, clicked until the game says it makes a
  // world (the loading screen waits for the world's thread).
  bool ClickNewWorld();
  // The main menu on the screen, New World, then the world's HUD drawn.
  bool NewWorld();

  void Picture(const std::string& name);
  void Size(int& width, int& height) const;

  // The shipped main menu: a 340-wide column of buttons beside a 20 + 420
  // panel, centred; the column's content (title 70, four 60-high buttons,
  // three 30-high lines: status, world problem, settings problem) centred in
  // its height. `index` 0 is New World, 1 Continue, 2 Load World.
  void ClickMainMenuButton(int index);
  // The first row of the main menu's panel (80% of the height, centred;
  // rows 32 high after a 4-pixel margin).
  void ClickFirstPanelRow();
  // The pause menu: title 60, two 56-high buttons and the 96-high line of
  // a save that failed, centred; 1 is Close World.
  void ClickPauseMenuButton(int index);

  // The line the game printed when its last save ended, empty when none.
  std::string LastSaveReport() const;

  void CloseWindow();
  // Close World on the pause menu: the saving screen at once, the main
  // menu once the world is saved.
  bool CloseWorld();
  bool MainMenuShown();

 private:
  // A step of the sweep down: the tool ahead spans many of them.
  static constexpr int kSweepStep = 8;

  Display* display_;
  std::filesystem::path output_;
  std::filesystem::path log_;
  std::filesystem::path frames_;
  GameProcess game_;
  Window window_ = 0;
};

}  // namespace play_session

#endif
