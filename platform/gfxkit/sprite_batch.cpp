/*
 * Collects textured rectangles between Begin and End and draws them in as few indexed draws as
 * their order allows. Begin only records the settings; each Draw turns its arguments into a Sprite
 * and queues it, and End flushes the queue. Flush sorts the sprites, binds the states once and
 * splits the list into runs of one texture, which DrawRun expands to vertices on the CPU. In
 * Immediate mode each Draw flushes at once. All runs share one vertex buffer, rewritten for each,
 * and one fixed index buffer.
 */
#include "platform/gfxkit/sprite_batch.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "platform/gfxkit/effect_constants.h"
#include "platform/gfxkit/shader_sources.h"

namespace platform::gfx {
namespace {

// The indices are 16 bits wide: 2048 sprites use vertices 0 to 8191. More than 16384 sprites would
// pass the 65536 vertices such an index can reach.
constexpr std::size_t kMaxSpritesPerDraw = 2048;

// The order must match both the fields of Vertex and the locations 0 to 2 of the sprite vertex
// stage.
const InputElement kSpriteElements[] = {{"SV_Position", VertexFormat::R32G32B32_FLOAT},
                                        {"COLOR", VertexFormat::R32G32B32A32_FLOAT},
                                        {"TEXCOORD", VertexFormat::R32G32_FLOAT}};

// The pattern is the same for any sprites, so it is uploaded once: sprite 1 gets 4, 5, 6, 6, 5, 7.
std::vector<std::uint16_t> QuadIndices() {
  std::vector<std::uint16_t> indices;
  indices.reserve(kMaxSpritesPerDraw * 6);
  for (std::size_t i = 0; i < kMaxSpritesPerDraw; ++i) {
    auto base = static_cast<std::uint16_t>(i * 4);
    // Top-left, top-right, bottom-left; bottom-left, top-right, bottom-right: clockwise on screen.
    for (std::uint16_t corner : {0, 1, 2, 2, 1, 3}) indices.push_back(static_cast<std::uint16_t>(base + corner));
  }
  return indices;
}

// The texels a sprite shows: their size and their texture coordinates
// (left, top, right, bottom); no source rectangle means the whole texture.
struct SourceArea {
  math::float2 size;
  math::float4 uv;
};

// Texture sizes are raised to at least 1 to keep the divisions defined. In a 256x128 texture the
// rectangle (64, 32, 128, 64) gives size 64x32 and coordinates (0.25, 0.25, 0.5, 0.5). A rectangle
// beyond the texture is not clipped; its coordinates leave 0 to 1 and the sampler decides what
// shows.
SourceArea SourceOf(const ShaderResourceView& view, const Rect* source) {
  const Texture2DDesc& desc = view.Texture()->Desc();
  math::float2 texture{static_cast<float>(std::max(desc.width, 1)), static_cast<float>(std::max(desc.height, 1))};
  Rect whole{0, 0, static_cast<int>(texture.x), static_cast<int>(texture.y)};
  const Rect& from = source ? *source : whole;
  return {{static_cast<float>(from.right - from.left), static_cast<float>(from.bottom - from.top)},
          {from.left / texture.x, from.top / texture.y, from.right / texture.x, from.bottom / texture.y}};
}

}  // namespace

// The states are made from the member, since the parameter has been moved from; device_ must
// therefore be declared before states_ in the class.
SpriteBatch::SpriteBatch(std::shared_ptr<Device> device, std::shared_ptr<DeviceContext> context)
    : device_(std::move(device)), context_(std::move(context)), states_(device_) {
  if (!context_) throw std::invalid_argument("SpriteBatch needs a device context");
  auto vertexStage = device_->CreateShader(ShaderStage::Vertex, shaders::SpriteVertexStage(), "Sprite.vert");
  auto pixelStage = device_->CreateShader(ShaderStage::Pixel, shaders::SpritePixelStage(), "Sprite.frag");
  program_ = device_->CreateShaderProgram(*vertexStage, *pixelStage);
  layout_ = device_->CreateInputLayout(kSpriteElements, 3, *vertexStage);
  vertexBuffer_ = device_->CreateBuffer({kMaxSpritesPerDraw * 4 * sizeof(Vertex), BufferKind::Vertex, true}, nullptr);
  std::vector<std::uint16_t> indices = QuadIndices();
  indexBuffer_ = device_->CreateBuffer({indices.size() * 2, BufferKind::Index, false}, indices.data());
  constantBuffer_ = device_->CreateBuffer({sizeof(EffectConstants), BufferKind::Constant, true}, nullptr);
}

// The state objects are kept as plain pointers and bound only when the batch flushes, so the
// caller must keep them alive until End returns. A null one selects the default in PrepareStates.
void SpriteBatch::Begin(SpriteSortMode sortMode, BlendState* blendState, SamplerState* samplerState,
                        DepthStencilState* depthStencilState, RasterizerState* rasterizerState,
                        std::function<void()> setCustomShaders, const math::float4x4& transform) {
  if (inBatch_) throw std::logic_error("SpriteBatch::Begin: the batch is already open");
  inBatch_ = true;
  sortMode_ = sortMode;
  blendState_ = blendState;
  samplerState_ = samplerState;
  depthState_ = depthStencilState;
  rasterizerState_ = rasterizerState;
  setCustomShaders_ = std::move(setCustomShaders);
  transform_ = transform;
  queue_.clear();
}

void SpriteBatch::Draw(const std::shared_ptr<ShaderResourceView>& texture, math::float2 position, math::float4 color) {
  Draw(texture, position, nullptr, color, 0, {0, 0}, {1, 1});
}

// The origin is in source texels and scales with the sprite: a 64x32 source at scale 2 becomes
// 128x64, and origin (32, 16) becomes (64, 32), so its centre lands on `position`. The queued
// sprite shares ownership of the texture, so the caller may release its own reference before End.
void SpriteBatch::Draw(const std::shared_ptr<ShaderResourceView>& texture, math::float2 position, const Rect* source,
                       math::float4 color, float rotation, math::float2 origin, math::float2 scale,
                       SpriteEffects effects, float layerDepth) {
  if (!texture) throw std::invalid_argument("SpriteBatch::Draw: no texture");
  SourceArea area = SourceOf(*texture, source);
  Sprite sprite;
  sprite.texture = texture;
  sprite.position = position;
  sprite.size = {area.size.x * scale.x, area.size.y * scale.y};
  sprite.sourceUv = area.uv;
  sprite.origin = {origin.x * scale.x, origin.y * scale.y};
  sprite.color = color;
  sprite.rotation = rotation;
  sprite.effects = effects;
  sprite.depth = layerDepth;
  Queue(std::move(sprite));
}

// The origin, not the corner, lands on the destination's top left, so a nonzero origin shifts the
// sprite off the rectangle. With a source 64 wide and a destination 128 wide, origin x 32 becomes
// 64. An empty source side gives origin 0 instead of a division by zero.
void SpriteBatch::Draw(const std::shared_ptr<ShaderResourceView>& texture, const Rect& destination, const Rect* source,
                       math::float4 color, float rotation, math::float2 origin, SpriteEffects effects,
                       float layerDepth) {
  if (!texture) throw std::invalid_argument("SpriteBatch::Draw: no texture");
  SourceArea area = SourceOf(*texture, source);
  math::float2 sourceSize = area.size;
  math::float2 size{static_cast<float>(destination.right - destination.left),
                    static_cast<float>(destination.bottom - destination.top)};
  Sprite sprite;
  sprite.texture = texture;
  sprite.position = {static_cast<float>(destination.left), static_cast<float>(destination.top)};
  sprite.size = size;
  sprite.sourceUv = area.uv;
  // The origin is given in source texels; the sprite is stretched to the destination.
  sprite.origin = {sourceSize.x != 0 ? origin.x * size.x / sourceSize.x : 0,
                   sourceSize.y != 0 ? origin.y * size.y / sourceSize.y : 0};
  sprite.color = color;
  sprite.rotation = rotation;
  sprite.effects = effects;
  sprite.depth = layerDepth;
  Queue(std::move(sprite));
}

void SpriteBatch::Queue(Sprite sprite) {
  if (!inBatch_) throw std::logic_error("SpriteBatch::Draw: Begin was not called");
  queue_.push_back(std::move(sprite));
  // Each sprite then goes through PrepareStates by itself, so the custom callback runs once per
  // sprite.
  if (sortMode_ == SpriteSortMode::Immediate) Flush();
}

void SpriteBatch::End() {
  if (!inBatch_) throw std::logic_error("SpriteBatch::End: Begin was not called");
  // Closed before flushing, so that a draw that throws does not leave the batch open and the next
  // Begin refused. The callback is released only afterwards because PrepareStates still calls it.
  inBatch_ = false;
  Flush();
  setCustomShaders_ = nullptr;
}

// Used only to compute the projection, in place of asking the context; it does not change the
// context's viewport and stays in force across batches.
void SpriteBatch::SetViewport(const Viewport& viewport) {
  hasViewport_ = true;
  viewport_ = viewport;
}

// Translation sits in the last row because points are row vectors. At 800x600, pixel (0, 0) maps
// to (-1, 1), (400, 300) to (0, 0) and (800, 600) to (1, -1). A width or height that is not
// positive counts as 1 to avoid dividing by zero.
math::float4x4 SpriteBatch::ViewportTransform() const {
  Viewport viewport = hasViewport_ ? viewport_ : context_->RSGetViewport();
  float width = viewport.width > 0 ? viewport.width : 1, height = viewport.height > 0 ? viewport.height : 1;
  // Pixels (x right, y down) to clip space (x right, y up).
  math::float4x4 toClip;
  toClip.m[0][0] = 2 / width;
  toClip.m[1][1] = -2 / height;
  toClip.m[3][0] = -1;
  toClip.m[3][1] = 1;
  return toClip;
}

void SpriteBatch::PrepareStates() {
  const float noFactor[4] = {0, 0, 0, 0};
  // The default blend expects premultiplied colour, so fading a sprite means scaling all four
  // channels: white at half opacity is (0.5, 0.5, 0.5, 0.5).
  context_->OMSetBlendState(blendState_ ? blendState_ : states_.AlphaBlend(), noFactor, 0xFFFFFFFF);
  context_->OMSetDepthStencilState(depthState_ ? depthState_ : states_.DepthNone(), 0);
  context_->RSSetState(rasterizerState_ ? rasterizerState_ : states_.CullCounterClockwise());
  SamplerState* sampler = samplerState_ ? samplerState_ : states_.LinearClamp();
  context_->PSSetSamplers(0, 1, &sampler);
  context_->IASetInputLayout(layout_.get());
  context_->IASetVertexBuffer(vertexBuffer_.get(), sizeof(Vertex), 0);
  context_->IASetIndexBuffer(indexBuffer_.get(), IndexFormat::R16_UINT, 0);
  context_->IASetPrimitiveTopology(PrimitiveTopology::TriangleList);
  context_->SetShaderProgram(program_.get());
  EffectConstants constants;
  // With row vectors the left factor acts first: the batch transform works in pixels, then the
  // result goes to clip space.
  constants.worldViewProj = transform_ * ViewportTransform();
  context_->UpdateBuffer(*constantBuffer_, &constants, sizeof constants);
  context_->SetConstantBuffer(constantBuffer_.get());
  // Runs last so that it can replace anything bound above. DrawRun later rebinds only the texture
  // at slot 0, so the other changes hold for all runs of this flush.
  if (setCustomShaders_) setCustomShaders_();
}

void SpriteBatch::Flush() {
  if (queue_.empty()) return;
  // The queue is emptied before drawing, so sprites of a flush that throws are not drawn again by
  // a later one.
  std::vector<Sprite> sprites = std::move(queue_);
  queue_.clear();
  // Stable sorts keep the submission order among equals.
  switch (sortMode_) {
    case SpriteSortMode::BackToFront:
      std::stable_sort(sprites.begin(), sprites.end(), [](const Sprite& a, const Sprite& b) { return a.depth > b.depth; });
      break;
    case SpriteSortMode::FrontToBack:
      std::stable_sort(sprites.begin(), sprites.end(), [](const Sprite& a, const Sprite& b) { return a.depth < b.depth; });
      break;
    case SpriteSortMode::Texture:
      // Ordering by address only groups equal textures; which texture comes first is arbitrary, so
      // overlapping sprites of different textures have no dependable order.
      std::stable_sort(sprites.begin(), sprites.end(),
                       [](const Sprite& a, const Sprite& b) { return a.texture.get() < b.texture.get(); });
      break;
    case SpriteSortMode::Deferred:
    case SpriteSortMode::Immediate: break;
  }
  PrepareStates();
  std::size_t start = 0;
  while (start < sprites.size()) {
    std::size_t end = start + 1;
    // Only neighbours are joined: textures A, A, B, A make three runs, or two after a Texture
    // sort. 5000 sprites of one texture split into 2048, 2048 and 904.
    while (end < sprites.size() && end - start < kMaxSpritesPerDraw && sprites[end].texture == sprites[start].texture) {
      ++end;
    }
    DrawRun(sprites.data() + start, end - start);
    start = end;
  }
}

// Takes 1 to kMaxSpritesPerDraw sprites that share one texture; the buffers are sized for that
// limit and only the first sprite's texture is bound.
void SpriteBatch::DrawRun(const Sprite* sprites, std::size_t count) {
  vertices_.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const Sprite& s = sprites[i];
    float cosine = std::cos(s.rotation), sine = std::sin(s.rotation);
    float u0 = s.sourceUv.x, v0 = s.sourceUv.y, u1 = s.sourceUv.z, v1 = s.sourceUv.w;
    // Flipping swaps texture coordinates and leaves the corners alone, so the quad keeps its
    // clockwise winding. Mirroring the corners would reverse it, and the default rasterizer state
    // would cull the sprite.
    if (s.effects & SpriteEffects_FlipHorizontally) std::swap(u0, u1);
    if (s.effects & SpriteEffects_FlipVertically) std::swap(v0, v1);
    const math::float2 corners[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const auto& corner : corners) {
      // Corners are taken relative to the origin, so rotation turns about it, clockwise for
      // positive angles since y points down. Unrotated at (100, 100), size 128x64 with origin (64,
      // 32) covers x 36 to 164 and y 68 to 132.
      float x = corner.x * s.size.x - s.origin.x, y = corner.y * s.size.y - s.origin.y;
      math::float3 position{s.position.x + x * cosine - y * sine, s.position.y + x * sine + y * cosine,
                            std::clamp(s.depth, 0.0f, 1.0f)};
      vertices_.push_back({position, s.color, {corner.x == 0 ? u0 : u1, corner.y == 0 ? v0 : v1}});
    }
  }
  context_->UpdateBuffer(*vertexBuffer_, vertices_.data(), vertices_.size() * sizeof(Vertex));
  ShaderResourceView* view = sprites[0].texture.get();
  context_->PSSetShaderResources(0, 1, &view);
  context_->DrawIndexed(static_cast<std::uint32_t>(count * 6), 0, 0);
}

}  // namespace platform::gfx
