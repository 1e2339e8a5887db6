/*
 * Implements a cylinder as a collision shape: its record, support point, movement by a matrix,
 * bounds and volume. The geometry rests on an axis vector as long as the height, so half of it
 * leads from the centre to an end cap.
 */
#include "geometry/cylinder.h"

#include <cmath>

#include "geometry/binary_io.h"

namespace geometry {

using platform::math::Cross;
using platform::math::Dot;

void Cylinder::Read(std::istream& in) {
  radius = ReadF32(in, "cylinder radius");
  axis = ReadFloat3(in, "cylinder axis");
  centre = ReadFloat3(in, "cylinder centre");
  CollisionVolume::Read(in);
}

void Cylinder::Write(std::ostream& out) const {
  WriteF32(out, radius);
  WriteFloat3(out, axis);
  WriteFloat3(out, centre);
  CollisionVolume::Write(out);
}

// With axis (0, 2, 0) and direction (3, 1, 0), the cap centre is centre + (0, 1, 0) and the double
// cross product is (12, 0, 0), which normalizes to (1, 0, 0).
platform::math::float3 Cylinder::GetSupportPoint(float3 direction) const {
  const float3 cap = Dot(axis, direction) > 0 ? centre + axis * 0.5f : centre - axis * 0.5f;
  // The part of the direction across the axis; zero along the axis.
  const float3 across = platform::math::Normalize(Cross(Cross(axis, direction), axis));
  return cap + across * radius;
}

std::shared_ptr<CollisionVolume> Cylinder::Transformed(const float4x4& m) const {
  auto copy = std::make_shared<Cylinder>(*this);
  copy->Transform(m);
  return copy;
}

void Cylinder::Transform(const float4x4& m) {
  const float3 movedCentre = platform::math::TransformPoint(centre, m);
  const float3 movedEnd = platform::math::TransformPoint(centre - axis * 0.5f, m);
  centre = movedCentre;
  // The subtraction cancels the translation and leaves half the moved axis, hence the factor 2.
  axis = (movedCentre - movedEnd) * 2.0f;
}

platform::math::BoundingBox Cylinder::GetBounds() const {
  if (axis.x != 0 || axis.z != 0) return CollisionVolume::GetBounds();
  BoundingBox box;
  box.center = centre;
  box.extents = {radius, platform::math::Length(axis) * 0.5f, radius};
  return box;
}

float Cylinder::GetVolume() const { return 3.1415927f * radius * radius * platform::math::Length(axis); }

}  // namespace geometry
