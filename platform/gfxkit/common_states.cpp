/*
 * Builds the shared blend, depth, rasterizer and sampler states on demand. The static functions
 * describe each state without touching a device; the matching accessor hands that description to
 * Get, which creates the object once and keeps it in its slot. The accessors are const yet fill
 * mutable slots without locking, so they must not run on two threads at once.
 */
#include "platform/gfxkit/common_states.h"

#include <stdexcept>
#include <utility>

namespace platform::gfx {
namespace {

// Colour and alpha use the same pair of factors. Fields not set here keep the defaults of
// BlendDesc.
BlendDesc Blending(Blend src, Blend dest) {
  BlendDesc desc;
  desc.enable = true;
  desc.src = desc.srcAlpha = src;
  desc.dest = desc.destAlpha = dest;
  return desc;
}

RasterizerDesc Culling(CullMode cull, FillMode fill = FillMode::Solid) {
  RasterizerDesc desc;
  desc.fill = fill;
  desc.cull = cull;
  // Fixes clockwise triangles as the front faces; the clockwise and counter-clockwise culling
  // descriptions below depend on it.
  desc.frontCounterClockwise = false;
  desc.multisample = true;
  return desc;
}

}  // namespace

// Refusing a null device here lets Get use device_ without testing it.
CommonStates::CommonStates(std::shared_ptr<Device> device) : device_(std::move(device)) {
  if (!device_) throw std::invalid_argument("CommonStates needs a device");
}

BlendDesc CommonStates::OpaqueDesc() { return BlendDesc{}; }
// The source factor is One because the colour was already multiplied by its alpha.
// NonPremultipliedDesc uses SrcAlpha to do that multiplication while blending.
BlendDesc CommonStates::AlphaBlendDesc() { return Blending(Blend::One, Blend::InvSrcAlpha); }
BlendDesc CommonStates::AdditiveDesc() { return Blending(Blend::SrcAlpha, Blend::One); }
BlendDesc CommonStates::NonPremultipliedDesc() { return Blending(Blend::SrcAlpha, Blend::InvSrcAlpha); }

// The values fill the fields by position: depth test, depth write, comparison. LessEqual lets
// geometry redrawn at the same depth pass the test.
DepthStencilDesc CommonStates::DepthNoneDesc() { return {false, false, Comparison::LessEqual}; }
DepthStencilDesc CommonStates::DepthDefaultDesc() { return {true, true, Comparison::LessEqual}; }
DepthStencilDesc CommonStates::DepthReadDesc() { return {true, false, Comparison::LessEqual}; }

RasterizerDesc CommonStates::CullNoneDesc() { return Culling(CullMode::Off); }
// Front faces run clockwise, so hiding clockwise triangles hides front faces.
RasterizerDesc CommonStates::CullClockwiseDesc() { return Culling(CullMode::Front); }
RasterizerDesc CommonStates::CullCounterClockwiseDesc() { return Culling(CullMode::Back); }
// Back faces stay hidden in wireframe too.
RasterizerDesc CommonStates::WireframeDesc() { return Culling(CullMode::Back, FillMode::Wireframe); }

SamplerDesc CommonStates::SamplerDescOf(Filter filter, AddressMode address) {
  SamplerDesc desc;
  desc.filter = filter;
  desc.addressU = desc.addressV = desc.addressW = address;
  // Both values lie within the 1 to 16 that ValidateSamplerDesc accepts.
  desc.maxAnisotropy = filter == Filter::Anisotropic ? 16 : 1;
  return desc;
}

// The slot owns the state and the caller gets a bare pointer, valid while this CommonStates lives
// unless the caller takes its own share. If creation throws, the slot stays empty and the next
// call tries again. The description is built on every call but used only on the first.
template <typename State, typename DescType, typename Make>
State* CommonStates::Get(std::shared_ptr<State>& slot, const DescType& desc, Make make) const {
  // make is a pointer to a Device member function, and shared_ptr has no ->* operator, hence the
  // get().
  if (!slot) slot = (device_.get()->*make)(desc);
  return slot.get();
}

BlendState* CommonStates::Opaque() const { return Get(opaque_, OpaqueDesc(), &Device::CreateBlendState); }
BlendState* CommonStates::AlphaBlend() const { return Get(alphaBlend_, AlphaBlendDesc(), &Device::CreateBlendState); }
BlendState* CommonStates::Additive() const { return Get(additive_, AdditiveDesc(), &Device::CreateBlendState); }
BlendState* CommonStates::NonPremultiplied() const {
  return Get(nonPremultiplied_, NonPremultipliedDesc(), &Device::CreateBlendState);
}

DepthStencilState* CommonStates::DepthNone() const {
  return Get(depthNone_, DepthNoneDesc(), &Device::CreateDepthStencilState);
}
DepthStencilState* CommonStates::DepthDefault() const {
  return Get(depthDefault_, DepthDefaultDesc(), &Device::CreateDepthStencilState);
}
DepthStencilState* CommonStates::DepthRead() const {
  return Get(depthRead_, DepthReadDesc(), &Device::CreateDepthStencilState);
}

RasterizerState* CommonStates::CullNone() const {
  return Get(cullNone_, CullNoneDesc(), &Device::CreateRasterizerState);
}
RasterizerState* CommonStates::CullClockwise() const {
  return Get(cullClockwise_, CullClockwiseDesc(), &Device::CreateRasterizerState);
}
RasterizerState* CommonStates::CullCounterClockwise() const {
  return Get(cullCounterClockwise_, CullCounterClockwiseDesc(), &Device::CreateRasterizerState);
}
RasterizerState* CommonStates::Wireframe() const {
  return Get(wireframe_, WireframeDesc(), &Device::CreateRasterizerState);
}

// Each filter and address pair needs a slot of its own: Get looks only at whether the slot is
// filled, so a shared slot would return the state of whichever pair came first.
SamplerState* CommonStates::PointWrap() const {
  return Get(pointWrap_, SamplerDescOf(Filter::Point, AddressMode::Wrap), &Device::CreateSamplerState);
}
SamplerState* CommonStates::PointClamp() const {
  return Get(pointClamp_, SamplerDescOf(Filter::Point, AddressMode::Clamp), &Device::CreateSamplerState);
}
SamplerState* CommonStates::LinearWrap() const {
  return Get(linearWrap_, SamplerDescOf(Filter::Linear, AddressMode::Wrap), &Device::CreateSamplerState);
}
SamplerState* CommonStates::LinearClamp() const {
  return Get(linearClamp_, SamplerDescOf(Filter::Linear, AddressMode::Clamp), &Device::CreateSamplerState);
}
SamplerState* CommonStates::AnisotropicWrap() const {
  return Get(anisotropicWrap_, SamplerDescOf(Filter::Anisotropic, AddressMode::Wrap), &Device::CreateSamplerState);
}
SamplerState* CommonStates::AnisotropicClamp() const {
  return Get(anisotropicClamp_, SamplerDescOf(Filter::Anisotropic, AddressMode::Clamp), &Device::CreateSamplerState);
}

}  // namespace platform::gfx
