#include "platform/x11_display_watch.h"

#include <SDL_syswm.h>

#include <atomic>
#include <mutex>
#include <string>

#include "platform/debug_output.h"
#include "platform/x11_library.h"

namespace platform {
namespace {

// Written from Xlib's handlers, which run on whichever thread made the call.
std::atomic<Display*> watchedDisplay{nullptr};
std::atomic<::Window> watchedWindow{0};
std::atomic<bool> displayLost{false};
std::atomic<bool> windowLost{false};

std::mutex namesMutex;
std::string displayName;
// The handler Xlib had before the watch's: every error that is not the
// watched window's goes on to it.
std::atomic<XErrorHandler> earlierErrorHandler{nullptr};

// Xlib calls this, then the exit handler below, when the connection breaks.
// Of the watched display it says nothing: the window says it once the game
// can act on it. Any other connection ends the process after it, as before.
int OnBrokenConnection(Display* display) {
  if (display == watchedDisplay.load()) {
    displayLost = true;
  } else if (const X11Library* x11 = LoadX11Library()) {
    WriteDebugOutput(std::string("the connection to the display ") + x11->displayString(display) + " broke\n");
  }
  return 0;
}

// Returning lets the program live on; Xlib answers every later call on the
// display at once, as with no server.
void OnBrokenConnectionExit(Display* display, void*) {
  if (display == watchedDisplay.load()) displayLost = true;
}

bool IsAboutWatchedWindow(const XErrorEvent& error) {
  const ::Window window = watchedWindow.load();
  return window != 0 && error.resourceid == window;
}

int OnProtocolError(Display* display, XErrorEvent* error) {
  // What is still drawn to a destroyed window, or asked of it, fails; that
  // is the window lost, not something to print.
  if (display == watchedDisplay.load() && IsAboutWatchedWindow(*error)) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) windowLost = true;
    if (windowLost) return 0;
  }
  const XErrorHandler earlier = earlierErrorHandler.load();
  return earlier != nullptr ? earlier(display, error) : 0;
}

}  // namespace

bool WatchX11Window(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  const X11Library* x11 = LoadX11Library();
  if (!x11 || !x11->setIOErrorExitHandler) return false;
  Display* display = info.info.x11.display;
  if (watchedDisplay.exchange(display) != display) {
    displayLost = false;
    std::lock_guard lock(namesMutex);
    displayName = x11->displayString(display);
  }
  watchedWindow = info.info.x11.window;
  windowLost = false;
  // Set again for each window: SDL sets its own when its video starts anew.
  const XErrorHandler earlier = x11->setErrorHandler(OnProtocolError);
  if (earlier != OnProtocolError) earlierErrorHandler = earlier;
  x11->setIOErrorHandler(OnBrokenConnection);
  x11->setIOErrorExitHandler(display, OnBrokenConnectionExit, nullptr);
  // Every X event comes through SDL as well, among them the window's destruction.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  return true;
}

void NoteX11Event(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11) {
    return;
  }
  const XEvent& x = event.syswm.msg->msg.x11.event;
  if (x.type == DestroyNotify && x.xdestroywindow.window == watchedWindow.load()) windowLost = true;
}

bool X11WindowThere(SDL_Window* window) {
  if (displayLost) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  const X11Library* x11 = LoadX11Library();
  if (!x11) return true;
  XWindowAttributes attributes;
  return x11->getWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) != 0 && !displayLost;
}

bool X11WindowGone(SDL_Window* window) {
  // What the display has sent is read, no request made: a connection that
  // broke since is found here, before a draw could send to it.
  Display* display = watchedDisplay.load();
  const X11Library* x11 = LoadX11Library();
  if (!displayLost && display != nullptr && x11 != nullptr) x11->eventsQueued(display, QueuedAfterReading);
  if (displayLost) return true;
  if (!windowLost) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 &&
         info.info.x11.window == watchedWindow.load();
}

void SettleX11Display() {
  Display* display = watchedDisplay.load();
  const X11Library* x11 = LoadX11Library();
  if (display == nullptr || x11 == nullptr || displayLost) return;
  x11->sync(display, False);
}

bool X11DisplayLost() { return displayLost; }

bool X11WindowLost() { return windowLost; }

std::string X11DisplayName() {
  std::lock_guard lock(namesMutex);
  return displayName;
}

}  // namespace platform

// The graphics library asks the size of the window it draws to with this
// call, every frame, and reads the answer even when the request failed: a
// window another program destroyed, or a connection that broke while it
// waited, left it sizes that were never written, and drawing by them ends
// the process before the game can save. The program's own definition,
// found before the X11 library's (the game exports it), hands out a size
// of nothing for a failed request.
extern "C" Status XGetGeometry(Display* display, Drawable drawable, ::Window* root, int* x, int* y,
                               unsigned int* width, unsigned int* height, unsigned int* border,
                               unsigned int* depth) {
  *root = 0;
  *x = *y = 0;
  *width = *height = *border = *depth = 0;
  const platform::X11Library* x11 = platform::LoadX11Library();
  if (x11 == nullptr) return 0;
  return x11->getGeometry(display, drawable, root, x, y, width, height, border, depth);
}
