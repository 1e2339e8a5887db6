#pragma once

#include "platform/gfx/device.h"

namespace platform::gfx {

// The GL texture name behind a texture of an OpenGL device, 0 for any other
// texture; for interop and pixel read-back.
unsigned OpenGLTextureName(Texture2D&);

}  // namespace platform::gfx
