#pragma once

#include <array>
#include <span>

#include "platform/math/matrix.h"
#include "platform/math/quaternion.h"
#include "platform/math/vector.h"

// Geometry shared by the bounding volumes.
namespace platform::math::detail {

struct ConvexPolyhedron {
  std::span<const float3> vertices;
  std::span<const float3> faceNormals;
  std::span<const float3> edgeDirections;
};

// Separating-axis test: face normals of both, and cross products of their edges.
bool Overlap(const ConvexPolyhedron& a, const ConvexPolyhedron& b);

// The box's local x, y and z axes in world space.
std::array<float3, 3> BoxAxes(quaternion orientation);
std::array<float3, 8> BoxCorners(float3 center, float3 extents, quaternion orientation);

struct RotationAndScale {
  quaternion rotation;
  float scale = 1;  // the largest axis scale
};
RotationAndScale DecomposeRotationAndScale(const float4x4& m);

// Reads point i of a strided array without assuming float3 alignment.
float3 PointAt(const float3* points, std::size_t stride, std::size_t i);

}  // namespace platform::math::detail
