#include "platform/gfx/null_objects.h"

#include <stdexcept>

namespace platform::gfx {

std::string DescribeTexture(const Texture2DDesc& desc) {
  std::string text = std::to_string(desc.width) + "x" + std::to_string(desc.height) + ", " + ToString(desc.format);
  if (desc.mipLevels != 1) text += ", " + std::to_string(desc.mipLevels) + " mips";
  if (desc.renderTarget) text += ", renderTarget";
  if (desc.depthStencil) text += ", depthStencil";
  if (desc.shaderResource) text += ", shaderResource";
  return text;
}

NullObject::NullObject(std::shared_ptr<NullRecorder> recorder, const void* key, const char* kind)
    : recorder_(std::move(recorder)), key_(key), name_(recorder_->Register(key, kind)) {}

NullObject::~NullObject() { recorder_->Unregister(key_); }

NullTexture::NullTexture(std::shared_ptr<NullRecorder> recorder, const Texture2DDesc& desc)
    : NullObject(std::move(recorder), static_cast<const Texture2D*>(this), "Texture2D"), desc_(desc) {}

NullRenderTargetView::NullRenderTargetView(std::shared_ptr<NullRecorder> recorder,
                                           std::shared_ptr<NullTexture> texture)
    : NullObject(std::move(recorder), static_cast<const RenderTargetView*>(this), "RenderTargetView"),
      texture_(std::move(texture)) {}

NullDepthStencilView::NullDepthStencilView(std::shared_ptr<NullRecorder> recorder,
                                           std::shared_ptr<NullTexture> texture)
    : NullObject(std::move(recorder), static_cast<const DepthStencilView*>(this), "DepthStencilView"),
      texture_(std::move(texture)) {}

NullSwapChain::NullSwapChain(std::shared_ptr<NullRecorder> recorder, int width, int height, Format format,
                             int bufferCount)
    : NullObject(std::move(recorder), static_cast<const SwapChain*>(this), "SwapChain"),
      buffer_(MakeBuffer(width, height, format)),
      bufferCount_(bufferCount) {}

std::shared_ptr<NullTexture> NullSwapChain::MakeBuffer(int width, int height, Format format) {
  Texture2DDesc desc;
  desc.width = width;
  desc.height = height;
  desc.format = format;
  desc.renderTarget = true;
  return std::make_shared<NullTexture>(recorder_, desc);
}

Result NullSwapChain::ResizeBuffers(int bufferCount, int width, int height, Format format) {
  std::string call = "ResizeBuffers(" + Name() + ", " + std::to_string(bufferCount) + ", " + std::to_string(width) +
                     ", " + std::to_string(height) + ", " + ToString(format) + ")";
  recorder_->Use(static_cast<const SwapChain*>(this), "SwapChain", "ResizeBuffers");
  Result result = recorder_->TakeResizeFailure();
  if (result == Result::Ok) {
    if (width < 0 || height < 0 || bufferCount < 0 || (format != Format::Unknown && format != Format::B8G8R8A8_UNORM &&
                                                       format != Format::R8G8B8A8_UNORM)) {
      result = Result::Failed;
    } else if (buffer_.use_count() > 1) {
      // The desktop API refuses to resize while its buffers are referenced.
      recorder_->Misuse("ResizeBuffers: " + buffer_->Name() + " of " + Name() + " is still referenced");
      result = Result::Failed;
    } else {
      if (bufferCount != 0) bufferCount_ = bufferCount;
      Format kept = format == Format::Unknown ? buffer_->Desc().format : format;
      buffer_.reset();
      buffer_ = MakeBuffer(width, height, kept);
    }
  }
  recorder_->Log(call + " -> " + ToString(result));
  if (result == Result::DeviceLost) recorder_->MarkDeviceLost();
  return result;
}

Result NullSwapChain::Present(int syncInterval) {
  recorder_->Use(static_cast<const SwapChain*>(this), "SwapChain", "Present");
  Result result = recorder_->TakePresentFailure();
  recorder_->Log("Present(" + Name() + ", " + std::to_string(syncInterval) + ") -> " + ToString(result));
  if (result == Result::DeviceLost) recorder_->MarkDeviceLost();
  return result;
}

std::shared_ptr<Texture2D> NullSwapChain::GetBuffer(int index) {
  recorder_->Use(static_cast<const SwapChain*>(this), "SwapChain", "GetBuffer");
  if (index != 0) {
    recorder_->Log("GetBuffer(" + Name() + ", " + std::to_string(index) + ") -> throws");
    throw std::runtime_error("cannot get swap chain buffer " + std::to_string(index) + ": only buffer 0 is accessible");
  }
  recorder_->Log("GetBuffer(" + Name() + ", 0) -> " + buffer_->Name());
  return buffer_;
}

NullContext::NullContext(std::shared_ptr<NullRecorder> recorder) : recorder_(std::move(recorder)) {}

void NullContext::OMSetRenderTargets(RenderTargetView* rtv, DepthStencilView* dsv) {
  std::string targetName = "null", depthName = "null";
  std::shared_ptr<NullRenderTargetView> target;
  std::shared_ptr<NullDepthStencilView> depth;
  if (rtv) {
    auto lookup = recorder_->Use(static_cast<const RenderTargetView*>(rtv), "RenderTargetView", "OMSetRenderTargets");
    if (lookup.live) {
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
  boundTarget_ = std::move(target);
  boundDepth_ = std::move(depth);
  recorder_->Log("OMSetRenderTargets(" + targetName + ", " + depthName + ")");
}

void NullContext::ClearRenderTargetView(RenderTargetView& rtv, const float rgba[4]) {
  auto lookup = recorder_->Use(static_cast<const RenderTargetView*>(&rtv), "RenderTargetView", "ClearRenderTargetView");
  recorder_->Log("ClearRenderTargetView(" + (lookup.live ? lookup.name : std::string("invalid")) + ", " +
                 FormatFloat(rgba[0]) + ", " + FormatFloat(rgba[1]) + ", " + FormatFloat(rgba[2]) + ", " +
                 FormatFloat(rgba[3]) + ")");
}

void NullContext::ClearDepthStencilView(DepthStencilView& dsv, float depth, uint8_t stencil) {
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

Viewport NullContext::CurrentViewport() const { return viewport_; }

std::string NullContext::BoundRenderTarget() const { return boundTarget_ ? boundTarget_->Name() : "null"; }

std::string NullContext::BoundDepthStencil() const { return boundDepth_ ? boundDepth_->Name() : "null"; }

}  // namespace platform::gfx
