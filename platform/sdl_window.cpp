#include "platform/sdl_window.h"

#include "platform/gfx/gl_pixel_format.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "platform/sdl_x11_class.h"
#include "platform/stop_signals.h"
#include "platform/x11_display_watch.h"

namespace platform {

namespace {

[[noreturn]] void ThrowOpenFailure() {
  throw std::runtime_error(std::string("cannot open the window: ") + SDL_GetError());
}

// The graphics context keeps a hidden window of the program's own. A
// desktop that closes the program by its windows may ask that one: the
// request is the program's close all the same.
bool IsCloseOfHiddenWindow(const SDL_Event& event) {
  if (event.type != SDL_WINDOWEVENT || event.window.event != SDL_WINDOWEVENT_CLOSE) return false;
  SDL_Window* addressed = SDL_GetWindowFromID(event.window.windowID);
  return addressed != nullptr && (SDL_GetWindowFlags(addressed) & SDL_WINDOW_HIDDEN) != 0;
}

// Drivers that show nothing on any screen.
bool IsHeadlessDriver(const char* driver) {
  return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

bool VideoDriverAskedFor() {
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return asked != nullptr && *asked != '\0';
}

// The part of the display a window may cover (the screen less the desktop's
// panels); none when the driver cannot tell.
std::optional<SDL_Rect> UsableBounds(int display) {
  SDL_Rect usable{};
  if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0) {
    return std::nullopt;
  }
  return usable;
}

// A window's size and place made to lie inside the usable part of the
// display: no larger than it, moved in where it stood out.
void FitInside(const SDL_Rect& usable, SDL_Rect& window) {
  window.w = std::min(window.w, usable.w);
  window.h = std::min(window.h, usable.h);
  window.x = std::clamp(window.x, usable.x, usable.x + usable.w - window.w);
  window.y = std::clamp(window.y, usable.y, usable.y + usable.h - window.h);
}

}  // namespace

SdlWindow::SdlWindow(const WindowDesc& desc) {
  // Closing the window is the program's decision (Close -> Destroy -> Quit),
  // not SDL's.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // A click that brings the window to the front is a click too, as players
  // expect; SDL would drop one that comes just after the focus moved.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // SDL takes the class from the environment when video starts; on X11 it is
  // also set directly below, in case video was started before.
  setenv("SDL_VIDEO_X11_WMCLASS", desc.className.c_str(), 1);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", desc.className.c_str(), 1);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) ThrowOpenFailure();
  // When the display does not answer just now, SDL quietly goes on with a
  // headless driver: the game would run with no window to see or close.
  if (!VideoDriverAskedFor() && IsHeadlessDriver(SDL_GetCurrentVideoDriver())) {
    const std::string driver = SDL_GetCurrentVideoDriver();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw std::runtime_error("cannot open the window: no display could be reached (only the " + driver +
                             " video driver started)");
  }
  gfx::RequestGlPixelFormat();
  // A window larger than the screen would run off it on every side, and
  // where no window manager maximises it nothing brings it back: it opens
  // no larger than the usable part of the display, in its middle.
  SDL_Rect place{static_cast<int>(SDL_WINDOWPOS_UNDEFINED), static_cast<int>(SDL_WINDOWPOS_UNDEFINED),
                 std::max(1, desc.clientWidth), std::max(1, desc.clientHeight)};
  if (const auto usable = UsableBounds(0)) {
    place.w = std::min(place.w, usable->w);
    place.h = std::min(place.h, usable->h);
    place.x = usable->x + (usable->w - place.w) / 2;
    place.y = usable->y + (usable->h - place.h) / 2;
  }
  window_ = SDL_CreateWindow(desc.title.c_str(), place.x, place.y, place.w, place.h,
                             SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (!window_) {
    const std::string reason = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw std::runtime_error("cannot open the window: " + reason);
  }
  SetX11ClassHint(window_, desc.className);
  WatchX11Window(window_);
  // A new window asks for its size limits first.
  queue_.Post(Message{MessageKind::GetMinMaxInfo});
}

SdlWindow::~SdlWindow() {
  // Destroying a shown window waits for the display to say it is hidden:
  // a lost display never would. The process ends without it.
  if (X11DisplayLost()) return;
  SDL_DestroyWindow(window_);
  // The errors about a window another program destroyed are taken now,
  // while the watch keeps them quiet: once SDL's video ends, Xlib's own
  // handler would print them and end the process.
  if (lost_ || X11WindowLost()) SettleX11Display();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlWindow::PeekMessage(Message& out) {
  if (queue_.Take(out)) return true;
  if (const int signal = TakeStopSignal(); signal != 0 && !destroyed_) {
    WriteProgressOutput(std::string("asked to stop by ") + StopSignalName(signal) + ": the window closes\n");
    queue_.Post(Message{MessageKind::Close});
  }
  std::vector<Message> produced;
  SDL_Event event;
  while (Reachable() && produced.empty() && SDL_PollEvent(&event)) {
    NoteX11Event(event);
    if (IsCloseOfHiddenWindow(event)) event.window.windowID = SDL_GetWindowID(window_);
    translator_.Translate(event, Facts(), produced);
  }
  // A loss may also have come with drawing, between two calls. What the
  // last events said then is about a window that is gone.
  if (!NoteLoss()) {
    for (const Message& message : produced) queue_.Post(message);
  }
  return queue_.Take(out);
}

bool SdlWindow::NoteLoss() {
  if (lost_) return true;
  if (X11DisplayLost()) {
    WriteDebugOutput("the display " + X11DisplayName() +
                     " was lost (its X server ended or broke the connection): the game ends\n");
  } else if (X11WindowLost()) {
    WriteDebugOutput("the game's window was destroyed by another program: the game ends as when it is closed\n");
  } else {
    return false;
  }
  lost_ = true;
  if (!destroyed_) {
    destroyed_ = true;
    queue_.Post(Message{MessageKind::Destroy});
  }
  return true;
}

void SdlWindow::PostQuitMessage(int exitCode) { queue_.PostQuit(exitCode); }

void SdlWindow::DefaultProc(const Message& message) {
  if (message.kind != MessageKind::Close || destroyed_ || !Reachable()) return;
  // The SDL window itself lives until this object goes, since a renderer may
  // still hold it; to the user it is gone.
  destroyed_ = true;
  if (relativeMouse_) SDL_SetRelativeMouseMode(SDL_FALSE);
  SDL_HideWindow(window_);
  queue_.Post(Message{MessageKind::Destroy});
}

void SdlWindow::Show(ShowCommand command) {
  if (destroyed_ || !Reachable()) return;
  SDL_ShowWindow(window_);
  switch (command) {
    case ShowCommand::Normal: SDL_RestoreWindow(window_); break;
    case ShowCommand::Maximized: SDL_MaximizeWindow(window_); break;
    case ShowCommand::Minimized: SDL_MinimizeWindow(window_); break;
  }
}

void SdlWindow::GetClientSize(int& width, int& height) const { SDL_GetWindowSize(window_, &width, &height); }

void SdlWindow::SetStyle(WindowStyle style) {
  if (!Reachable()) return;
  const bool overlapped = style == WindowStyle::Overlapped;
  SDL_SetWindowBordered(window_, overlapped ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowAlwaysOnTop(window_, overlapped ? SDL_FALSE : SDL_TRUE);
}

void SdlWindow::SetOuterSize(int width, int height) {
  if (!Reachable()) return;
  int top = 0, left = 0, bottom = 0, right = 0;
  // Without a window manager (or before it framed us) there is no frame to subtract.
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  SDL_Rect place{0, 0, std::max(1, width - left - right), std::max(1, height - top - bottom)};
  SDL_GetWindowPosition(window_, &place.x, &place.y);
  // Like a new window, a window made larger stays on the screen.
  if (const auto usable = UsableBounds(SDL_GetWindowDisplayIndex(window_))) {
    const SDL_Rect asked = place;
    const SDL_Rect inner{usable->x + left, usable->y + top, std::max(1, usable->w - left - right),
                         std::max(1, usable->h - top - bottom)};
    FitInside(inner, place);
    if (place.x != asked.x || place.y != asked.y) SDL_SetWindowPosition(window_, place.x, place.y);
  }
  SDL_SetWindowSize(window_, place.w, place.h);
}

void SdlWindow::SetMinimumTrackingSize(int width, int height) {
  if (!Reachable()) return;
  SDL_SetWindowMinimumSize(window_, std::max(1, width), std::max(1, height));
}

void SdlWindow::SetRelativeMouseMode(bool enabled) {
  relativeMouse_ = enabled;
  if (!Reachable()) return;
  // Where relative mode is refused, motion still arrives as Input from SDL's deltas.
  SDL_SetRelativeMouseMode(enabled ? SDL_TRUE : SDL_FALSE);
}

SdlWindowFacts SdlWindow::Facts() const {
  SdlWindowFacts facts;
  facts.windowId = SDL_GetWindowID(window_);
  const Uint32 flags = SDL_GetWindowFlags(window_);
  facts.maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
  facts.minimized = (flags & SDL_WINDOW_MINIMIZED) != 0;
  facts.relativeMouse = relativeMouse_;
  SDL_GetWindowSize(window_, &facts.clientWidth, &facts.clientHeight);
  return facts;
}

std::unique_ptr<Window> CreateSdlWindow(const WindowDesc& desc) { return std::make_unique<SdlWindow>(desc); }

}  // namespace platform
