/*
 * Keeps one counting callback and one describing callback in function-local statics, null until
 * set; each query calls the current callback anew, so no result is cached.
 */
#include "fuzz/support/kept_objects.h"

namespace fuzz {

namespace {

KeptObjectCount& Watched() {
  static KeptObjectCount count = nullptr;
  return count;
}

KeptStateText& WatchedState() {
  static KeptStateText text = nullptr;
  return text;
}

}  // namespace

void WatchKeptObjects(KeptObjectCount count) { Watched() = count; }

long long KeptObjects() { return Watched() ? Watched()() : -1; }

void WatchKeptState(KeptStateText text) { WatchedState() = text; }

std::string KeptState() { return WatchedState() ? WatchedState()() : std::string(); }

}  // namespace fuzz
