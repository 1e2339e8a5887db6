#pragma once

#include <SDL_video.h>

#include <string>

namespace platform {

// Sets the X11 class hint (name and class) of a window not yet mapped.
// Returns false when the window is not on X11 or the hint cannot be set.
bool SetX11ClassHint(SDL_Window* window, const std::string& className);

}  // namespace platform
