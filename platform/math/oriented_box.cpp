/*
 * Tests an oriented box against points and volumes and moves it by a matrix. Another oriented box
 * goes through the separating-axis test, an aligned box first becomes an oriented one with the
 * identity rotation, and a sphere does its own test.
 */
#include <cmath>

#include "platform/math/bounding_volumes.h"
#include "platform/math/volume_helpers.h"

namespace platform::math {
namespace {

struct BoxShape {
  std::array<float3, 8> corners;
  std::array<float3, 3> axes;

  // The returned spans point into this object, so it must outlive them. Opposite faces are
  // parallel, so three axes serve as normals and edges.
  detail::ConvexPolyhedron Polyhedron() const { return {corners, axes, axes}; }
};

BoxShape ShapeOf(const BoundingOrientedBox& box) {
  return {box.GetCorners(), detail::BoxAxes(box.orientation)};
}

}  // namespace

std::array<float3, 8> BoundingOrientedBox::GetCorners() const {
  return detail::BoxCorners(center, extents, orientation);
}

Containment BoundingOrientedBox::Contains(float3 point) const {
  // The conjugate undoes a unit rotation, which makes the extents a per-axis limit; a point on a
  // face is contained.
  float3 local = Rotate(point - center, Conjugate(orientation));
  bool inside = std::fabs(local.x) <= extents.x && std::fabs(local.y) <= extents.y && std::fabs(local.z) <= extents.z;
  return inside ? Containment::Contains : Containment::Disjoint;
}

bool BoundingOrientedBox::Intersects(const BoundingOrientedBox& other) const {
  BoxShape a = ShapeOf(*this), b = ShapeOf(other);
  return detail::Overlap(a.Polyhedron(), b.Polyhedron());
}

bool BoundingOrientedBox::Intersects(const BoundingBox& box) const {
  return Intersects(BoundingOrientedBox{box.center, box.extents, quaternion::Identity()});
}

bool BoundingOrientedBox::Intersects(const BoundingSphere& sphere) const { return sphere.Intersects(*this); }

BoundingOrientedBox BoundingOrientedBox::Transform(const float4x4& m) const {
  detail::RotationAndScale parts = detail::DecomposeRotationAndScale(m);
  // The box's own rotation comes first, then the matrix's.
  return {TransformPoint(center, m), extents * parts.scale, Normalize(orientation * parts.rotation)};
}

}  // namespace platform::math
