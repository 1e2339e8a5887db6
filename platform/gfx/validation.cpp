#include "platform/gfx/validation.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace platform::gfx {
namespace {

[[noreturn]] void Fail(const char* what, const std::string& reason) {
  throw std::runtime_error(std::string("cannot create ") + what + ": " + reason);
}

}  // namespace

bool IsColourFormat(Format format) {
  return format == Format::B8G8R8A8_UNORM || format == Format::R8G8B8A8_UNORM;
}

int StorageExtent(int requested) { return std::max(requested, 1); }

void ValidateTextureDesc(const Texture2DDesc& desc, const char* what) {
  if (desc.width < 0 || desc.height < 0) {
    Fail(what, "negative size " + std::to_string(desc.width) + "x" + std::to_string(desc.height));
  }
  if (desc.mipLevels < 1) Fail(what, "mipLevels must be at least 1");
  if (desc.arraySize != 1) Fail(what, "texture arrays are not supported");
  if (desc.format == Format::Unknown) Fail(what, "format is Unknown");
  if (desc.renderTarget && desc.depthStencil) Fail(what, "a texture cannot be both render target and depth stencil");
  if (desc.depthStencil && desc.format != Format::D24_UNORM_S8_UINT) {
    Fail(what, std::string("depth stencil needs D24_UNORM_S8_UINT, not ") + ToString(desc.format));
  }
  if (desc.renderTarget && !IsColourFormat(desc.format)) {
    Fail(what, std::string("render target needs a colour format, not ") + ToString(desc.format));
  }
}

void ValidateSwapChainRequest(int width, int height, Format format, int bufferCount) {
  if (width < 0 || height < 0) {
    Fail("the swap chain", "negative size " + std::to_string(width) + "x" + std::to_string(height));
  }
  if (!IsColourFormat(format)) Fail("the swap chain", std::string("unsupported format ") + ToString(format));
  if (bufferCount < 1) Fail("the swap chain", "bufferCount must be at least 1");
}

void ValidateRenderTargetSource(const Texture2DDesc& desc) {
  if (!desc.renderTarget) Fail("the render target view", "the texture was not created as a render target");
}

void ValidateDepthStencilSource(const Texture2DDesc& desc) {
  if (!desc.depthStencil) Fail("the depth stencil view", "the texture was not created as a depth stencil");
}

}  // namespace platform::gfx
