/*
 * Checks requests for device objects before a backend acts on them. A check returns quietly when
 * the request is acceptable and throws at the first broken rule, so the order of tests decides
 * which reason the caller sees. Creation checks throw through Fail or Refuse, which share one
 * message form, while the shader source, slot, scissor and update checks build their own messages.
 * LayoutElements also produces a result: the element list with its byte offsets worked out.
 * Nothing here keeps state between calls.
 */
#include "platform/gfx/validation.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gfx {
namespace {

[[noreturn]] void Fail(const char* what, const std::string& reason) {
  throw std::runtime_error(std::string("cannot create ") + what + ": " + reason);
}

}  // namespace

// Shared by the render target and swap chain checks, so both accept the same two formats.
bool IsColourFormat(Format format) {
  return format == Format::B8G8R8A8_UNORM || format == Format::R8G8B8A8_UNORM;
}

// Raises zero to 1 and leaves positive sizes alone. A negative size would also become 1, so
// ValidateTextureDesc has to see the raw size first.
int StorageExtent(int requested) { return std::max(requested, 1); }

// A width or height of zero passes, because StorageExtent gives it storage of 1.
void ValidateTextureDesc(const Texture2DDesc& desc, const char* what) {
  if (desc.width < 0 || desc.height < 0) {
    Fail(what, "negative size " + std::to_string(desc.width) + "x" + std::to_string(desc.height));
  }
  if (desc.mipLevels < 1) Fail(what, "mipLevels must be at least 1");
  if (desc.arraySize != 1) Fail(what, "texture arrays are not supported");
  if (desc.format == Format::Unknown) Fail(what, "format is Unknown");
  // Ruling out both flags together here means at most one of the two format rules below can apply.
  if (desc.renderTarget && desc.depthStencil) Fail(what, "a texture cannot be both render target and depth stencil");
  if (desc.depthStencil && desc.format != Format::D24_UNORM_S8_UINT) {
    Fail(what, std::string("depth stencil needs D24_UNORM_S8_UINT, not ") + ToString(desc.format));
  }
  // A texture with neither flag skips both format rules and may have any format but Unknown.
  if (desc.renderTarget && !IsColourFormat(desc.format)) {
    Fail(what, std::string("render target needs a colour format, not ") + ToString(desc.format));
  }
}

// As with textures, a zero size is accepted and only negative sizes are refused.
void ValidateSwapChainRequest(int width, int height, Format format, int bufferCount) {
  if (width < 0 || height < 0) {
    Fail("the swap chain", "negative size " + std::to_string(width) + "x" + std::to_string(height));
  }
  if (!IsColourFormat(format)) Fail("the swap chain", std::string("unsupported format ") + ToString(format));
  if (bufferCount < 1) Fail("the swap chain", "bufferCount must be at least 1");
}

void ValidateRenderTargetSource(const Texture2DDesc& desc) {
  if (!desc.renderTarget) Fail("the render target view", "the texture was not created as a render target");
}

void ValidateDepthStencilSource(const Texture2DDesc& desc) {
  if (!desc.depthStencil) Fail("the depth stencil view", "the texture was not created as a depth stencil");
}

}  // namespace platform::gfx

namespace platform::gfx {
namespace {

[[noreturn]] void Refuse(const std::string& what, const std::string& reason) {
  throw std::runtime_error("cannot create " + what + ": " + reason);
}

}  // namespace

// A null initialData is an error only for static vertex or index style buffers; constant and
// dynamic ones may start without contents.
void ValidateBufferRequest(const BufferDesc& desc, const void* initialData) {
  if (desc.byteWidth == 0) Refuse("the buffer", "byteWidth is 0");
  // Shader constants are laid out in 16-byte registers, so 32 bytes pass and 20 are refused.
  if (desc.kind == BufferKind::Constant && desc.byteWidth % 16 != 0) {
    Refuse("the buffer", "a constant buffer's size must be a multiple of 16, not " + std::to_string(desc.byteWidth));
  }
  // ValidateUpdate refuses later writes to such a buffer, so creation is the one chance to fill
  // it.
  if (!desc.dynamic && desc.kind != BufferKind::Constant && !initialData) {
    Refuse("the buffer", "a static buffer needs initial data");
  }
}

// Null means the texture starts without contents. Otherwise initialData must point to at least
// desc.mipLevels entries, since the loop indexes one per level.
void ValidateTextureData(const Texture2DDesc& desc, const SubresourceData* initialData) {
  if (!initialData) return;
  if (desc.depthStencil) Refuse("the texture", "a depth stencil texture takes no initial data");
  int width = StorageExtent(desc.width);
  for (int level = 0; level < desc.mipLevels; ++level) {
    if (!initialData[level].data) Refuse("the texture", "mip level " + std::to_string(level) + " has no data");
    // Texels are taken as 4 bytes each. Padding at the end of a row is allowed: at width 5 the
    // pitch must be at least 20, so 24 passes and 22 fails.
    if (initialData[level].rowPitch < width * 4 || initialData[level].rowPitch % 4 != 0) {
      Refuse("the texture", "row pitch " + std::to_string(initialData[level].rowPitch) + " of mip level " +
                                std::to_string(level) + " is below " + std::to_string(width * 4) + " or not a multiple of 4");
    }
    // Each level is half as wide, rounded down but never below 1: 5, 2, 1, 1. Height is not
    // followed because it has no effect on the pitch.
    width = std::max(1, width / 2);
  }
}

// Elements come back in the order given, each with its byte offset inside the vertex or instance
// record it belongs to.
std::vector<InputLayout::Element> LayoutElements(const InputElement* elements, std::size_t count,
                                                 const Shader& vertexStage) {
  if (vertexStage.Stage() != ShaderStage::Vertex) {
    Refuse("the input layout", vertexStage.Name() + " is not a vertex stage");
  }
  if (count == 0 || count > static_cast<std::size_t>(kShaderSlots)) {
    Refuse("the input layout", "needs 1 to " + std::to_string(kShaderSlots) + " elements, not " +
                                   std::to_string(count));
  }
  std::vector<InputLayout::Element> laidOut;
  // One running offset per input slot, as the two slots read from separate buffers. A 12-byte
  // element in slot 0, a 16-byte one in slot 1 and an 8-byte one in slot 0 get offsets 0, 0 and
  // 12.
  std::size_t offsets[2] = {0, 0};
  for (std::size_t i = 0; i < count; ++i) {
    if (!elements[i].semantic || !*elements[i].semantic) {
      Refuse("the input layout", "element " + std::to_string(i) + " has no semantic");
    }
    const std::uint32_t slot = elements[i].inputSlot;
    // This must come before the push below, where slot indexes the two-entry offsets array.
    if (slot != kVertexSlot && slot != kInstanceSlot) {
      Refuse("the input layout", "element " + std::to_string(i) + " names input slot " + std::to_string(slot) +
                                     "; only 0 (per vertex) and 1 (per instance) exist");
    }
    laidOut.push_back({elements[i].semantic, elements[i].format, offsets[slot], slot});
    offsets[slot] += SizeOf(elements[i].format);
  }
  return laidOut;
}

// A plain text search for main; nothing is parsed or compiled at this point.
void ValidateShaderSource(ShaderStage stage, std::string_view source, const std::string& name) {
  if (source.find("main") == std::string_view::npos) {
    throw std::runtime_error(name + ": " + ToString(stage) + " stage has no main function");
  }
}

// The order of arguments matters: two valid stages passed the wrong way round are refused.
void ValidateProgramStages(const Shader& vertexStage, const Shader& pixelStage) {
  if (vertexStage.Stage() != ShaderStage::Vertex || pixelStage.Stage() != ShaderStage::Pixel) {
    Refuse("the shader program", vertexStage.Name() + " and " + pixelStage.Name() +
                                     " are not a vertex and a pixel stage");
  }
}

void ValidateDepthStencilDesc(const DepthStencilDesc& desc) {
  if (desc.stencilEnable) Refuse("the depth stencil state", "stencil testing is not supported");
}

// Equal minLod and maxLod are accepted, which pins sampling to one level.
void ValidateSamplerDesc(const SamplerDesc& desc) {
  if (desc.maxAnisotropy < 1 || desc.maxAnisotropy > 16) {
    Refuse("the sampler state", "maxAnisotropy must be 1 to 16, not " + std::to_string(desc.maxAnisotropy));
  }
  if (desc.minLod > desc.maxLod) Refuse("the sampler state", "minLod is above maxLod");
}

// The range is startSlot up to but not including startSlot + count. A count of 0 is allowed, even
// with startSlot equal to kShaderSlots.
void ValidateSlots(const char* call, int startSlot, int count) {
  if (startSlot < 0 || count < 0 || startSlot + count > kShaderSlots) {
    throw std::out_of_range(std::string(call) + ": slots " + std::to_string(startSlot) + " to " +
                            std::to_string(startSlot + count - 1) + " are outside 0 to " +
                            std::to_string(kShaderSlots - 1));
  }
}

void ValidateScissorCount(int count) {
  if (count < 0 || count > 1) throw std::out_of_range("RSSetScissorRects: 0 or 1 rectangle, not " + std::to_string(count));
}

// Constant buffers may be updated even when not marked dynamic. Fewer bytes than the buffer holds
// are accepted; only a larger update is refused.
void ValidateUpdate(const BufferDesc& desc, std::size_t bytes) {
  if (!desc.dynamic && desc.kind != BufferKind::Constant) {
    throw std::invalid_argument("UpdateBuffer: the buffer is static");
  }
  if (bytes > desc.byteWidth) {
    throw std::invalid_argument("UpdateBuffer: " + std::to_string(bytes) + " bytes do not fit in " +
                                std::to_string(desc.byteWidth));
  }
}

}  // namespace platform::gfx
