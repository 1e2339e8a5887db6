#pragma once

#include <cstdint>
#include <ostream>

#include "platform/window.h"

class Game;
class WindowProcedure;

inline constexpr const char* kWindowTitle = "Kirel Zerore Project";
inline constexpr const char* kWindowClassName = "HearthwildWindowClass";

// The program: `game [working-folder]`. Runs the game in the working folder
// (default: the current directory) until its window is closed and returns the
// exit code. SIGTERM, SIGINT and SIGHUP close the window; a window lost with
// its display, or destroyed by another program, ends the game too: each way
// the open world is saved and the code is 0, or 2 (Game::kNotSavedExitCode)
// when that last save did not complete (a full disk, a Saves folder that may
// not be written): the world on disk is then its last whole save. A stop
// signal that comes while the game ends (its save runs, on a stalled disk
// perhaps) ends it at once with one line saying so, and 2 while a save was
// not finished. Start-up failures (no display, missing folder, no graphics
// device) print one line to stderr and return 1.
//
// Test hook: when the environment variable GAME_QUIT_AFTER_FRAMES holds a
// positive number N, the window is closed after N frames, exactly as if the
// player had closed it, so scripted runs end normally. When GAME_FRAME_LOG
// names a file, the number of each finished frame is written to it, one a
// line, as the frame ends: a scripted run waits on frames, not on time. When
// GAME_FILE_FAULT holds "<what>@<path text>", every write and rename of a
// file whose path holds the text fails with the errno named by <what>
// (ENOSPC, EACCES, EROFS, EBUSY or EIO), or the first such write never
// returns ("hang"): a run meets a full disk, an unwritable file or a
// stalled one where the test chooses (core/durable_file.h's fault hook).
int RunGame(int argc, char** argv);

// Drains the window's messages through the procedure and ticks the game
// whenever none is waiting, until Quit; returns Quit's code. quitAfterFrames
// > 0 closes the window after that many ticks; each tick's number (from 1)
// goes to frameLog, when given, once the tick has ended.
int RunMessageLoop(platform::Window& window, WindowProcedure& procedure, Game& game, std::uint64_t quitAfterFrames,
                   std::ostream* frameLog = nullptr);
