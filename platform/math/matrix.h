#pragma once

#include "platform/math/quaternion.h"
#include "platform/math/vector.h"

namespace platform::math {

// 4x4 matrix used with row vectors: a point is the row (x, y, z, 1) multiplied
// from the left, p' = p * M, so the translation sits in the fourth row and
// A * B applies A first. Default spaces are left-handed (+z into the screen);
// the RH variants are for callers that ask for them.
struct float4x4 {
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

  constexpr float4 Row(int i) const { return {m[i][0], m[i][1], m[i][2], m[i][3]}; }
  constexpr void SetRow(int i, float4 r) {
    m[i][0] = r.x;
    m[i][1] = r.y;
    m[i][2] = r.z;
    m[i][3] = r.w;
  }

  static constexpr float4x4 Identity() { return {}; }
  static float4x4 FromRows(float4 r0, float4 r1, float4 r2, float4 r3);
  static float4x4 Translation(float3 offset);
  static float4x4 Scaling(float3 scale);
  // Angles in radians, clockwise when looking along the axis toward the origin.
  static float4x4 RotationX(float angle);
  static float4x4 RotationY(float angle);
  static float4x4 RotationZ(float angle);
  static float4x4 RotationAxis(float3 axis, float angle);  // normalises the axis
  static float4x4 RotationNormal(float3 unitAxis, float angle);
  // Not normalised: a non-unit quaternion gives a scaled, skewed matrix.
  static float4x4 RotationQuaternion(quaternion q);
  // Roll about z first, then pitch about x, then yaw about y.
  static float4x4 RotationRollPitchYaw(float pitch, float yaw, float roll);
  // scaling, then rotation about rotationOrigin, then translation.
  static float4x4 AffineTransformation(float3 scaling, float3 rotationOrigin, quaternion rotation,
                                       float3 translation);

  static float4x4 LookToLH(float3 eye, float3 direction, float3 up);
  static float4x4 LookToRH(float3 eye, float3 direction, float3 up);
  static float4x4 LookAtLH(float3 eye, float3 focus, float3 up);
  static float4x4 LookAtRH(float3 eye, float3 focus, float3 up);
  // Depth maps the near plane to 0 and the far plane to 1.
  static float4x4 PerspectiveFovLH(float fovY, float aspect, float nearZ, float farZ);
  static float4x4 PerspectiveFovRH(float fovY, float aspect, float nearZ, float farZ);
};

bool operator==(const float4x4& a, const float4x4& b);
float4x4 operator*(const float4x4& a, const float4x4& b);
float4x4 Transpose(const float4x4& m);
float Determinant(const float4x4& m);
// General inverse. A singular matrix yields non-finite entries, not an error.
float4x4 Inverse(const float4x4& m, float* determinant = nullptr);

float4 Transform(float4 v, const float4x4& m);
// (x, y, z, 1) * m, divided by the resulting w.
float3 TransformPoint(float3 p, const float4x4& m);
// (x, y, z, 0) * m: directions and normals, no translation.
float3 TransformNormal(float3 n, const float4x4& m);

}  // namespace platform::math
