#pragma once

#include <memory>

#include "platform/gfx/device.h"
#include "platform/gfx/gl_context.h"
#include "platform/gfx/gl_objects.h"

namespace platform::gfx {

// Buffer 0 is an off-screen colour texture; Present stretches it onto the
// window's own framebuffer and swaps.
class GlSwapChain final : public SwapChain {
 public:
  GlSwapChain(std::shared_ptr<GlContext> context, SDL_Window* window, int width, int height, Format format,
              int bufferCount);
  ~GlSwapChain() override;

  Result ResizeBuffers(int bufferCount, int width, int height, Format) override;
  Result Present(int syncInterval) override;
  std::shared_ptr<Texture2D> GetBuffer(int index) override;

 private:
  std::shared_ptr<GlContext> context_;
  Uint32 windowId_;
  std::shared_ptr<GlTexture> buffer_;
  int bufferCount_;
  int swapInterval_ = -1;
};

}  // namespace platform::gfx
