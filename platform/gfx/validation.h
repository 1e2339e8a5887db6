#pragma once

#include "platform/gfx/device.h"

// Checks shared by every backend, so both reject the same requests.
namespace platform::gfx {

// Throws std::runtime_error("cannot create <what>: <reason>").
void ValidateTextureDesc(const Texture2DDesc&, const char* what);
void ValidateSwapChainRequest(int width, int height, Format, int bufferCount);
void ValidateRenderTargetSource(const Texture2DDesc&);
void ValidateDepthStencilSource(const Texture2DDesc&);

bool IsColourFormat(Format);
// Storage size for a requested size: zero becomes one so nothing is 0x0.
int StorageExtent(int requested);

}  // namespace platform::gfx
