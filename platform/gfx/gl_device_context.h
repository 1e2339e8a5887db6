/*
 * Gathers the state of the graphics pipeline one setter at a time and draws with whatever
 * combination is held when a draw call comes. The private fields are the record of that state,
 * held as shared pointers to the concrete GL classes, so a bound object outlives the caller's own
 * reference to it. Order among the setters does not select anything by itself; what counts is that
 * each binding is in place before the draw that needs it.
 */
#pragma once

#include <array>
#include <memory>
#include <optional>

#include "platform/gfx/device.h"
#include "platform/gfx/gl_context.h"
#include "platform/gfx/gl_objects.h"
#include "platform/gfx/gl_pipeline_objects.h"

namespace platform::gfx {

// Bound targets are attached to the context's draw framebuffer; clears go
// through a scratch framebuffer so they never disturb the bound targets.
class GlDeviceContext final : public DeviceContext {
 public:
  explicit GlDeviceContext(std::shared_ptr<GlContext> context);
  ~GlDeviceContext() override;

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
  void PSSetShaderResources(int startSlot, int count, ShaderResourceView* const* views) override;
  void PSSetSamplers(int startSlot, int count, SamplerState* const* samplers) override;
  void OMSetBlendState(BlendState*, const float blendFactor[4], std::uint32_t sampleMask) override;
  void OMSetDepthStencilState(DepthStencilState*, std::uint32_t stencilRef) override;
  void RSSetState(RasterizerState*) override;
  void RSSetScissorRects(int count, const Rect* rects) override;
  void UpdateBuffer(Buffer&, const void* data, std::size_t bytes) override;
  void DrawIndexed(std::uint32_t indexCount, std::uint32_t startIndex, std::int32_t baseVertex) override;
  void DrawIndexedInstanced(std::uint32_t indexCount, std::uint32_t instanceCount, std::uint32_t startIndex,
                            std::int32_t baseVertex) override;
  void Draw(std::uint32_t vertexCount, std::uint32_t startVertex) override;

 private:
  void ApplyViewport();
  int TargetHeight() const;
  // Applies every binding to GL before a draw: bindings are kept here and
  // GL state is only ever written from them.
  void ApplyPipeline(const char* call);
  void ApplyVertexInput();
  void ApplyFixedFunction();

  // Members are destroyed in reverse order, so this reference is dropped after the bound objects
  // declared below it.
  std::shared_ptr<GlContext> context_;
  // The textures are held rather than the views, so a view may be released after binding while its
  // texture stays alive.
  std::shared_ptr<GlTexture> boundColour_;
  std::shared_ptr<GlTexture> boundDepth_;
  Viewport viewport_;

  // Zero is OpenGL's name for no object, so both stay zero until a name is generated.
  GLuint vertexArray_ = 0;
  GLuint defaultSampler_ = 0;
  std::shared_ptr<GlInputLayout> inputLayout_;
  std::shared_ptr<GlBuffer> vertexBuffer_, indexBuffer_, constantBuffer_, instanceBuffer_;
  std::uint32_t stride_ = 0, vertexOffset_ = 0, indexOffset_ = 0;
  std::uint32_t instanceStride_ = 0, instanceOffset_ = 0;
  IndexFormat indexFormat_ = IndexFormat::R16_UINT;
  PrimitiveTopology topology_ = PrimitiveTopology::TriangleList;
  std::shared_ptr<GlShaderProgram> program_;
  // Indexed by shader slot. GlShaderProgram::Link points the uniform Texture2 at texture unit 2,
  // so the view and sampler of slot 2 must reach that same unit.
  std::array<std::shared_ptr<GlShaderResourceView>, kShaderSlots> views_;
  std::array<std::shared_ptr<GlSamplerState>, kShaderSlots> samplers_;
  std::shared_ptr<GlBlendState> blendState_;
  std::array<float, 4> blendFactor_{1, 1, 1, 1};
  std::shared_ptr<GlDepthStencilState> depthState_;
  std::shared_ptr<GlRasterizerState> rasterizerState_;
  // Empty means no rectangle has been set, which differs from a rectangle of zero area.
  std::optional<Rect> scissor_;
};

}  // namespace platform::gfx
