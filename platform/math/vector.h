/*
 * Provides small float vectors as plain values, with arithmetic, products, lengths and
 * interpolation. Lengths and distances all come from Dot, and the three Normalize overloads share
 * one template that settles the zero and infinite cases. Nearly everything takes and returns
 * copies; the compound assignments alone change their first argument.
 */
#pragma once

#include <cmath>
#include <limits>

namespace platform::math {

struct float2 {
  float x = 0, y = 0;
};

struct float3 {
  float x = 0, y = 0, z = 0;
};

// w defaults to 0, so code that means a homogeneous point has to set it to 1.
struct float4 {
  float x = 0, y = 0, z = 0, w = 0;
};

constexpr bool operator==(float2 a, float2 b) { return a.x == b.x && a.y == b.y; }
// Comparison is exact, with no tolerance: 0 equals -0, and a vector holding NaN does not equal
// itself.
constexpr bool operator==(float3 a, float3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
constexpr bool operator==(float4 a, float4 b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

constexpr float2 operator+(float2 a, float2 b) { return {a.x + b.x, a.y + b.y}; }
constexpr float2 operator-(float2 a, float2 b) { return {a.x - b.x, a.y - b.y}; }
constexpr float2 operator-(float2 a) { return {-a.x, -a.y}; }
constexpr float2 operator*(float2 a, float s) { return {a.x * s, a.y * s}; }
constexpr float2 operator*(float s, float2 a) { return a * s; }
constexpr float2 operator/(float2 a, float s) { return {a.x / s, a.y / s}; }

constexpr float3 operator+(float3 a, float3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr float3 operator-(float3 a, float3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr float3 operator-(float3 a) { return {-a.x, -a.y, -a.z}; }
constexpr float3 operator*(float3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
constexpr float3 operator*(float s, float3 a) { return a * s; }
// Component-wise.
constexpr float3 operator*(float3 a, float3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
// The divisor is not checked; dividing by zero gives infinities or NaN under IEEE arithmetic.
constexpr float3 operator/(float3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
constexpr float3& operator+=(float3& a, float3 b) { return a = a + b; }
constexpr float3& operator-=(float3& a, float3 b) { return a = a - b; }
constexpr float3& operator*=(float3& a, float s) { return a = a * s; }

constexpr float4 operator+(float4 a, float4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
constexpr float4 operator-(float4 a, float4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
constexpr float4 operator*(float4 a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
constexpr float4 operator*(float s, float4 a) { return a * s; }

constexpr float Dot(float2 a, float2 b) { return a.x * b.x + a.y * b.y; }
constexpr float Dot(float3 a, float3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr float Dot(float4 a, float4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// Right-hand rule, whatever the handedness of the space.
constexpr float3 Cross(float3 a, float3 b) {
  // x cross y gives z: (1, 0, 0) and (0, 1, 0) yield (0, 0, 1). Swapping the operands negates the
  // result.
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline float Length(float2 v) { return std::sqrt(Dot(v, v)); }
inline float Length(float3 v) { return std::sqrt(Dot(v, v)); }
inline float Length(float4 v) { return std::sqrt(Dot(v, v)); }
// Spares the square root where only a comparison is needed; the limit must then be squared too.
constexpr float LengthSquared(float3 v) { return Dot(v, v); }
inline float Distance(float3 a, float3 b) { return Length(a - b); }

namespace detail {
template <typename Vector>
Vector Normalized(Vector v) {
  float length = Length(v);
  // Without this return, 1 / 0 would be infinity and the zero components would turn into NaN.
  // Components so small that their squares underflow also end here and come back unchanged.
  if (length == 0) return v;
  // Dividing by infinity would give a scale of 0 and make finite components look like a zero
  // vector. Finite components near 1e20 get here as well, because their squares overflow a float.
  if (std::isinf(length)) return v * std::numeric_limits<float>::quiet_NaN();
  return v * (1.0f / length);
}
}  // namespace detail

// A zero vector stays zero; a vector of infinite length becomes all NaN.
inline float2 Normalize(float2 v) { return detail::Normalized(v); }
inline float3 Normalize(float3 v) { return detail::Normalized(v); }
inline float4 Normalize(float4 v) { return detail::Normalized(v); }

// t is not clamped, so values outside 0 to 1 extrapolate: from 0 to 10, t = 1.5 gives 15.
constexpr float3 Lerp(float3 a, float3 b, float t) { return a + (b - a) * t; }
// Works per component, so the result may be neither input. If either component is NaN the
// comparison is false and b's component is taken; Max behaves the same.
constexpr float3 Min(float3 a, float3 b) {
  return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
}
constexpr float3 Max(float3 a, float3 b) {
  return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
}

constexpr float3 XYZ(float4 v) { return {v.x, v.y, v.z}; }

}  // namespace platform::math
