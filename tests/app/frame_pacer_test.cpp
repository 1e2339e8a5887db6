#include "app/frame_pacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr std::int64_t kPacedPeriod = platform::Clock::kTicksPerSecond / 60;

// A pacer on a manual clock whose sleeps move the clock.
struct PacedLoop {
  PacedLoop()
      : clock(std::make_shared<platform::ManualClock>(7'000'000)),
        pacer(clock, [this](std::chrono::nanoseconds wait) {
          sleeps.push_back(wait);
          clock->Advance(wait.count() / 100);
        }) {}

  // One frame whose drawing and presenting take `ticks`.
  void Frame(std::int64_t ticks) {
    clock->Advance(ticks);
    pacer.EndFrame();
  }

  std::shared_ptr<platform::ManualClock> clock;
  std::vector<std::chrono::nanoseconds> sleeps;
  FramePacer pacer;
};

TEST(FramePacer, FramesThatDoNotWaitAreHeldToSixtyPerSecond) {
  PacedLoop loop;
  const std::int64_t start = 7'000'000;
  for (int i = 0; i < 60; ++i) loop.Frame(10'000);  // 1 ms each, as an unsynchronised swap
  EXPECT_EQ(loop.sleeps.size(), 60u);
  EXPECT_EQ(loop.sleeps.front(), std::chrono::nanoseconds((kPacedPeriod - 10'000) * 100));
  std::int64_t now = 0;
  loop.clock->QueryCounter(now);
  EXPECT_EQ(now - start, 60 * kPacedPeriod);  // one second, not drifting with the frames' own time
}

TEST(FramePacer, FramesTheDisplayAlreadyPacesNeverWait) {
  PacedLoop loop;
  // A swap that waits for a 60 Hz display, and one a little faster.
  for (int i = 0; i < 30; ++i) loop.Frame(kPacedPeriod);
  for (int i = 0; i < 30; ++i) loop.Frame(kPacedPeriod - 500);
  EXPECT_TRUE(loop.sleeps.empty());
}

TEST(FramePacer, AStallIsNotFollowedByABurstOfUnpacedFrames) {
  PacedLoop loop;
  loop.Frame(10'000);
  loop.Frame(5 * platform::Clock::kTicksPerSecond);  // a stall
  loop.sleeps.clear();
  for (int i = 0; i < 5; ++i) loop.Frame(10'000);
  ASSERT_EQ(loop.sleeps.size(), 5u);
  for (const auto wait : loop.sleeps) EXPECT_EQ(wait, std::chrono::nanoseconds((kPacedPeriod - 10'000) * 100));
}

TEST(FramePacer, AClockWithoutFrequencyIsRefused) {
  auto clock = std::make_shared<platform::ManualClock>(0);
  clock->SetFrequencyAvailable(false);
  EXPECT_THROW(FramePacer(clock, [](std::chrono::nanoseconds) {}), std::runtime_error);
  EXPECT_THROW(FramePacer(nullptr, [](std::chrono::nanoseconds) {}), std::runtime_error);
}

}  // namespace
