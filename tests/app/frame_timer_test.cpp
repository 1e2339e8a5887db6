/*
 * Checks on a manual clock how a frame timer turns counter readings into elapsed 100-nanosecond
 * ticks. The timer takes its first reading when built, Tick() measures from the reading before it,
 * and Restart() moves that starting point without measuring. The last test covers the separate
 * step that turns ticks into the seconds a frame counts for.
 */
#include "app/frame_timer.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

std::shared_ptr<platform::ManualClock> MakeClock() { return std::make_shared<platform::ManualClock>(5'000'000); }

TEST(FrameTimer, MeasuresTheTimeSinceTheLastTick) {
  auto clock = MakeClock();
  FrameTimer timer(clock);
  clock->Advance(166'667);  // about a 60th of a second
  timer.Tick();
  EXPECT_EQ(timer.ElapsedTicks(), 166'667u);
  timer.Tick();  // no time passed
  EXPECT_EQ(timer.ElapsedTicks(), 0u);
}

TEST(FrameTimer, AStallCountsAsATenthOfASecond) {
  auto clock = MakeClock();
  FrameTimer timer(clock);
  clock->Advance(30 * platform::Clock::kTicksPerSecond);
  timer.Tick();
  // Thirty seconds would be 300,000,000 ticks; the limit of a tenth of a second cuts them to
  // 1,000,000.
  EXPECT_EQ(timer.ElapsedTicks(), 1'000'000u);
}

TEST(FrameTimer, ACounterThatGoesBackwardsIsClampedToo) {
  auto clock = MakeClock();
  FrameTimer timer(clock);
  clock->Advance(-10);
  timer.Tick();
  // ElapsedTicks is unsigned, so a step of -10 cannot come out negative; it gives the full limit,
  // not zero.
  EXPECT_EQ(timer.ElapsedTicks(), 1'000'000u);
}

TEST(FrameTimer, ConvertsOtherCounterFrequenciesTo100NanosecondTicks) {
  auto clock = MakeClock();
  // Set before the timer is built, since the constructor asks for the frequency. At 3 MHz, 30,000
  // counts x 10,000,000 / 3,000,000 give 100,000 ticks.
  clock->SetFrequency(3'000'000);
  FrameTimer timer(clock);
  clock->Advance(30'000);  // 10 ms at 3 MHz
  timer.Tick();
  EXPECT_EQ(timer.ElapsedTicks(), 100'000u);
  clock->Advance(3'000'000);  // a whole second, clamped to frequency / 10 counts
  timer.Tick();
  EXPECT_EQ(timer.ElapsedTicks(), 1'000'000u);
}

TEST(FrameTimer, RestartForgetsTheTimeSinceTheLastTick) {
  auto clock = MakeClock();
  FrameTimer timer(clock);
  clock->Advance(600 * platform::Clock::kTicksPerSecond);  // suspended for ten minutes
  timer.Restart();
  clock->Advance(160'000);
  timer.Tick();
  EXPECT_EQ(timer.ElapsedTicks(), 160'000u);
}

TEST(FrameTimer, AnUnavailableClockIsAnError) {
  auto noFrequency = MakeClock();
  noFrequency->SetFrequencyAvailable(false);
  try {
    FrameTimer timer(noFrequency);
    FAIL() << "constructed without a frequency";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "QueryPerformanceFrequency");
  }

  auto noCounter = MakeClock();
  noCounter->SetCounterAvailable(false);
  EXPECT_THROW(FrameTimer timer(noCounter), std::runtime_error);

  auto lostLater = MakeClock();
  FrameTimer timer(lostLater);
  // Withdrawn only after construction, which itself needs the counter, so that the failure comes
  // from Tick().
  lostLater->SetCounterAvailable(false);
  try {
    timer.Tick();
    FAIL() << "ticked without a counter";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "QueryPerformanceCounter");
  }
}

TEST(ScaledElapsedSeconds, LimitsThenScales) {
  struct Case {
    std::uint64_t ticks;
    double maxElapsed, timeScale, expected;
  } cases[] = {
      {800'000, 0.05, 2.0, 0.1},      // 0.08 s limited to 0.05, doubled
      {800'000, 0.1, 2.0, 0.16},      // under the limit: only scaled
      {500'000, 0.05, 1.0, 0.05},     // exactly the limit
      {800'000, 0.1, 0.0, 0.0},       // time scale 0 stops the world
      {800'000, 0.0, 1.0, 0.0},       // no "maxElapsed": every frame is 0
      {1'000'000, 0.25, 0.5, 0.05},   // a clamped stall, halved
  };
  // The limit comes before the scale: in the first case 0.08 s becomes 0.05 and then 0.1, whereas
  // scaling first would give 0.16 and end at 0.05.
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(ScaledElapsedSeconds(c.ticks, c.maxElapsed, c.timeScale), c.expected)
        << c.ticks << " ticks, maxElapsed " << c.maxElapsed << ", timeScale " << c.timeScale;
  }
}

}  // namespace
