/*
 * Counts ticks down from a period read from JSON and hands the time summed meanwhile to Update
 * when the count reaches zero. Tick leaves the counting to CountTick, which works under tickMutex,
 * and runs Update after that lock is released.
 */
#include "core/system.h"

#include <fstream>
#include <utility>

namespace {

JsonParser ReadConfig(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return JsonParser(in);
}

}  // namespace

System::System(std::filesystem::path configPath) : config(ReadConfig(configPath)) {
  enabled.store(config.Get("enabled").Get<bool>());
  updatePeriod = config.Get("updatePeriod").Get<uint16_t>();
  countdown = updatePeriod;
}

void System::Enable() { enabled.store(true); }

void System::Disable() { enabled.store(false); }

void System::Initialize() {}

double System::GetAccumulated() const {
  std::lock_guard lock(tickMutex);
  return accumulated;
}

void System::Tick(const double& elapsed) {
  double due = 0;
  if (CountTick(elapsed, due)) Update(due);
}

bool System::CountTick(double elapsed, double& due) {
  // While disabled, neither ticks nor time are counted, so enabling resumes the old countdown. A
  // period of 0 must stop here, since decrementing a countdown of 0 would wrap to 65535.
  if (!enabled.load() || updatePeriod == 0) return false;
  std::lock_guard lock(tickMutex);
  accumulated += elapsed;
  if (--countdown != 0) return false;
  due = accumulated;
  countdown = updatePeriod;
  accumulated = 0;
  return true;
}
