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
// What the player holds is never fully cleared: at least this share of its
// pixels shows round the cross too, so that it can be told from behind.
inline constexpr float kHeldShownShare = 0.5f;

// The see-through drawing as a screen door: round the middle of the view a
// share of the pixels, growing with the distance from the middle, shows the
// player and what it holds; the others are kept for the world by a depth
// written into them first (the nearest: nothing is drawn there) and taken
// back after (the farthest, as cleared). Each pixel then shows either the
// player drawn whole or the world without it, so the world's see-through
// things in front of the player are laid over it as everywhere, and no face
// of the player shows through another.
class ViewMiddle {
 public:
  // Made for the device on first use; a new device makes them again.
  void SetDevice(std::shared_ptr<platform::gfx::Device> device);

  // Writes `depth` (0 the nearest, 1 the farthest, as cleared), the colour
  // untouched, into the pixels round the middle of a view of `aspect`
  // (width / height) that do not show the player: within kClearRadius all
  // but `shownShare` of them, fewer further out, none from kFadeRadius on.
  // The same pixels for the same share, so that a second call takes back
  // what the first wrote.
  void MarkHidden(platform::gfx::DeviceContext& context, float aspect, float shownShare, float depth);

 private:
  // The program, buffers and states, once per device.
  void Make();

  std::shared_ptr<platform::gfx::Device> device_;
  std::shared_ptr<platform::gfx::ShaderProgram> program_;
  std::shared_ptr<platform::gfx::InputLayout> layout_;
  std::shared_ptr<platform::gfx::Buffer> corners_;
  std::shared_ptr<platform::gfx::Buffer> constants_;
  std::shared_ptr<platform::gfx::BlendState> depthOnly_;
  std::shared_ptr<platform::gfx::DepthStencilState> writeAlways_;
  std::shared_ptr<platform::gfx::RasterizerState> bothSides_;
};

}  // namespace render
