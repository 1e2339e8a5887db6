/*
 * Builds rotation quaternions from axes, angles and matrices, then combines, interpolates and
 * applies them. The public product swaps its operands before the Hamilton product, so a chain
 * reads left to right in the order the turns happen. Rotate expects a unit quaternion and does not
 * normalise its input.
 */
#include "platform/math/quaternion.h"

#include <cmath>

#include "platform/math/matrix.h"

namespace platform::math {
namespace {

// Hamilton product p q: rotating by q first, then p.
quaternion Hamilton(quaternion p, quaternion q) {
  return {p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y, p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
          p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w, p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z};
}

}  // namespace

quaternion quaternion::RotationNormal(float3 unitAxis, float angle) {
  // Half the angle goes in: a quarter turn about z gives about (0, 0, 0.707, 0.707). An axis that
  // is not of unit length gives a quaternion that is not either.
  float s = std::sin(angle * 0.5f);
  return {unitAxis.x * s, unitAxis.y * s, unitAxis.z * s, std::cos(angle * 0.5f)};
}

quaternion quaternion::RotationAxis(float3 axis, float angle) { return RotationNormal(Normalize(axis), angle); }

quaternion quaternion::RotationRollPitchYaw(float pitch, float yaw, float roll) {
  return RotationNormal({0, 0, 1}, roll) * RotationNormal({1, 0, 0}, pitch) * RotationNormal({0, 1, 0}, yaw);
}

quaternion quaternion::RotationMatrix(const float4x4& matrix) {
  // r(i, j): element of the column-vector form, the transpose of the stored rows.
  auto r = [&](int i, int j) { return matrix.m[j][i]; };
  float trace = r(0, 0) + r(1, 1) + r(2, 2);
  // A positive trace means w is above one half, so dividing by it is stable. The identity has
  // trace 3, giving s = 0.25 and w = 1.
  if (trace > 0) {
    float s = 0.5f / std::sqrt(trace + 1);
    return {(r(2, 1) - r(1, 2)) * s, (r(0, 2) - r(2, 0)) * s, (r(1, 0) - r(0, 1)) * s, 0.25f / s};
  }
  // Otherwise the largest of x, y and z is solved first, which keeps the divisor away from zero. A
  // half turn about x has diagonal 1, -1, -1, so s = 4 and x = 1.
  if (r(0, 0) > r(1, 1) && r(0, 0) > r(2, 2)) {
    float s = 2 * std::sqrt(1 + r(0, 0) - r(1, 1) - r(2, 2));
    return {0.25f * s, (r(0, 1) + r(1, 0)) / s, (r(0, 2) + r(2, 0)) / s, (r(2, 1) - r(1, 2)) / s};
  }
  if (r(1, 1) > r(2, 2)) {
    float s = 2 * std::sqrt(1 + r(1, 1) - r(0, 0) - r(2, 2));
    return {(r(0, 1) + r(1, 0)) / s, 0.25f * s, (r(1, 2) + r(2, 1)) / s, (r(0, 2) - r(2, 0)) / s};
  }
  float s = 2 * std::sqrt(1 + r(2, 2) - r(0, 0) - r(1, 1));
  return {(r(0, 2) + r(2, 0)) / s, (r(1, 2) + r(2, 1)) / s, 0.25f * s, (r(1, 0) - r(0, 1)) / s};
}

quaternion operator*(quaternion a, quaternion b) { return Hamilton(b, a); }

float Length(quaternion q) { return std::sqrt(Dot(q, q)); }

quaternion Normalize(quaternion q) {
  float4 v = Normalize(float4{q.x, q.y, q.z, q.w});
  return {v.x, v.y, v.z, v.w};
}

quaternion Inverse(quaternion q) {
  // Dividing by the squared length also inverts quaternions that are not of unit length; q must
  // not be zero.
  float lengthSquared = Dot(q, q);
  quaternion c = Conjugate(q);
  return {c.x / lengthSquared, c.y / lengthSquared, c.z / lengthSquared, c.w / lengthSquared};
}

quaternion Slerp(quaternion a, quaternion b, float t) {
  float cosine = Dot(a, b);
  // A quaternion and its negative are the same rotation, so flipping b shortens the arc without
  // changing where it ends.
  if (cosine < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    cosine = -cosine;
  }
  float wa, wb;
  if (cosine > 0.9999f) {
    // Nearly equal: the arc is too short for sin() to divide by.
    wa = 1 - t;
    wb = t;
  } else {
    float angle = std::acos(cosine);
    float sine = std::sin(angle);
    wa = std::sin((1 - t) * angle) / sine;
    wb = std::sin(t * angle) / sine;
  }
  return Normalize(quaternion{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

float3 Rotate(float3 v, quaternion q) {
  float3 axis{q.x, q.y, q.z};
  // For a quarter turn about z and v = (1, 0, 0), t is about (0, 1.414, 0) and the sum comes to
  // (0, 1, 0).
  float3 t = Cross(axis, v) * 2.0f;
  return v + t * q.w + Cross(axis, t);
}

}  // namespace platform::math
