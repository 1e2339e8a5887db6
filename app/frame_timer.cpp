/*
 * Turns counter readings into clamped frame lengths, then scaled seconds; the constructor takes
 * the first reading, so the first Tick measures from there.
 */
#include "app/frame_timer.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

FrameTimer::FrameTimer(std::shared_ptr<platform::Clock> clock) : clock_(std::move(clock)) {
  if (!clock_ || !clock_->QueryFrequency(frequency_) || frequency_ <= 0) {
    throw std::runtime_error("QueryPerformanceFrequency");
  }
  lastTime_ = ReadCounter();
  maxDelta_ = static_cast<std::uint64_t>(frequency_ / 10);
}

std::int64_t FrameTimer::ReadCounter() const {
  std::int64_t counter = 0;
  if (!clock_->QueryCounter(counter)) throw std::runtime_error("QueryPerformanceCounter");
  return counter;
}

void FrameTimer::Tick() {
  const std::int64_t counter = ReadCounter();
  // Unsigned on purpose: a counter that went backwards becomes a huge delta,
  // which the clamp below turns into one tenth of a second.
  std::uint64_t delta = static_cast<std::uint64_t>(counter) - static_cast<std::uint64_t>(lastTime_);
  lastTime_ = counter;
  delta = std::min(delta, maxDelta_);
  // The clamp also keeps this product small: at 1,000,000,000 counts a second, delta stays within
  // 100,000,000 and the result within 1,000,000 ticks.
  elapsedTicks_ = delta * kTicksPerSecond / static_cast<std::uint64_t>(frequency_);
}

// ElapsedTicks keeps its old value until the next Tick.
void FrameTimer::Restart() { lastTime_ = ReadCounter(); }

double ScaledElapsedSeconds(std::uint64_t elapsedTicks, double maxElapsed, double timeScale) {
  double elapsed = static_cast<double>(elapsedTicks) * 1e-7;
  // Limited before scaling: 0.1 s with limit 0.05 and scale 2 gives 0.1.
  if (!(elapsed < maxElapsed)) elapsed = maxElapsed;
  return elapsed * timeScale;
}
