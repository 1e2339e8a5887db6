/*
 * Records pipeline bindings as they are set and turns them into GL state when a draw is issued.
 * The setters for buffers, layout, program, textures, samplers and fixed-function state only store
 * shared pointers and numbers, so their order does not matter; each draw then has ApplyPipeline
 * write the full state again. Render targets, viewports, clears and buffer updates reach GL at
 * once. Clears borrow the scratch framebuffer and leave the draw framebuffer bound again. Viewport
 * and scissor are kept with a top-left origin and converted with the height of the bound target.
 */
#include "platform/gfx/gl_device_context.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "platform/gfx/validation.h"

namespace platform::gfx {
namespace {

// Clears on the desktop API ignore scissor and write masks; GL's do not, so
// they are lifted for the clear and put back afterwards.
class ClearStateScope {
 public:
  // The values are read back from GL, so the context must be current. Without the lifted masks, a
  // depth clear that follows a draw with depth writes off would change nothing.
  ClearStateScope() {
    scissor_ = glIsEnabled(GL_SCISSOR_TEST);
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask_);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask_);
    glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask_);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
  }
  ~ClearStateScope() {
    // The constructor left the scissor test disabled, so only the enabled case needs work here.
    if (scissor_) glEnable(GL_SCISSOR_TEST);
    glColorMask(colourMask_[0], colourMask_[1], colourMask_[2], colourMask_[3]);
    glDepthMask(depthMask_);
    glStencilMask(static_cast<GLuint>(stencilMask_));
  }
  ClearStateScope(const ClearStateScope&) = delete;
  ClearStateScope& operator=(const ClearStateScope&) = delete;

 private:
  GLboolean scissor_ = GL_FALSE;
  GLboolean colourMask_[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  GLboolean depthMask_ = GL_TRUE;
  GLint stencilMask_ = 0xFF;
};

// Acts on the framebuffer bound to `target`, so callers bind it first. A null texture attaches
// name 0, which detaches what was there; level 0 is the mip level used.
void Attach(GLenum target, GLenum attachment, const GlTexture* texture) {
  glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D, texture ? texture->Name() : 0, 0);
}

}  // namespace

GlDeviceContext::GlDeviceContext(std::shared_ptr<GlContext> context) : context_(std::move(context)) {}

GlDeviceContext::~GlDeviceContext() {
  // The vertex array and the default sampler are made at the first draw, so a zero name means
  // there is nothing to delete.
  if (context_->TryMakeCurrent()) {
    glBindVertexArray(0);
    if (vertexArray_) glDeleteVertexArrays(1, &vertexArray_);
    if (defaultSampler_) glDeleteSamplers(1, &defaultSampler_);
    // The draw framebuffer belongs to the GlContext and can outlive this object, so the last
    // targets are detached from it here.
    glBindFramebuffer(GL_FRAMEBUFFER, context_->DrawFramebuffer());
    Attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, nullptr);
    Attach(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, nullptr);
  }
}

void GlDeviceContext::OMSetRenderTargets(RenderTargetView* rtv, DepthStencilView* dsv) {
  // Both views are resolved before GL or a member changes, so a throw here leaves the earlier
  // targets in place.
  std::shared_ptr<GlTexture> colour = rtv ? GlViewOf(*rtv, *context_, "OMSetRenderTargets").Texture() : nullptr;
  std::shared_ptr<GlTexture> depth = dsv ? GlViewOf(*dsv, *context_, "OMSetRenderTargets").Texture() : nullptr;
  context_->MakeCurrent();
  glBindFramebuffer(GL_FRAMEBUFFER, context_->DrawFramebuffer());
  Attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, colour.get());
  Attach(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, depth.get());
  // A depth-only pass has no colour attachment to write to, so colour output is switched off for
  // it.
  glDrawBuffer(colour ? GL_COLOR_ATTACHMENT0 : GL_NONE);
  // These members keep the textures alive while bound and supply TargetHeight. They must be set
  // before ApplyViewport, since the same viewport gets another GL y on a target of another height.
  boundColour_ = std::move(colour);
  boundDepth_ = std::move(depth);
  ApplyViewport();
}

// The texture is attached to the scratch framebuffer, so it can be cleared whether or not it is
// the bound target. It is detached afterwards, and the draw framebuffer becomes current for both
// drawing and reading.
void GlDeviceContext::ClearRenderTargetView(RenderTargetView& rtv, const float rgba[4]) {
  const GlTexture& texture = *GlViewOf(rtv, *context_, "ClearRenderTargetView").Texture();
  context_->MakeCurrent();
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, context_->ScratchFramebuffer());
  Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, &texture);
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  {
    ClearStateScope scope;
    glClearBufferfv(GL_COLOR, 0, rgba);
  }
  Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, nullptr);
  glBindFramebuffer(GL_FRAMEBUFFER, context_->DrawFramebuffer());
}

void GlDeviceContext::ClearDepthStencilView(DepthStencilView& dsv, float depth, uint8_t stencil) {
  const GlTexture& texture = *GlViewOf(dsv, *context_, "ClearDepthStencilView").Texture();
  context_->MakeCurrent();
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, context_->ScratchFramebuffer());
  Attach(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, &texture);
  // The draw buffer setting is stored in the framebuffer object. The scratch one has no colour
  // attachment here, and the colour clear sets its own value again before it runs.
  glDrawBuffer(GL_NONE);
  {
    ClearStateScope scope;
    // Depth and stencil are cleared together in one call, so there is no way here to keep one of
    // them.
    glClearBufferfi(GL_DEPTH_STENCIL, 0, depth, stencil);
  }
  Attach(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, nullptr);
  glBindFramebuffer(GL_FRAMEBUFFER, context_->DrawFramebuffer());
}

void GlDeviceContext::RSSetViewports(const Viewport& viewport) {
  // The viewport is stored in its top-left form because OMSetRenderTargets has to convert it again
  // for each new target.
  viewport_ = viewport;
  context_->MakeCurrent();
  ApplyViewport();
}

void GlDeviceContext::ApplyViewport() {
  // The game's viewports are measured from the top; GL's from the bottom of
  // the bound target.
  int targetHeight = TargetHeight();
  GLint x = static_cast<GLint>(std::lround(viewport_.x));
  GLint width = static_cast<GLint>(std::lround(viewport_.width));
  GLint height = static_cast<GLint>(std::lround(viewport_.height));
  // On a target 1080 rows high, a viewport with y 100 and height 300 ends 400 rows from the top,
  // so its GL y is 1080 - 100 - 300 = 680. With no target bound the height counts as 0, and the
  // next OMSetRenderTargets corrects the result.
  GLint y = targetHeight - static_cast<GLint>(std::lround(viewport_.y)) - height;
  // glViewport rejects negative sizes with an error and would keep the old viewport, so they
  // become 0.
  glViewport(x, y, width > 0 ? width : 0, height > 0 ? height : 0);
  glDepthRange(viewport_.minDepth, viewport_.maxDepth);
}

void GlDeviceContext::Flush() {
  context_->MakeCurrent();
  glFlush();
}

}  // namespace platform::gfx

namespace platform::gfx {
namespace {

// Turns an interface pointer into a shared pointer to its GL class; null stays null and so
// unbinds. The cast rejects objects of another backend, and the context comparison, compiled only
// for classes derived from GlOwned, rejects those of another OpenGL device. shared_from_this gives
// the binding its own share of ownership, so the object must already be held by a shared pointer.
template <typename Concrete, typename Interface>
std::shared_ptr<Concrete> GlObjectOf(Interface* object, const GlContext& context, const char* call) {
  if (!object) return nullptr;
  auto* concrete = dynamic_cast<Concrete*>(object);
  if (!concrete) throw std::runtime_error(std::string(call) + ": the object is not from this OpenGL device");
  if constexpr (std::is_base_of_v<GlOwned, Concrete>) {
    if (concrete->Context().get() != &context) {
      throw std::runtime_error(std::string(call) + ": the object is not from this OpenGL device");
    }
  }
  return concrete->shared_from_this();
}

// The switch has no default, so a compiler can warn when an enumerator is added without a case;
// the final return covers values outside the enum. The two BlendFactor cases read the colour that
// ApplyFixedFunction passes to glBlendColor.
GLenum BlendOf(Blend blend) {
  switch (blend) {
    case Blend::Zero: return GL_ZERO;
    case Blend::One: return GL_ONE;
    case Blend::SrcColor: return GL_SRC_COLOR;
    case Blend::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha: return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha: return GL_DST_ALPHA;
    case Blend::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case Blend::DestColor: return GL_DST_COLOR;
    case Blend::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case Blend::BlendFactor: return GL_CONSTANT_COLOR;
    case Blend::InvBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
  }
  return GL_ONE;
}

GLenum BlendOpOf(BlendOp op) {
  switch (op) {
    case BlendOp::Add: return GL_FUNC_ADD;
    case BlendOp::Subtract: return GL_FUNC_SUBTRACT;
    case BlendOp::RevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOp::Min: return GL_MIN;
    case BlendOp::Max: return GL_MAX;
  }
  return GL_FUNC_ADD;
}

GLenum ComparisonOf(Comparison comparison) {
  switch (comparison) {
    case Comparison::Never: return GL_NEVER;
    case Comparison::Less: return GL_LESS;
    case Comparison::Equal: return GL_EQUAL;
    case Comparison::LessEqual: return GL_LEQUAL;
    case Comparison::Greater: return GL_GREATER;
    case Comparison::NotEqual: return GL_NOTEQUAL;
    case Comparison::GreaterEqual: return GL_GEQUAL;
    case Comparison::AlwaysPass: return GL_ALWAYS;
  }
  return GL_LESS;
}

GLenum TopologyOf(PrimitiveTopology topology) {
  switch (topology) {
    case PrimitiveTopology::TriangleList: return GL_TRIANGLES;
    case PrimitiveTopology::TriangleStrip: return GL_TRIANGLE_STRIP;
    case PrimitiveTopology::LineList: return GL_LINES;
  }
  return GL_TRIANGLES;
}

// The format arguments of glVertexAttribPointer. With `normalized` set, integer components are
// scaled to the range 0 to 1, so a byte of 255 reaches the shader as 1.0 and one of 51 as 0.2.
struct AttributeFormat {
  GLint components;
  GLenum type;
  GLboolean normalized;
};

AttributeFormat AttributeOf(VertexFormat format) {
  switch (format) {
    case VertexFormat::R32G32_FLOAT: return {2, GL_FLOAT, GL_FALSE};
    case VertexFormat::R32G32B32_FLOAT: return {3, GL_FLOAT, GL_FALSE};
    case VertexFormat::R32G32B32A32_FLOAT: return {4, GL_FLOAT, GL_FALSE};
    case VertexFormat::R8G8B8A8_UNORM: return {4, GL_UNSIGNED_BYTE, GL_TRUE};
  }
  return {4, GL_FLOAT, GL_FALSE};
}

}  // namespace

// Uses the height of the storage rather than the size asked for, because GL counts the rows that
// exist. Depth counts when no colour target is bound, and 0 means no target at all.
int GlDeviceContext::TargetHeight() const {
  return boundColour_ ? boundColour_->StorageHeight() : boundDepth_ ? boundDepth_->StorageHeight() : 0;
}

void GlDeviceContext::IASetInputLayout(InputLayout* layout) {
  inputLayout_ = GlObjectOf<GlInputLayout>(layout, *context_, "IASetInputLayout");
}

void GlDeviceContext::IASetVertexBuffer(Buffer* buffer, std::uint32_t stride, std::uint32_t offset) {
  vertexBuffer_ = GlObjectOf<GlBuffer>(buffer, *context_, "IASetVertexBuffer");
  stride_ = stride;
  vertexOffset_ = offset;
}

void GlDeviceContext::IASetInstanceBuffer(Buffer* buffer, std::uint32_t stride, std::uint32_t offset) {
  instanceBuffer_ = GlObjectOf<GlBuffer>(buffer, *context_, "IASetInstanceBuffer");
  instanceStride_ = stride;
  instanceOffset_ = offset;
}

void GlDeviceContext::IASetIndexBuffer(Buffer* buffer, IndexFormat format, std::uint32_t offset) {
  indexBuffer_ = GlObjectOf<GlBuffer>(buffer, *context_, "IASetIndexBuffer");
  indexFormat_ = format;
  indexOffset_ = offset;
}

void GlDeviceContext::IASetPrimitiveTopology(PrimitiveTopology topology) { topology_ = topology; }

// A null program is accepted here; the next draw throws if none has been bound by then.
void GlDeviceContext::SetShaderProgram(ShaderProgram* program) {
  program_ = GlObjectOf<GlShaderProgram>(program, *context_, "SetShaderProgram");
}

void GlDeviceContext::SetConstantBuffer(Buffer* buffer) {
  constantBuffer_ = GlObjectOf<GlBuffer>(buffer, *context_, "SetConstantBuffer");
}

// `views` must hold `count` entries, and a null entry unbinds its slot. Entries are stored one
// after another, so a throw at a later one leaves the earlier ones bound.
void GlDeviceContext::PSSetShaderResources(int startSlot, int count, ShaderResourceView* const* views) {
  ValidateSlots("PSSetShaderResources", startSlot, count);
  for (int i = 0; i < count; ++i) {
    auto view = GlObjectOf<GlShaderResourceView>(views[i], *context_, "PSSetShaderResources");
    // The view is also judged by the device of its texture, since the texture's name is what a
    // draw binds.
    if (view && view->GlTextureObject()->Context().get() != context_.get()) {
      throw std::runtime_error("PSSetShaderResources: the object is not from this OpenGL device");
    }
    views_[startSlot + i] = std::move(view);
  }
}

void GlDeviceContext::PSSetSamplers(int startSlot, int count, SamplerState* const* samplers) {
  ValidateSlots("PSSetSamplers", startSlot, count);
  for (int i = 0; i < count; ++i) samplers_[startSlot + i] = GlObjectOf<GlSamplerState>(samplers[i], *context_, "PSSetSamplers");
}

void GlDeviceContext::OMSetBlendState(BlendState* state, const float blendFactor[4], std::uint32_t) {
  blendState_ = GlObjectOf<GlBlendState>(state, *context_, "OMSetBlendState");
  // A null factor selects the default of all ones, not the factor set before.
  if (blendFactor) {
    blendFactor_ = {blendFactor[0], blendFactor[1], blendFactor[2], blendFactor[3]};
  } else {
    blendFactor_ = {1, 1, 1, 1};
  }
}

void GlDeviceContext::OMSetDepthStencilState(DepthStencilState* state, std::uint32_t) {
  depthState_ = GlObjectOf<GlDepthStencilState>(state, *context_, "OMSetDepthStencilState");
}

void GlDeviceContext::RSSetState(RasterizerState* state) {
  rasterizerState_ = GlObjectOf<GlRasterizerState>(state, *context_, "RSSetState");
}

// `rects` is not read when the count is 0. The rectangle takes effect only in draws whose
// rasterizer state enables scissoring, and is converted then because the target may change in
// between.
void GlDeviceContext::RSSetScissorRects(int count, const Rect* rects) {
  ValidateScissorCount(count);
  if (count == 0) {
    scissor_.reset();
  } else {
    scissor_ = rects[0];
  }
}

void GlDeviceContext::UpdateBuffer(Buffer& buffer, const void* data, std::size_t bytes) {
  auto concrete = GlObjectOf<GlBuffer>(&buffer, *context_, "UpdateBuffer");
  ValidateUpdate(concrete->Desc(), bytes);
  context_->MakeCurrent();
  // The copy target is used as a neutral binding point. Binding to GL_ELEMENT_ARRAY_BUFFER instead
  // would change the index buffer of the current vertex array. Bytes past the updated range keep
  // their contents.
  glBindBuffer(GL_COPY_WRITE_BUFFER, concrete->Name());
  glBufferSubData(GL_COPY_WRITE_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

// One vertex array serves all draws and remembers the attributes of the previous one, so each call
// rewrites the attributes in use and disables the rest. Element i of the layout feeds attribute
// location i.
void GlDeviceContext::ApplyVertexInput() {
  if (!vertexArray_) glGenVertexArrays(1, &vertexArray_);
  glBindVertexArray(vertexArray_);
  std::size_t used = 0;
  // Without a layout or a vertex buffer `used` stays 0, and the loop further down disables every
  // attribute it covers.
  if (inputLayout_ && vertexBuffer_) {
    const auto& elements = inputLayout_->Elements();
    used = elements.size();
    for (std::size_t i = 0; i < elements.size(); ++i) {
      const bool perInstance = elements[i].inputSlot == kInstanceSlot;
      const GlBuffer* source = perInstance ? instanceBuffer_.get() : vertexBuffer_.get();
      if (source == nullptr) {
        // Unsourced per-instance elements read the attribute's default value.
        glDisableVertexAttribArray(static_cast<GLuint>(i));
        continue;
      }
      // glVertexAttribPointer records the buffer bound at the time of the call, so this bind has
      // to come first. Unbinding after the loop does not undo what was recorded.
      glBindBuffer(GL_ARRAY_BUFFER, source->Name());
      AttributeFormat format = AttributeOf(elements[i].format);
      // The buffer offset and the element offset add up: a vertex offset of 64 and an element at
      // 12 give 76, and with a stride of 32 the next vertex is read at 108.
      const std::uintptr_t offset = (perInstance ? instanceOffset_ : vertexOffset_) + elements[i].offset;
      glEnableVertexAttribArray(static_cast<GLuint>(i));
      glVertexAttribPointer(static_cast<GLuint>(i), format.components, format.type, format.normalized,
                            static_cast<GLsizei>(perInstance ? instanceStride_ : stride_),
                            reinterpret_cast<const void*>(offset));
      // A divisor of 1 advances the attribute once per instance, 0 once per vertex. It is written
      // in both cases because the vertex array still holds the value of an earlier layout.
      glVertexAttribDivisor(static_cast<GLuint>(i), perInstance ? 1 : 0);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }
  // After a layout of three elements this turns off attributes 3 to kShaderSlots - 1, which a
  // longer layout may have left enabled and pointing at its own buffer.
  for (std::size_t i = used; i < static_cast<std::size_t>(kShaderSlots); ++i) {
    glDisableVertexAttribArray(static_cast<GLuint>(i));
    glVertexAttribDivisor(static_cast<GLuint>(i), 0);
  }
  // The index buffer binding is part of the vertex array, so it must be set while that array is
  // bound.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_ ? indexBuffer_->Name() : 0);
}

// A missing state object is replaced by a default-constructed description. Switches are written in
// both directions, since GL would otherwise carry over the setting of the previous draw.
void GlDeviceContext::ApplyFixedFunction() {
  BlendDesc blend = blendState_ ? blendState_->Desc() : BlendDesc{};
  if (blend.enable) {
    glEnable(GL_BLEND);
    glBlendFuncSeparate(BlendOf(blend.src), BlendOf(blend.dest), BlendOf(blend.srcAlpha), BlendOf(blend.destAlpha));
    glBlendEquationSeparate(BlendOpOf(blend.op), BlendOpOf(blend.opAlpha));
  } else {
    glDisable(GL_BLEND);
  }
  glBlendColor(blendFactor_[0], blendFactor_[1], blendFactor_[2], blendFactor_[3]);
  // Bits 0 to 3 of the mask stand for red, green, blue and alpha: a mask of 7 writes the colour
  // and leaves alpha alone, 5 writes red and blue.
  glColorMask((blend.writeMask & 1) != 0, (blend.writeMask & 2) != 0, (blend.writeMask & 4) != 0,
              (blend.writeMask & 8) != 0);

  DepthStencilDesc depth = depthState_ ? depthState_->Desc() : DepthStencilDesc{};
  if (depth.depthEnable) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(ComparisonOf(depth.depthFunc));
    glDepthMask(depth.depthWrite ? GL_TRUE : GL_FALSE);
  } else {
    // With the depth test disabled GL neither compares nor writes depth, whatever `depthWrite`
    // says.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
  }
  glDisable(GL_STENCIL_TEST);

  RasterizerDesc raster = rasterizerState_ ? rasterizerState_->Desc() : RasterizerDesc{};
  glPolygonMode(GL_FRONT_AND_BACK, raster.fill == FillMode::Wireframe ? GL_LINE : GL_FILL);
  if (raster.cull == CullMode::Off) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace(raster.cull == CullMode::Front ? GL_FRONT : GL_BACK);
  }
  // Window coordinates are not flipped, so the winding seen on screen is the
  // one GL sees.
  glFrontFace(raster.frontCounterClockwise ? GL_CCW : GL_CW);
  // Both offsets are switched together because wireframe polygons are drawn in line mode, which
  // the fill offset does not reach. The slope factor is the first argument and the constant bias
  // the second.
  if (raster.depthBias != 0 || raster.slopeScaledDepthBias != 0) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_POLYGON_OFFSET_LINE);
    glPolygonOffset(raster.slopeScaledDepthBias, static_cast<float>(raster.depthBias));
  } else {
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_POLYGON_OFFSET_LINE);
  }
  // Depth clamping is the reverse of clipping: when enabled, geometry beyond the near and far
  // planes is kept and its depth clamped to the range.
  if (raster.depthClip) {
    glDisable(GL_DEPTH_CLAMP);
  } else {
    glEnable(GL_DEPTH_CLAMP);
  }
  if (raster.scissor) {
    glEnable(GL_SCISSOR_TEST);
    Rect rect = scissor_.value_or(Rect{});
    // An inverted rectangle gets size 0 and so lets nothing through; glScissor would refuse a
    // negative size. On a target 720 rows high, top 50 and bottom 250 give height 200 and a GL y
    // of 720 - 50 - 200 = 470.
    int width = std::max(0, rect.right - rect.left), height = std::max(0, rect.bottom - rect.top);
    glScissor(rect.left, TargetHeight() - rect.top - height, width, height);
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
}

void GlDeviceContext::ApplyPipeline(const char* call) {
  // Tested before GL is touched, so a draw without a program changes no state.
  if (!program_) throw std::runtime_error(std::string(call) + ": no shader program is bound");
  // Entering the context may run queued work that makes GL calls of its own, so this comes before
  // the first binding and not between them.
  context_->MakeCurrent();
  glBindFramebuffer(GL_FRAMEBUFFER, context_->DrawFramebuffer());
  glUseProgram(program_->Handle());
  ApplyVertexInput();
  glBindBufferBase(GL_UNIFORM_BUFFER, 0, constantBuffer_ ? constantBuffer_->Name() : 0);
  // The constructor makes no GL calls, so the sampler is created at the first draw, when the
  // context is known to be current.
  if (!defaultSampler_) {
    // Unbound sampler slots read linearly and clamp.
    glGenSamplers(1, &defaultSampler_);
    glSamplerParameteri(defaultSampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(defaultSampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(defaultSampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(defaultSampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  // All units are written on each draw, so no texture of an earlier draw stays readable in an
  // empty slot. A bound sampler object overrides the texture's own filter and wrap settings, which
  // is why empty sampler slots get the default one.
  for (int unit = 0; unit < kShaderSlots; ++unit) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, views_[unit] ? views_[unit]->GlTextureObject()->Name() : 0);
    glBindSampler(static_cast<GLuint>(unit), samplers_[unit] ? samplers_[unit]->Handle() : defaultSampler_);
  }
  // glBindTexture acts on the active unit, so unit 0 is selected again for texture code that runs
  // after this.
  glActiveTexture(GL_TEXTURE0);
  ApplyFixedFunction();
}

void GlDeviceContext::DrawIndexed(std::uint32_t indexCount, std::uint32_t startIndex, std::int32_t baseVertex) {
  if (!indexBuffer_) throw std::runtime_error("DrawIndexed: no index buffer is bound");
  ApplyPipeline("DrawIndexed");
  std::size_t indexSize = indexFormat_ == IndexFormat::R16_UINT ? 2 : 4;
  // GL takes a byte offset into the bound index buffer, passed as a pointer. With 16-bit indices,
  // start index 6 and a buffer offset of 100 give 100 + 6 * 2 = 112. The cast comes before the
  // multiplication so that 64-bit builds do not wrap at 32 bits.
  std::uintptr_t offset = indexOffset_ + std::uintptr_t(startIndex) * indexSize;
  glDrawElementsBaseVertex(TopologyOf(topology_), static_cast<GLsizei>(indexCount),
                           indexFormat_ == IndexFormat::R16_UINT ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(offset), baseVertex);
}

void GlDeviceContext::DrawIndexedInstanced(std::uint32_t indexCount, std::uint32_t instanceCount,
                                           std::uint32_t startIndex, std::int32_t baseVertex) {
  if (!indexBuffer_) throw std::runtime_error("DrawIndexedInstanced: no index buffer is bound");
  // ApplyVertexInput accepts a missing instance buffer and lets such attributes read their default
  // value, which the other draws rely on. An instanced draw needs the records, so it is refused
  // here before any state is applied.
  if (inputLayout_ && inputLayout_->HasInstanceElements() && !instanceBuffer_) {
    throw std::runtime_error("DrawIndexedInstanced: the layout reads per-instance elements but no instance buffer is bound");
  }
  ApplyPipeline("DrawIndexedInstanced");
  std::size_t indexSize = indexFormat_ == IndexFormat::R16_UINT ? 2 : 4;
  std::uintptr_t offset = indexOffset_ + std::uintptr_t(startIndex) * indexSize;
  // `baseVertex` is added to each index after it is fetched and moves only per-vertex attributes;
  // the instance records are still read from the first one on.
  glDrawElementsInstancedBaseVertex(TopologyOf(topology_), static_cast<GLsizei>(indexCount),
                                    indexFormat_ == IndexFormat::R16_UINT ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                                    reinterpret_cast<const void*>(offset), static_cast<GLsizei>(instanceCount),
                                    baseVertex);
}

// Needs no index buffer. `startVertex` counts in vertices from the offset given to
// IASetVertexBuffer, because that offset is already part of the attribute pointers.
void GlDeviceContext::Draw(std::uint32_t vertexCount, std::uint32_t startVertex) {
  ApplyPipeline("Draw");
  glDrawArrays(TopologyOf(topology_), static_cast<GLint>(startVertex), static_cast<GLsizei>(vertexCount));
}

}  // namespace platform::gfx
