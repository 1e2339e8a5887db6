#pragma once

#include <cstdint>
#include <memory>

#include "platform/clock.h"

// Variable-step frame timer over a monotonic counter. A frame never counts more
// than a tenth of a second, so a stall (debugger, window drag, suspended
// process) cannot hand the systems one huge step.
class FrameTimer {
 public:
  static constexpr std::uint64_t kTicksPerSecond = 10'000'000;  // 100 ns units

  // Throws std::runtime_error("QueryPerformanceFrequency") or
  // ("QueryPerformanceCounter") when the clock is unavailable.
  explicit FrameTimer(std::shared_ptr<platform::Clock> clock);

  // Measures the time since the previous Tick or Restart.
  void Tick();
  // Starts measuring from now, forgetting the time since the last tick
  // (a resumed game must not count the time it was suspended).
  void Restart();

  // Length of the last measured frame in 100 ns ticks.
  std::uint64_t ElapsedTicks() const { return elapsedTicks_; }

 private:
  std::int64_t ReadCounter() const;

  std::shared_ptr<platform::Clock> clock_;
  std::int64_t frequency_ = 0;
  std::int64_t lastTime_ = 0;
  std::uint64_t maxDelta_ = 0;
  std::uint64_t elapsedTicks_ = 0;
};

// Seconds one frame hands to the systems: limited to maxElapsed (a value not
// below the limit becomes the limit), then multiplied by timeScale.
double ScaledElapsedSeconds(std::uint64_t elapsedTicks, double maxElapsed, double timeScale);
