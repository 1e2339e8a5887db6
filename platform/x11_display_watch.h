#pragma once

#include <SDL_events.h>
#include <SDL_video.h>

#include <string>

// What the X display does to the game's window behind the game's back.
// Left to Xlib, a broken connection (the server ended or dropped the
// program) ends the process on the spot, and an error about a window that
// another program destroyed prints raw protocol lines and ends it too:
// either way before the game could save its world. The watch takes both
// over for the display SDL opened and only takes note; the window then
// reports what was noted as a message of its own. Errors about anything
// else, or on another display, go to the handler that was there before.
namespace platform {

// Takes over Xlib's handling of errors and of a broken connection for the
// display `window` is on, and watches that window (the one watched before
// is no longer). False, with nothing taken over, when the window is not on
// X11 or the X11 library lacks what is needed. The window stays watched
// after it is gone, so that late errors about it stay quiet.
bool WatchX11Window(SDL_Window* window);

// Reads an event as it came from X (SDL_SYSWMEVENT, which the watch turns
// on): the watched window destroyed by another program.
void NoteX11Event(const SDL_Event& event);

// Whether the connection to the watched display broke. Nothing may reach the
// display after that: Xlib calls that wait for an answer would wait forever.
bool X11DisplayLost();

// Whether another program destroyed the watched window.
bool X11WindowLost();

// Asks the display, one round trip, whether the window is still there;
// false at once when the display was lost. True for a window not on X11.
// For a draw the window refused: every frame, X11WindowGone asks nothing.
bool X11WindowThere(SDL_Window* window);

// Whether what the display told so far says the window is gone: its
// connection broke, or it is the watched window and another program
// destroyed it (an error about it, or its destruction, came in). Reads
// what the watched display has sent, and asks it nothing: what draws to the
// window asks this first, every frame. A draw to a window gone since is
// safe all the same: the graphics library reads the window's size from a
// request it does not check, and the program's own XGetGeometry (in
// x11_display_watch.cpp) answers a failed one with a size of nothing.
bool X11WindowGone(SDL_Window* window);

// Waits until the watched display has answered everything asked of it, so
// that the errors it has to report reach the watch now. Nothing once the
// display is lost.
void SettleX11Display();

// The watched display's name (":0"); empty when none is watched.
std::string X11DisplayName();

}  // namespace platform
