#pragma once

#include "platform/math/vector.h"

namespace platform::math {

struct float4x4;

// Rotation quaternion (x, y, z, w), w the scalar part. Rotations follow the
// row-vector matrices of float4x4: a quaternion and its matrix turn points the
// same way.
struct quaternion {
  float x = 0, y = 0, z = 0, w = 1;

  static constexpr quaternion Identity() { return {0, 0, 0, 1}; }
  // Turns by `angle` radians about `axis`; RotationAxis normalises the axis.
  static quaternion RotationAxis(float3 axis, float angle);
  static quaternion RotationNormal(float3 unitAxis, float angle);
  // Roll about z first, then pitch about x, then yaw about y, all about the fixed axes.
  static quaternion RotationRollPitchYaw(float pitch, float yaw, float roll);
  // The rotation part of a matrix whose upper 3x3 is a pure rotation.
  static quaternion RotationMatrix(const float4x4& m);
};

constexpr bool operator==(quaternion a, quaternion b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// a * b rotates by a first, then by b, as float4x4 products do.
quaternion operator*(quaternion a, quaternion b);

constexpr float Dot(quaternion a, quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
float Length(quaternion q);
quaternion Normalize(quaternion q);
constexpr quaternion Conjugate(quaternion q) { return {-q.x, -q.y, -q.z, q.w}; }
quaternion Inverse(quaternion q);
// Spherical interpolation along the shorter arc.
quaternion Slerp(quaternion a, quaternion b, float t);
// Rotates a vector by a unit quaternion.
float3 Rotate(float3 v, quaternion q);

}  // namespace platform::math
