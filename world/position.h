#pragma once

#include <type_traits>

#include "platform/math/matrix.h"
#include "platform/math/vector.h"
#include "world/world_component.h"

namespace world {

// Where an entity is: stored raw, 44 bytes (id, position, rotation
// quaternion x y z w, scale).
struct Position : WorldComponent {
  platform::math::float3 position{0, 0, 0};
  platform::math::float4 rotation{0, 0, 0, 1};
  platform::math::float3 scale{1, 1, 1};

  Position() = default;
  Position(platform::math::float3 position, platform::math::float4 rotation, platform::math::float3 scale)
      : position(position), rotation(rotation), scale(scale) {}

  // Scale, then the rotation (the quaternion as stored, not normalised),
  // then the translation; row vectors.
  platform::math::float4x4 GetWorldMatrix() const;
  platform::math::float4x4 GetInverseWorldMatrix() const;
  platform::math::float2 GetXZ() const { return {position.x, position.z}; }
};

static_assert(sizeof(Position) == 44 && std::is_trivially_copyable_v<Position>);

}  // namespace world
