/*
 * Implements sphere tests and sphere construction. Tests reduce the other shape to its point
 * nearest the centre, or to its centre and radius, and compare distances, squared where no root is
 * needed. CreateFromPoints makes two passes over the points, one to guess a sphere and one to grow
 * it.
 */
#include <algorithm>
#include <cmath>

#include "platform/math/bounding_volumes.h"
#include "platform/math/volume_helpers.h"

namespace platform::math {

Containment BoundingSphere::Contains(float3 point) const {
  return LengthSquared(point - center) <= radius * radius ? Containment::Contains : Containment::Disjoint;
}

Containment BoundingSphere::Contains(const BoundingSphere& other) const {
  float distance = Distance(center, other.center);
  // The far side of the other sphere must stay inside: distance 1 plus radius 2 fits in radius 3.
  if (distance + other.radius <= radius) return Containment::Contains;
  return distance <= radius + other.radius ? Containment::Intersects : Containment::Disjoint;
}

bool BoundingSphere::Intersects(const BoundingSphere& other) const {
  float reach = radius + other.radius;
  return LengthSquared(center - other.center) <= reach * reach;
}

bool BoundingSphere::Intersects(const BoundingBox& box) const {
  // Clamping the centre to the box gives the nearest box point. A centre inside the box clamps to
  // itself, at distance 0.
  float3 closest = Max(box.Min(), Min(center, box.Max()));
  return LengthSquared(closest - center) <= radius * radius;
}

bool BoundingSphere::Intersects(const BoundingOrientedBox& box) const {
  // The conjugate undoes a unit rotation, so in this frame the box is axis-aligned around zero and
  // the same clamp works. Lengths are unchanged.
  float3 local = Rotate(center - box.center, Conjugate(box.orientation));
  float3 closest = Max(-box.extents, Min(local, box.extents));
  return LengthSquared(closest - local) <= radius * radius;
}

BoundingSphere BoundingSphere::Transform(const float4x4& m) const {
  return {TransformPoint(center, m), radius * detail::DecomposeRotationAndScale(m).scale};
}

BoundingSphere BoundingSphere::CreateFromPoints(const float3* points, std::size_t count, std::size_t stride) {
  if (count == 0) return {{0, 0, 0}, 0};
  // Start from the widest pair among the extreme points of each axis, then
  // grow to take in every point outside.
  std::array<float3, 6> extremes;
  extremes.fill(detail::PointAt(points, stride, 0));
  for (std::size_t i = 1; i < count; ++i) {
    float3 p = detail::PointAt(points, stride, i);
    if (p.x < extremes[0].x) extremes[0] = p;
    if (p.x > extremes[1].x) extremes[1] = p;
    if (p.y < extremes[2].y) extremes[2] = p;
    if (p.y > extremes[3].y) extremes[3] = p;
    if (p.z < extremes[4].z) extremes[4] = p;
    if (p.z > extremes[5].z) extremes[5] = p;
  }
  int widest = 0;
  // Starts below zero so that identical points, with distance 0, still replace it before the
  // square root.
  float widestDistance = -1;
  for (int axis = 0; axis < 3; ++axis) {
    float d = LengthSquared(extremes[2 * axis + 1] - extremes[2 * axis]);
    if (d > widestDistance) {
      widestDistance = d;
      widest = axis;
    }
  }
  BoundingSphere sphere{(extremes[2 * widest] + extremes[2 * widest + 1]) * 0.5f, std::sqrt(widestDistance) * 0.5f};
  for (std::size_t i = 0; i < count; ++i) {
    float3 p = detail::PointAt(points, stride, i);
    float distance = Distance(p, sphere.center);
    if (distance > sphere.radius) {
      // The grown sphere touches p and the far side of the old one, so points already covered stay
      // covered. Radius 2 and distance 4 give radius 3 and move the centre a quarter of the way,
      // by 1. Distance exceeds the radius here, so it is not zero.
      float grown = (sphere.radius + distance) * 0.5f;
      sphere.center += (p - sphere.center) * ((grown - sphere.radius) / distance);
      sphere.radius = grown;
    }
  }
  return sphere;
}

BoundingSphere BoundingSphere::CreateFromBoundingBox(const BoundingBox& box) {
  return {box.center, Length(box.extents)};
}

}  // namespace platform::math
