/*
 * Declares the classes of a device that holds its resources as plain descriptions and byte vectors
 * in ordinary memory instead of on a GPU, so a test can look at what drawing code did. The classes
 * deriving from NullObject take one shared NullRecorder, which hands out their names and knows
 * which of them are alive. NullContext keeps whatever is bound as owning pointers, and a draw is
 * described by a NullDraw that copies that state. Bindings therefore have to be set before the
 * draw they are meant for, and a record stays readable after the bindings change.
 */
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/null_recorder.h"

namespace platform::gfx {

// Registers itself under `key` (the address of its interface part) for as long as it lives.
class NullObject {
 public:
  // The kind is compared as text when the recorder checks an object, so it must be the same string
  // that the check passes. The recorder joins it with a running number to form the name: a third
  // object registered with kind "Buffer" becomes "Buffer#3".
  NullObject(std::shared_ptr<NullRecorder> recorder, const void* key, const char* kind);
  ~NullObject();
  // A copy would carry the same key_, leaving two objects behind one registry entry, so copying is
  // ruled out.
  NullObject(const NullObject&) = delete;
  NullObject& operator=(const NullObject&) = delete;

  const std::string& Name() const { return name_; }

 protected:
  std::shared_ptr<NullRecorder> recorder_;

 private:
  // The address of the interface part, not of this base. With several base classes the two can
  // differ, and callers only hold interface pointers, so a lookup by the address of the NullObject
  // part would miss.
  const void* key_;
  std::string name_;
};

// Context calls pass raw pointers and references, while bindings are held as shared_ptr.
// enable_shared_from_this bridges the two, but only for objects that a shared_ptr already owns; on
// any other object shared_from_this throws std::bad_weak_ptr.
class NullTexture final : public Texture2D, public NullObject, public std::enable_shared_from_this<NullTexture> {
 public:
  NullTexture(std::shared_ptr<NullRecorder> recorder, const Texture2DDesc& desc);
  // The reference points into this object and is valid only as long as the texture lives.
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

// Has room for a single texture, buffer_, whatever bufferCount_ says. It does not derive from
// enable_shared_from_this, so unlike the textures and views it cannot hand out an owning pointer
// to itself.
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

class NullShaderResourceView final : public ShaderResourceView,
                                     public NullObject,
                                     public std::enable_shared_from_this<NullShaderResourceView> {
 public:
  NullShaderResourceView(std::shared_ptr<NullRecorder> recorder, std::shared_ptr<NullTexture> texture);
  // Hands out a share of ownership, so the texture outlives the view if the caller keeps the
  // result.
  std::shared_ptr<Texture2D> Texture() const override { return texture_; }

 private:
  std::shared_ptr<NullTexture> texture_;
};

// Keeps its bytes, so tests can read what was uploaded.
class NullBuffer final : public Buffer, public NullObject, public std::enable_shared_from_this<NullBuffer> {
 public:
  NullBuffer(std::shared_ptr<NullRecorder> recorder, const BufferDesc& desc, const void* initialData);
  const BufferDesc& Desc() const override { return desc_; }
  // Gives write access to the stored bytes themselves, not to a copy. Resizing the vector through
  // it invalidates pointers into the old contents; copy the bytes to compare them with a later
  // state.
  std::vector<std::uint8_t>& Bytes() { return bytes_; }

 private:
  BufferDesc desc_;
  std::vector<std::uint8_t> bytes_;
};

class NullShader final : public Shader, public NullObject, public std::enable_shared_from_this<NullShader> {
 public:
  NullShader(std::shared_ptr<NullRecorder> recorder, ShaderStage stage, std::string name);
  ShaderStage Stage() const override { return stage_; }
  // Returns the name_ of this class, which hides the private one in NullObject. The numbered
  // registry name remains reachable as NullObject::Name().
  const std::string& Name() const override { return name_; }

 private:
  ShaderStage stage_;
  std::string name_;
};

class NullShaderProgram final : public ShaderProgram,
                                public NullObject,
                                public std::enable_shared_from_this<NullShaderProgram> {
 public:
  NullShaderProgram(std::shared_ptr<NullRecorder> recorder, std::string name);
  const std::string& Name() const override { return name_; }

 private:
  std::string name_;
};

class NullInputLayout final : public InputLayout,
                              public NullObject,
                              public std::enable_shared_from_this<NullInputLayout> {
 public:
  NullInputLayout(std::shared_ptr<NullRecorder> recorder, std::vector<Element> elements);
  const std::vector<Element>& Elements() const override { return elements_; }

 private:
  std::vector<Element> elements_;
};

// The four fixed-function states differ only in their description.
template <typename Interface, typename DescType>
class NullState final : public Interface,
                        public NullObject,
                        public std::enable_shared_from_this<NullState<Interface, DescType>> {
 public:
  // The cast gives the address that an Interface pointer to this object holds, which is the key
  // later lookups use; converting the bare this to const void* need not give the same address. The
  // kind is a parameter because one template serves four interfaces and cannot tell by itself
  // which name to register.
  NullState(std::shared_ptr<NullRecorder> recorder, const char* kind, const DescType& desc)
      : NullObject(std::move(recorder), static_cast<const Interface*>(this), kind), desc_(desc) {}
  const DescType& Desc() const override { return desc_; }

 private:
  // A copy, so the caller may change or drop its own description after creation.
  DescType desc_;
};

using NullBlendState = NullState<BlendState, BlendDesc>;
using NullDepthStencilState = NullState<DepthStencilState, DepthStencilDesc>;
using NullRasterizerState = NullState<RasterizerState, RasterizerDesc>;
using NullSamplerState = NullState<SamplerState, SamplerDesc>;

// One draw with everything that was bound for it. Objects are given by name
// ("null" when nothing was bound, so the default applies); states by name and
// description.
struct NullDraw {
  std::string call;
  std::string program = "null", inputLayout = "null", vertexBuffer = "null", indexBuffer = "null";
  std::string constantBuffer = "null", blendState = "null", depthStencilState = "null", rasterizerState = "null";
  std::uint32_t stride = 0, vertexOffset = 0, indexOffset = 0;
  IndexFormat indexFormat = IndexFormat::R16_UINT;
  PrimitiveTopology topology = PrimitiveTopology::TriangleList;
  std::uint32_t count = 0, start = 0;
  // Signed because it is added to each index and may move it backwards: index 10 with baseVertex
  // -4 reads vertex 6.
  std::int32_t baseVertex = 0;
  // 1 for a plain draw; an instanced draw's instance buffer, its record
  // stride and first record's offset, and the records it read.
  std::uint32_t instances = 1;
  std::string instanceBuffer = "null";
  std::uint32_t instanceStride = 0, instanceOffset = 0;
  std::vector<std::uint8_t> instanceData;
  BlendDesc blend;
  DepthStencilDesc depth;
  RasterizerDesc rasterizer;
  // Unlike the single names above, array elements start as empty strings, so "null" has to be
  // written into each unbound slot when the record is made. The same goes for samplers.
  std::array<std::string, kShaderSlots> textures;  // "null" where unbound
  std::array<std::string, kShaderSlots> samplers;
  // An empty optional is different from a default Rect: right and bottom are exclusive, so a
  // rectangle of four zeros covers no pixel at all.
  std::optional<Rect> scissor;
  Viewport viewport;
  // Copied because a dynamic buffer can be rewritten between two draws; a pointer to the buffer
  // would show its latest contents for both.
  std::vector<std::uint8_t> constants;  // the constant buffer's bytes at the draw
  std::vector<std::uint8_t> vertices;   // a dynamic vertex buffer's bytes at the draw
};

// Bindings persist from call to call, as each has its own member, so a draw sees the last value
// set for every part of the state. The setters take raw pointers, but the members own what they
// refer to.
class NullContext final : public DeviceContext {
 public:
  explicit NullContext(std::shared_ptr<NullRecorder> recorder);
  void OMSetRenderTargets(RenderTargetView* rtv, DepthStencilView* dsv) override;
  void ClearRenderTargetView(RenderTargetView&, const float rgba[4]) override;
  void ClearDepthStencilView(DepthStencilView&, float depth, uint8_t stencil) override;
  void RSSetViewports(const Viewport&) override;
  Viewport RSGetViewport() const override { return viewport_; }
  void Flush() override;

  void IASetInputLayout(InputLayout*) override;
  void IASetVertexBuffer(Buffer*, std::uint32_t stride, std::uint32_t offset) override;
  void IASetInstanceBuffer(Buffer*, std::uint32_t stride, std::uint32_t offset) override;
  void IASetIndexBuffer(Buffer*, IndexFormat, std::uint32_t offset) override;
  void IASetPrimitiveTopology(PrimitiveTopology) override;
  void SetShaderProgram(ShaderProgram*) override;
  void SetConstantBuffer(Buffer*) override;
  // views_ has kShaderSlots places, so slots 0 to 15 exist: startSlot 14 with count 2 reaches the
  // last one.
  void PSSetShaderResources(int startSlot, int count, ShaderResourceView* const* views) override;
  void PSSetSamplers(int startSlot, int count, SamplerState* const* samplers) override;
  void OMSetBlendState(BlendState*, const float blendFactor[4], std::uint32_t sampleMask) override;
  void OMSetDepthStencilState(DepthStencilState*, std::uint32_t stencilRef) override;
  void RSSetState(RasterizerState*) override;
  // The interface takes an array, but scissor_ has room for one rectangle.
  void RSSetScissorRects(int count, const Rect* rects) override;
  void UpdateBuffer(Buffer&, const void* data, std::size_t bytes) override;
  void DrawIndexed(std::uint32_t indexCount, std::uint32_t startIndex, std::int32_t baseVertex) override;
  void DrawIndexedInstanced(std::uint32_t indexCount, std::uint32_t instanceCount, std::uint32_t startIndex,
                            std::int32_t baseVertex) override;
  void Draw(std::uint32_t vertexCount, std::uint32_t startVertex) override;

  Viewport CurrentViewport() const;
  std::string BoundRenderTarget() const;
  std::string BoundDepthStencil() const;
  // Returns copies, including the captured bytes, so the result is unaffected by later draws and
  // by ClearDraws.
  std::vector<NullDraw> Draws() const;
  void ClearDraws();

 private:
  // The live object behind `object` as its concrete type, or null (misuse recorded).
  template <typename Concrete, typename Interface>
  std::shared_ptr<Concrete> Resolve(Interface* object, const char* kind, const char* call, std::string& name);
  // Being const, it can read the bindings but not append to draws_; storing the record is left to
  // the caller.
  NullDraw Snapshot(std::string call) const;
  // The misuses an indexed draw of these counts would commit.
  void CheckIndexedDraw(const std::string& call, std::uint32_t indexCount, std::uint32_t startIndex);

  std::shared_ptr<NullRecorder> recorder_;
  std::shared_ptr<NullInputLayout> inputLayout_;
  // Owning pointers: a buffer released by its creator while bound stays alive, and so does its
  // registry entry, until the binding is replaced or the context is destroyed.
  std::shared_ptr<NullBuffer> vertexBuffer_, indexBuffer_, constantBuffer_, instanceBuffer_;
  std::uint32_t instanceStride_ = 0, instanceOffset_ = 0;
  std::shared_ptr<NullShaderProgram> program_;
  // Starts as null pointers, so a new context has every slot unbound.
  std::array<std::shared_ptr<NullShaderResourceView>, kShaderSlots> views_;
  std::array<std::shared_ptr<NullSamplerState>, kShaderSlots> samplers_;
  std::shared_ptr<NullBlendState> blendState_;
  std::shared_ptr<NullDepthStencilState> depthState_;
  std::shared_ptr<NullRasterizerState> rasterizerState_;
  std::uint32_t stride_ = 0, vertexOffset_ = 0, indexOffset_ = 0;
  IndexFormat indexFormat_ = IndexFormat::R16_UINT;
  PrimitiveTopology topology_ = PrimitiveTopology::TriangleList;
  std::optional<Rect> scissor_;
  std::vector<NullDraw> draws_;
  // Bound views stay alive while bound, as on the desktop API.
  std::shared_ptr<NullRenderTargetView> boundTarget_;
  std::shared_ptr<NullDepthStencilView> boundDepth_;
  Viewport viewport_;
};

std::string DescribeTexture(const Texture2DDesc&);

}  // namespace platform::gfx
