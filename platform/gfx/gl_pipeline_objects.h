#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/gl_context.h"
#include "platform/gfx/gl_objects.h"

// The OpenGL objects behind buffers, views, shaders, programs, layouts and states.
namespace platform::gfx {

// Objects may be made on any thread. Made on the context's thread, the GL
// object is made at once and errors are thrown there; made on another, it is
// made at its first use on the context's thread, which then throws any error.
// GL objects released on another thread are deleted by the context's thread.
class GlOwned {
 public:
  explicit GlOwned(std::shared_ptr<GlContext> context) : context_(std::move(context)) {}
  GlOwned(const GlOwned&) = delete;
  GlOwned& operator=(const GlOwned&) = delete;
  const std::shared_ptr<GlContext>& Context() const { return context_; }

 protected:
  std::shared_ptr<GlContext> context_;
};

class GlBuffer final : public Buffer, public GlOwned, public std::enable_shared_from_this<GlBuffer> {
 public:
  GlBuffer(std::shared_ptr<GlContext> context, const BufferDesc& desc, const void* initialData);
  ~GlBuffer() override;
  const BufferDesc& Desc() const override { return desc_; }
  GLuint Name() const;

 private:
  void Realise(const void* initialData) const;

  BufferDesc desc_;
  mutable GLuint name_ = 0;
  mutable bool realised_ = false;
  mutable std::vector<std::uint8_t> pendingData_;
};

class GlShaderResourceView final : public ShaderResourceView,
                                   public std::enable_shared_from_this<GlShaderResourceView> {
 public:
  explicit GlShaderResourceView(std::shared_ptr<GlTexture> texture) : texture_(std::move(texture)) {}
  std::shared_ptr<Texture2D> Texture() const override { return texture_; }
  const std::shared_ptr<GlTexture>& GlTextureObject() const { return texture_; }

 private:
  std::shared_ptr<GlTexture> texture_;
};

class GlShader final : public Shader, public GlOwned, public std::enable_shared_from_this<GlShader> {
 public:
  // Throws std::runtime_error("<name>: <compiler log>").
  GlShader(std::shared_ptr<GlContext> context, ShaderStage stage, std::string_view source, std::string name);
  ~GlShader() override;
  ShaderStage Stage() const override { return stage_; }
  const std::string& Name() const override { return name_; }
  GLuint Handle() const;

 private:
  void Compile() const;

  ShaderStage stage_;
  std::string name_;
  mutable std::string source_;  // kept until compiled
  mutable GLuint handle_ = 0;
};

class GlShaderProgram final : public ShaderProgram,
                              public GlOwned,
                              public std::enable_shared_from_this<GlShaderProgram> {
 public:
  // Throws std::runtime_error naming both stages with the linker log.
  GlShaderProgram(std::shared_ptr<GlContext> context, GlShader& vertexStage, GlShader& pixelStage);
  ~GlShaderProgram() override;
  const std::string& Name() const override { return name_; }
  GLuint Handle() const;

 private:
  void Link() const;

  std::string name_;
  mutable std::shared_ptr<GlShader> vertexStage_, pixelStage_;  // kept until linked
  mutable GLuint handle_ = 0;
};

class GlInputLayout final : public InputLayout, public std::enable_shared_from_this<GlInputLayout> {
 public:
  explicit GlInputLayout(std::vector<Element> elements) : elements_(std::move(elements)) {}
  const std::vector<Element>& Elements() const override { return elements_; }

 private:
  std::vector<Element> elements_;
};

// Blend, depth and rasterizer states are applied from their description at each draw.
template <typename Interface, typename DescType>
class GlDescState final : public Interface, public std::enable_shared_from_this<GlDescState<Interface, DescType>> {
 public:
  explicit GlDescState(const DescType& desc) : desc_(desc) {}
  const DescType& Desc() const override { return desc_; }

 private:
  DescType desc_;
};

using GlBlendState = GlDescState<BlendState, BlendDesc>;
using GlDepthStencilState = GlDescState<DepthStencilState, DepthStencilDesc>;
using GlRasterizerState = GlDescState<RasterizerState, RasterizerDesc>;

class GlSamplerState final : public SamplerState, public GlOwned, public std::enable_shared_from_this<GlSamplerState> {
 public:
  GlSamplerState(std::shared_ptr<GlContext> context, const SamplerDesc& desc);
  ~GlSamplerState() override;
  const SamplerDesc& Desc() const override { return desc_; }
  GLuint Handle() const;

 private:
  SamplerDesc desc_;
  mutable GLuint handle_ = 0;
};

// The GLSL the driver compiles: version 330 core first, and for vertex stages a
// wrapper that maps the game's clip depth (0..w) to OpenGL's (-w..w).
std::string PrepareGlsl(ShaderStage stage, std::string_view source);

}  // namespace platform::gfx
