#include "render/view_middle.h"

#include <utility>

namespace render {

namespace gfx = platform::gfx;

namespace {

// A square round the middle of the view, its half side the fade radius
// given in `Area` (with the view's aspect, the clear radius and the depth
// written).
constexpr const char* kVertexStage = R"(
layout(std140) uniform Constants {
  vec4 Area;  // aspect, clear radius, fade radius, depth
  vec4 Shown;  // x: the share of the pixels shown at the least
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

// A pixel is shown when its share, which grows from the clear radius to the
// fade radius, passes its place in an ordered 4 x 4 pattern: the shown
// pixels of a share are spread evenly, and those of a larger share include
// them.
constexpr const char* kPixelStage = R"(
layout(std140) uniform Constants {
  vec4 Area;
  vec4 Shown;
};
in vec2 Across;
out vec4 FragColor;

const int kOrder[16] = int[16](0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5);

void main() {
  float shown = max(smoothstep(Area.y, Area.z, length(Across)), Shown.x);
  ivec2 cell = ivec2(gl_FragCoord.xy) & 3;
  float place = (float(kOrder[cell.y * 4 + cell.x]) + 0.5) / 16.0;
  if (shown > place) discard;
  FragColor = vec4(0.0);
}
)";

struct Constants {
  float area[4];
  float shown[4];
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
  gfx::DepthStencilDesc depth;
  depth.depthFunc = gfx::Comparison::AlwaysPass;
  writeAlways_ = device_->CreateDepthStencilState(depth);
  gfx::RasterizerDesc sides;
  sides.cull = gfx::CullMode::Off;
  bothSides_ = device_->CreateRasterizerState(sides);
  program_ = device_->CreateShaderProgram(*vertexStage, *pixelStage);
}

void ViewMiddle::MarkHidden(gfx::DeviceContext& context, float aspect, float shownShare, float depth) {
  Make();
  if (!program_) return;
  const Constants constants{{aspect, kClearRadius, kFadeRadius, depth}, {shownShare, 0, 0, 0}};
  context.UpdateBuffer(*constants_, &constants, sizeof constants);
  const float noFactor[4] = {0, 0, 0, 0};
  context.OMSetBlendState(depthOnly_.get(), noFactor, 0xFFFFFFFF);
  context.OMSetDepthStencilState(writeAlways_.get(), 0);
  context.SetShaderProgram(program_.get());
  context.SetConstantBuffer(constants_.get());
  context.IASetInputLayout(layout_.get());
  context.IASetVertexBuffer(corners_.get(), 2 * sizeof(float), 0);
  context.IASetPrimitiveTopology(gfx::PrimitiveTopology::TriangleList);
  context.RSSetState(bothSides_.get());
  context.Draw(6, 0);
}

}  // namespace render
