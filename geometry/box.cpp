/*
 * Stores, loads and moves an oriented box given by its centre, a rotation quaternion and its full
 * edge lengths, and finds its farthest point in a direction. Read and Write handle the same fields
 * in the same order, with the base class's part last, so a change to one needs the same change in
 * the other.
 */
#include "geometry/box.h"

#include "core/numeric.h"
#include "geometry/binary_io.h"

namespace geometry {

void Box::Read(std::istream& in) {
  centre = ReadFloat3(in, "box centre");
  orientation.x = ReadF32(in, "box orientation");
  orientation.y = ReadF32(in, "box orientation");
  orientation.z = ReadF32(in, "box orientation");
  orientation.w = ReadF32(in, "box orientation");
  size = ReadFloat3(in, "box size");
  CollisionVolume::Read(in);
}

void Box::Write(std::ostream& out) const {
  WriteFloat3(out, centre);
  WriteF32(out, orientation.x);
  WriteF32(out, orientation.y);
  WriteF32(out, orientation.z);
  WriteF32(out, orientation.w);
  WriteFloat3(out, size);
  CollisionVolume::Write(out);
}

platform::math::float3 Box::GetSupportPoint(float3 direction) const {
  const float4x4 rotation = float4x4::RotationQuaternion(orientation);
  // In the box's own axes the farthest corner follows from the signs alone: size (2, 4, 6) and
  // local direction (0.5, -3, 2) give the corner (1, -2, 3), which is then rotated back and moved
  // to the centre.
  const float3 local = platform::math::TransformNormal(direction, platform::math::Inverse(rotation));
  const float3 corner = size * 0.5f * float3{Sign(local.x), Sign(local.y), Sign(local.z)};
  return platform::math::TransformNormal(corner, rotation) + centre;
}

// Moves a copy, so this box stays unchanged.
std::shared_ptr<CollisionVolume> Box::Transformed(const float4x4& m) const {
  auto copy = std::make_shared<Box>(*this);
  copy->Transform(m);
  return copy;
}

void Box::Transform(const float4x4& m) {
  centre = platform::math::TransformPoint(centre, m);
  orientation = quaternion::RotationMatrix(m);
}

}  // namespace geometry
