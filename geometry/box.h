#pragma once

#include "geometry/collision_volume.h"
#include "platform/math/quaternion.h"

namespace geometry {

// An oriented box. Record: centre (3 f32), orientation (x, y, z, w f32),
// size (3 f32), then the material path.
class Box : public CollisionVolume {
 public:
  using quaternion = platform::math::quaternion;

  // Size holds the full edge lengths; the material path starts empty.
  Box(float3 centre, quaternion orientation, float3 size)
      : CollisionVolume(""), centre(centre), orientation(orientation), size(size) {}
  Box(const Box&) = default;

  void Read(std::istream& in) override;
  void Write(std::ostream& out) const override;
  // A direction along a face normal gives the face centre, one along an
  // edge's bisector the edge midpoint.
  float3 GetSupportPoint(float3 direction) const override;
  std::shared_ptr<CollisionVolume> Transformed(const float4x4& m) const override;
  // Moves the centre; the orientation becomes the matrix's rotation.
  void Transform(const float4x4& m) override;

  float3 centre;
  quaternion orientation;
  float3 size;
};

}  // namespace geometry
