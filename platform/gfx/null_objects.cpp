/*
 * Keeps the null device's objects and pipeline state in memory and turns calls on them into log
 * lines. Objects register with the recorder on construction and unregister on destruction, keyed
 * by the address of their interface part. The context's setters resolve a pointer to an owning
 * reference, store it and log the call; the binding then lasts until the next call of that setter.
 * A draw checks what is bound, copies it into a NullDraw and logs itself, so a draw record
 * reflects the setters that ran before it. The swap chain owns one texture, which a successful
 * resize replaces.
 */
#include "platform/gfx/null_objects.h"

#include <cstring>
#include <stdexcept>

#include "platform/gfx/validation.h"

namespace platform::gfx {

// Leaves out what is usual to keep log lines short: a mip count of 1 and flags that are off are
// not mentioned, while 4 levels add ", 4 mips".
std::string DescribeTexture(const Texture2DDesc& desc) {
  std::string text = std::to_string(desc.width) + "x" + std::to_string(desc.height) + ", " + ToString(desc.format);
  if (desc.mipLevels != 1) text += ", " + std::to_string(desc.mipLevels) + " mips";
  if (desc.renderTarget) text += ", renderTarget";
  if (desc.depthStencil) text += ", depthStencil";
  if (desc.shaderResource) text += ", shaderResource";
  return text;
}

// The key is passed in because this base's own address may differ from the interface address that
// later lookups use. Registration goes through recorder_, since the parameter has already been
// moved from.
NullObject::NullObject(std::shared_ptr<NullRecorder> recorder, const void* key, const char* kind)
    : recorder_(std::move(recorder)), key_(key), name_(recorder_->Register(key, kind)) {}

// Base destructors run after the derived members are gone, so key_ is only an identifier here. A
// view holding the last reference to its texture therefore unregisters the texture before itself.
NullObject::~NullObject() { recorder_->Unregister(key_); }

// The cast must name the same interface type that the Use calls cast to, or lookups would miss
// this object. The other constructors follow the same rule.
NullTexture::NullTexture(std::shared_ptr<NullRecorder> recorder, const Texture2DDesc& desc)
    : NullObject(std::move(recorder), static_cast<const Texture2D*>(this), "Texture2D"), desc_(desc) {}

// The view takes shared ownership of its texture, so releasing the caller's texture pointer does
// not end the texture's life while the view exists.
NullRenderTargetView::NullRenderTargetView(std::shared_ptr<NullRecorder> recorder,
                                           std::shared_ptr<NullTexture> texture)
    : NullObject(std::move(recorder), static_cast<const RenderTargetView*>(this), "RenderTargetView"),
      texture_(std::move(texture)) {}

NullDepthStencilView::NullDepthStencilView(std::shared_ptr<NullRecorder> recorder,
                                           std::shared_ptr<NullTexture> texture)
    : NullObject(std::move(recorder), static_cast<const DepthStencilView*>(this), "DepthStencilView"),
      texture_(std::move(texture)) {}

NullShaderResourceView::NullShaderResourceView(std::shared_ptr<NullRecorder> recorder,
                                               std::shared_ptr<NullTexture> texture)
    : NullObject(std::move(recorder), static_cast<const ShaderResourceView*>(this), "ShaderResourceView"),
      texture_(std::move(texture)) {}

// The byte vector starts zero-filled, so a buffer created without initial data reads as zeros.
NullBuffer::NullBuffer(std::shared_ptr<NullRecorder> recorder, const BufferDesc& desc, const void* initialData)
    : NullObject(std::move(recorder), static_cast<const Buffer*>(this), "Buffer"), desc_(desc), bytes_(desc.byteWidth) {
  // Exactly byteWidth bytes are read, so the source must be at least that long.
  if (initialData) std::memcpy(bytes_.data(), initialData, desc.byteWidth);
}

// The given name is kept apart from the one the base gets from the recorder, which is told only
// the key and the kind.
NullShader::NullShader(std::shared_ptr<NullRecorder> recorder, ShaderStage stage, std::string name)
    : NullObject(std::move(recorder), static_cast<const Shader*>(this), "Shader"), stage_(stage), name_(std::move(name)) {}

NullShaderProgram::NullShaderProgram(std::shared_ptr<NullRecorder> recorder, std::string name)
    : NullObject(std::move(recorder), static_cast<const ShaderProgram*>(this), "ShaderProgram"),
      name_(std::move(name)) {}

NullInputLayout::NullInputLayout(std::shared_ptr<NullRecorder> recorder, std::vector<Element> elements)
    : NullObject(std::move(recorder), static_cast<const InputLayout*>(this), "InputLayout"),
      elements_(std::move(elements)) {}

// MakeBuffer uses the inherited recorder_, which is ready because bases are initialised before
// members. The chain is thus registered ahead of its buffer.
NullSwapChain::NullSwapChain(std::shared_ptr<NullRecorder> recorder, int width, int height, Format format,
                             int bufferCount)
    : NullObject(std::move(recorder), static_cast<const SwapChain*>(this), "SwapChain"),
      buffer_(MakeBuffer(width, height, format)),
      bufferCount_(bufferCount) {}

// Used for the first buffer and for each replacement, so both are render targets. Fields not set
// here keep the defaults of Texture2DDesc.
std::shared_ptr<NullTexture> NullSwapChain::MakeBuffer(int width, int height, Format format) {
  Texture2DDesc desc;
  desc.width = width;
  desc.height = height;
  desc.format = format;
  desc.renderTarget = true;
  return std::make_shared<NullTexture>(recorder_, desc);
}

Result NullSwapChain::ResizeBuffers(int bufferCount, int width, int height, Format format) {
  // Composed up front so the log shows the arguments as passed, including a 0 or Unknown that
  // means "keep".
  std::string call = "ResizeBuffers(" + Name() + ", " + std::to_string(bufferCount) + ", " + std::to_string(width) +
                     ", " + std::to_string(height) + ", " + ToString(format) + ")";
  recorder_->Use(static_cast<const SwapChain*>(this), "SwapChain", "ResizeBuffers");
  // An injected result other than Ok skips the checks and the work, leaving the old buffer in
  // place.
  Result result = recorder_->TakeResizeFailure();
  if (result == Result::Ok) {
    // Negative values fail, but zero passes. Of the formats, only Unknown and these two 8-bit ones
    // are accepted.
    if (width < 0 || height < 0 || bufferCount < 0 || (format != Format::Unknown && format != Format::B8G8R8A8_UNORM &&
                                                       format != Format::R8G8B8A8_UNORM)) {
      result = Result::Failed;
    } else if (buffer_.use_count() > 1) {
      // The desktop API refuses to resize while its buffers are referenced.
      recorder_->Misuse("ResizeBuffers: " + buffer_->Name() + " of " + Name() + " is still referenced");
      // A use count of 1 means only the chain holds the buffer. A pointer kept from GetBuffer or a
      // view of it raises the count, and so does a view still bound in the context, so callers
      // have to unbind and release before resizing.
      result = Result::Failed;
    } else {
      // A count of 0 keeps the current number of buffers.
      if (bufferCount != 0) bufferCount_ = bufferCount;
      // Unknown keeps the current format, which has to be read before the old buffer is released
      // on the next line.
      Format kept = format == Format::Unknown ? buffer_->Desc().format : format;
      // Releasing first lets the old texture unregister before its replacement registers, so the
      // two are never listed as alive together.
      buffer_.reset();
      buffer_ = MakeBuffer(width, height, kept);
    }
  }
  recorder_->Log(call + " -> " + ToString(result));
  // The loss is marked after the line is logged, and objects created up to now count as stale from
  // here on. The caller must recreate them.
  if (result == Result::DeviceLost) recorder_->MarkDeviceLost();
  return result;
}

Result NullSwapChain::Present(int syncInterval) {
  // The lookup result is not used: a stale chain is noted by the recorder, yet the call goes on
  // and returns its result.
  recorder_->Use(static_cast<const SwapChain*>(this), "SwapChain", "Present");
  Result result = recorder_->TakePresentFailure();
  recorder_->Log("Present(" + Name() + ", " + std::to_string(syncInterval) + ") -> " + ToString(result));
  if (result == Result::DeviceLost) recorder_->MarkDeviceLost();
  return result;
}

std::shared_ptr<Texture2D> NullSwapChain::GetBuffer(int index) {
  recorder_->Use(static_cast<const SwapChain*>(this), "SwapChain", "GetBuffer");
  // Only index 0 exists, whatever buffer count the chain was created with. The refusal is logged
  // before the throw.
  if (index != 0) {
    recorder_->Log("GetBuffer(" + Name() + ", " + std::to_string(index) + ") -> throws");
    throw std::runtime_error("cannot get swap chain buffer " + std::to_string(index) + ": only buffer 0 is accessible");
  }
  recorder_->Log("GetBuffer(" + Name() + ", 0) -> " + buffer_->Name());
  // The caller becomes a co-owner, and ResizeBuffers fails until that pointer is released.
  return buffer_;
}

NullContext::NullContext(std::shared_ptr<NullRecorder> recorder) : recorder_(std::move(recorder)) {}

// Null arguments log as "null", dead or foreign ones as "invalid". Neither is bound.
void NullContext::OMSetRenderTargets(RenderTargetView* rtv, DepthStencilView* dsv) {
  std::string targetName = "null", depthName = "null";
  std::shared_ptr<NullRenderTargetView> target;
  std::shared_ptr<NullDepthStencilView> depth;
  if (rtv) {
    auto lookup = recorder_->Use(static_cast<const RenderTargetView*>(rtv), "RenderTargetView", "OMSetRenderTargets");
    if (lookup.live) {
      // The context keeps the view alive while it is bound, and through the view its texture, even
      // if the caller drops both.
      target = static_cast<NullRenderTargetView*>(rtv)->shared_from_this();
      targetName = lookup.name;
    } else {
      targetName = "invalid";
    }
  }
  if (dsv) {
    auto lookup = recorder_->Use(static_cast<const DepthStencilView*>(dsv), "DepthStencilView", "OMSetRenderTargets");
    if (lookup.live) {
      depth = static_cast<NullDepthStencilView*>(dsv)->shared_from_this();
      depthName = lookup.name;
    } else {
      depthName = "invalid";
    }
  }
  // Both slots are replaced on each call, so passing a target with a null depth view also unbinds
  // the previous depth view.
  boundTarget_ = std::move(target);
  boundDepth_ = std::move(depth);
  recorder_->Log("OMSetRenderTargets(" + targetName + ", " + depthName + ")");
}

void NullContext::ClearRenderTargetView(RenderTargetView& rtv, const float rgba[4]) {
  // Only the name from the lookup is used, so a view that is no longer live is never read. No
  // pixels are kept, hence nothing is cleared.
  auto lookup = recorder_->Use(static_cast<const RenderTargetView*>(&rtv), "RenderTargetView", "ClearRenderTargetView");
  recorder_->Log("ClearRenderTargetView(" + (lookup.live ? lookup.name : std::string("invalid")) + ", " +
                 FormatFloat(rgba[0]) + ", " + FormatFloat(rgba[1]) + ", " + FormatFloat(rgba[2]) + ", " +
                 FormatFloat(rgba[3]) + ")");
}

void NullContext::ClearDepthStencilView(DepthStencilView& dsv, float depth, uint8_t stencil) {
  // std::to_string promotes the stencil byte to int, so 255 is logged as "255" and not as a
  // character.
  auto lookup = recorder_->Use(static_cast<const DepthStencilView*>(&dsv), "DepthStencilView", "ClearDepthStencilView");
  recorder_->Log("ClearDepthStencilView(" + (lookup.live ? lookup.name : std::string("invalid")) + ", " +
                 FormatFloat(depth) + ", " + std::to_string(stencil) + ")");
}

void NullContext::RSSetViewports(const Viewport& viewport) {
  viewport_ = viewport;
  recorder_->Log("RSSetViewports(" + FormatFloat(viewport.x) + ", " + FormatFloat(viewport.y) + ", " +
                 FormatFloat(viewport.width) + ", " + FormatFloat(viewport.height) + ", " +
                 FormatFloat(viewport.minDepth) + ", " + FormatFloat(viewport.maxDepth) + ")");
}

void NullContext::Flush() { recorder_->Log("Flush()"); }

// Turns an interface pointer into an owning pointer to the concrete type and sets name for the
// log. Null yields "null" and an unknown object "invalid", both with an empty result, so a setter
// that stores the result unbinds its slot in either case.
template <typename Concrete, typename Interface>
std::shared_ptr<Concrete> NullContext::Resolve(Interface* object, const char* kind, const char* call,
                                               std::string& name) {
  if (!object) {
    name = "null";
    return nullptr;
  }
  auto lookup = recorder_->Use(static_cast<const Interface*>(object), kind, call);
  if (!lookup.live) {
    name = "invalid";
    return nullptr;
  }
  name = lookup.name;
  // The downcast is valid only because the lookup above found this address live; it must not move
  // ahead of that check.
  return static_cast<Concrete*>(object)->shared_from_this();
}

void NullContext::IASetInputLayout(InputLayout* layout) {
  std::string name;
  inputLayout_ = Resolve<NullInputLayout>(layout, "InputLayout", "IASetInputLayout", name);
  recorder_->Log("IASetInputLayout(" + name + ")");
}

void NullContext::IASetVertexBuffer(Buffer* buffer, std::uint32_t stride, std::uint32_t offset) {
  std::string name;
  vertexBuffer_ = Resolve<NullBuffer>(buffer, "Buffer", "IASetVertexBuffer", name);
  // A buffer of the wrong kind is reported but stays bound, so the following draws still record
  // it.
  if (vertexBuffer_ && vertexBuffer_->Desc().kind != BufferKind::Vertex) {
    recorder_->Misuse("IASetVertexBuffer: " + name + " is not a vertex buffer");
  }
  stride_ = stride;
  vertexOffset_ = offset;
  recorder_->Log("IASetVertexBuffer(" + name + ", " + std::to_string(stride) + ", " + std::to_string(offset) + ")");
}

void NullContext::IASetInstanceBuffer(Buffer* buffer, std::uint32_t stride, std::uint32_t offset) {
  std::string name;
  instanceBuffer_ = Resolve<NullBuffer>(buffer, "Buffer", "IASetInstanceBuffer", name);
  // Instance data has no buffer kind of its own and is expected in a vertex buffer.
  if (instanceBuffer_ && instanceBuffer_->Desc().kind != BufferKind::Vertex) {
    recorder_->Misuse("IASetInstanceBuffer: " + name + " is not a vertex buffer");
  }
  instanceStride_ = stride;
  instanceOffset_ = offset;
  recorder_->Log("IASetInstanceBuffer(" + name + ", " + std::to_string(stride) + ", " + std::to_string(offset) + ")");
}

void NullContext::IASetIndexBuffer(Buffer* buffer, IndexFormat format, std::uint32_t offset) {
  std::string name;
  indexBuffer_ = Resolve<NullBuffer>(buffer, "Buffer", "IASetIndexBuffer", name);
  if (indexBuffer_ && indexBuffer_->Desc().kind != BufferKind::Index) {
    recorder_->Misuse("IASetIndexBuffer: " + name + " is not an index buffer");
  }
  indexFormat_ = format;
  // The offset counts bytes, not indices: CheckIndexedDraw adds it to a byte position.
  indexOffset_ = offset;
  recorder_->Log("IASetIndexBuffer(" + name + ", " + ToString(format) + ", " + std::to_string(offset) + ")");
}

void NullContext::IASetPrimitiveTopology(PrimitiveTopology topology) {
  topology_ = topology;
  recorder_->Log(std::string("IASetPrimitiveTopology(") + ToString(topology) + ")");
}

void NullContext::SetShaderProgram(ShaderProgram* program) {
  std::string name;
  program_ = Resolve<NullShaderProgram>(program, "ShaderProgram", "SetShaderProgram", name);
  recorder_->Log("SetShaderProgram(" + name + ")");
}

void NullContext::SetConstantBuffer(Buffer* buffer) {
  std::string name;
  constantBuffer_ = Resolve<NullBuffer>(buffer, "Buffer", "SetConstantBuffer", name);
  if (constantBuffer_ && constantBuffer_->Desc().kind != BufferKind::Constant) {
    recorder_->Misuse("SetConstantBuffer: " + name + " is not a constant buffer");
  }
  recorder_->Log("SetConstantBuffer(" + name + ")");
}

void NullContext::PSSetShaderResources(int startSlot, int count, ShaderResourceView* const* views) {
  // Checked before the loop because startSlot + i indexes views_ directly.
  ValidateSlots("PSSetShaderResources", startSlot, count);
  std::string line = "PSSetShaderResources(" + std::to_string(startSlot);
  for (int i = 0; i < count; ++i) {
    std::string name;
    // views[0] lands in startSlot. A null or invalid entry empties its slot, and slots outside the
    // range keep what they had.
    views_[startSlot + i] = Resolve<NullShaderResourceView>(views[i], "ShaderResourceView", "PSSetShaderResources", name);
    line += ", " + name;
  }
  recorder_->Log(line + ")");
}

void NullContext::PSSetSamplers(int startSlot, int count, SamplerState* const* samplers) {
  ValidateSlots("PSSetSamplers", startSlot, count);
  std::string line = "PSSetSamplers(" + std::to_string(startSlot);
  for (int i = 0; i < count; ++i) {
    std::string name;
    // Sampler slots follow the same rules as the view slots but are stored separately, so a view
    // can be changed without touching its sampler.
    samplers_[startSlot + i] = Resolve<NullSamplerState>(samplers[i], "SamplerState", "PSSetSamplers", name);
    line += ", " + name;
  }
  recorder_->Log(line + ")");
}

void NullContext::OMSetBlendState(BlendState* state, const float blendFactor[4], std::uint32_t sampleMask) {
  std::string name;
  blendState_ = Resolve<NullBlendState>(state, "BlendState", "OMSetBlendState", name);
  // A null factor is logged as four ones. Factor and sample mask appear only in the log; the draw
  // records carry just the state's name and description.
  std::string factor = blendFactor ? FormatFloat(blendFactor[0]) + ", " + FormatFloat(blendFactor[1]) + ", " +
                                         FormatFloat(blendFactor[2]) + ", " + FormatFloat(blendFactor[3])
                                   : std::string("1, 1, 1, 1");
  recorder_->Log("OMSetBlendState(" + name + ", " + factor + ", " + std::to_string(sampleMask) + ")");
}

void NullContext::OMSetDepthStencilState(DepthStencilState* state, std::uint32_t stencilRef) {
  std::string name;
  depthState_ = Resolve<NullDepthStencilState>(state, "DepthStencilState", "OMSetDepthStencilState", name);
  // The stencil reference is likewise logged but not stored for later draws.
  recorder_->Log("OMSetDepthStencilState(" + name + ", " + std::to_string(stencilRef) + ")");
}

void NullContext::RSSetState(RasterizerState* state) {
  std::string name;
  rasterizerState_ = Resolve<NullRasterizerState>(state, "RasterizerState", "RSSetState", name);
  recorder_->Log("RSSetState(" + name + ")");
}

void NullContext::RSSetScissorRects(int count, const Rect* rects) {
  ValidateScissorCount(count);
  // A count of 0 removes the scissor and returns before rects is read, so rects may be null in
  // that case.
  if (count == 0) {
    scissor_.reset();
    recorder_->Log("RSSetScissorRects(0)");
    return;
  }
  scissor_ = rects[0];
  recorder_->Log("RSSetScissorRects(1, " + std::to_string(rects[0].left) + ", " + std::to_string(rects[0].top) +
                 ", " + std::to_string(rects[0].right) + ", " + std::to_string(rects[0].bottom) + ")");
}

void NullContext::UpdateBuffer(Buffer& buffer, const void* data, std::size_t bytes) {
  std::string name;
  auto concrete = Resolve<NullBuffer>(&buffer, "Buffer", "UpdateBuffer", name);
  // Logged before the checks, so an update that is then refused still appears in the call log.
  recorder_->Log("UpdateBuffer(" + name + ", " + std::to_string(bytes) + ")");
  if (!concrete) return;
  // The size must be checked against the buffer before the copy below, which would otherwise write
  // past its end. The copy starts at byte 0, and bytes beyond the given length keep their old
  // values.
  ValidateUpdate(concrete->Desc(), bytes);
  std::memcpy(concrete->Bytes().data(), data, bytes);
}

// Copies the bound state by value, so later setters and updates do not alter a recorded draw.
// Fields of unbound objects keep NullDraw's defaults, and the draw calls fill in counts and start
// positions themselves.
NullDraw NullContext::Snapshot(std::string call) const {
  NullDraw draw;
  draw.call = std::move(call);
  if (program_) draw.program = program_->Name();
  if (inputLayout_) draw.inputLayout = inputLayout_->Name();
  if (vertexBuffer_) {
    draw.vertexBuffer = vertexBuffer_->Name();
    // Vertex bytes are copied only from dynamic buffers; for a static one the record has just the
    // name.
    if (vertexBuffer_->Desc().dynamic) draw.vertices = vertexBuffer_->Bytes();
  }
  if (indexBuffer_) draw.indexBuffer = indexBuffer_->Name();
  if (constantBuffer_) {
    draw.constantBuffer = constantBuffer_->Name();
    // Constants are copied for each draw, so two draws with an UpdateBuffer between them show
    // different values.
    draw.constants = constantBuffer_->Bytes();
  }
  if (blendState_) {
    draw.blendState = blendState_->Name();
    draw.blend = blendState_->Desc();
  }
  if (depthState_) {
    draw.depthStencilState = depthState_->Name();
    draw.depth = depthState_->Desc();
  }
  if (rasterizerState_) {
    draw.rasterizerState = rasterizerState_->Name();
    draw.rasterizer = rasterizerState_->Desc();
  }
  // Strides and offsets are those of the last setter call, even if that call bound no buffer.
  draw.stride = stride_;
  draw.vertexOffset = vertexOffset_;
  draw.indexOffset = indexOffset_;
  draw.indexFormat = indexFormat_;
  draw.topology = topology_;
  for (int i = 0; i < kShaderSlots; ++i) {
    draw.textures[i] = views_[i] ? views_[i]->Name() : "null";
    draw.samplers[i] = samplers_[i] ? samplers_[i]->Name() : "null";
  }
  draw.scissor = scissor_;
  draw.viewport = viewport_;
  return draw;
}

// Shared by both indexed draws. Problems are only reported, and the draw is still recorded
// afterwards.
void NullContext::CheckIndexedDraw(const std::string& call, std::uint32_t indexCount, std::uint32_t startIndex) {
  if (!program_) recorder_->Misuse(call + ": no shader program bound");
  if (!inputLayout_ || !vertexBuffer_ || !indexBuffer_) recorder_->Misuse(call + ": input assembly incomplete");
  // With 16-bit indices at offset 0, start 6 and count 6 end at byte (6 + 6) * 2 = 24, which just
  // fits a 24-byte buffer; start 7 would need 26. The cast to std::size_t makes the sum use that
  // type instead of 32-bit arithmetic.
  std::size_t indexSize = indexFormat_ == IndexFormat::R16_UINT ? 2 : 4;
  if (indexBuffer_ && indexOffset_ + (std::size_t(startIndex) + indexCount) * indexSize > indexBuffer_->Desc().byteWidth) {
    recorder_->Misuse(call + ": reads past the end of " + indexBuffer_->Name());
  }
}

void NullContext::DrawIndexed(std::uint32_t indexCount, std::uint32_t startIndex, std::int32_t baseVertex) {
  std::string call = "DrawIndexed(" + std::to_string(indexCount) + ", " + std::to_string(startIndex) + ", " +
                     std::to_string(baseVertex) + ")";
  CheckIndexedDraw(call, indexCount, startIndex);
  // The snapshot is taken at the moment of the call, after the checks, and completed with the
  // arguments that only this call knows.
  NullDraw draw = Snapshot(call);
  draw.count = indexCount;
  draw.start = startIndex;
  draw.baseVertex = baseVertex;
  draws_.push_back(std::move(draw));
  recorder_->Log(call);
}

void NullContext::DrawIndexedInstanced(std::uint32_t indexCount, std::uint32_t instanceCount, std::uint32_t startIndex,
                                       std::int32_t baseVertex) {
  std::string call = "DrawIndexedInstanced(" + std::to_string(indexCount) + ", " + std::to_string(instanceCount) +
                     ", " + std::to_string(startIndex) + ", " + std::to_string(baseVertex) + ")";
  CheckIndexedDraw(call, indexCount, startIndex);
  if (!recorder_->Instancing()) recorder_->Misuse(call + ": the device offers no instanced drawing");
  // Only a layout with per-instance elements needs an instance buffer, so a missing one is not
  // reported for other layouts.
  const bool perInstance = inputLayout_ && inputLayout_->HasInstanceElements();
  if (perInstance && !instanceBuffer_) recorder_->Misuse(call + ": no instance buffer bound for the per-instance elements");
  NullDraw draw = Snapshot(call);
  draw.count = indexCount;
  draw.start = startIndex;
  draw.baseVertex = baseVertex;
  draw.instances = instanceCount;
  if (instanceBuffer_) {
    draw.instanceBuffer = instanceBuffer_->Name();
    draw.instanceStride = instanceStride_;
    draw.instanceOffset = instanceOffset_;
    const std::vector<std::uint8_t>& bytes = instanceBuffer_->Bytes();
    const std::size_t begin = instanceOffset_;
    // The range is in bytes: offset 32 with 3 instances of stride 16 covers bytes 32 up to 80.
    const std::size_t end = begin + std::size_t(instanceCount) * instanceStride_;
    // A stride smaller than the layout's instance data would make one record's elements run into
    // the next.
    if (perInstance && instanceStride_ < inputLayout_->Stride(kInstanceSlot)) {
      recorder_->Misuse(call + ": instance records of " + std::to_string(instanceStride_) +
                        " bytes are shorter than the layout's per-instance elements");
    }
    if (perInstance && end > bytes.size()) {
      // An overrun counts as misuse only if the layout reads per-instance data. Otherwise it is
      // ignored, and in both cases instanceData stays empty.
      recorder_->Misuse(call + ": reads past the end of " + instanceBuffer_->Name());
    } else if (end <= bytes.size()) {
      // Reached when the range fits, even for a layout that reads no instance data. Since end is
      // not below begin, checking end alone covers both iterators.
      draw.instanceData.assign(bytes.begin() + static_cast<std::ptrdiff_t>(begin),
                               bytes.begin() + static_cast<std::ptrdiff_t>(end));
    }
  }
  draws_.push_back(std::move(draw));
  recorder_->Log(call);
}

void NullContext::Draw(std::uint32_t vertexCount, std::uint32_t startVertex) {
  std::string call = "Draw(" + std::to_string(vertexCount) + ", " + std::to_string(startVertex) + ")";
  // Only the program is checked here: a non-indexed draw without a layout or vertex buffer is not
  // reported.
  if (!program_) recorder_->Misuse(call + ": no shader program bound");
  NullDraw draw = Snapshot(call);
  draw.count = vertexCount;
  draw.start = startVertex;
  draws_.push_back(std::move(draw));
  recorder_->Log(call);
}

// Returns a copy, so a caller's list survives a later ClearDraws.
std::vector<NullDraw> NullContext::Draws() const { return draws_; }

void NullContext::ClearDraws() { draws_.clear(); }

Viewport NullContext::CurrentViewport() const { return viewport_; }

// Gives "null" after an invalid view was passed too, because OMSetRenderTargets then leaves the
// slot empty; only the log line says "invalid".
std::string NullContext::BoundRenderTarget() const { return boundTarget_ ? boundTarget_->Name() : "null"; }

std::string NullContext::BoundDepthStencil() const { return boundDepth_ ? boundDepth_->Name() : "null"; }

}  // namespace platform::gfx
