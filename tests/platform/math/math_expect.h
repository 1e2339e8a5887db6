/*
 * Tolerant comparisons shared by the math tests. They return an AssertionResult, so inside
 * EXPECT_TRUE a failure prints the offending values instead of just "false".
 */
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/math/matrix.h"
#include "platform/math/quaternion.h"
#include "platform/math/vector.h"

namespace platform::math::testing {

constexpr float kPi = std::numbers::pi_v<float>;
// The tolerance is absolute, so tests with larger coordinates or longer chains of operations pass
// a wider one.
constexpr float kTolerance = 1e-5f;

inline ::testing::AssertionResult Near(float3 actual, float3 expected, float tolerance = kTolerance) {
  // A NaN component makes its comparison false, so it ends in failure and cannot slip through.
  if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
      std::fabs(actual.z - expected.z) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not ("
                                       << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

inline ::testing::AssertionResult Near(const float4x4& actual, const float4x4& expected,
                                       float tolerance = kTolerance) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // Written as a negated <= so that a NaN element is reported; a plain > would let it pass.
      // The first bad element, row by row, ends the search.
      if (!(std::fabs(actual.m[i][j] - expected.m[i][j]) <= tolerance)) {
        return ::testing::AssertionFailure() << "element [" << i << "][" << j << "] is " << actual.m[i][j]
                                             << ", expected " << expected.m[i][j];
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// q and -q are the same rotation.
inline ::testing::AssertionResult SameRotation(quaternion actual, quaternion expected) {
  // Both inputs need unit length, since the dot product is then the cosine of half the angle
  // between the rotations. The 1e-5 limit accepts a difference of about 0.009 radians.
  float dot = std::fabs(Dot(actual, expected));
  if (std::fabs(dot - 1) <= 1e-5f) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ", " << actual.w
                                       << ") is not (" << expected.x << ", " << expected.y << ", " << expected.z
                                       << ", " << expected.w << ") up to sign";
}

}  // namespace platform::math::testing
