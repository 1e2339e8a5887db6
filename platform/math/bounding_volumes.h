#pragma once

#include <array>
#include <cstddef>

#include "platform/math/matrix.h"
#include "platform/math/quaternion.h"
#include "platform/math/vector.h"

namespace platform::math {

enum class Containment { Disjoint, Intersects, Contains };

struct BoundingBox;
struct BoundingOrientedBox;
struct BoundingFrustum;

// Touching counts as intersecting for every test below.
struct BoundingSphere {
  float3 center{0, 0, 0};
  float radius = 1;

  Containment Contains(float3 point) const;
  Containment Contains(const BoundingSphere& other) const;
  bool Intersects(const BoundingSphere& other) const;
  bool Intersects(const BoundingBox& box) const;
  bool Intersects(const BoundingOrientedBox& box) const;
  // Centre as a point; radius scaled by the largest axis scale of m.
  BoundingSphere Transform(const float4x4& m) const;

  // Encloses the points; `stride` is the byte distance between consecutive
  // points, so positions can be read straight out of vertex arrays.
  static BoundingSphere CreateFromPoints(const float3* points, std::size_t count,
                                         std::size_t stride = sizeof(float3));
  static BoundingSphere CreateFromBoundingBox(const BoundingBox& box);
};

struct BoundingBox {
  float3 center{0, 0, 0};
  float3 extents{1, 1, 1};  // half sizes

  float3 Min() const { return center - extents; }
  float3 Max() const { return center + extents; }
  // Corners in the order (-,-,+) (+,-,+) (+,+,+) (-,+,+) (-,-,-) (+,-,-) (+,+,-) (-,+,-) of x, y, z.
  std::array<float3, 8> GetCorners() const;
  Containment Contains(float3 point) const;
  Containment Contains(const BoundingBox& other) const;
  bool Intersects(const BoundingBox& other) const;
  bool Intersects(const BoundingSphere& sphere) const;
  bool Intersects(const BoundingOrientedBox& box) const;
  // The axis-aligned box of the eight transformed corners.
  BoundingBox Transform(const float4x4& m) const;

  static BoundingBox CreateFromMinMax(float3 min, float3 max);
  static BoundingBox CreateFromPoints(const float3* points, std::size_t count, std::size_t stride = sizeof(float3));
  static BoundingBox CreateMerged(const BoundingBox& a, const BoundingBox& b);
};

struct BoundingOrientedBox {
  float3 center{0, 0, 0};
  float3 extents{1, 1, 1};
  quaternion orientation{0, 0, 0, 1};

  // The axis-aligned corner order of BoundingBox, rotated and moved.
  std::array<float3, 8> GetCorners() const;
  Containment Contains(float3 point) const;
  bool Intersects(const BoundingOrientedBox& other) const;
  bool Intersects(const BoundingBox& box) const;
  bool Intersects(const BoundingSphere& sphere) const;
  // Centre as a point, orientation followed by the rotation of m, extents
  // scaled by the largest axis scale of m.
  BoundingOrientedBox Transform(const float4x4& m) const;
};

// A view volume looking along +z of its own frame: x / z runs from leftSlope to
// rightSlope, y / z from bottomSlope to topSlope, z from near to far. The frame
// is placed by origin and orientation.
struct BoundingFrustum {
  float3 origin{0, 0, 0};
  quaternion orientation{0, 0, 0, 1};
  float rightSlope = 1, leftSlope = -1, topSlope = 1, bottomSlope = -1;
  float near = 0, far = 1;

  // From a left-handed perspective projection (depth 0 at the near plane).
  static BoundingFrustum CreateFromMatrix(const float4x4& projection);

  // Near corners (right top, left top, left bottom, right bottom), then far ones likewise.
  std::array<float3, 8> GetCorners() const;
  // Near, far, right, left, top, bottom as (a, b, c, d) with unit normals
  // pointing out: a point p is inside a plane when a px + b py + c pz + d <= 0.
  std::array<float4, 6> GetPlanes() const;

  Containment Contains(float3 point) const;
  Containment Contains(const BoundingSphere& sphere) const;
  Containment Contains(const BoundingBox& box) const;
  Containment Contains(const BoundingOrientedBox& box) const;
  // Exact tests (separating axes for boxes, closest point for spheres), so a
  // volume beside a corner of the frustum is not reported as intersecting.
  bool Intersects(const BoundingSphere& sphere) const;
  bool Intersects(const BoundingBox& box) const;
  bool Intersects(const BoundingOrientedBox& box) const;
  // Origin as a point, orientation followed by the rotation of m, near and far
  // scaled by the largest axis scale of m; slopes unchanged.
  BoundingFrustum Transform(const float4x4& m) const;
};

}  // namespace platform::math
