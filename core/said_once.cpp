/*
 * Remembers each distinct line in a process-wide set and logs it on first sight, after releasing
 * the lock.
 */
#include "core/said_once.h"

#include <mutex>
#include <set>
#include <string>

#include "core/debug_log.h"

bool SayOnce(std::string_view line) {
  static std::mutex mutex;
  static std::set<std::string, std::less<>> said;
  {
    std::lock_guard lock(mutex);
    if (said.contains(line)) return false;
    said.emplace(line);
  }
  DebugLog(line);
  return true;
}
