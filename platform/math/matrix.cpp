/*
 * Builds and combines 4x4 transforms for row vectors, where the leftmost factor of a product acts
 * first. Builders either fill in rows directly or multiply simpler matrices, and the right-handed
 * view builders reuse LookToLH with the direction reversed. Determinant and Inverse share
 * Cofactors. Transform does the full vector product, and TransformPoint and TransformNormal differ
 * in the w they feed it and in whether they divide afterwards.
 */
#include "platform/math/matrix.h"

#include <cmath>

namespace platform::math {

float4x4 float4x4::FromRows(float4 r0, float4 r1, float4 r2, float4 r3) {
  float4x4 result;
  result.SetRow(0, r0);
  result.SetRow(1, r1);
  result.SetRow(2, r2);
  result.SetRow(3, r3);
  return result;
}

float4x4 float4x4::Translation(float3 offset) {
  // A new matrix starts as the identity, so only the fourth row needs setting.
  float4x4 result;
  result.SetRow(3, {offset.x, offset.y, offset.z, 1});
  return result;
}

float4x4 float4x4::Scaling(float3 scale) {
  float4x4 result;
  result.m[0][0] = scale.x;
  result.m[1][1] = scale.y;
  result.m[2][2] = scale.z;
  return result;
}

float4x4 float4x4::RotationX(float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  // Row i is the image of axis i: here +y turns toward +z, reaching it at 90 degrees.
  return FromRows({1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, 0, 1});
}

float4x4 float4x4::RotationY(float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  // The signs are swapped compared with X and Z because a positive angle turns +z toward +x.
  return FromRows({c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1});
}

float4x4 float4x4::RotationZ(float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  return FromRows({c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1});
}

float4x4 float4x4::RotationNormal(float3 n, float angle) {
  float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  // Valid only for a unit n. With n = (0, 0, 1) the rows become (c, s, 0), (-s, c, 0) and (0, 0,
  // 1), the same as RotationZ.
  return FromRows({c + t * n.x * n.x, t * n.x * n.y + s * n.z, t * n.x * n.z - s * n.y, 0},
                  {t * n.x * n.y - s * n.z, c + t * n.y * n.y, t * n.y * n.z + s * n.x, 0},
                  {t * n.x * n.z + s * n.y, t * n.y * n.z - s * n.x, c + t * n.z * n.z, 0}, {0, 0, 0, 1});
}

float4x4 float4x4::RotationAxis(float3 axis, float angle) { return RotationNormal(Normalize(axis), angle); }

float4x4 float4x4::RotationQuaternion(quaternion q) {
  float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  float xw = q.x * q.w, yw = q.y * q.w, zw = q.z * q.w;
  // For a 90 degree turn about z, zz and zw are both 0.5, so the first row is (0, 1, 0): +x goes
  // to +y, in agreement with RotationZ.
  return FromRows({1 - 2 * (yy + zz), 2 * (xy + zw), 2 * (xz - yw), 0},
                  {2 * (xy - zw), 1 - 2 * (xx + zz), 2 * (yz + xw), 0},
                  {2 * (xz + yw), 2 * (yz - xw), 1 - 2 * (xx + yy), 0}, {0, 0, 0, 1});
}

float4x4 float4x4::RotationRollPitchYaw(float pitch, float yaw, float roll) {
  return RotationZ(roll) * RotationX(pitch) * RotationY(yaw);
}

float4x4 float4x4::AffineTransformation(float3 scaling, float3 rotationOrigin, quaternion rotation,
                                        float3 translation) {
  // Scaling acts about the world origin, before the pivot is moved to zero. The last factor merges
  // the move back with the translation. With unit scale, no translation, pivot (1, 0, 0) and 90
  // degrees about z, the point (2, 0, 0) becomes (1, 0, 0), then (0, 1, 0), then (1, 1, 0).
  return Scaling(scaling) * Translation(-rotationOrigin) * RotationQuaternion(rotation) *
         Translation(rotationOrigin + translation);
}

float4x4 float4x4::LookToLH(float3 eye, float3 direction, float3 up) {
  float3 zAxis = Normalize(direction);
  // Needs up not parallel to direction, or the cross product is zero and has no direction to
  // normalise. The y axis needs no normalising, being the cross product of two perpendicular unit
  // vectors.
  float3 xAxis = Normalize(Cross(up, zAxis));
  float3 yAxis = Cross(zAxis, xAxis);
  // The axes go into columns, which inverts the camera's rotation, and the last row brings the eye
  // to zero. With the eye at (0, 0, -5) looking along +z, the world origin lands at depth 5.
  return FromRows({xAxis.x, yAxis.x, zAxis.x, 0}, {xAxis.y, yAxis.y, zAxis.y, 0}, {xAxis.z, yAxis.z, zAxis.z, 0},
                  {-Dot(xAxis, eye), -Dot(yAxis, eye), -Dot(zAxis, eye), 1});
}

// Reversing the direction makes the view-space z axis point backwards, so what lies ahead has
// negative z, as PerspectiveFovRH expects.
float4x4 float4x4::LookToRH(float3 eye, float3 direction, float3 up) { return LookToLH(eye, -direction, up); }

float4x4 float4x4::LookAtLH(float3 eye, float3 focus, float3 up) { return LookToLH(eye, focus - eye, up); }

float4x4 float4x4::LookAtRH(float3 eye, float3 focus, float3 up) { return LookToLH(eye, eye - focus, up); }

float4x4 float4x4::PerspectiveFovLH(float fovY, float aspect, float nearZ, float farZ) {
  float h = std::cos(fovY * 0.5f) / std::sin(fovY * 0.5f);
  float w = h / aspect;
  // With near 1 and far 3 the range is 1.5. Depth 1 gives 1.5 - 1.5 = 0, and depth 3 gives 3,
  // which divided by w = 3 is 1. The 1 in the third row is what copies z into w. Near and far must
  // differ.
  float range = farZ / (farZ - nearZ);
  return FromRows({w, 0, 0, 0}, {0, h, 0, 0}, {0, 0, range, 1}, {0, 0, -range * nearZ, 0});
}

float4x4 float4x4::PerspectiveFovRH(float fovY, float aspect, float nearZ, float farZ) {
  float h = std::cos(fovY * 0.5f) / std::sin(fovY * 0.5f);
  float w = h / aspect;
  // The swapped difference makes the range negative to suit negative z, and the -1 makes w
  // positive ahead of the eye. With near 1 and far 3, z = -3 gives 4.5 - 1.5 = 3 over w = 3, again
  // 1.
  float range = farZ / (nearZ - farZ);
  return FromRows({w, 0, 0, 0}, {0, h, 0, 0}, {0, 0, range, -1}, {0, 0, range * nearZ, 0});
}

bool operator==(const float4x4& a, const float4x4& b) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // The comparison is exact, without tolerance, and a matrix holding a NaN is unequal even to
      // itself.
      if (a.m[i][j] != b.m[i][j]) return false;
    }
  }
  return true;
}

float4x4 operator*(const float4x4& a, const float4x4& b) {
  float4x4 result;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // Written to a separate result, so assigning the product back to one of the operands works.
      result.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    }
  }
  return result;
}

float4x4 Transpose(const float4x4& m) {
  float4x4 result;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) result.m[i][j] = m.m[j][i];
  }
  return result;
}

namespace {

// Cofactors of the flattened matrix a, laid out like a (the adjugate transposed back).
void Cofactors(const float a[16], float c[16]) {
  // Every entry is a signed 3x3 determinant written out as six triple products. Nothing is divided
  // here, so singular input gives ordinary values.
  c[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
         a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  c[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
         a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  c[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
         a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  c[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
          a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  c[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
         a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  c[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
         a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  c[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
         a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  c[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
          a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  c[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
         a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  c[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
         a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  c[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
          a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  c[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
          a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  c[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
         a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  c[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
         a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  c[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
          a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  c[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
          a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
}

}  // namespace

float Determinant(const float4x4& m) {
  const float* a = &m.m[0][0];
  float c[16];
  Cofactors(a, c);
  // Expands along the first row of the matrix, whose partners sit in the first column of c:
  // indices 0, 4, 8 and 12.
  return a[0] * c[0] + a[1] * c[4] + a[2] * c[8] + a[3] * c[12];
}

float4x4 Inverse(const float4x4& m, float* determinant) {
  const float* a = &m.m[0][0];
  float c[16];
  Cofactors(a, c);
  float det = a[0] * c[0] + a[1] * c[4] + a[2] * c[8] + a[3] * c[12];
  // Stored before the division, so a caller can detect a zero determinant even though the returned
  // entries are then unusable.
  if (determinant) *determinant = det;
  float scale = 1.0f / det;
  float4x4 result;
  float* out = &result.m[0][0];
  // No transpose is needed, as each c[i] already sits in its place in the inverse. Scaling x by 2
  // gives c[0] = 1 and det = 2, so out[0] is 0.5.
  for (int i = 0; i < 16; ++i) out[i] = c[i] * scale;
  return result;
}

float4 Transform(float4 v, const float4x4& m) {
  return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + v.w * m.m[3][0],
          v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + v.w * m.m[3][1],
          v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + v.w * m.m[3][2],
          v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + v.w * m.m[3][3]};
}

float3 TransformPoint(float3 p, const float4x4& m) {
  float4 r = Transform({p.x, p.y, p.z, 1}, m);
  // For an affine matrix r.w is 1 and the division changes nothing; for a projection it is the
  // perspective divide. A point that maps to w = 0 has no finite result.
  return float3{r.x, r.y, r.z} / r.w;
}

// With w = 0 the fourth row contributes nothing. The result is not normalised, so a scale of 2
// doubles its length.
float3 TransformNormal(float3 n, const float4x4& m) { return XYZ(Transform({n.x, n.y, n.z, 0}, m)); }

}  // namespace platform::math
