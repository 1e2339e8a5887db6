#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfxkit/common_states.h"
#include "platform/math/matrix.h"
#include "platform/math/vector.h"

namespace platform::gfx {

enum class SpriteSortMode { Deferred, Immediate, Texture, BackToFront, FrontToBack };

enum SpriteEffects : unsigned { SpriteEffects_None = 0, SpriteEffects_FlipHorizontally = 1,
                                SpriteEffects_FlipVertically = 2, SpriteEffects_FlipBoth = 3 };

// Draws textured, tinted rectangles in pixels of the viewport (top-left
// origin) between Begin and End.
class SpriteBatch {
 public:
  // The vertex the batch uploads: pixel position with the layer depth (clamped
  // to 0..1) as z,
  // RGBA colour, texture coordinate.
  struct Vertex {
    math::float3 position;
    math::float4 color;
    math::float2 texCoord;
  };

  SpriteBatch(std::shared_ptr<Device> device, std::shared_ptr<DeviceContext> context);

  // Null states take the defaults (premultiplied alpha blending, linear
  // clamping sampler, no depth, counter-clockwise culling). The callback runs
  // after the batch has set its states, before each group of sprites is drawn.
  // Throws std::logic_error when a batch is already open.
  void Begin(SpriteSortMode sortMode = SpriteSortMode::Deferred, BlendState* blendState = nullptr,
             SamplerState* samplerState = nullptr, DepthStencilState* depthStencilState = nullptr,
             RasterizerState* rasterizerState = nullptr, std::function<void()> setCustomShaders = nullptr,
             const math::float4x4& transform = math::float4x4::Identity());

  void Draw(const std::shared_ptr<ShaderResourceView>& texture, math::float2 position,
            math::float4 color = {1, 1, 1, 1});
  // `source` (null: the whole texture) in texels; origin in texels of the
  // source; rotation in radians about the origin.
  void Draw(const std::shared_ptr<ShaderResourceView>& texture, math::float2 position, const Rect* source,
            math::float4 color, float rotation, math::float2 origin, math::float2 scale,
            SpriteEffects effects = SpriteEffects_None, float layerDepth = 0);
  void Draw(const std::shared_ptr<ShaderResourceView>& texture, const Rect& destination, const Rect* source = nullptr,
            math::float4 color = {1, 1, 1, 1}, float rotation = 0, math::float2 origin = {0, 0},
            SpriteEffects effects = SpriteEffects_None, float layerDepth = 0);

  // Sorts and draws what was queued. Throws std::logic_error without Begin.
  void End();

  // Replaces the context's viewport as the pixel space of the batch.
  void SetViewport(const Viewport& viewport);

 private:
  struct Sprite {
    std::shared_ptr<ShaderResourceView> texture;
    math::float2 position;  // where the origin lands
    math::float2 size;      // destination size in pixels
    math::float4 sourceUv;  // left, top, right, bottom
    math::float2 origin;    // in destination pixels
    math::float4 color;
    float rotation = 0;
    unsigned effects = 0;
    float depth = 0;
  };

  void Queue(Sprite sprite);
  void Flush();
  void PrepareStates();
  void DrawRun(const Sprite* sprites, std::size_t count);
  math::float4x4 ViewportTransform() const;

  std::shared_ptr<Device> device_;
  std::shared_ptr<DeviceContext> context_;
  CommonStates states_;
  std::shared_ptr<ShaderProgram> program_;
  std::shared_ptr<InputLayout> layout_;
  std::shared_ptr<Buffer> vertexBuffer_, indexBuffer_, constantBuffer_;
  std::vector<Vertex> vertices_;

  bool inBatch_ = false;
  SpriteSortMode sortMode_ = SpriteSortMode::Deferred;
  BlendState* blendState_ = nullptr;
  SamplerState* samplerState_ = nullptr;
  DepthStencilState* depthState_ = nullptr;
  RasterizerState* rasterizerState_ = nullptr;
  std::function<void()> setCustomShaders_;
  math::float4x4 transform_;
  bool hasViewport_ = false;
  Viewport viewport_;
  std::vector<Sprite> queue_;
};

}  // namespace platform::gfx
