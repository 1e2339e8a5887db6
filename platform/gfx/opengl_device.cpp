#include "platform/gfx/opengl_device.h"

#include <stdexcept>
#include <string>

#include "platform/gfx/gl_context.h"
#include "platform/gfx/gl_device_context.h"
#include "platform/gfx/gl_objects.h"
#include "platform/gfx/gl_swap_chain.h"
#include "platform/gfx/validation.h"
#include "platform/window.h"

namespace platform::gfx {
namespace {

class GlDevice final : public Device {
 public:
  GlDevice()
      : context_(std::make_shared<GlContext>()), immediate_(std::make_shared<GlDeviceContext>(context_)) {}

  FeatureLevel GetFeatureLevel() const override { return context_->Level(); }

  std::shared_ptr<DeviceContext> GetImmediateContext() override { return immediate_; }

  std::shared_ptr<SwapChain> CreateSwapChain(platform::Window& window, int width, int height, Format format,
                                             int bufferCount) override {
    ValidateSwapChainRequest(width, height, format, bufferCount);
    auto* sdlWindow = static_cast<SDL_Window*>(window.NativeHandle());
    if (!sdlWindow) throw std::runtime_error("cannot create the swap chain: the window has no SDL window");
    if (!(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_OPENGL)) {
      throw std::runtime_error("cannot create the swap chain: the window was not created for OpenGL");
    }
    return std::make_shared<GlSwapChain>(context_, sdlWindow, width, height, format, bufferCount);
  }

  std::shared_ptr<Texture2D> CreateTexture2D(const Texture2DDesc& desc) override {
    ValidateTextureDesc(desc, "the texture");
    return std::make_shared<GlTexture>(context_, desc);
  }

  std::shared_ptr<RenderTargetView> CreateRenderTargetView(Texture2D& texture) override {
    GlTexture& glTexture = GlTextureOf(texture, *context_, "cannot create the render target view");
    ValidateRenderTargetSource(glTexture.Desc());
    return std::make_shared<GlRenderTargetView>(glTexture.shared_from_this());
  }

  std::shared_ptr<DepthStencilView> CreateDepthStencilView(Texture2D& texture) override {
    GlTexture& glTexture = GlTextureOf(texture, *context_, "cannot create the depth stencil view");
    ValidateDepthStencilSource(glTexture.Desc());
    return std::make_shared<GlDepthStencilView>(glTexture.shared_from_this());
  }

 private:
  std::shared_ptr<GlContext> context_;
  std::shared_ptr<GlDeviceContext> immediate_;
};

}  // namespace

std::shared_ptr<Device> CreateOpenGLDevice() { return std::make_shared<GlDevice>(); }

unsigned OpenGLTextureName(Texture2D& texture) {
  auto* glTexture = dynamic_cast<GlTexture*>(&texture);
  return glTexture ? glTexture->Name() : 0;
}

}  // namespace platform::gfx
