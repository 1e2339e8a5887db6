#pragma once

#include <SDL_scancode.h>

namespace platform {

// Virtual-key code of a physical key (US layout positions); 0 for keys
// without one. Left and right modifier keys keep their own codes.
int SdlScancodeToVirtualKey(SDL_Scancode scancode);

}  // namespace platform
