#pragma once

// Independent work split into contiguous ranges run on a few threads (no
// more than the machine's hardware threads). Used only for work on plain
// arrays; scene and curve objects stay on the calling thread.

#include <functional>
#include <thread>

// Calls work(begin, end) over [0, count) in ranges of at least minimumRange
// items; on the calling thread alone when there is too little work for two
// ranges or only one hardware thread (one fewer within a background work,
// whose starter goes on working). Returns when every range is done.
void ZevMotionParallelFor(int count, int minimumRange, const std::function<void(int begin, int end)>& work);

// The most threads ZevMotionParallelFor uses; 1 keeps everything on the
// calling thread, 0 (the default) takes the hardware thread count. For
// tests that compare a threaded run with a single-threaded one.
void ZevSetMotionThreadLimit(int limit);

// One piece of work run beside the calling thread (which goes on with
// other work) until Wait; run at Start, on the calling thread, when the
// thread limit is 1 or no thread can be started.
class ZevMotionBackgroundWork {
public:
    ZevMotionBackgroundWork() = default;
    ~ZevMotionBackgroundWork() { Wait(); }
    ZevMotionBackgroundWork(const ZevMotionBackgroundWork&) = delete;
    ZevMotionBackgroundWork& operator=(const ZevMotionBackgroundWork&) = delete;

    // Waits for the work started before.
    void Start(std::function<void()> work);
    void Wait();

private:
    std::thread mThread;
};
