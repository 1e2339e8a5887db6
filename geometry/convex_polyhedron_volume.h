#pragma once

#include <vector>

#include "platform/math/vector.h"

namespace geometry {

// The volume of the convex hull of a few points, summed as tetrahedra from
// `inner` (a point inside the hull) to the hull's faces. Faces are found by
// testing every plane through three of the points, so this is for a dozen
// points, not thousands. Flat or degenerate point sets have volume 0.
float ConvexPolyhedronVolume(const std::vector<platform::math::float3>& points, platform::math::float3 inner);

}  // namespace geometry
