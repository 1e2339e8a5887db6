#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class Window;
}

namespace platform::gfx {

enum class Result { Ok, DeviceLost, Failed };
enum class Format { Unknown, B8G8R8A8_UNORM, R8G8B8A8_UNORM, D24_UNORM_S8_UINT };
enum class FeatureLevel { Level_10_0, Level_10_1, Level_11_0, Level_11_1 };

const char* ToString(Result);
const char* ToString(Format);
const char* ToString(FeatureLevel);

struct Texture2DDesc {
  int width = 0, height = 0, mipLevels = 1, arraySize = 1;
  Format format = Format::Unknown;
  bool renderTarget = false, depthStencil = false, shaderResource = false;
};

class Texture2D {
 public:
  virtual ~Texture2D();
  // Reports the size that was asked for, even where storage was clamped to 1x1.
  virtual const Texture2DDesc& Desc() const = 0;
};

class RenderTargetView {
 public:
  virtual ~RenderTargetView();
};

class DepthStencilView {
 public:
  virtual ~DepthStencilView();
};

// Top-left origin, as the game computes it; backends convert.
struct Viewport {
  float x = 0, y = 0, width = 0, height = 0, minDepth = 0, maxDepth = 1;
};

class DeviceContext {
 public:
  virtual ~DeviceContext();
  // Null pointers unbind. The context keeps bound views alive until they are unbound.
  virtual void OMSetRenderTargets(RenderTargetView* rtv, DepthStencilView* dsv) = 0;
  virtual void ClearRenderTargetView(RenderTargetView&, const float rgba[4]) = 0;
  virtual void ClearDepthStencilView(DepthStencilView&, float depth, uint8_t stencil) = 0;
  virtual void RSSetViewports(const Viewport&) = 0;
  virtual void Flush() = 0;
};

class SwapChain {
 public:
  virtual ~SwapChain();
  // bufferCount 0 and Format::Unknown keep the current values. A zero width or
  // height is kept as reported size; storage never drops below 1x1.
  virtual Result ResizeBuffers(int bufferCount, int width, int height, Format) = 0;
  virtual Result Present(int syncInterval) = 0;
  // Only buffer 0 is accessible; other indices throw std::runtime_error.
  virtual std::shared_ptr<Texture2D> GetBuffer(int index) = 0;
};

class Device {
 public:
  virtual ~Device();
  virtual FeatureLevel GetFeatureLevel() const = 0;
  virtual std::shared_ptr<DeviceContext> GetImmediateContext() = 0;
  // All creation functions throw std::runtime_error naming what failed.
  virtual std::shared_ptr<SwapChain> CreateSwapChain(platform::Window& window, int width, int height, Format,
                                                     int bufferCount) = 0;
  virtual std::shared_ptr<Texture2D> CreateTexture2D(const Texture2DDesc&) = 0;
  virtual std::shared_ptr<RenderTargetView> CreateRenderTargetView(Texture2D&) = 0;
  virtual std::shared_ptr<DepthStencilView> CreateDepthStencilView(Texture2D&) = 0;
};

// OpenGL 3.3 core through SDL2. Makes its own hidden window for the context, so
// it can exist before the game's window. Throws std::runtime_error(reason).
std::shared_ptr<Device> CreateOpenGLDevice();

}  // namespace platform::gfx
