#pragma once

#include <memory>

#include "platform/gfx/device.h"
#include "platform/gfx/gl_context.h"
#include "platform/gfx/gl_objects.h"

namespace platform::gfx {

// Bound targets are attached to the context's draw framebuffer; clears go
// through a scratch framebuffer so they never disturb the bound targets.
class GlDeviceContext final : public DeviceContext {
 public:
  explicit GlDeviceContext(std::shared_ptr<GlContext> context);
  ~GlDeviceContext() override;

  void OMSetRenderTargets(RenderTargetView* rtv, DepthStencilView* dsv) override;
  void ClearRenderTargetView(RenderTargetView&, const float rgba[4]) override;
  void ClearDepthStencilView(DepthStencilView&, float depth, uint8_t stencil) override;
  void RSSetViewports(const Viewport&) override;
  void Flush() override;

 private:
  void ApplyViewport();

  std::shared_ptr<GlContext> context_;
  std::shared_ptr<GlTexture> boundColour_;
  std::shared_ptr<GlTexture> boundDepth_;
  Viewport viewport_;
};

}  // namespace platform::gfx
