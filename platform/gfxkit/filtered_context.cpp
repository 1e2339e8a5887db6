/*
 * Stands in front of another DeviceContext and leaves out state calls that would repeat what it
 * last passed on. It keeps a copy of the bindings, where an empty optional means the target's
 * state is unknown and the next call must go through. Render targets, clears, viewport, scissor
 * rectangles, flushes and draws are forwarded every time. Constant uploads are compared by
 * content, but only for the buffer bound as constants, which ties UpdateBuffer to
 * SetConstantBuffer. After state is changed on the target by another route, Forget has to be
 * called.
 */
#include "platform/gfxkit/filtered_context.h"

#include <cstring>
#include <utility>

namespace platform::gfx {

namespace {

// Constants larger than this are not kept to compare (no effect's are).
constexpr std::size_t kLargestKeptConstants = 4096;

// Comparing count with the slots left avoids startSlot + count, which could overflow. From slot
// kShaderSlots - 1 a count of 1 fits and 2 does not; at kShaderSlots only a count of 0 does.
bool SlotsInRange(int startSlot, int count) {
  return startSlot >= 0 && count >= 0 && startSlot <= kShaderSlots && count <= kShaderSlots - startSlot;
}

// Passes a range of slots on unless every one is what was passed on last.
template <typename T, typename Call>
void PassSlots(std::array<std::optional<T*>, kShaderSlots>& known, int startSlot, int count, T* const* objects,
               Call call) {
  // An empty slot is unknown and counts as a change even against null, whereas a slot holding null
  // is known to be unbound. One change sends the whole range on; a count of 0 sends nothing.
  bool changes = false;
  for (int i = 0; i < count && !changes; ++i) {
    const std::optional<T*>& slot = known[static_cast<std::size_t>(startSlot + i)];
    changes = !slot || *slot != objects[i];
  }
  if (!changes) return;
  // Forgotten before the call, so that if it throws the slots stay unknown and the next request
  // goes through.
  for (int i = 0; i < count; ++i) known[static_cast<std::size_t>(startSlot + i)].reset();
  call();
  for (int i = 0; i < count; ++i) known[static_cast<std::size_t>(startSlot + i)] = objects[i];
}

}  // namespace

FilteredContext::FilteredContext(std::shared_ptr<DeviceContext> target) : target_(std::move(target)) {}

void FilteredContext::Forget() {
  layout_.reset();
  vertices_.reset();
  instances_.reset();
  indices_.reset();
  topology_.reset();
  program_.reset();
  constants_.reset();
  views_ = {};
  samplers_ = {};
  blend_.reset();
  depth_.reset();
  rasterizer_.reset();
  constantBytesOf_ = nullptr;
  constantBytes_.clear();
}

void FilteredContext::OMSetRenderTargets(RenderTargetView* rtv, DepthStencilView* dsv) {
  target_->OMSetRenderTargets(rtv, dsv);
}

void FilteredContext::ClearRenderTargetView(RenderTargetView& rtv, const float rgba[4]) {
  target_->ClearRenderTargetView(rtv, rgba);
}

void FilteredContext::ClearDepthStencilView(DepthStencilView& dsv, float depth, uint8_t stencil) {
  target_->ClearDepthStencilView(dsv, depth, stencil);
}

void FilteredContext::RSSetViewports(const Viewport& viewport) { target_->RSSetViewports(viewport); }

Viewport FilteredContext::RSGetViewport() const { return target_->RSGetViewport(); }

void FilteredContext::Flush() { target_->Flush(); }

void FilteredContext::IASetInputLayout(InputLayout* layout) {
  Pass(layout_, layout, [&] { target_->IASetInputLayout(layout); });
}

void FilteredContext::IASetVertexBuffer(Buffer* buffer, std::uint32_t stride, std::uint32_t offset) {
  Pass(vertices_, {buffer, stride, offset}, [&] { target_->IASetVertexBuffer(buffer, stride, offset); });
}

void FilteredContext::IASetInstanceBuffer(Buffer* buffer, std::uint32_t stride, std::uint32_t offset) {
  Pass(instances_, {buffer, stride, offset}, [&] { target_->IASetInstanceBuffer(buffer, stride, offset); });
}

void FilteredContext::IASetIndexBuffer(Buffer* buffer, IndexFormat format, std::uint32_t offset) {
  Pass(indices_, {buffer, format, offset}, [&] { target_->IASetIndexBuffer(buffer, format, offset); });
}

void FilteredContext::IASetPrimitiveTopology(PrimitiveTopology topology) {
  Pass(topology_, topology, [&] { target_->IASetPrimitiveTopology(topology); });
}

void FilteredContext::SetShaderProgram(ShaderProgram* program) {
  Pass(program_, program, [&] { target_->SetShaderProgram(program); });
}

// Binding another buffer drops the kept bytes: after A with bytes X, then B, then A again,
// uploading X to A goes through.
void FilteredContext::SetConstantBuffer(Buffer* buffer) {
  Pass(constants_, buffer, [&] {
    // The bytes kept are only trusted for a buffer bound all the while since.
    if (constantBytesOf_ != buffer) constantBytesOf_ = nullptr;
    target_->SetConstantBuffer(buffer);
  });
}

void FilteredContext::PSSetShaderResources(int startSlot, int count, ShaderResourceView* const* views) {
  if (!SlotsInRange(startSlot, count)) {
    target_->PSSetShaderResources(startSlot, count, views);  // which refuses them
    return;
  }
  PassSlots(views_, startSlot, count, views, [&] { target_->PSSetShaderResources(startSlot, count, views); });
}

void FilteredContext::PSSetSamplers(int startSlot, int count, SamplerState* const* samplers) {
  if (!SlotsInRange(startSlot, count)) {
    target_->PSSetSamplers(startSlot, count, samplers);
    return;
  }
  PassSlots(samplers_, startSlot, count, samplers, [&] { target_->PSSetSamplers(startSlot, count, samplers); });
}

void FilteredContext::OMSetBlendState(BlendState* state, const float blendFactor[4], std::uint32_t sampleMask) {
  // The factor is kept by value, as the caller's array may change after the call, and a null
  // factor is recorded apart from an explicit (0, 0, 0, 0).
  BlendBinding binding{state, {}, blendFactor == nullptr, sampleMask};
  if (blendFactor) binding.factor = {blendFactor[0], blendFactor[1], blendFactor[2], blendFactor[3]};
  Pass(blend_, binding, [&] { target_->OMSetBlendState(state, blendFactor, sampleMask); });
}

void FilteredContext::OMSetDepthStencilState(DepthStencilState* state, std::uint32_t stencilRef) {
  Pass(depth_, {state, stencilRef}, [&] { target_->OMSetDepthStencilState(state, stencilRef); });
}

void FilteredContext::RSSetState(RasterizerState* state) {
  Pass(rasterizer_, state, [&] { target_->RSSetState(state); });
}

void FilteredContext::RSSetScissorRects(int count, const Rect* rects) { target_->RSSetScissorRects(count, rects); }

void FilteredContext::UpdateBuffer(Buffer& buffer, const void* data, std::size_t bytes) {
  const bool bound = constants_ && *constants_ == &buffer;
  // The sizes are compared before memcmp so that it never reads past the kept bytes, and a zero
  // size skips it because data may then be null.
  if (bound && constantBytesOf_ == &buffer && constantBytes_.size() == bytes &&
      (bytes == 0 || std::memcmp(constantBytes_.data(), data, bytes) == 0)) {
    return;
  }
  target_->UpdateBuffer(buffer, data, bytes);
  if (bound && bytes <= kLargestKeptConstants) {
    const auto* first = static_cast<const std::uint8_t*>(data);
    constantBytes_.assign(first, first + bytes);
    constantBytesOf_ = &buffer;
  } else if (constantBytesOf_ == &buffer) {
    // The buffer now holds bytes that were not kept, so the older copy must not match later: after
    // X, then 5000 bytes, a new upload of X goes through.
    constantBytesOf_ = nullptr;
  }
}

// Nothing is deferred, so the state calls made before a draw have already been dealt with and the
// draw needs no catching up.
void FilteredContext::DrawIndexed(std::uint32_t indexCount, std::uint32_t startIndex, std::int32_t baseVertex) {
  target_->DrawIndexed(indexCount, startIndex, baseVertex);
}

void FilteredContext::DrawIndexedInstanced(std::uint32_t indexCount, std::uint32_t instanceCount,
                                           std::uint32_t startIndex, std::int32_t baseVertex) {
  target_->DrawIndexedInstanced(indexCount, instanceCount, startIndex, baseVertex);
}

void FilteredContext::Draw(std::uint32_t vertexCount, std::uint32_t startVertex) {
  target_->Draw(vertexCount, startVertex);
}

}  // namespace platform::gfx
