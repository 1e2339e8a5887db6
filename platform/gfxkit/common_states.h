#pragma once

#include <memory>

#include "platform/gfx/device.h"

namespace platform::gfx {

// The named states every drawing path shares, made on first use for one
// device. Used by one thread at a time, like the device context.
class CommonStates {
 public:
  explicit CommonStates(std::shared_ptr<Device> device);

  BlendState* Opaque() const;
  BlendState* AlphaBlend() const;  // premultiplied alpha
  BlendState* Additive() const;
  BlendState* NonPremultiplied() const;  // source alpha, inverse source alpha

  DepthStencilState* DepthNone() const;
  DepthStencilState* DepthDefault() const;  // test and write
  DepthStencilState* DepthRead() const;     // test only

  RasterizerState* CullNone() const;
  RasterizerState* CullClockwise() const;         // hides triangles that run clockwise on screen
  RasterizerState* CullCounterClockwise() const;  // hides counter-clockwise ones
  RasterizerState* Wireframe() const;

  SamplerState* PointWrap() const;
  SamplerState* PointClamp() const;
  SamplerState* LinearWrap() const;
  SamplerState* LinearClamp() const;
  SamplerState* AnisotropicWrap() const;
  SamplerState* AnisotropicClamp() const;

  static BlendDesc OpaqueDesc();
  static BlendDesc AlphaBlendDesc();
  static BlendDesc AdditiveDesc();
  static BlendDesc NonPremultipliedDesc();
  static DepthStencilDesc DepthNoneDesc();
  static DepthStencilDesc DepthDefaultDesc();
  static DepthStencilDesc DepthReadDesc();
  static RasterizerDesc CullNoneDesc();
  static RasterizerDesc CullClockwiseDesc();
  static RasterizerDesc CullCounterClockwiseDesc();
  static RasterizerDesc WireframeDesc();
  static SamplerDesc SamplerDescOf(Filter filter, AddressMode address);

 private:
  template <typename State, typename DescType, typename Make>
  State* Get(std::shared_ptr<State>& slot, const DescType& desc, Make make) const;

  std::shared_ptr<Device> device_;
  mutable std::shared_ptr<BlendState> opaque_, alphaBlend_, additive_, nonPremultiplied_;
  mutable std::shared_ptr<DepthStencilState> depthNone_, depthDefault_, depthRead_;
  mutable std::shared_ptr<RasterizerState> cullNone_, cullClockwise_, cullCounterClockwise_, wireframe_;
  mutable std::shared_ptr<SamplerState> pointWrap_, pointClamp_, linearWrap_, linearClamp_, anisotropicWrap_,
      anisotropicClamp_;
};

}  // namespace platform::gfx
