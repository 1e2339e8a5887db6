#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Descriptions of the pipeline objects: buffers, vertex layouts, shaders and
// fixed-function states. Values keep the game's conventions (depth 0..1,
// top-left origin, clockwise front faces); each backend converts.
namespace platform::gfx {

enum class BufferKind { Vertex, Index, Constant };

struct BufferDesc {
  std::size_t byteWidth = 0;
  BufferKind kind = BufferKind::Vertex;
  // Rewritten with DeviceContext::UpdateBuffer; a static buffer keeps its initial data.
  bool dynamic = false;
};

enum class VertexFormat { R32G32_FLOAT, R32G32B32_FLOAT, R32G32B32A32_FLOAT, R8G8B8A8_UNORM };

// Input slot 0 holds per-vertex elements (the vertex buffer); slot 1
// per-instance ones (the instance buffer), which advance once per instance
// of an instanced draw.
inline constexpr std::uint32_t kVertexSlot = 0;
inline constexpr std::uint32_t kInstanceSlot = 1;

// One element of a vertex layout. Each slot's elements are packed in order;
// element i feeds the vertex stage input at location i.
struct InputElement {
  const char* semantic;
  VertexFormat format;
  std::uint32_t inputSlot = kVertexSlot;
};

std::size_t SizeOf(VertexFormat);
const char* ToString(VertexFormat);

enum class IndexFormat { R16_UINT, R32_UINT };
enum class PrimitiveTopology { TriangleList, TriangleStrip, LineList };
const char* ToString(IndexFormat);
const char* ToString(PrimitiveTopology);

enum class ShaderStage { Vertex, Pixel };
const char* ToString(ShaderStage);

enum class Blend { Zero, One, SrcColor, InvSrcColor, SrcAlpha, InvSrcAlpha, DestAlpha, InvDestAlpha, DestColor,
                   InvDestColor, BlendFactor, InvBlendFactor };
enum class BlendOp { Add, Subtract, RevSubtract, Min, Max };

// Disabled by default: sources replace destinations.
struct BlendDesc {
  bool enable = false;
  Blend src = Blend::One, dest = Blend::Zero;
  BlendOp op = BlendOp::Add;
  Blend srcAlpha = Blend::One, destAlpha = Blend::Zero;
  BlendOp opAlpha = BlendOp::Add;
  std::uint8_t writeMask = 0xF;  // bit 0 red .. bit 3 alpha
};

enum class Comparison { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, AlwaysPass };

struct DepthStencilDesc {
  bool depthEnable = true;
  bool depthWrite = true;
  Comparison depthFunc = Comparison::Less;
  bool stencilEnable = false;  // stencil testing is not offered; true is refused
  std::uint8_t stencilReadMask = 0xFF, stencilWriteMask = 0xFF;
};

enum class FillMode { Solid, Wireframe };
// Value names avoid the X11 macros None and Always.
enum class CullMode { Off, Front, Back };

struct RasterizerDesc {
  FillMode fill = FillMode::Solid;
  CullMode cull = CullMode::Back;
  // False: triangles that run clockwise on screen face the viewer.
  bool frontCounterClockwise = false;
  int depthBias = 0;
  float depthBiasClamp = 0, slopeScaledDepthBias = 0;
  bool depthClip = true, scissor = false, multisample = false, antialiasedLine = false;
};

enum class Filter { Point, Linear, Anisotropic };
enum class AddressMode { Wrap, Mirror, Clamp };

struct SamplerDesc {
  Filter filter = Filter::Linear;
  AddressMode addressU = AddressMode::Clamp, addressV = AddressMode::Clamp, addressW = AddressMode::Clamp;
  int maxAnisotropy = 1;
  float minLod = 0, maxLod = 1000;
};

// Pixels from the top-left corner of the bound target; right and bottom exclusive.
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Initial contents of one mip level, rows from the top.
struct SubresourceData {
  const void* data = nullptr;
  int rowPitch = 0;  // bytes from one row to the next
};

// Texture units and sampler slots that shaders can reach.
inline constexpr int kShaderSlots = 16;

std::string Describe(const BlendDesc&);
std::string Describe(const DepthStencilDesc&);
std::string Describe(const RasterizerDesc&);
std::string Describe(const SamplerDesc&);

}  // namespace platform::gfx
