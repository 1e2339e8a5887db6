#pragma once

#include <cstdint>

#include "platform/math/vector.h"

namespace world {

// One contact of a moving body: the entity touched (the terrain entity for
// terrain), the point on the body's own volume, the unit normal from the
// touched object towards the body, and how deep the body sits. In memory
// only.
struct ContactInfo {
  uint32_t entity = 0;
  platform::math::float3 point{0, 0, 0};
  platform::math::float3 normal{0, 0, 0};
  bool resolved = false;
  float depth = 0;
  float friction = 0.25f;
};

}  // namespace world
