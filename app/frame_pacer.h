#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/clock.h"

// Holds the frame loop to a frame rate where presenting does not wait for the
// display (no vertical blank to wait for, as on a virtual display): without it
// the menus would draw as fast as the processor allows. Where the swap already
// waits, frames are no shorter than the period and nothing is waited here.
class FramePacer {
 public:
  static constexpr int kFramesPerSecond = 60;
  using Sleep = std::function<void(std::chrono::nanoseconds)>;

  // Throws std::runtime_error when the clock has no frequency or counter.
  FramePacer(std::shared_ptr<platform::Clock> clock, Sleep sleep, int framesPerSecond = kFramesPerSecond);

  // Called once per frame after presenting: sleeps until one period after the
  // end of the previous frame. A frame that overran starts the count afresh,
  // so a stall is not followed by a burst of unpaced frames.
  void EndFrame();

 private:
  std::int64_t Now() const;

  std::shared_ptr<platform::Clock> clock_;
  Sleep sleep_;
  std::int64_t frequency_ = 0;
  std::int64_t period_ = 0;  // in counts of the clock
  std::int64_t next_ = 0;    // when the next frame may end
};
