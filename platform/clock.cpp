/*
 * Supplies the process's steady clock and a hand-driven one behind the same interface. Callers
 * divide a difference of two counts by the frequency to get seconds.
 */
#include "platform/clock.h"

#include <chrono>
#include <ratio>

namespace platform {

namespace {

class SteadyTickClock final : public Clock {
 public:
  bool QueryFrequency(int64_t& out) const override {
    out = kTicksPerSecond;
    return true;
  }

  bool QueryCounter(int64_t& out) const override {
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, kTicksPerSecond>>;
    // The starting point of steady_clock is unspecified, so a single count means nothing by
    // itself.
    out = std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return true;
  }
};

}  // namespace

Clock::~Clock() = default;

std::shared_ptr<Clock> SteadyClock() {
  static const std::shared_ptr<Clock> clock = std::make_shared<SteadyTickClock>();
  return clock;
}

bool ManualClock::QueryFrequency(int64_t& out) const {
  // On failure out keeps whatever the caller had in it.
  if (!frequencyAvailable_) return false;
  out = frequency_;
  return true;
}

bool ManualClock::QueryCounter(int64_t& out) const {
  if (!counterAvailable_) return false;
  out = ticks_;
  return true;
}

}  // namespace platform
