#include "fuzz/support/kept_objects.h"

namespace fuzz {

namespace {

KeptObjectCount& Watched() {
  static KeptObjectCount count = nullptr;
  return count;
}

}  // namespace

void WatchKeptObjects(KeptObjectCount count) { Watched() = count; }

long long KeptObjects() { return Watched() ? Watched()() : -1; }

}  // namespace fuzz
