#pragma once

#include <cstdint>
#include <deque>

namespace render {

// The frame times of the last twenty frames, zeros at first, and the rate
// their integer average gives.
class FrameRateWindow {
 public:
  static constexpr int kFrames = 20;

  FrameRateWindow() : times(kFrames, 0) {}

  // Adds one frame time (ms), drops the oldest; returns the frames per
  // second, truncated. An average below 1 ms counts as 1 ms.
  std::int32_t Add(std::int32_t frameMilliseconds);

 private:
  std::deque<std::int32_t> times;
};

}  // namespace render
