/*
 * Checks small float helpers against results worked out by hand, with no state shared between
 * tests. Tables of inputs and expected outputs drive the first two tests, and single calls the
 * rest. Exact equality is asked for where the result must not be rounded at all; EXPECT_FLOAT_EQ,
 * which allows four units in the last place, covers ordinary float error.
 */
#include "core/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(Numeric, Sign) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Zero of either sign and NaN give 0. There is no tolerance around zero: -1e-30 is still
  // negative.
  const std::vector<std::pair<float, float>> cases = {
      {0.0f, 0}, {-0.0f, 0}, {nan, 0}, {-2.0f, -1}, {3.5f, 1}, {-1e-30f, -1},
      {std::numeric_limits<float>::infinity(), 1}, {-std::numeric_limits<float>::infinity(), -1}};
  for (const auto& [x, sign] : cases) EXPECT_EQ(Sign(x), sign) << x;
}

TEST(Numeric, NormalizeL1) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<float> in, out;
  };
  const std::vector<Case> cases = {
      {{1, -3}, {0.25f, -0.75f}},
      {{0, 0, 0}, {0, 0, 0}},
      {{}, {}},
      {{2, 2, 4}, {0.25f, 0.25f, 0.5f}},
  };
  // Each case is copied because NormalizeL1 works in place. It divides by the sum of absolute
  // values: {1, -3} sums to 4 and gives 0.25 and -0.75. A sum of 0 must leave zeros, not NaN.
  for (auto c : cases) {
    NormalizeL1(c.in);
    ASSERT_EQ(c.in.size(), c.out.size());
    for (size_t i = 0; i < c.in.size(); ++i) EXPECT_FLOAT_EQ(c.in[i], c.out[i]);
  }
  std::vector<float> withNan = {1, nan};
  NormalizeL1(withNan);
  EXPECT_EQ(withNan[0], 1.0f);  // left unchanged
}

TEST(Numeric, Binomial) {
  EXPECT_FLOAT_EQ(Binomial(5, 2), 10);
  EXPECT_FLOAT_EQ(Binomial(7, 0), 1);
  EXPECT_FLOAT_EQ(Binomial(7, -2), 1);
  EXPECT_FLOAT_EQ(Binomial(10, 10), 1);
  EXPECT_FLOAT_EQ(Binomial(6, 3), 20);
}

TEST(Numeric, InterpolationAndCurves) {
  EXPECT_FLOAT_EQ(Lerp(2, 6, 0.25f), 3);
  EXPECT_FLOAT_EQ(ToRadians(180), 3.14159265f);
  // Corners, then the centre as their mean, then a point along one edge.
  EXPECT_FLOAT_EQ(Bilinear(1, 2, 3, 4, 0, 0), 1);
  EXPECT_FLOAT_EQ(Bilinear(1, 2, 3, 4, 0, 1), 2);
  EXPECT_FLOAT_EQ(Bilinear(1, 2, 3, 4, 1, 0), 3);
  EXPECT_FLOAT_EQ(Bilinear(1, 2, 3, 4, 1, 1), 4);
  EXPECT_FLOAT_EQ(Bilinear(1, 2, 3, 4, 0.5f, 0.5f), 2.5f);
  EXPECT_FLOAT_EQ(Bilinear(0, 0, 8, 0, 0.25f, 0), 2);

  EXPECT_FLOAT_EQ(Gaussian(3, 2, 3, 1), 2);
  // The squared distance from the centre is 4 and the exponent -1, not the -2 of the usual d * d /
  // (2 * s * s) with s = 1.
  EXPECT_FLOAT_EQ(Gaussian(5, 2, 3, 1), 2 * std::exp(-1.0f));
  EXPECT_FLOAT_EQ(Logistic(32, -25, 32, 15), -12.5f);
  // The curve falls from near 0 to near -25, so adding 25 compares the height above its lower end.
  EXPECT_NEAR(Logistic(0, -25, 32, 15) + 25, 24.92f, 0.01f);
  EXPECT_NEAR(Logistic(64, -25, 32, 15) + 25, 0.08f, 0.01f);
  EXPECT_FLOAT_EQ(Sigmoid(1, 4, 1, 3), 2);
  EXPECT_FLOAT_EQ(Sigmoid(2, 1, 1, 2), 1 / (1 + std::exp(-2.0f)));
  EXPECT_FLOAT_EQ(SigmoidOverRange(50, 100, 0.2f), 0.5f);
  // exp(5) and exp(-5): the curve falls from 1 to 0 across the range.
  EXPECT_FLOAT_EQ(SigmoidOverRange(60, 100, 0.2f), 1 / (1 + std::exp(5.0f)));
  EXPECT_FLOAT_EQ(SigmoidOverRange(40, 100, 0.2f), 1 / (1 + std::exp(-5.0f)));
}

TEST(Numeric, Rounding) {
  EXPECT_FLOAT_EQ(RoundToDigits(1.23456f, 2), 1.23f);
  EXPECT_FLOAT_EQ(RoundToDigits(-2.5f, 0), -3);  // halves away from zero
  EXPECT_FLOAT_EQ(RoundToDigits(1234.0f, -2), 1200);
  std::array<float, 3> v = RoundVector(0.12346f, -7.00006f, 2.5f, 4);
  EXPECT_FLOAT_EQ(v[0], 0.1235f);
  EXPECT_FLOAT_EQ(v[1], -7.0001f);
  EXPECT_FLOAT_EQ(v[2], 2.5f);
  // 2 * 10 + 3: the second argument counts whole rows of ten.
  EXPECT_EQ(FlatIndex(3, 2, 10), 23);
}

}  // namespace
