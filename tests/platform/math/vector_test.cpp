/*
 * Checks the vector helpers on small values whose results can be worked out by hand, along with
 * the zero and infinite lengths that Normalize treats specially.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/math/vector.h"
#include "tests/platform/math/math_expect.h"

namespace platform::math {
namespace {

using testing::Near;

TEST(VectorTest, CrossFollowsTheRightHandRule) {
  EXPECT_EQ(Cross({1, 0, 0}, {0, 1, 0}), (float3{0, 0, 1}));
  EXPECT_EQ(Cross({0, 1, 0}, {1, 0, 0}), (float3{0, 0, -1}));
  EXPECT_EQ(Cross({0, 1, 0}, {0, 0, 1}), (float3{1, 0, 0}));
  // Unequal components give (-3, 6, -3), which catches swapped terms that unit axes can miss.
  // Small whole numbers are exact in float, so equality is safe to use.
  EXPECT_EQ(Cross({2, 3, 4}, {5, 6, 7}), (float3{3 * 7 - 4 * 6, 4 * 5 - 2 * 7, 2 * 6 - 3 * 5}));
}

TEST(VectorTest, NormalizeKeepsZeroAndPoisonsInfiniteLength) {
  EXPECT_TRUE(Near(Normalize(float3{3, 0, 4}), {0.6f, 0, 0.8f}));
  // Dividing by the zero length would give NaN, so zero must be returned unchanged.
  EXPECT_EQ(Normalize(float3{0, 0, 0}), (float3{0, 0, 0}));

  float inf = std::numeric_limits<float>::infinity();
  // Plain division would give NaN only for x, as 1 / infinity and 0 / infinity are 0. All three
  // components must be NaN, so no part of the result looks usable.
  float3 poisoned = Normalize(float3{inf, 1, 0});
  EXPECT_TRUE(std::isnan(poisoned.x));
  EXPECT_TRUE(std::isnan(poisoned.y));
  EXPECT_TRUE(std::isnan(poisoned.z));

  float2 flat = Normalize(float2{0, -5});
  EXPECT_EQ(flat.x, 0);
  EXPECT_EQ(flat.y, -1);
}

TEST(VectorTest, ComponentWiseHelpers) {
  EXPECT_EQ(Min(float3{1, 5, -2}, float3{3, 4, -1}), (float3{1, 4, -2}));
  EXPECT_EQ(Max(float3{1, 5, -2}, float3{3, 4, -1}), (float3{3, 5, -1}));
  // The quarter step gives 10 + 0.25 * 10 = 12.5, and equal ends stay at 2.
  EXPECT_EQ(Lerp(float3{0, 10, 2}, float3{4, 20, 2}, 0.25f), (float3{1, 12.5f, 2}));
  EXPECT_EQ((float3{1, 2, 3} * float3{2, 3, 4}), (float3{2, 6, 12}));
  EXPECT_FLOAT_EQ(Length(float3{2, 3, 6}), 7);
}

}  // namespace
}  // namespace platform::math
