#include "app/frame_pacer.h"

#include <stdexcept>
#include <utility>

FramePacer::FramePacer(std::shared_ptr<platform::Clock> clock, Sleep sleep, int framesPerSecond)
    : clock_(std::move(clock)), sleep_(std::move(sleep)) {
  if (!clock_ || !clock_->QueryFrequency(frequency_) || frequency_ <= 0 || framesPerSecond <= 0) {
    throw std::runtime_error("the frame pacer has no usable clock");
  }
  period_ = frequency_ / framesPerSecond;
  next_ = Now() + period_;
}

std::int64_t FramePacer::Now() const {
  std::int64_t counter = 0;
  if (!clock_->QueryCounter(counter)) throw std::runtime_error("the frame pacer's clock cannot be read");
  return counter;
}

void FramePacer::EndFrame() {
  const std::int64_t now = Now();
  // A sixteenth of a period early still counts as on time: a display a
  // little faster than the rate keeps its own pace instead of losing a
  // vertical blank to a short sleep now and then.
  if (now < next_ - period_ / 16) {
    const std::int64_t wait = next_ - now;
    if (sleep_) sleep_(std::chrono::nanoseconds(wait * 1'000'000'000 / frequency_));
    next_ += period_;
    return;
  }
  // On time or late: the next frame counts from now. Frames that the swap
  // already holds to a display of this rate land here and never wait.
  next_ = now + period_;
}
