#include "render/frame_rate.h"

#include <numeric>

namespace render {

std::int32_t FrameRateWindow::Add(std::int32_t frameMilliseconds) {
  times.push_back(frameMilliseconds);
  times.pop_front();
  const std::int64_t sum = std::accumulate(times.begin(), times.end(), std::int64_t{0});
  std::int64_t average = sum / kFrames;
  // Frames faster than a millisecond would divide by zero.
  if (average == 0) average = 1;
  return static_cast<std::int32_t>(1000.0 / static_cast<double>(average));
}

}  // namespace render
