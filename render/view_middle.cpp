#include "render/view_middle.h"

#include <utility>

namespace render {

namespace gfx = platform::gfx;

namespace {

// A square round the middle of the view, its half side the radius given in
// `Area` (with the view's aspect, the clear radius and the depth written);
// with `Disc` set, cut to the circle of that radius. It writes the fade
// between the clear radius and its own into alpha.
constexpr const char* kVertexStage = R"(
layout(std140) uniform Constants {
  vec4 Area;  // aspect, clear radius, fade radius, depth
  vec4 Disc;  // x: 1 for the disc alone
};
layout(location = 0) in vec2 Corner;
out vec2 Across;  // from the middle, in view heights

void main() {
  vec2 reach = vec2(2.0 * Area.z / Area.x, 2.0 * Area.z);
  vec2 at = Corner * reach;
  Across = vec2(at.x * Area.x, at.y) * 0.5;
  gl_Position = vec4(at, Area.w, 1.0);
}
)";

constexpr const char* kPixelStage = R"(
layout(std140) uniform Constants {
  vec4 Area;
  vec4 Disc;
};
in vec2 Across;
out vec4 FragColor;

void main() {
  float away = length(Across);
  if (Disc.x > 0.5 && away > Area.z) discard;
  FragColor = vec4(0.0, 0.0, 0.0, smoothstep(Area.y, Area.z, away));
}
)";

struct Constants {
  float area[4];
  float disc[4];
};

// Two triangles over the square, both windings shown.
constexpr float kCorners[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};

}  // namespace

void ViewMiddle::SetDevice(std::shared_ptr<gfx::Device> device) {
  if (device == device_) return;
  device_ = std::move(device);
  program_.reset();
}

void ViewMiddle::Make() {
  if (program_ || !device_) return;
  auto vertexStage = device_->CreateShader(gfx::ShaderStage::Vertex, kVertexStage, "ViewMiddle.vert");
  auto pixelStage = device_->CreateShader(gfx::ShaderStage::Pixel, kPixelStage, "ViewMiddle.frag");
  const gfx::InputElement corner{"SV_Position", gfx::VertexFormat::R32G32_FLOAT};
  layout_ = device_->CreateInputLayout(&corner, 1, *vertexStage);
  corners_ = device_->CreateBuffer({sizeof kCorners, gfx::BufferKind::Vertex, false}, kCorners);
  constants_ = device_->CreateBuffer({sizeof(Constants), gfx::BufferKind::Constant, true}, nullptr);

  gfx::BlendDesc blend;
  blend.writeMask = 0;
  depthOnly_ = device_->CreateBlendState(blend);
  blend.writeMask = 0x8;
  alphaOnly_ = device_->CreateBlendState(blend);
  blend.enable = true;
  blend.src = gfx::Blend::DestAlpha;
  blend.dest = gfx::Blend::InvDestAlpha;
  blend.srcAlpha = gfx::Blend::Zero;
  blend.destAlpha = gfx::Blend::One;
  blend.writeMask = 0x7;
  fadeBlend_ = device_->CreateBlendState(blend);

  gfx::DepthStencilDesc depth;
  depth.depthFunc = gfx::Comparison::AlwaysPass;
  writeAlways_ = device_->CreateDepthStencilState(depth);
  depth.depthFunc = gfx::Comparison::Less;
  nearerOnly_ = device_->CreateDepthStencilState(depth);
  depth.depthEnable = false;
  depth.depthWrite = false;
  noDepth_ = device_->CreateDepthStencilState(depth);

  gfx::RasterizerDesc sides;
  sides.cull = gfx::CullMode::Off;
  bothSides_ = device_->CreateRasterizerState(sides);
  program_ = device_->CreateShaderProgram(*vertexStage, *pixelStage);
}

void ViewMiddle::DrawQuad(gfx::DeviceContext& context, float aspect, float radius, float depth, bool disc) {
  const Constants constants{{aspect, kClearRadius, radius, depth}, {disc ? 1.0f : 0.0f, 0, 0, 0}};
  context.UpdateBuffer(*constants_, &constants, sizeof constants);
  context.SetShaderProgram(program_.get());
  context.SetConstantBuffer(constants_.get());
  context.IASetInputLayout(layout_.get());
  context.IASetVertexBuffer(corners_.get(), 2 * sizeof(float), 0);
  context.IASetPrimitiveTopology(gfx::PrimitiveTopology::TriangleList);
  context.RSSetState(bothSides_.get());
  context.Draw(6, 0);
}

void ViewMiddle::MarkDepth(gfx::DeviceContext& context, float aspect, float radius, float depth) {
  Make();
  if (!program_) return;
  const float noFactor[4] = {0, 0, 0, 0};
  context.OMSetBlendState(depthOnly_.get(), noFactor, 0xFFFFFFFF);
  context.OMSetDepthStencilState(writeAlways_.get(), 0);
  DrawQuad(context, aspect, radius, depth, true);
}

void ViewMiddle::MarkFade(gfx::DeviceContext& context, float aspect) {
  Make();
  if (!program_) return;
  const float noFactor[4] = {0, 0, 0, 0};
  context.OMSetBlendState(alphaOnly_.get(), noFactor, 0xFFFFFFFF);
  context.OMSetDepthStencilState(noDepth_.get(), 0);
  DrawQuad(context, aspect, kFadeRadius, 0, false);
}

gfx::BlendState* ViewMiddle::FadeBlend() {
  Make();
  return fadeBlend_.get();
}

gfx::DepthStencilState* ViewMiddle::NearerOnly() {
  Make();
  return nearerOnly_.get();
}

}  // namespace render
