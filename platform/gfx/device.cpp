/*
 * Holds the shared, device-independent parts of the graphics interface: the defaulted destructors
 * of its classes, two queries over the elements of an input layout, and the names of enum values
 * as text. The queries rely only on Elements(), so they work for every layout class that provides
 * it.
 */
#include "platform/gfx/device.h"

#include <algorithm>

namespace platform::gfx {

Texture2D::~Texture2D() = default;
RenderTargetView::~RenderTargetView() = default;
DepthStencilView::~DepthStencilView() = default;
DeviceContext::~DeviceContext() = default;
SwapChain::~SwapChain() = default;
Device::~Device() = default;
ShaderResourceView::~ShaderResourceView() = default;
Buffer::~Buffer() = default;
InputLayout::~InputLayout() = default;
Shader::~Shader() = default;
ShaderProgram::~ShaderProgram() = default;
BlendState::~BlendState() = default;
DepthStencilState::~DepthStencilState() = default;
RasterizerState::~RasterizerState() = default;
SamplerState::~SamplerState() = default;

std::size_t InputLayout::Stride(std::uint32_t inputSlot) const {
  std::size_t stride = 0;
  for (const Element& element : Elements()) {
    // The stride is the furthest end of an element in the slot, whatever their order: 12 bytes at
    // offset 0 and 8 at offset 12 give 20. A slot without elements gives 0, and padding after the
    // last element is not counted.
    if (element.inputSlot == inputSlot) stride = std::max(stride, element.offset + SizeOf(element.format));
  }
  return stride;
}

bool InputLayout::HasInstanceElements() const {
  for (const Element& element : Elements()) {
    if (element.inputSlot == kInstanceSlot) return true;
  }
  return false;
}

const char* ToString(Result result) {
  switch (result) {
    case Result::Ok: return "Ok";
    case Result::DeviceLost: return "DeviceLost";
    case Result::Failed: return "Failed";
  }
  // Reached only by a value that is none of the cases above, such as one cast from an integer.
  return "?";
}

const char* ToString(Format format) {
  switch (format) {
    case Format::Unknown: return "Unknown";
    case Format::B8G8R8A8_UNORM: return "B8G8R8A8_UNORM";
    case Format::R8G8B8A8_UNORM: return "R8G8B8A8_UNORM";
    case Format::D24_UNORM_S8_UINT: return "D24_UNORM_S8_UINT";
  }
  return "?";
}

const char* ToString(FeatureLevel level) {
  switch (level) {
    case FeatureLevel::Level_10_0: return "10.0";
    case FeatureLevel::Level_10_1: return "10.1";
    case FeatureLevel::Level_11_0: return "11.0";
    case FeatureLevel::Level_11_1: return "11.1";
  }
  return "?";
}

}  // namespace platform::gfx
