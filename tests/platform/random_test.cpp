/*
 * Checks platform::Rand and platform::Srand: a seed fixes the sequence, each thread has its own
 * state, and the values spread evenly from 0 to kRandMax. State carries over between tests on the
 * same thread, so a test seeds before it draws there.
 */
#include "platform/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

std::vector<int> Take(int count) {
  std::vector<int> draws;
  for (int i = 0; i < count; ++i) draws.push_back(platform::Rand());
  return draws;
}

TEST(PlatformRandom, ANewThreadStartsAsIfSeededWithOne) {
  std::vector<int> fresh;
  // A new thread is needed because earlier tests may have seeded this one; join comes before fresh
  // is read.
  std::thread([&] { fresh = Take(50); }).join();
  platform::Srand(1);
  EXPECT_EQ(Take(50), fresh);
}

TEST(PlatformRandom, SameSeedSameSequenceOtherSeedOtherSequence) {
  platform::Srand(2024);
  std::vector<int> first = Take(100);
  platform::Srand(2024);
  EXPECT_EQ(Take(100), first);
  platform::Srand(2025);
  EXPECT_NE(Take(100), first);
}

// Two threads drawing at the same time each see the whole sequence of their
// own seed, and seeding one does not move the other.
TEST(PlatformRandom, ThreadsHaveIndependentState) {
  platform::Srand(1);
  const std::vector<int> expected = Take(20000);
  std::vector<int> a, b;
  std::thread first([&] { a = Take(20000); });
  std::thread second([&] {
    // Another seed and a few draws first: seeding with 1 afterwards must wipe out their effect.
    platform::Srand(77);
    Take(10);
    platform::Srand(1);
    b = Take(20000);
  });
  first.join();
  second.join();
  EXPECT_EQ(a, expected);
  EXPECT_EQ(b, expected);

  platform::Srand(5);
  int before = platform::Rand();
  std::thread([] { platform::Srand(123); }).join();
  platform::Srand(5);
  EXPECT_EQ(platform::Rand(), before);
}

TEST(PlatformRandom, CoversZeroTo32767Evenly) {
  platform::Srand(9);
  // 2097152 draws over 32768 values is 64 for each on average, enough to expect both ends to turn
  // up. The fixed seed makes the outcome repeatable.
  const int draws = 1 << 21;
  std::vector<int> buckets(16, 0);
  int low = platform::kRandMax, high = 0, odd = 0;
  for (int i = 0; i < draws; ++i) {
    int r = platform::Rand();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, platform::kRandMax);
    low = std::min(low, r);
    high = std::max(high, r);
    odd += r & 1;
    ++buckets[r / 2048];
  }
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 32767);
  // Each bucket spans 2048 values and should hold 131072 draws, give or take 6553.
  for (int count : buckets) EXPECT_NEAR(count, draws / 16, draws / 16 / 20);
  EXPECT_NEAR(odd, draws / 2, draws / 100);
}

}  // namespace
