#pragma once

#include <memory>

#include "platform/gfx/device.h"

namespace render {

// From behind, the camera looks along the player's own line of sight, so
// the player and what it holds stand between the camera and what the cross
// points at. Round the middle of the view they are drawn see-through: not
// at all within kClearRadius, fading in up to kFadeRadius (shares of the
// view's height, so the same at any window size), whole beyond.
inline constexpr float kClearRadius = 0.03f;
inline constexpr float kFadeRadius = 0.07f;

// The drawing that keeps the middle of the view clear: discs written into
// the depth buffer, and the fade written into the target's alpha, by which
// a draw with FadeBlend lays its colour over what is there.
class ViewMiddle {
 public:
  // Made for the device on first use; a new device makes them again.
  void SetDevice(std::shared_ptr<platform::gfx::Device> device);

  // Writes `depth` (0 the nearest, 1 the farthest, as cleared) within
  // `radius` of the middle of a view of `aspect` (width / height), the
  // colour untouched: with 0 nothing is drawn there after, with 1 anything.
  void MarkDepth(platform::gfx::DeviceContext& context, float aspect, float radius, float depth);
  // Writes into the target's alpha how much of what FadeBlend draws next
  // shows round the middle: nothing within kClearRadius, all of it from
  // kFadeRadius on (within the square round that circle).
  void MarkFade(platform::gfx::DeviceContext& context, float aspect);
  // Lays the colour drawn over the target's by the target's alpha, which it
  // keeps.
  platform::gfx::BlendState* FadeBlend();
  // Depth test and write that lets nothing through at a depth already
  // written: what was drawn whole is not drawn again.
  platform::gfx::DepthStencilState* NearerOnly();

 private:
  // The program, buffers and states, once per device.
  void Make();
  // After Make: the square round the middle (see the program).
  void DrawQuad(platform::gfx::DeviceContext& context, float aspect, float radius, float depth, bool disc);

  std::shared_ptr<platform::gfx::Device> device_;
  std::shared_ptr<platform::gfx::ShaderProgram> program_;
  std::shared_ptr<platform::gfx::InputLayout> layout_;
  std::shared_ptr<platform::gfx::Buffer> corners_;
  std::shared_ptr<platform::gfx::Buffer> constants_;
  std::shared_ptr<platform::gfx::BlendState> depthOnly_, alphaOnly_, fadeBlend_;
  std::shared_ptr<platform::gfx::DepthStencilState> writeAlways_, noDepth_, nearerOnly_;
  std::shared_ptr<platform::gfx::RasterizerState> bothSides_;
};

}  // namespace render
