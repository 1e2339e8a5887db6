/*
 * Checks the random helpers by replaying the platform generator. A test seeds it, reads the raw
 * draws, seeds it again with the same number and calls a helper, so the expected result can be
 * computed from the draws. Since each draw moves the sequence on, the seed has to be set again
 * before the next helper is compared with the first draw.
 */
#include "core/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "platform/random.h"

namespace {

std::vector<int> Draws(unsigned seed, int count) {
  platform::Srand(seed);
  std::vector<int> draws;
  for (int i = 0; i < count; ++i) draws.push_back(platform::Rand());
  return draws;
}

// Calls that must not draw leave the sequence where it was.
TEST(Random, DegenerateArgumentsDoNotDraw) {
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"RandomInt(5, 5)", [] { EXPECT_EQ(RandomInt(5, 5), 5); }},
      {"RandomInt(7, 3)", [] { EXPECT_EQ(RandomInt(7, 3), 7); }},
      {"RandomChance(0)", [] { EXPECT_FALSE(RandomChance(0)); }},
      {"RandomChance(-1)", [] { EXPECT_FALSE(RandomChance(-1)); }},
      {"RandomChance(NaN)", [] { EXPECT_FALSE(RandomChance(std::nanf(""))); }},
  };
  const std::vector<int> expected = Draws(99, 3);
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    platform::Srand(99);
    call();
    // Had the call drawn, it would have used up expected[0], and expected[1] would come out here.
    EXPECT_EQ(platform::Rand(), expected[0]);
    EXPECT_EQ(platform::Rand(), expected[1]);
  }
}

// Each function, given the same seed, uses the draws as documented.
TEST(Random, ScalesDrawsByTheDocumentedFormulas) {
  // This is 1 / 32767, so the draw 32767 scales to 1.
  const float k = 3.0518509e-5f;
  for (unsigned seed : {1u, 7u, 12345u}) {
    SCOPED_TRACE(seed);
    std::vector<int> r = Draws(seed, 2);

    platform::Srand(seed);
    // Both bounds can come up, so the divisor is 13 - 10 + 1 = 4.
    EXPECT_EQ(RandomInt(10, 13), 10 + r[0] % 4);
    platform::Srand(seed);
    EXPECT_FLOAT_EQ(RandomFloat(-2, 6), r[0] * k * 8 - 2);
    platform::Srand(seed);
    EXPECT_DOUBLE_EQ(RandomDouble(1, 3), r[0] * 3.051850947599719e-05 * 2 + 1);
    platform::Srand(seed);
    // A spread of 4 around 10 starts at 10 - 4 / 2 = 8 and ends at 12.
    EXPECT_FLOAT_EQ(RandomSpread(4, 10), r[0] * k * 4 + 8);
    platform::Srand(seed);
    EXPECT_EQ(RandomChance(0.5f), 0.5f >= r[0] * k);

    // y takes the first draw, x the second.
    platform::Srand(seed);
    std::array<float, 2> point = RandomPointInRect({100, -50, 10, 1000});
    EXPECT_FLOAT_EQ(point[0], r[1] * k * 10 + 100);
    EXPECT_FLOAT_EQ(point[1], r[0] * k * 1000 - 50);

    platform::Srand(seed);
    std::array<float, 2> direction = RandomDirection();
    float t = r[0] * 0.00019175345f;
    EXPECT_FLOAT_EQ(direction[0], std::cos(t));
    EXPECT_FLOAT_EQ(direction[1], std::sin(t));
    EXPECT_NEAR(std::hypot(direction[0], direction[1]), 1.0f, 1e-6f);
  }
}

// Advances the calling thread's sequence to just before a draw of `wanted`.
void SeedBefore(int wanted) {
  // The first pass counts the draws before the wanted one and the second replays that many. The
  // search has no limit, so `wanted` must be a value that this seed reaches.
  platform::Srand(3);
  int skipped = 0;
  while (platform::Rand() != wanted) ++skipped;
  platform::Srand(3);
  for (int i = 0; i < skipped; ++i) platform::Rand();
}

TEST(Random, ExtremeDrawsReachBothBounds) {
  SeedBefore(32767);
  EXPECT_EQ(RandomFloat(2, 5), 5.0f);
  SeedBefore(32767);
  EXPECT_EQ(RandomDouble(-1, 1), 1.0);
  SeedBefore(32767);
  EXPECT_TRUE(RandomChance(1.0f));
  SeedBefore(0);
  EXPECT_EQ(RandomFloat(2, 5), 2.0f);
  SeedBefore(0);
  // The draw 0 passes any positive chance. A chance of 0 would pass too in a plain 0 >= 0, which
  // is why it has to be refused before drawing.
  EXPECT_TRUE(RandomChance(1e-9f));
}

TEST(Random, IntegersCoverTheirRangeOnly) {
  platform::Srand(5);
  std::vector<int> seen(4, 0);
  for (int i = 0; i < 4000; ++i) {
    int v = RandomInt(-1, 2);
    ASSERT_GE(v, -1);
    ASSERT_LE(v, 2);
    ++seen[v + 1];
  }
  // 4000 draws over four values average 1000 each, which leaves room for chance.
  for (int count : seen) EXPECT_GT(count, 800);
  // The widest range does not overflow.
  int wide = RandomInt(-2147483647 - 1, 2147483647);
  EXPECT_LE(wide, -2147483647 - 1 + 32767);
}

}  // namespace
