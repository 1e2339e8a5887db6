// The game's window target for a benchmark that draws on a device: colour
// and depth of the screen's size, cleared to the game's sky blue.
#pragma once

#include <memory>

#include "platform/gfx/device.h"

namespace bench_support {

// The constructor creates the two textures and their views once; Begin then clears and binds them,
// so it has to run before each view is drawn.
struct ScreenTarget {
  ScreenTarget(const std::shared_ptr<platform::gfx::Device>& device, int width, int height)
      : context(device->GetImmediateContext()), width(width), height(height) {
    platform::gfx::Texture2DDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = platform::gfx::Format::R8G8B8A8_UNORM;
    desc.renderTarget = true;
    colour = device->CreateTexture2D(desc);
    rtv = device->CreateRenderTargetView(*colour);
    // The colour descriptor is reused for depth: the size carries over, but the render target flag
    // has to be switched off again.
    desc.format = platform::gfx::Format::D24_UNORM_S8_UINT;
    desc.renderTarget = false;
    desc.depthStencil = true;
    depth = device->CreateTexture2D(desc);
    dsv = device->CreateDepthStencilView(*depth);
  }
  void Begin() {
    // Dividing by 255 gives the 0 to 1 range of a UNORM format, so 100 / 255 is stored as 100.
    const float blue[4] = {100 / 255.0f, 149 / 255.0f, 237 / 255.0f, 1};
    context->ClearRenderTargetView(*rtv, blue);
    // Depth 1 is the far end of the viewport's 0 to 1 range set below.
    context->ClearDepthStencilView(*dsv, 1, 0);
    context->OMSetRenderTargets(rtv.get(), dsv.get());
    context->RSSetViewports(platform::gfx::Viewport{0, 0, float(width), float(height), 0, 1});
  }
  std::shared_ptr<platform::gfx::DeviceContext> context;
  int width, height;
  std::shared_ptr<platform::gfx::Texture2D> colour, depth;
  std::shared_ptr<platform::gfx::RenderTargetView> rtv;
  std::shared_ptr<platform::gfx::DepthStencilView> dsv;
};

}  // namespace bench_support
