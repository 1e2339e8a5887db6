#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include "core/json_parser.h"

// A piece of game logic run on a schedule: it reads its own JSON file at
// construction ("enabled", "updatePeriod" and whatever the subclass needs),
// and every updatePeriod-th tick it is updated with the time summed since its
// last update. A missing file makes a disabled system that never updates.
class System {
 public:
  explicit System(std::filesystem::path configPath);
  virtual ~System() = default;

  System(const System&) = delete;
  System& operator=(const System&) = delete;

  virtual std::string GetName() = 0;
  virtual void Enable();
  virtual void Disable();
  // Called after every system of the manager exists; may run more than once.
  virtual void Initialize();
  virtual void Update(const double& elapsed) = 0;

  bool IsEnabled() const { return enabled.load(); }
  uint16_t GetUpdatePeriod() const { return updatePeriod; }
  // Time summed since the last update.
  double GetAccumulated() const;

  // Counts the tick; every updatePeriod-th one calls Update with the sum of
  // the elapsed times since the last update. Safe to call from several
  // threads at once: each tick is counted once, and Update runs outside the
  // bookkeeping lock so concurrent updates still overlap.
  void Tick(const double& elapsed);

 protected:
  // The bookkeeping of Tick: true when this tick is due for an update, with
  // the summed time in due (and the count and sum started afresh).
  bool CountTick(double elapsed, double& due);

  JsonParser config;

 private:
  mutable std::mutex tickMutex;
  double accumulated = 0;
  uint16_t updatePeriod = 0;
  uint16_t countdown = 0;
  std::atomic<bool> enabled{false};
};
