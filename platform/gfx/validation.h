#pragma once

#include "platform/gfx/device.h"

// Checks shared by every backend, so both reject the same requests.
namespace platform::gfx {

// Throws std::runtime_error("cannot create <what>: <reason>").
void ValidateTextureDesc(const Texture2DDesc&, const char* what);
void ValidateSwapChainRequest(int width, int height, Format, int bufferCount);
void ValidateRenderTargetSource(const Texture2DDesc&);
void ValidateDepthStencilSource(const Texture2DDesc&);

bool IsColourFormat(Format);
// Storage size for a requested size: zero becomes one so nothing is 0x0.
int StorageExtent(int requested);

}  // namespace platform::gfx

namespace platform::gfx {

// More shared checks; each throws std::runtime_error("cannot create <what>: <reason>")
// or, for slots, std::out_of_range.
void ValidateBufferRequest(const BufferDesc&, const void* initialData);
void ValidateTextureData(const Texture2DDesc&, const SubresourceData* initialData);
// Element offsets packed in order.
std::vector<InputLayout::Element> LayoutElements(const InputElement* elements, std::size_t count,
                                                 const Shader& vertexStage);
void ValidateShaderSource(ShaderStage, std::string_view source, const std::string& name);
void ValidateProgramStages(const Shader& vertexStage, const Shader& pixelStage);
void ValidateDepthStencilDesc(const DepthStencilDesc&);
void ValidateSamplerDesc(const SamplerDesc&);
void ValidateSlots(const char* call, int startSlot, int count);
void ValidateScissorCount(int count);
void ValidateUpdate(const BufferDesc&, std::size_t bytes);

}  // namespace platform::gfx
