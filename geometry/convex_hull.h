#pragma once

#include <vector>

#include "geometry/collision_volume.h"
#include "geometry/mesh_part.h"

namespace geometry {

// A convex volume given by its points (the hull of them). Record: u64
// point count, the points (3 f32 each), then the material path; a stored
// hull has at least one point.
class ConvexHull : public CollisionVolume {
 public:
  // Empty path, no points, radius 0, bounds centre 0 and half extents 1.
  ConvexHull() : CollisionVolume("") {}
  // Adds each position once, in order (exact comparison).
  ConvexHull(std::string materialPath, const std::vector<float3>& positions);
  // The part's vertex positions, each once; the part's material name is the
  // material path.
  explicit ConvexHull(const MeshPart& part);
  ConvexHull(const ConvexHull&) = default;

  // Appends the point (duplicates stay) and brings radius and bounds up to date.
  void AddPoint(float3 point);

  // Read adds the stored points to this hull; it throws
  // geometry::FormatError for a short record or no points.
  void Read(std::istream& in) override;
  void Write(std::ostream& out) const override;
  // The first point with the largest dot product. A hull without points has
  // no support point: std::logic_error.
  float3 GetSupportPoint(float3 direction) const override;
  // Smallest and largest dot product in one pass; ties keep the first point.
  std::pair<float3, float3> GetExtremePoints(float3 direction) const override;
  std::shared_ptr<CollisionVolume> Transformed(const float4x4& m) const override;
  // Moves every point. The cached bounds become the box around the moved
  // old box, which may be wider than the points need; the radius stays.
  void Transform(const float4x4& m) override;
  BoundingBox GetBounds() const override { return bounds; }

  const std::vector<float3>& GetPoints() const { return points; }
  float GetRadius() const { return radius; }

 private:
  void RecomputeCorners();

  std::vector<float3> points;
  float radius = 0;  // largest distance of a point from the origin
  BoundingBox bounds;
  // The tight box of the points, so adding a point costs the same however
  // many there are.
  float3 lowest, highest;
};

}  // namespace geometry
