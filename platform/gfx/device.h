#pragma once

#include <cstdint>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/pipeline.h"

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

// A texture as shaders read it; keeps its texture alive.
class ShaderResourceView {
 public:
  virtual ~ShaderResourceView();
  virtual std::shared_ptr<Texture2D> Texture() const = 0;
};

class Buffer {
 public:
  virtual ~Buffer();
  virtual const BufferDesc& Desc() const = 0;
};

// A vertex layout: the elements with their byte offsets, packed in order
// within their input slot.
class InputLayout {
 public:
  struct Element {
    std::string semantic;
    VertexFormat format;
    std::size_t offset;
    std::uint32_t inputSlot = kVertexSlot;
  };
  virtual ~InputLayout();
  virtual const std::vector<Element>& Elements() const = 0;
  // The bytes of one record of the slot's elements.
  std::size_t Stride(std::uint32_t inputSlot = kVertexSlot) const;
  bool HasInstanceElements() const;
};

// One compiled GLSL stage; the name (usually its file) appears in every error about it.
class Shader {
 public:
  virtual ~Shader();
  virtual ShaderStage Stage() const = 0;
  virtual const std::string& Name() const = 0;
};

// A vertex and a pixel stage linked together. Its uniform block "Constants" reads
// the bound constant buffer; its samplers "Texture0" to "Texture7" read texture units 0 to 7.
class ShaderProgram {
 public:
  virtual ~ShaderProgram();
  virtual const std::string& Name() const = 0;
};

class BlendState {
 public:
  virtual ~BlendState();
  virtual const BlendDesc& Desc() const = 0;
};

class DepthStencilState {
 public:
  virtual ~DepthStencilState();
  virtual const DepthStencilDesc& Desc() const = 0;
};

class RasterizerState {
 public:
  virtual ~RasterizerState();
  virtual const RasterizerDesc& Desc() const = 0;
};

class SamplerState {
 public:
  virtual ~SamplerState();
  virtual const SamplerDesc& Desc() const = 0;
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
  virtual Viewport RSGetViewport() const = 0;
  virtual void Flush() = 0;

  // Pipeline bindings; a null object selects the default state. Bound objects
  // stay alive while bound. Slots run from 0 to kShaderSlots - 1; others throw
  // std::out_of_range.
  virtual void IASetInputLayout(InputLayout*) = 0;
  virtual void IASetVertexBuffer(Buffer*, std::uint32_t stride, std::uint32_t offset) = 0;
  // The buffer of the per-instance elements (input slot 1): records of
  // `stride` bytes, the first instance's at `offset`.
  virtual void IASetInstanceBuffer(Buffer*, std::uint32_t stride, std::uint32_t offset) = 0;
  virtual void IASetIndexBuffer(Buffer*, IndexFormat, std::uint32_t offset) = 0;
  virtual void IASetPrimitiveTopology(PrimitiveTopology) = 0;
  virtual void SetShaderProgram(ShaderProgram*) = 0;
  virtual void SetConstantBuffer(Buffer*) = 0;
  virtual void PSSetShaderResources(int startSlot, int count, ShaderResourceView* const* views) = 0;
  virtual void PSSetSamplers(int startSlot, int count, SamplerState* const* samplers) = 0;
  // Defaults: no blending, factor (1,1,1,1), all samples.
  virtual void OMSetBlendState(BlendState*, const float blendFactor[4], std::uint32_t sampleMask) = 0;
  virtual void OMSetDepthStencilState(DepthStencilState*, std::uint32_t stencilRef) = 0;
  virtual void RSSetState(RasterizerState*) = 0;
  // At most one rectangle is used; count 0 clears it.
  virtual void RSSetScissorRects(int count, const Rect* rects) = 0;
  // Replaces the start of a dynamic buffer (any buffer for constants); throws
  // std::invalid_argument when the bytes do not fit.
  virtual void UpdateBuffer(Buffer&, const void* data, std::size_t bytes) = 0;
  virtual void DrawIndexed(std::uint32_t indexCount, std::uint32_t startIndex, std::int32_t baseVertex) = 0;
  // The indexed primitives once per instance, per-instance elements read
  // from the instance buffer's records in order. Only on a device that
  // supports instancing.
  virtual void DrawIndexedInstanced(std::uint32_t indexCount, std::uint32_t instanceCount, std::uint32_t startIndex,
                                    std::int32_t baseVertex) = 0;
  virtual void Draw(std::uint32_t vertexCount, std::uint32_t startVertex) = 0;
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
  // Whether instanced draws and per-instance layout elements are offered.
  virtual bool SupportsInstancing() const = 0;
  virtual std::shared_ptr<DeviceContext> GetImmediateContext() = 0;
  // All creation functions throw std::runtime_error naming what failed. Any
  // thread may create objects (worker threads build models); the immediate
  // context belongs to the device's thread. On OpenGL an object made on another
  // thread becomes a GL object at its first use on the device's thread, which
  // is where its errors (a shader's compiler log) then show.
  virtual std::shared_ptr<SwapChain> CreateSwapChain(platform::Window& window, int width, int height, Format,
                                                     int bufferCount) = 0;
  // initialData, when given, holds one entry per mip level.
  virtual std::shared_ptr<Texture2D> CreateTexture2D(const Texture2DDesc&,
                                                     const SubresourceData* initialData = nullptr) = 0;
  virtual std::shared_ptr<ShaderResourceView> CreateShaderResourceView(Texture2D&) = 0;
  // initialData may be null for a dynamic buffer; a static one needs it.
  virtual std::shared_ptr<Buffer> CreateBuffer(const BufferDesc&, const void* initialData) = 0;
  // Compiles GLSL 3.30 core; errors name `name` and carry the compiler log.
  virtual std::shared_ptr<Shader> CreateShader(ShaderStage, std::string_view source, const std::string& name) = 0;
  virtual std::shared_ptr<ShaderProgram> CreateShaderProgram(Shader& vertexStage, Shader& pixelStage) = 0;
  virtual std::shared_ptr<InputLayout> CreateInputLayout(const InputElement* elements, std::size_t count,
                                                         Shader& vertexStage) = 0;
  virtual std::shared_ptr<BlendState> CreateBlendState(const BlendDesc&) = 0;
  virtual std::shared_ptr<DepthStencilState> CreateDepthStencilState(const DepthStencilDesc&) = 0;
  virtual std::shared_ptr<RasterizerState> CreateRasterizerState(const RasterizerDesc&) = 0;
  virtual std::shared_ptr<SamplerState> CreateSamplerState(const SamplerDesc&) = 0;
  virtual std::shared_ptr<RenderTargetView> CreateRenderTargetView(Texture2D&) = 0;
  virtual std::shared_ptr<DepthStencilView> CreateDepthStencilView(Texture2D&) = 0;
};

// OpenGL 3.3 core through SDL2. Makes its own hidden window for the context, so
// it can exist before the game's window. Throws std::runtime_error(reason).
std::shared_ptr<Device> CreateOpenGLDevice();

}  // namespace platform::gfx
