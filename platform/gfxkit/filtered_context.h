#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/gfx/device.h"

namespace platform::gfx {

// A context that passes on to another only the calls that change what is
// bound: a frame that draws a few hundred models of a few materials sets
// the same states, program, constants and textures again before nearly
// every draw, and each such call costs the driver. Draws, clears, targets
// and viewports always pass. What it passed on last is what the other
// context holds only while nothing else calls that context: `Forget` before
// drawing through it again after anything else has. An object bound stays
// alive while bound, so the same address is the same object.
class FilteredContext final : public DeviceContext {
 public:
  explicit FilteredContext(std::shared_ptr<DeviceContext> target);

  // Nothing is known of the other context's state: every next call passes.
  void Forget();
  DeviceContext& Target() const { return *target_; }

  void OMSetRenderTargets(RenderTargetView* rtv, DepthStencilView* dsv) override;
  void ClearRenderTargetView(RenderTargetView& rtv, const float rgba[4]) override;
  void ClearDepthStencilView(DepthStencilView& dsv, float depth, uint8_t stencil) override;
  void RSSetViewports(const Viewport& viewport) override;
  Viewport RSGetViewport() const override;
  void Flush() override;

  void IASetInputLayout(InputLayout* layout) override;
  void IASetVertexBuffer(Buffer* buffer, std::uint32_t stride, std::uint32_t offset) override;
  void IASetInstanceBuffer(Buffer* buffer, std::uint32_t stride, std::uint32_t offset) override;
  void IASetIndexBuffer(Buffer* buffer, IndexFormat format, std::uint32_t offset) override;
  void IASetPrimitiveTopology(PrimitiveTopology topology) override;
  void SetShaderProgram(ShaderProgram* program) override;
  void SetConstantBuffer(Buffer* buffer) override;
  void PSSetShaderResources(int startSlot, int count, ShaderResourceView* const* views) override;
  void PSSetSamplers(int startSlot, int count, SamplerState* const* samplers) override;
  void OMSetBlendState(BlendState* state, const float blendFactor[4], std::uint32_t sampleMask) override;
  void OMSetDepthStencilState(DepthStencilState* state, std::uint32_t stencilRef) override;
  void RSSetState(RasterizerState* state) override;
  void RSSetScissorRects(int count, const Rect* rects) override;
  // Skipped only for the bound constant buffer given the bytes it was
  // given last through this context.
  void UpdateBuffer(Buffer& buffer, const void* data, std::size_t bytes) override;
  void DrawIndexed(std::uint32_t indexCount, std::uint32_t startIndex, std::int32_t baseVertex) override;
  void DrawIndexedInstanced(std::uint32_t indexCount, std::uint32_t instanceCount, std::uint32_t startIndex,
                            std::int32_t baseVertex) override;
  void Draw(std::uint32_t vertexCount, std::uint32_t startVertex) override;

 private:
  struct BufferBinding {
    Buffer* buffer = nullptr;
    std::uint32_t stride = 0, offset = 0;
    bool operator==(const BufferBinding&) const = default;
  };
  struct IndexBinding {
    Buffer* buffer = nullptr;
    IndexFormat format = IndexFormat::R16_UINT;
    std::uint32_t offset = 0;
    bool operator==(const IndexBinding&) const = default;
  };
  struct BlendBinding {
    BlendState* state = nullptr;
    std::array<float, 4> factor{};
    bool defaultFactor = true;
    std::uint32_t sampleMask = 0;
    bool operator==(const BlendBinding&) const = default;
  };
  struct DepthBinding {
    DepthStencilState* state = nullptr;
    std::uint32_t stencilRef = 0;
    bool operator==(const DepthBinding&) const = default;
  };

  // Passes the call on unless `value` is what was passed on last; it is
  // known once the other context took it (a call that throws leaves it
  // unknown).
  template <typename T, typename Call>
  static void Pass(std::optional<T>& known, const std::type_identity_t<T>& value, Call call) {
    if (known && *known == value) return;
    known.reset();
    call();
    known = value;
  }

  std::shared_ptr<DeviceContext> target_;
  std::optional<InputLayout*> layout_;
  std::optional<BufferBinding> vertices_, instances_;
  std::optional<IndexBinding> indices_;
  std::optional<PrimitiveTopology> topology_;
  std::optional<ShaderProgram*> program_;
  std::optional<Buffer*> constants_;
  std::array<std::optional<ShaderResourceView*>, kShaderSlots> views_;
  std::array<std::optional<SamplerState*>, kShaderSlots> samplers_;
  std::optional<BlendBinding> blend_;
  std::optional<DepthBinding> depth_;
  std::optional<RasterizerState*> rasterizer_;
  // The bytes last passed on for the constant buffer that got them.
  Buffer* constantBytesOf_ = nullptr;
  std::vector<std::uint8_t> constantBytes_;
};

}  // namespace platform::gfx
