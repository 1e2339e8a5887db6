/*
 * Checks the clock interface in two forms: the steady clock against real time, and ManualClock,
 * whose count a test sets by hand. Both report their frequency and counter through an output
 * argument and return whether the query worked. At the shared default frequency of 10,000,000 one
 * tick is 100 ns.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace platform {
namespace {

TEST(SteadyClockTest, TicksAreHundredNanosecondsAndNeverGoBack) {
  const std::shared_ptr<Clock> clock = SteadyClock();
  int64_t frequency = 0;
  ASSERT_TRUE(clock->QueryFrequency(frequency));
  EXPECT_EQ(frequency, 10'000'000);

  int64_t previous = 0;
  ASSERT_TRUE(clock->QueryCounter(previous));
  for (int i = 0; i < 1000; ++i) {
    int64_t now = 0;
    ASSERT_TRUE(clock->QueryCounter(now));
    // Equal readings are allowed, since two queries can fall within the same 100 ns tick.
    ASSERT_GE(now, previous);
    previous = now;
  }
}

TEST(SteadyClockTest, CountsMatchElapsedTime) {
  const std::shared_ptr<Clock> clock = SteadyClock();
  // Taken before the first query, and its partner after the second, so the outer span encloses the
  // measured one.
  const auto outerStart = std::chrono::steady_clock::now();
  int64_t start = 0, end = 0;
  ASSERT_TRUE(clock->QueryCounter(start));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(clock->QueryCounter(end));
  const auto outer = std::chrono::steady_clock::now() - outerStart;
  const int64_t outerTicks = std::chrono::duration_cast<std::chrono::nanoseconds>(outer).count() / 100;
  // At least the 20 ms slept, at most the time measured around it.
  EXPECT_GE(end - start, 200'000);
  // The extra tick allows for rounding: readings at 199 ns and 300 ns cut to ticks 1 and 3 differ
  // by 2, while the 101 ns between them divide to 1.
  EXPECT_LE(end - start, outerTicks + 1);
}

TEST(ManualClockTest, MovesOnlyWhenTold) {
  ManualClock clock(100);
  int64_t value = 0;
  ASSERT_TRUE(clock.QueryCounter(value));
  EXPECT_EQ(value, 100);
  ASSERT_TRUE(clock.QueryCounter(value));
  EXPECT_EQ(value, 100);
  clock.Advance(2'500'000);
  ASSERT_TRUE(clock.QueryCounter(value));
  EXPECT_EQ(value, 2'500'100);
  // Set replaces the count outright and may move it backwards, unlike the steady clock.
  clock.Set(7);
  ASSERT_TRUE(clock.QueryCounter(value));
  EXPECT_EQ(value, 7);
  ASSERT_TRUE(clock.QueryFrequency(value));
  EXPECT_EQ(value, 10'000'000);
  clock.SetFrequency(1000);
  ASSERT_TRUE(clock.QueryFrequency(value));
  EXPECT_EQ(value, 1000);
}

TEST(ManualClockTest, AvailabilityPerQuery) {
  struct Case {
    bool frequency, counter;
  };
  for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
    ManualClock clock;
    clock.SetFrequencyAvailable(c.frequency);
    clock.SetCounterAvailable(c.counter);
    int64_t value = 0;
    EXPECT_EQ(clock.QueryFrequency(value), c.frequency);
    EXPECT_EQ(clock.QueryCounter(value), c.counter);
  }
  ManualClock clock;
  // Switches both queries at once, where the two setters above act independently.
  clock.SetAvailable(false);
  int64_t value = 0;
  EXPECT_FALSE(clock.QueryFrequency(value));
  EXPECT_FALSE(clock.QueryCounter(value));
  clock.SetAvailable(true);
  EXPECT_TRUE(clock.QueryFrequency(value));
  EXPECT_TRUE(clock.QueryCounter(value));
}

}  // namespace
}  // namespace platform
