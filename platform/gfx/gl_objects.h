#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/gl_context.h"

namespace platform::gfx {

class GlTexture final : public Texture2D, public std::enable_shared_from_this<GlTexture> {
 public:
  // Throws std::runtime_error. initialData, when given, has one entry per mip
  // level. Made on another thread than the context's, the GL texture is made
  // (and its errors thrown) at the first use on the context's thread.
  GlTexture(std::shared_ptr<GlContext> context, const Texture2DDesc& desc,
            const SubresourceData* initialData = nullptr);
  ~GlTexture() override;
  GlTexture(const GlTexture&) = delete;
  GlTexture& operator=(const GlTexture&) = delete;

  const Texture2DDesc& Desc() const override { return desc_; }
  // Respecifies the storage in place; the GL name and any views stay valid.
  // Throws std::runtime_error naming the GL error.
  void Reallocate(const Texture2DDesc& desc);

  const std::shared_ptr<GlContext>& Context() const { return context_; }
  GLuint Name() const;
  int StorageWidth() const;
  int StorageHeight() const;

 private:
  std::shared_ptr<GlContext> context_;
  void Realise(const SubresourceData* initialData) const;

  Texture2DDesc desc_;
  mutable GLuint name_ = 0;
  mutable bool realised_ = false;
  mutable std::vector<std::vector<std::uint8_t>> pendingLevels_;
  mutable std::vector<int> pendingPitches_;
};

// Views keep their texture alive, as the desktop API's views do.
class GlRenderTargetView final : public RenderTargetView {
 public:
  explicit GlRenderTargetView(std::shared_ptr<GlTexture> texture) : texture_(std::move(texture)) {}
  const std::shared_ptr<GlTexture>& Texture() const { return texture_; }

 private:
  std::shared_ptr<GlTexture> texture_;
};

class GlDepthStencilView final : public DepthStencilView {
 public:
  explicit GlDepthStencilView(std::shared_ptr<GlTexture> texture) : texture_(std::move(texture)) {}
  const std::shared_ptr<GlTexture>& Texture() const { return texture_; }

 private:
  std::shared_ptr<GlTexture> texture_;
};

// Downcasts that reject objects of other devices or backends (std::runtime_error).
GlTexture& GlTextureOf(Texture2D&, const GlContext&, const char* call);
GlRenderTargetView& GlViewOf(RenderTargetView&, const GlContext&, const char* call);
GlDepthStencilView& GlViewOf(DepthStencilView&, const GlContext&, const char* call);

}  // namespace platform::gfx
