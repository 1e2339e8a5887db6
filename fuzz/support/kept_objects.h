#pragma once

// What a target keeps from one input to the next (a manager, a scene,
// settings), counted and described: a target that keeps toolkit objects
// names how to count and describe them when it makes them, and the replay
// program checks that inputs leave both as they found them. Objects an
// input leaves behind pile up over a fuzzing run until the engine's memory
// limit stops it; keys, takes or settings it leaves change what the next
// input reads, so a finding would not replay alone.

#include <string>

namespace fuzz {

using KeptObjectCount = long long (*)();

void WatchKeptObjects(KeptObjectCount count);
// -1 while nothing is watched.
long long KeptObjects();

using KeptStateText = std::string (*)();

void WatchKeptState(KeptStateText text);
// Empty while nothing is watched.
std::string KeptState();

}  // namespace fuzz
