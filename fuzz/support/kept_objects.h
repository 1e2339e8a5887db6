#pragma once

// What a target keeps from one input to the next (a manager, a scene,
// settings), counted: a target that keeps toolkit objects names how to count
// them when it makes them, and the replay program checks that inputs leave
// the count as they found it. Objects an input leaves behind pile up over a
// fuzzing run until the engine's memory limit stops it.

namespace fuzz {

using KeptObjectCount = long long (*)();

void WatchKeptObjects(KeptObjectCount count);
// -1 while nothing is watched.
long long KeptObjects();

}  // namespace fuzz
