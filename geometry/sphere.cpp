/*
 * Stores, moves and measures a sphere; Read must take radius, centre and the base part in the
 * order Write puts them.
 */
#include "geometry/sphere.h"

#include "geometry/binary_io.h"

namespace geometry {

void Sphere::Read(std::istream& in) {
  radius = ReadF32(in, "sphere radius");
  centre = ReadFloat3(in, "sphere centre");
  CollisionVolume::Read(in);
}

void Sphere::Write(std::ostream& out) const {
  WriteF32(out, radius);
  WriteFloat3(out, centre);
  CollisionVolume::Write(out);
}

platform::math::float3 Sphere::GetSupportPoint(float3 direction) const { return centre + direction * radius; }

std::shared_ptr<CollisionVolume> Sphere::Transformed(const float4x4& m) const {
  // Only the copy is moved, so this sphere stays as it is.
  auto copy = std::make_shared<Sphere>(*this);
  copy->Transform(m);
  return copy;
}

void Sphere::Transform(const float4x4& m) { centre = platform::math::TransformPoint(centre, m); }

// The factor is 4/3 of pi: radius 2 gives about 33.5.
float Sphere::GetVolume() const { return 4.1887903f * radius * radius * radius; }

}  // namespace geometry
