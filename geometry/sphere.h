#pragma once

#include "geometry/collision_volume.h"

namespace geometry {

// Record: radius, centre (f32 each), then the material path.
class Sphere : public CollisionVolume {
 public:
  Sphere(float3 centre, float radius, std::string materialPath)
      : CollisionVolume(std::move(materialPath)), radius(radius), centre(centre) {}
  Sphere(const Sphere&) = default;

  void Read(std::istream& in) override;
  void Write(std::ostream& out) const override;
  // centre + direction * radius: callers pass unit directions.
  float3 GetSupportPoint(float3 direction) const override;
  std::shared_ptr<CollisionVolume> Transformed(const float4x4& m) const override;
  // Moves the centre; the radius stays.
  void Transform(const float4x4& m) override;
  float GetVolume() const override;

  float radius;
  float3 centre;
};

}  // namespace geometry
