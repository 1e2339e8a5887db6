/*
 * Turns pipeline enums and state descriptions into short readable text, and gives the byte size of
 * vertex formats. The Describe functions put their text together from the Name overloads and
 * Number, leaving out several settings that have no effect in the state described. The switches
 * have no default label, so a compiler can warn when a new enumerator is not handled; a value
 * outside the enum falls through to "?", or to 0 for a size.
 */
#include "platform/gfx/pipeline.h"

#include <charconv>

namespace platform::gfx {
namespace {

// Gives the shortest text that reads back as the same float, so 1.5 prints as "1.5" and 2.0 as
// "2"; std::to_string would pad both to six decimals.
std::string Number(float value) {
  char text[32];
  auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string("?");
}

const char* Name(Blend blend) {
  switch (blend) {
    case Blend::Zero: return "Zero";
    case Blend::One: return "One";
    case Blend::SrcColor: return "SrcColor";
    case Blend::InvSrcColor: return "InvSrcColor";
    case Blend::SrcAlpha: return "SrcAlpha";
    case Blend::InvSrcAlpha: return "InvSrcAlpha";
    case Blend::DestAlpha: return "DestAlpha";
    case Blend::InvDestAlpha: return "InvDestAlpha";
    case Blend::DestColor: return "DestColor";
    case Blend::InvDestColor: return "InvDestColor";
    case Blend::BlendFactor: return "BlendFactor";
    case Blend::InvBlendFactor: return "InvBlendFactor";
  }
  return "?";
}

const char* Name(BlendOp op) {
  switch (op) {
    case BlendOp::Add: return "Add";
    case BlendOp::Subtract: return "Subtract";
    case BlendOp::RevSubtract: return "RevSubtract";
    case BlendOp::Min: return "Min";
    case BlendOp::Max: return "Max";
  }
  return "?";
}

const char* Name(Comparison comparison) {
  switch (comparison) {
    case Comparison::Never: return "Never";
    case Comparison::Less: return "Less";
    case Comparison::Equal: return "Equal";
    case Comparison::LessEqual: return "LessEqual";
    case Comparison::Greater: return "Greater";
    case Comparison::NotEqual: return "NotEqual";
    case Comparison::GreaterEqual: return "GreaterEqual";
    case Comparison::AlwaysPass: return "AlwaysPass";
  }
  return "?";
}

const char* Name(AddressMode mode) {
  switch (mode) {
    case AddressMode::Wrap: return "Wrap";
    case AddressMode::Mirror: return "Mirror";
    case AddressMode::Clamp: return "Clamp";
  }
  return "?";
}

}  // namespace

// Channels times bytes per channel: three floats take 3 * 4 = 12, four 8-bit channels 4. As a
// slot's elements are packed, offsets are sums of these: an R32G32_FLOAT after an R32G32B32_FLOAT
// starts at 12 and the vertex takes 20 bytes.
std::size_t SizeOf(VertexFormat format) {
  switch (format) {
    case VertexFormat::R32G32_FLOAT: return 8;
    case VertexFormat::R32G32B32_FLOAT: return 12;
    case VertexFormat::R32G32B32A32_FLOAT: return 16;
    case VertexFormat::R8G8B8A8_UNORM: return 4;
  }
  return 0;
}

const char* ToString(VertexFormat format) {
  switch (format) {
    case VertexFormat::R32G32_FLOAT: return "R32G32_FLOAT";
    case VertexFormat::R32G32B32_FLOAT: return "R32G32B32_FLOAT";
    case VertexFormat::R32G32B32A32_FLOAT: return "R32G32B32A32_FLOAT";
    case VertexFormat::R8G8B8A8_UNORM: return "R8G8B8A8_UNORM";
  }
  return "?";
}

// A two-way choice: any value but R16_UINT reads as R32_UINT, so a third format would need its own
// case.
const char* ToString(IndexFormat format) { return format == IndexFormat::R16_UINT ? "R16_UINT" : "R32_UINT"; }

const char* ToString(PrimitiveTopology topology) {
  switch (topology) {
    case PrimitiveTopology::TriangleList: return "TriangleList";
    case PrimitiveTopology::TriangleStrip: return "TriangleStrip";
    case PrimitiveTopology::LineList: return "LineList";
  }
  return "?";
}

const char* ToString(ShaderStage stage) { return stage == ShaderStage::Vertex ? "Vertex" : "Pixel"; }

std::string Describe(const BlendDesc& desc) {
  // The write mask applies even without blending, so it is kept while the unused factors are
  // dropped. to_string prints the 8-bit mask as a number: the default 0xF gives "mask 15".
  if (!desc.enable) return "blend off, mask " + std::to_string(desc.writeMask);
  // Ordinary transparency with default alpha settings reads "blend SrcAlpha Add InvSrcAlpha, alpha
  // One Add Zero, mask 15". The leading std::string is needed because two C strings cannot be
  // joined with +.
  return std::string("blend ") + Name(desc.src) + " " + Name(desc.op) + " " + Name(desc.dest) + ", alpha " +
         Name(desc.srcAlpha) + " " + Name(desc.opAlpha) + " " + Name(desc.destAlpha) + ", mask " +
         std::to_string(desc.writeMask);
}

std::string Describe(const DepthStencilDesc& desc) {
  // With the depth test off, depth is not written either, so depthWrite would add nothing.
  if (!desc.depthEnable) return "depth off";
  return std::string("depth ") + Name(desc.depthFunc) + (desc.depthWrite ? ", write" : ", read only");
}

std::string Describe(const RasterizerDesc& desc) {
  std::string text = desc.fill == FillMode::Solid ? "solid" : "wireframe";
  text += desc.cull == CullMode::Off ? ", cull none" : desc.cull == CullMode::Front ? ", cull front" : ", cull back";
  text += desc.frontCounterClockwise ? ", front ccw" : ", front cw";
  // From here on only departures from the defaults are added, so a default description reads
  // "solid, cull back, front cw". One nonzero bias brings in both: 2 and 1.5 give ", bias 2/1.5".
  if (desc.depthBias != 0 || desc.slopeScaledDepthBias != 0) {
    text += ", bias " + std::to_string(desc.depthBias) + "/" + Number(desc.slopeScaledDepthBias);
  }
  if (!desc.depthClip) text += ", no depth clip";
  if (desc.scissor) text += ", scissor";
  return text;
}

std::string Describe(const SamplerDesc& desc) {
  std::string text = desc.filter == Filter::Point ? "point" : desc.filter == Filter::Linear ? "linear" : "anisotropic";
  text += std::string(" ") + Name(desc.addressU) + "/" + Name(desc.addressV) + "/" + Name(desc.addressW);
  // The limit matters only to anisotropic filtering, so other filters omit it. An example is
  // "anisotropic Wrap/Wrap/Clamp x8".
  if (desc.filter == Filter::Anisotropic) text += " x" + std::to_string(desc.maxAnisotropy);
  return text;
}

}  // namespace platform::gfx
