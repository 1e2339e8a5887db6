#pragma once

#include "platform/math/vector.h"

namespace geometry {

// Whether a model's triangle (a, b, c) is drawn as seen from `eye`. Device
// models cull the triangles whose corners run counter-clockwise on the
// screen (device_model.h), so a triangle shows from the side its
// (b - a) x (c - a) points away from and is not drawn from the other: seen
// from inside, a closed model shows nothing of itself.
inline bool DrawnTowards(platform::math::float3 a, platform::math::float3 b, platform::math::float3 c,
                         platform::math::float3 eye) {
  return platform::math::Dot(platform::math::Cross(b - a, c - a), a - eye) > 0;
}

}  // namespace geometry
