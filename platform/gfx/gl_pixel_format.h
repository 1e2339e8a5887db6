#pragma once

namespace platform::gfx {

// Asks SDL for the OpenGL surface the device renders with. The pixel format is
// fixed when an OpenGL window is created, and a context can only be current on
// windows of a matching format, so the game's window and the device's own
// hidden window both call this before they are made.
void RequestGlPixelFormat();

}  // namespace platform::gfx
