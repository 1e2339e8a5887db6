/*
 * Implements axis-aligned boxes kept as a centre and half sizes. Tests compare centre distances or
 * opposite corners, while tests against other shapes are forwarded to those shapes. The builders
 * reduce their input to a low and a high corner and finish in CreateFromMinMax.
 */
#include <cmath>
#include <limits>

#include "platform/math/bounding_volumes.h"
#include "platform/math/volume_helpers.h"

namespace platform::math {

std::array<float3, 8> BoundingBox::GetCorners() const { return detail::BoxCorners(center, extents, {}); }

Containment BoundingBox::Contains(float3 point) const {
  float3 d = point - center;
  bool inside = std::fabs(d.x) <= extents.x && std::fabs(d.y) <= extents.y && std::fabs(d.z) <= extents.z;
  return inside ? Containment::Contains : Containment::Disjoint;
}

Containment BoundingBox::Contains(const BoundingBox& other) const {
  if (!Intersects(other)) return Containment::Disjoint;
  float3 lo = Min(), hi = Max(), otherLo = other.Min(), otherHi = other.Max();
  bool inside = otherLo.x >= lo.x && otherLo.y >= lo.y && otherLo.z >= lo.z && otherHi.x <= hi.x &&
                otherHi.y <= hi.y && otherHi.z <= hi.z;
  // Disjoint boxes have already returned, so failing the corner test can only mean partial
  // overlap.
  return inside ? Containment::Contains : Containment::Intersects;
}

bool BoundingBox::Intersects(const BoundingBox& other) const {
  float3 d = other.center - center, reach = extents + other.extents;
  // Centres 3 apart with half sizes 1 and 2 just touch, since 3 <= 3.
  return std::fabs(d.x) <= reach.x && std::fabs(d.y) <= reach.y && std::fabs(d.z) <= reach.z;
}

bool BoundingBox::Intersects(const BoundingSphere& sphere) const { return sphere.Intersects(*this); }

bool BoundingBox::Intersects(const BoundingOrientedBox& box) const { return box.Intersects(*this); }

BoundingBox BoundingBox::Transform(const float4x4& m) const {
  std::array<float3, 8> corners = GetCorners();
  // All eight corners are needed because a rotation can make a different one extreme on each axis.
  for (float3& corner : corners) corner = TransformPoint(corner, m);
  return CreateFromPoints(corners.data(), corners.size());
}

// Expects min <= max on each axis; 2 and 6 give centre 4, half size 2.
BoundingBox BoundingBox::CreateFromMinMax(float3 min, float3 max) { return {(min + max) * 0.5f, (max - min) * 0.5f}; }

BoundingBox BoundingBox::CreateFromPoints(const float3* points, std::size_t count, std::size_t stride) {
  if (count == 0) return {{0, 0, 0}, {0, 0, 0}};
  float3 lo = detail::PointAt(points, stride, 0), hi = lo;
  for (std::size_t i = 1; i < count; ++i) {
    float3 p = detail::PointAt(points, stride, i);
    // The math:: prefix is required: inside this class a bare Min finds the member function.
    lo = math::Min(lo, p);
    hi = math::Max(hi, p);
  }
  return CreateFromMinMax(lo, hi);
}

BoundingBox BoundingBox::CreateMerged(const BoundingBox& a, const BoundingBox& b) {
  return CreateFromMinMax(math::Min(a.Min(), b.Min()), math::Max(a.Max(), b.Max()));
}

}  // namespace platform::math
