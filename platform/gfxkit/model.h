#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfxkit/common_states.h"
#include "platform/gfxkit/effects.h"
#include "platform/math/bounding_volumes.h"
#include "platform/math/matrix.h"

namespace platform::gfx {

// One indexed draw of a mesh: its buffers, layout and effect.
class ModelMeshPart {
 public:
  virtual ~ModelMeshPart();

  std::uint32_t indexCount = 0;
  std::uint32_t startIndex = 0;
  std::int32_t vertexOffset = 0;
  std::uint32_t vertexStride = 0;
  PrimitiveTopology primitiveType = PrimitiveTopology::TriangleList;
  IndexFormat indexFormat = IndexFormat::R16_UINT;
  std::shared_ptr<InputLayout> inputLayout;
  std::shared_ptr<Buffer> indexBuffer;
  std::shared_ptr<Buffer> vertexBuffer;
  std::shared_ptr<Effect> effect;
  std::shared_ptr<const std::vector<InputElement>> vbDecl;
  bool isAlpha = false;

  // Binds buffers and layout, applies the effect, runs the callback (which may
  // change any state) and draws. Throws std::logic_error when a buffer, the
  // layout or the effect is missing.
  void Draw(DeviceContext& context, Effect& drawEffect, InputLayout& layout,
            const std::function<void()>& setCustomState = nullptr) const;
  // Whether the part draws instanced: its effect does, and its vertices
  // are the five elements the instanced vertex stage reads.
  bool CanDrawInstanced() const;
  // The same for `count` instances whose InstanceRecords start at record
  // `first` of `instances`, with a layout from InstancedLayoutElements.
  // Throws std::logic_error as Draw does, and when the part cannot draw instanced.
  void DrawInstanced(DeviceContext& context, InputLayout& instancedLayout, Buffer& instances, std::uint32_t first,
                     std::uint32_t count) const;
};

// A part's vertex elements followed by the per-instance elements of
// InstanceRecord; an instanced layout is made from them against the
// effect's instanced vertex stage.
std::vector<InputElement> InstancedLayoutElements(const ModelMeshPart& part);

class ModelMesh {
 public:
  math::BoundingSphere boundingSphere;
  math::BoundingBox boundingBox;
  std::vector<std::shared_ptr<ModelMeshPart>> meshParts;
  std::string name;
  bool ccw = true;      // front faces run clockwise on screen; counter-clockwise ones are culled
  bool pmalpha = true;  // alpha parts use premultiplied alpha

  // Blend and depth for the pass (alpha: premultiplied or straight blending
  // with read-only depth; opaque: no blending with depth test and write),
  // culling by winding or wireframe, and linear wrapping samplers at slots 0 and 1.
  void PrepareForRendering(DeviceContext& context, const CommonStates& states, bool alpha = false,
                           bool wireframe = false) const;
  // Draws the parts whose alpha flag equals `alpha`, each with its own effect
  // given these matrices.
  void Draw(DeviceContext& context, const math::float4x4& world, const math::float4x4& view,
            const math::float4x4& projection, bool alpha = false,
            const std::function<void()>& setCustomState = nullptr) const;
  // Whether every part of the pass (alpha or opaque) draws instanced.
  bool CanDrawInstanced(bool alpha) const;
};

class Model {
 public:
  std::vector<std::shared_ptr<ModelMesh>> meshes;
  std::string name;

  // Every mesh's opaque parts, then every mesh's alpha parts.
  void Draw(DeviceContext& context, const CommonStates& states, const math::float4x4& world,
            const math::float4x4& view, const math::float4x4& projection, bool wireframe = false) const;
};

}  // namespace platform::gfx
