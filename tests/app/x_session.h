#pragma once
// What the end-to-end tests do through the X server: find the game's
// window, read its pixels, save a picture of it, and send it keys and mouse
// input through the XTest extension (the same path real devices take).
#ifdef HAVE_X11

#include <X11/Xlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using DisplayConnection = std::unique_ptr<Display, int (*)(Display*)>;

// The display the tests run under ($DISPLAY), or the one named, its errors
// ignored; empty when there is none.
DisplayConnection ConnectToDisplay(const std::string& name = "");

// Depth-first search for a window with the given title; 0 when none.
Window FindWindowByTitle(Display* display, Window parent, const char* title);

// RGB of one pixel of a viewable window, or none when it cannot be read.
std::optional<unsigned long> PixelAt(Display* display, Window window, int x, int y);

// RGB of a rectangle of a viewable window, row by row; empty when it
// cannot be read.
std::vector<unsigned long> PixelsIn(Display* display, Window window, int x, int y, int width, int height);

bool NearColour(unsigned long pixel, int red, int green, int blue);

// Moves the window to the screen's corner at that size, as a window
// manager does.
void ResizeWindow(Display* display, Window window, int width, int height);

// Writes the window's picture as PNG; false when it cannot be read or written.
bool SaveWindowPicture(Display* display, Window window, const std::filesystem::path& file);

// Whether the window shows the HUD's small white cross in the middle of the
// view, told apart from the scene: its four arm ends are white and the
// corners of its square between the arms are not all white.
bool CentreMarkDrawn(Display* display, Window window);

// Asks the window to close the way a window manager does.
void SendWindowClose(Display* display, Window window);

#ifdef HAVE_XTEST
// Input through XTest; positions are relative to the window's origin.
void MovePointer(Display* display, Window window, int x, int y);
void MovePointerBy(Display* display, int dx, int dy);
void ClickLeft(Display* display, Window window, int x, int y);
void PressKey(Display* display, unsigned long keysym, bool down);
void PressButton(Display* display, unsigned int button, bool down);
// Two clicks of the button sent at once, so that the game receives both
// between two of its frames.
void ClickTwiceAtOnce(Display* display, unsigned int button);
#endif

#endif
