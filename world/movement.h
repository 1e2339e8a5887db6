#pragma once

#include <type_traits>

#include "platform/math/vector.h"
#include "world/world_component.h"

namespace world {

// Velocity and per-second change of the rotation quaternion: stored raw,
// 32 bytes (id, velocity x y z, spin x y z w).
struct Movement : WorldComponent {
  platform::math::float3 velocity{0, 0, 0};
  platform::math::float4 spin{0, 0, 0, 0};

  Movement() = default;
  Movement(platform::math::float3 velocity, platform::math::float3 spin)
      : velocity(velocity), spin{spin.x, spin.y, spin.z, 0} {}
};

static_assert(sizeof(Movement) == 32 && std::is_trivially_copyable_v<Movement>);

}  // namespace world
