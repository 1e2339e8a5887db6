#pragma once

#include "geometry/collision_volume.h"

namespace geometry {

// An upright or tilted cylinder. The axis runs from one end-cap centre to
// the other, so its length is the height. Record: radius, axis, centre
// (f32 each), then the material path; rotation and scale are not stored.
class Cylinder : public CollisionVolume {
 public:
  // Before reading: empty path, zero axis and centre.
  Cylinder() : CollisionVolume("") {}
  Cylinder(float radius, float3 axis, float3 centre, std::string materialPath)
      : CollisionVolume(std::move(materialPath)), radius(radius), axis(axis), centre(centre) {}
  Cylinder(const Cylinder&) = default;

  void Read(std::istream& in) override;
  void Write(std::ostream& out) const override;
  float3 GetSupportPoint(float3 direction) const override;
  std::shared_ptr<CollisionVolume> Transformed(const float4x4& m) const override;
  // Moves the centre and turns the axis; the radius stays.
  void Transform(const float4x4& m) override;
  // Upright cylinders (axis along y) answer directly.
  BoundingBox GetBounds() const override;
  float GetVolume() const override;

  float radius = 0;
  float3 axis;
  float3 centre;
  // Carried along for the tools that set them; no operation uses them.
  float3 rotation{0, 0, 0};
  float3 scale{1, 1, 1};
};

}  // namespace geometry
