#pragma once

#include <cstdint>
#include <memory>

namespace platform {

// Monotonic high-resolution counter.
class Clock {
 public:
  static constexpr int64_t kTicksPerSecond = 10'000'000;

  virtual ~Clock();
  // Counts per second; false when unavailable.
  virtual bool QueryFrequency(int64_t& out) const = 0;
  // Current count; false when unavailable.
  virtual bool QueryCounter(int64_t& out) const = 0;
};

// The process's steady clock in ticks of 100 ns.
std::shared_ptr<Clock> SteadyClock();

// A clock that moves only when told to; for tests.
class ManualClock : public Clock {
 public:
  explicit ManualClock(int64_t ticks = 0) : ticks_(ticks) {}

  bool QueryFrequency(int64_t& out) const override;
  bool QueryCounter(int64_t& out) const override;

  void Set(int64_t ticks) { ticks_ = ticks; }
  void Advance(int64_t ticks) { ticks_ += ticks; }
  void SetFrequency(int64_t frequency) { frequency_ = frequency; }
  // Both queries at once, or each on its own.
  void SetAvailable(bool available) { frequencyAvailable_ = counterAvailable_ = available; }
  void SetFrequencyAvailable(bool available) { frequencyAvailable_ = available; }
  void SetCounterAvailable(bool available) { counterAvailable_ = available; }

 private:
  int64_t ticks_;
  int64_t frequency_ = kTicksPerSecond;
  bool frequencyAvailable_ = true;
  bool counterAvailable_ = true;
};

}  // namespace platform
