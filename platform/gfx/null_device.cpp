#include "platform/gfx/null_device.h"

#include <stdexcept>

#include "platform/gfx/null_objects.h"
#include "platform/gfx/null_recorder.h"
#include "platform/gfx/validation.h"

namespace platform::gfx {
namespace {

// Runs a creation step, logging "<call> -> <name>" or "<call> -> throws".
template <typename Make>
auto LoggedCreation(NullRecorder& recorder, const std::string& call, const char* what, Make make) {
  if (recorder.TakeCreationFailure()) {
    recorder.Log(call + " -> throws");
    throw std::runtime_error(std::string("cannot create ") + what + ": injected failure");
  }
  try {
    auto object = make();
    recorder.Log(call + " -> " + object->Name());
    return object;
  } catch (...) {
    recorder.Log(call + " -> throws");
    throw;
  }
}

}  // namespace

NullDevice::NullDevice()
    : recorder_(std::make_shared<NullRecorder>()), context_(std::make_shared<NullContext>(recorder_)) {}

NullDevice::~NullDevice() = default;

FeatureLevel NullDevice::GetFeatureLevel() const { return featureLevel_; }

std::shared_ptr<DeviceContext> NullDevice::GetImmediateContext() { return context_; }

std::shared_ptr<SwapChain> NullDevice::CreateSwapChain(platform::Window&, int width, int height, Format format,
                                                       int bufferCount) {
  std::string call = "CreateSwapChain(" + std::to_string(width) + ", " + std::to_string(height) + ", " +
                     ToString(format) + ", " + std::to_string(bufferCount) + ")";
  return LoggedCreation(*recorder_, call, "the swap chain", [&] {
    ValidateSwapChainRequest(width, height, format, bufferCount);
    return std::make_shared<NullSwapChain>(recorder_, width, height, format, bufferCount);
  });
}

std::shared_ptr<Texture2D> NullDevice::CreateTexture2D(const Texture2DDesc& desc) {
  return LoggedCreation(*recorder_, "CreateTexture2D(" + DescribeTexture(desc) + ")", "the texture", [&] {
    ValidateTextureDesc(desc, "the texture");
    return std::make_shared<NullTexture>(recorder_, desc);
  });
}

std::shared_ptr<RenderTargetView> NullDevice::CreateRenderTargetView(Texture2D& texture) {
  auto lookup = recorder_->Use(static_cast<const Texture2D*>(&texture), "Texture2D", "CreateRenderTargetView");
  std::string call = "CreateRenderTargetView(" + (lookup.live ? lookup.name : std::string("invalid")) + ")";
  return LoggedCreation(*recorder_, call, "the render target view", [&] {
    if (!lookup.live) throw std::runtime_error("cannot create the render target view: texture is not from this device");
    ValidateRenderTargetSource(texture.Desc());
    return std::make_shared<NullRenderTargetView>(recorder_, static_cast<NullTexture&>(texture).shared_from_this());
  });
}

std::shared_ptr<DepthStencilView> NullDevice::CreateDepthStencilView(Texture2D& texture) {
  auto lookup = recorder_->Use(static_cast<const Texture2D*>(&texture), "Texture2D", "CreateDepthStencilView");
  std::string call = "CreateDepthStencilView(" + (lookup.live ? lookup.name : std::string("invalid")) + ")";
  return LoggedCreation(*recorder_, call, "the depth stencil view", [&] {
    if (!lookup.live) throw std::runtime_error("cannot create the depth stencil view: texture is not from this device");
    ValidateDepthStencilSource(texture.Desc());
    return std::make_shared<NullDepthStencilView>(recorder_, static_cast<NullTexture&>(texture).shared_from_this());
  });
}

std::vector<std::string> NullDevice::Calls() const { return recorder_->Calls(); }

std::vector<std::string> NullDevice::CallsNamed(std::string_view name) const {
  std::vector<std::string> matching;
  for (const std::string& line : recorder_->Calls()) {
    if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 && line[name.size()] == '(') {
      matching.push_back(line);
    }
  }
  return matching;
}

void NullDevice::ClearCalls() { recorder_->ClearCalls(); }

void NullDevice::FailNextPresentWith(Result result) { recorder_->SetPresentFailure(result); }

void NullDevice::FailNextResizeWith(Result result) { recorder_->SetResizeFailure(result); }

void NullDevice::FailNextCreation() { recorder_->SetCreationFailure(); }

void NullDevice::SetFeatureLevel(FeatureLevel level) { featureLevel_ = level; }

std::vector<std::string> NullDevice::LiveObjects() const { return recorder_->LiveObjects(); }

std::vector<std::string> NullDevice::Misuses() const { return recorder_->Misuses(); }

Viewport NullDevice::CurrentViewport() const { return context_->CurrentViewport(); }

std::string NullDevice::BoundRenderTarget() const { return context_->BoundRenderTarget(); }

std::string NullDevice::BoundDepthStencil() const { return context_->BoundDepthStencil(); }

std::shared_ptr<NullDevice> CreateNullDevice() { return std::make_shared<NullDevice>(); }

}  // namespace platform::gfx
