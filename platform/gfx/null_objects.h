#pragma once

#include <memory>
#include <string>

#include "platform/gfx/device.h"
#include "platform/gfx/null_recorder.h"

namespace platform::gfx {

// Registers itself under `key` (the address of its interface part) for as long as it lives.
class NullObject {
 public:
  NullObject(std::shared_ptr<NullRecorder> recorder, const void* key, const char* kind);
  ~NullObject();
  NullObject(const NullObject&) = delete;
  NullObject& operator=(const NullObject&) = delete;

  const std::string& Name() const { return name_; }

 protected:
  std::shared_ptr<NullRecorder> recorder_;

 private:
  const void* key_;
  std::string name_;
};

class NullTexture final : public Texture2D, public NullObject, public std::enable_shared_from_this<NullTexture> {
 public:
  NullTexture(std::shared_ptr<NullRecorder> recorder, const Texture2DDesc& desc);
  const Texture2DDesc& Desc() const override { return desc_; }

 private:
  Texture2DDesc desc_;
};

// Views keep their texture alive, as the desktop API's views do.
class NullRenderTargetView final : public RenderTargetView,
                                   public NullObject,
                                   public std::enable_shared_from_this<NullRenderTargetView> {
 public:
  NullRenderTargetView(std::shared_ptr<NullRecorder> recorder, std::shared_ptr<NullTexture> texture);

 private:
  std::shared_ptr<NullTexture> texture_;
};

class NullDepthStencilView final : public DepthStencilView,
                                   public NullObject,
                                   public std::enable_shared_from_this<NullDepthStencilView> {
 public:
  NullDepthStencilView(std::shared_ptr<NullRecorder> recorder, std::shared_ptr<NullTexture> texture);

 private:
  std::shared_ptr<NullTexture> texture_;
};

class NullSwapChain final : public SwapChain, public NullObject {
 public:
  NullSwapChain(std::shared_ptr<NullRecorder> recorder, int width, int height, Format format, int bufferCount);
  Result ResizeBuffers(int bufferCount, int width, int height, Format) override;
  Result Present(int syncInterval) override;
  std::shared_ptr<Texture2D> GetBuffer(int index) override;

 private:
  std::shared_ptr<NullTexture> MakeBuffer(int width, int height, Format format);

  std::shared_ptr<NullTexture> buffer_;
  int bufferCount_;
};

class NullContext final : public DeviceContext {
 public:
  explicit NullContext(std::shared_ptr<NullRecorder> recorder);
  void OMSetRenderTargets(RenderTargetView* rtv, DepthStencilView* dsv) override;
  void ClearRenderTargetView(RenderTargetView&, const float rgba[4]) override;
  void ClearDepthStencilView(DepthStencilView&, float depth, uint8_t stencil) override;
  void RSSetViewports(const Viewport&) override;
  void Flush() override;

  Viewport CurrentViewport() const;
  std::string BoundRenderTarget() const;
  std::string BoundDepthStencil() const;

 private:
  std::shared_ptr<NullRecorder> recorder_;
  // Bound views stay alive while bound, as on the desktop API.
  std::shared_ptr<NullRenderTargetView> boundTarget_;
  std::shared_ptr<NullDepthStencilView> boundDepth_;
  Viewport viewport_;
};

std::string DescribeTexture(const Texture2DDesc&);

}  // namespace platform::gfx
