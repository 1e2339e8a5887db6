/*
 * Holds the geometry behind the bounding volumes: a separating-axis test, box axes and corners,
 * and the split of a matrix into rotation and scale. The test projects both shapes onto each
 * candidate axis and stops at the first gap it finds. If no axis shows a gap, the shapes overlap.
 */
#include "platform/math/volume_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace platform::math::detail {
namespace {

struct Interval {
  // Starts inverted so that the first projected vertex sets both ends.
  float min = std::numeric_limits<float>::infinity();
  float max = -std::numeric_limits<float>::infinity();
};

Interval Project(std::span<const float3> vertices, float3 axis) {
  Interval interval;
  for (float3 v : vertices) {
    float d = Dot(v, axis);
    interval.min = std::min(interval.min, d);
    interval.max = std::max(interval.max, d);
  }
  return interval;
}

bool Separates(const ConvexPolyhedron& a, const ConvexPolyhedron& b, float3 axis) {
  // Near-parallel edges give no usable axis; the face normals cover that case.
  if (LengthSquared(axis) < 1e-12f) return false;
  Interval ia = Project(a.vertices, axis), ib = Project(b.vertices, axis);
  // Strict comparisons make touching shapes overlap: [0, 1] and [1, 2] are not separated. The axis
  // needs no unit length, since both intervals stretch alike.
  return ia.max < ib.min || ib.max < ia.min;
}

}  // namespace

bool Overlap(const ConvexPolyhedron& a, const ConvexPolyhedron& b) {
  for (float3 n : a.faceNormals) {
    if (Separates(a, b, n)) return false;
  }
  for (float3 n : b.faceNormals) {
    if (Separates(a, b, n)) return false;
  }
  for (float3 ea : a.edgeDirections) {
    for (float3 eb : b.edgeDirections) {
      if (Separates(a, b, Cross(ea, eb))) return false;
    }
  }
  return true;
}

std::array<float3, 3> BoxAxes(quaternion orientation) {
  return {Rotate({1, 0, 0}, orientation), Rotate({0, 1, 0}, orientation), Rotate({0, 0, 1}, orientation)};
}

std::array<float3, 8> BoxCorners(float3 center, float3 extents, quaternion orientation) {
  static constexpr float3 kSigns[8] = {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1},  {-1, 1, 1},
                                       {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}};
  std::array<float3, 8> corners;
  // Corners 0 to 3 lie on the local +z face; 4 to 7 repeat their x, y order on the -z face.
  for (int i = 0; i < 8; ++i) corners[i] = center + Rotate(extents * kSigns[i], orientation);
  return corners;
}

RotationAndScale DecomposeRotationAndScale(const float4x4& m) {
  float4x4 rotation;
  float largest = 0;
  for (int i = 0; i < 3; ++i) {
    float3 row = XYZ(m.Row(i));
    largest = std::max(largest, LengthSquared(row));
    // RotationMatrix expects a pure rotation, so each row loses its scale first. Rows of length 1,
    // 2 and 3 give a scale of 3.
    float3 unit = Normalize(row);
    rotation.SetRow(i, {unit.x, unit.y, unit.z, 0});
  }
  return {Normalize(quaternion::RotationMatrix(rotation)), std::sqrt(largest)};
}

float3 PointAt(const float3* points, std::size_t stride, std::size_t i) {
  float3 point;
  // The stride counts bytes, not points.
  std::memcpy(&point, reinterpret_cast<const unsigned char*>(points) + i * stride, sizeof point);
  return point;
}

}  // namespace platform::math::detail
