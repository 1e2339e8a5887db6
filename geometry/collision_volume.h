#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "core/serialization.h"
#include "platform/math/bounding_volumes.h"
#include "platform/math/matrix.h"
#include "platform/math/vector.h"

namespace geometry {

// A convex collision shape described by its support mapping: the farthest
// point in a direction. Extreme points, bounds, projections and the volume
// estimate all follow from it. Matrices act on row vectors (p' = p * M).
class CollisionVolume : public ISerialization {
 public:
  using float3 = platform::math::float3;
  using float4x4 = platform::math::float4x4;
  using BoundingBox = platform::math::BoundingBox;

  explicit CollisionVolume(std::string materialPath) : materialPath(std::move(materialPath)) {}
  ~CollisionVolume() override = default;

  // The material path and its NUL. Read throws
  // geometry::FormatError for a short record.
  void Read(std::istream& in) override;
  void Write(std::ostream& out) const override;

  virtual float3 GetSupportPoint(float3 direction) const = 0;
  // (support of -direction, support of direction).
  virtual std::pair<float3, float3> GetExtremePoints(float3 direction) const;
  // A new volume of the same shape, moved by the matrix.
  virtual std::shared_ptr<CollisionVolume> Transformed(const float4x4& m) const = 0;
  virtual void Transform(const float4x4& m) = 0;
  // From the extreme points along x, y and z.
  virtual BoundingBox GetBounds() const;
  // (minimum, maximum) of the volume's points along the axis.
  virtual std::pair<float, float> Project(float3 axis) const;
  // The volume of the polyhedron spanned by the support points in twelve
  // fixed directions.
  virtual float GetVolume() const;
  // Volume times the density of the material; 1 when the material is
  // unknown or has no density.
  virtual float GetMass() const;

  // Relative asset path of the volume's physical material; may be empty.
  std::string materialPath;

 protected:
  CollisionVolume(const CollisionVolume&) = default;
  CollisionVolume& operator=(const CollisionVolume&) = default;
};

// The axis-aligned box between two corners.
platform::math::BoundingBox BoundsBetween(platform::math::float3 lowest, platform::math::float3 highest);

}  // namespace geometry
