#include "app/display_check.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace {

bool IsHeadlessDriver(const char* driver) {
  return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
         std::strcmp(driver, "evdev") == 0;
}

// Without a runtime folder the Wayland client library cannot find a display
// and complains on stderr; skipping it keeps the failure to our one line.
bool CannotReachWayland(const char* driver) {
  return std::strcmp(driver, "wayland") == 0 && std::getenv("WAYLAND_DISPLAY") == nullptr &&
         std::getenv("XDG_RUNTIME_DIR") == nullptr;
}

}  // namespace

bool CanOpenWindow(std::string& reason) {
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if (chosen != nullptr && *chosen != '\0') {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      reason = SDL_GetError();
      return false;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return true;
  }
  reason.clear();
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* driver = SDL_GetVideoDriver(i);
    if (IsHeadlessDriver(driver) || CannotReachWayland(driver)) continue;
    if (SDL_VideoInit(driver) == 0) {
      SDL_VideoQuit();
      return true;
    }
    if (!reason.empty()) reason += ", ";
    reason += SDL_GetError();
  }
  if (reason.empty()) reason = "no display driver available";
  return false;
}
