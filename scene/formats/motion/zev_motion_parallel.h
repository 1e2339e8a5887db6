#pragma once

// Independent work split into contiguous ranges run on a few threads (no
// more than the machine's hardware threads). Used only for work on plain
// arrays; scene and curve objects stay on the calling thread.

#include <functional>

// Calls work(begin, end) over [0, count) in ranges of at least minimumRange
// items; on the calling thread alone when there is too little work for two
// ranges or only one hardware thread. Returns when every range is done.
void ZevMotionParallelFor(int count, int minimumRange, const std::function<void(int begin, int end)>& work);

// The most threads ZevMotionParallelFor uses; 1 keeps everything on the
// calling thread, 0 (the default) takes the hardware thread count. For
// tests that compare a threaded run with a single-threaded one.
void ZevSetMotionThreadLimit(int limit);
