/*
 * Creates the OpenGL versions of the device's objects, checking each request where there are rules
 * to check before building the object. One GlContext is shared by the device, its immediate
 * context and the objects that need GL calls of their own. Textures and shaders passed back in are
 * first matched against this device, because the interface types say nothing about which backend
 * or device made them. Failed checks in this code throw std::runtime_error with a text naming the
 * operation.
 */
#include "platform/gfx/opengl_device.h"

#include <malloc.h>

#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/gfx/gl_context.h"
#include "platform/gfx/gl_device_context.h"
#include "platform/gfx/gl_objects.h"
#include "platform/gfx/gl_pipeline_objects.h"
#include "platform/gfx/gl_swap_chain.h"
#include "platform/gfx/validation.h"
#include "platform/window.h"

namespace platform::gfx {
namespace {

// A software driver (Mesa's llvmpipe) allocates its vertex stores afresh at
// every draw and frees them after, up to megabytes at a time. The C
// library's defaults hand such blocks back to the system when they are
// freed, so the next draw faults every page in again: that was most of the
// drawing time of a frame of the shipped world. The freed memory stays in
// the process instead, up to a bound.
void KeepFreedMemoryForDraws() {
  // mallopt acts on the whole process, so further devices need not repeat it; call_once also
  // covers two threads creating devices at the same time.
  static std::once_flag once;
  std::call_once(once, [] {
    // Blocks below 32 MiB then come from the heap instead of their own mapping, which free would
    // return to the system at once. The second setting keeps the top of the heap until more than
    // 128 MiB of it is unused. Both are needed: with the first alone, the heap itself would soon
    // be trimmed.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
  });
}

class GlDevice final : public Device {
 public:
  GlDevice()
      : context_(std::make_shared<GlContext>()), immediate_(std::make_shared<GlDeviceContext>(context_)) {}

  FeatureLevel GetFeatureLevel() const override { return context_->Level(); }
  // Core since 3.3, which the context requires.
  bool SupportsInstancing() const override { return true; }

  std::shared_ptr<DeviceContext> GetImmediateContext() override { return immediate_; }

  std::shared_ptr<SwapChain> CreateSwapChain(platform::Window& window, int width, int height, Format format,
                                             int bufferCount) override {
    ValidateSwapChainRequest(width, height, format, bufferCount);
    // A cast from void* checks nothing, so the window must really hand out an SDL_Window; only
    // null can be caught here.
    auto* sdlWindow = static_cast<SDL_Window*>(window.NativeHandle());
    if (!sdlWindow) throw std::runtime_error("cannot create the swap chain: the window has no SDL window");
    // SDL needs this flag when the window is created in order to attach a GL context to it, so it
    // is tested before the swap chain is built.
    if (!(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_OPENGL)) {
      throw std::runtime_error("cannot create the swap chain: the window was not created for OpenGL");
    }
    return std::make_shared<GlSwapChain>(context_, sdlWindow, width, height, format, bufferCount);
  }

  std::shared_ptr<Texture2D> CreateTexture2D(const Texture2DDesc& desc,
                                             const SubresourceData* initialData = nullptr) override {
    ValidateTextureDesc(desc, "the texture");
    ValidateTextureData(desc, initialData);
    return std::make_shared<GlTexture>(context_, desc, initialData);
  }

  std::shared_ptr<ShaderResourceView> CreateShaderResourceView(Texture2D& texture) override {
    GlTexture& glTexture = GlTextureOf(texture, *context_, "cannot create the shader resource view");
    if (!glTexture.Desc().shaderResource) {
      throw std::runtime_error("cannot create the shader resource view: the texture was not created for shaders");
    }
    // Turns the caller's reference back into shared ownership, so the view can keep the texture
    // alive. This relies on the texture being owned by a shared_ptr, as those from CreateTexture2D
    // are.
    return std::make_shared<GlShaderResourceView>(glTexture.shared_from_this());
  }

  std::shared_ptr<Buffer> CreateBuffer(const BufferDesc& desc, const void* initialData) override {
    ValidateBufferRequest(desc, initialData);
    return std::make_shared<GlBuffer>(context_, desc, initialData);
  }

  std::shared_ptr<Shader> CreateShader(ShaderStage stage, std::string_view source, const std::string& name) override {
    ValidateShaderSource(stage, source, name);
    return std::make_shared<GlShader>(context_, stage, source, name);
  }

  std::shared_ptr<ShaderProgram> CreateShaderProgram(Shader& vertexStage, Shader& pixelStage) override {
    ValidateProgramStages(vertexStage, pixelStage);
    return std::make_shared<GlShaderProgram>(context_, OwnShader(vertexStage, "cannot create the shader program"),
                                             OwnShader(pixelStage, "cannot create the shader program"));
  }

  std::shared_ptr<InputLayout> CreateInputLayout(const InputElement* elements, std::size_t count,
                                                 Shader& vertexStage) override {
    // Called only for its check; the returned reference is not needed. A vertex shader from
    // another device throws before its inputs are matched with the elements.
    OwnShader(vertexStage, "cannot create the input layout");
    return std::make_shared<GlInputLayout>(LayoutElements(elements, count, vertexStage));
  }

  std::shared_ptr<BlendState> CreateBlendState(const BlendDesc& desc) override {
    // Blend, depth and rasterizer states get no context, as GL has no objects for them and sets
    // such values one by one. Samplers do exist as GL objects, so CreateSamplerState passes
    // context_.
    return std::make_shared<GlBlendState>(desc);
  }

  std::shared_ptr<DepthStencilState> CreateDepthStencilState(const DepthStencilDesc& desc) override {
    ValidateDepthStencilDesc(desc);
    return std::make_shared<GlDepthStencilState>(desc);
  }

  std::shared_ptr<RasterizerState> CreateRasterizerState(const RasterizerDesc& desc) override {
    return std::make_shared<GlRasterizerState>(desc);
  }

  std::shared_ptr<SamplerState> CreateSamplerState(const SamplerDesc& desc) override {
    ValidateSamplerDesc(desc);
    return std::make_shared<GlSamplerState>(context_, desc);
  }

  std::shared_ptr<RenderTargetView> CreateRenderTargetView(Texture2D& texture) override {
    GlTexture& glTexture = GlTextureOf(texture, *context_, "cannot create the render target view");
    // Runs on the description of a texture already known to belong to this device, so a foreign
    // texture is reported as such first.
    ValidateRenderTargetSource(glTexture.Desc());
    return std::make_shared<GlRenderTargetView>(glTexture.shared_from_this());
  }

  std::shared_ptr<DepthStencilView> CreateDepthStencilView(Texture2D& texture) override {
    GlTexture& glTexture = GlTextureOf(texture, *context_, "cannot create the depth stencil view");
    ValidateDepthStencilSource(glTexture.Desc());
    return std::make_shared<GlDepthStencilView>(glTexture.shared_from_this());
  }

 private:
  GlShader& OwnShader(Shader& shader, const char* what) {
    auto* concrete = dynamic_cast<GlShader*>(&shader);
    // The null test must come first, because a shader of another backend makes the cast fail. The
    // context comparison then refuses a GlShader made by a different GlDevice.
    if (!concrete || concrete->Context().get() != context_.get()) {
      throw std::runtime_error(std::string(what) + ": the shader is not from this OpenGL device");
    }
    return *concrete;
  }

  // Declared before immediate_, because members are initialised in declaration order and
  // immediate_ is built from this pointer.
  std::shared_ptr<GlContext> context_;
  std::shared_ptr<GlDeviceContext> immediate_;
};

}  // namespace

std::shared_ptr<Device> CreateOpenGLDevice() {
  // Done before the device exists, so the allocator is already set up when the driver begins to
  // allocate for it.
  KeepFreedMemoryForDraws();
  return std::make_shared<GlDevice>();
}

unsigned OpenGLTextureName(Texture2D& texture) {
  // The pointer form of dynamic_cast yields null for a texture of another backend instead of
  // throwing. GL never gives the name 0 to a generated texture, so 0 is free to mean "none". Which
  // GlDevice made the texture is not checked.
  auto* glTexture = dynamic_cast<GlTexture*>(&texture);
  return glTexture ? glTexture->Name() : 0;
}

}  // namespace platform::gfx
