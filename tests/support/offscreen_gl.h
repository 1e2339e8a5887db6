#pragma once

#include <epoxy/gl.h>

#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/opengl_device.h"

namespace test_support {

// SDL's video subsystem for a test, stopped again when the test ends.
class SdlVideo {
 public:
  SdlVideo() = default;
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
  ~SdlVideo() {
    if (started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // Empty when video with OpenGL is available; otherwise why not (for GTEST_SKIP).
  std::string Start() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::string("no SDL video: ") + SDL_GetError();
    started_ = true;
    // Some drivers (dummy) have video but no OpenGL at all.
    if (SDL_GL_LoadLibrary(nullptr) != 0) return std::string("no OpenGL in this video driver: ") + SDL_GetError();
    SDL_GL_UnloadLibrary();
    return {};
  }

 private:
  bool started_ = false;
};

using Rgba = std::array<int, 4>;

// An OpenGL device drawing into a colour and a depth texture of its own,
// bound with a full viewport and cleared to opaque black and depth 1.
class OffscreenTarget {
 public:
  OffscreenTarget(int width, int height) : width_(width), height_(height) {
    namespace gfx = platform::gfx;
    device = gfx::CreateOpenGLDevice();
    context = device->GetImmediateContext();
    gfx::Texture2DDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = gfx::Format::R8G8B8A8_UNORM;
    desc.renderTarget = true;
    colour = device->CreateTexture2D(desc);
    rtv = device->CreateRenderTargetView(*colour);
    desc.format = gfx::Format::D24_UNORM_S8_UINT;
    desc.renderTarget = false;
    desc.depthStencil = true;
    depth = device->CreateTexture2D(desc);
    dsv = device->CreateDepthStencilView(*depth);
    context->OMSetRenderTargets(rtv.get(), dsv.get());
    context->RSSetViewports(gfx::Viewport{0, 0, float(width), float(height), 0, 1});
    Clear();
  }

  void Clear() {
    const float black[4] = {0, 0, 0, 1};
    context->ClearRenderTargetView(*rtv, black);
    context->ClearDepthStencilView(*dsv, 1, 0);
  }

  // (x, y) from the top-left corner, as the game measures.
  Rgba Pixel(int x, int y) const {
    std::uint8_t pixel[4] = {};
    ReadColour(x, height_ - 1 - y, 1, 1, pixel);
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
  }

  // The whole colour texture, RGBA, rows from the bottom as OpenGL keeps them.
  std::vector<std::uint8_t> Pixels() const {
    std::vector<std::uint8_t> pixels(std::size_t(width_) * height_ * 4);
    ReadColour(0, 0, width_, height_, pixels.data());
    return pixels;
  }

  std::shared_ptr<platform::gfx::Device> device;
  std::shared_ptr<platform::gfx::DeviceContext> context;
  std::shared_ptr<platform::gfx::Texture2D> colour, depth;
  std::shared_ptr<platform::gfx::RenderTargetView> rtv;
  std::shared_ptr<platform::gfx::DepthStencilView> dsv;

 private:
  void ReadColour(int x, int y, int width, int height, std::uint8_t* into) const {
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           platform::gfx::OpenGLTextureName(*colour), 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, into);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
  }

  int width_, height_;
};

}  // namespace test_support
