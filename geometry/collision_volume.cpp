/*
 * Derives extreme points, bounds, projections, volume and mass from the support point a shape
 * supplies. A shape therefore has to implement GetSupportPoint and may override the rest where it
 * knows a quicker or more exact way. Mass multiplies the volume by the density found through the
 * material path, which is also the part of the record handled here.
 */
#include "geometry/collision_volume.h"

#include <array>
#include <cmath>
#include <vector>

#include "core/said_once.h"
#include "geometry/convex_polyhedron_volume.h"
#include "geometry/density_lookup.h"
#include "geometry/binary_io.h"

namespace geometry {
namespace {

using platform::math::float3;

// Up, down, five directions 60 degrees from up at 72-degree steps about y,
// and their opposites.
std::array<float3, 12> VolumeDirections() {
  std::array<float3, 12> directions;
  directions[0] = {0, 1, 0};
  directions[1] = {0, -1, 0};
  // Both angles are in radians. The cosine of the tilt is 0.5, so the five upper directions have y
  // = 0.5 and their opposites y = -0.5.
  const float tilt = 1.0471976f;
  const float step = 1.2566371f;
  for (int j = 0; j < 5; ++j) {
    const float turn = step * static_cast<float>(j);
    const float3 upper{std::sin(tilt) * std::sin(turn), std::cos(tilt), std::sin(tilt) * std::cos(turn)};
    directions[2 + j] = upper;
    directions[7 + j] = -upper;
  }
  return directions;
}

}  // namespace

void CollisionVolume::Read(std::istream& in) { materialPath = ReadString(in, "material path"); }

void CollisionVolume::Write(std::ostream& out) const { WriteString(out, materialPath); }

std::pair<float3, float3> CollisionVolume::GetExtremePoints(float3 direction) const {
  return {GetSupportPoint(-direction), GetSupportPoint(direction)};
}

platform::math::BoundingBox BoundsBetween(float3 lowest, float3 highest) {
  // Extents are half sizes: corners at 2 and 6 on an axis give centre 4 and extent 2. Corners
  // passed the wrong way round would give negative extents.
  platform::math::BoundingBox box;
  box.center = (lowest + highest) * 0.5f;
  box.extents = (highest - lowest) * 0.5f;
  return box;
}

platform::math::BoundingBox CollisionVolume::GetBounds() const {
  const auto [lowX, highX] = GetExtremePoints({1, 0, 0});
  const auto [lowY, highY] = GetExtremePoints({0, 1, 0});
  const auto [lowZ, highZ] = GetExtremePoints({0, 0, 1});
  return BoundsBetween({lowX.x, lowY.y, lowZ.z}, {highX.x, highY.y, highZ.z});
}

std::pair<float, float> CollisionVolume::Project(float3 axis) const {
  const auto [low, high] = GetExtremePoints(axis);
  // The axis is not normalised, so results scale with its length: a point at x = 3 projects to 6
  // on the axis (2, 0, 0).
  return {platform::math::Dot(low, axis), platform::math::Dot(high, axis)};
}

float CollisionVolume::GetVolume() const {
  static const std::array<float3, 12> directions = VolumeDirections();
  std::vector<float3> support;
  support.reserve(directions.size());
  float3 sum{};
  for (float3 d : directions) {
    support.push_back(GetSupportPoint(d));
    sum += support.back();
  }
  // The mean of the support points lies within their hull, as the volume sum needs. The
  // polyhedron's corners belong to the shape, so a curved shape comes out smaller than it is.
  return ConvexPolyhedronVolume(support, sum * (1.0f / 12.0f));
}

float CollisionVolume::GetMass() const {
  const std::optional<double> density = LookUpDensity(materialPath);
  if (!density) {
    // An empty path means no material was named, so it gets the same fallback mass without a
    // message.
    if (!materialPath.empty())
      SayOnce("The material \"" + materialPath +
              "\" has no record among the game's assets: each volume of it weighs 1 kg, and a tool of it has no "
              "strength and breaks at its first strike (name its parts after one of the game's materials)");
    return 1.0f;
  }
  return static_cast<float>(static_cast<double>(GetVolume()) * *density);
}

}  // namespace geometry
