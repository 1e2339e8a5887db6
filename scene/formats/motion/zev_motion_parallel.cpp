#include "scene/formats/motion/zev_motion_parallel.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::atomic<int> gMotionThreadLimit{0};
// Set on the thread of a background work: the calling thread runs beside
// it, so its ranges take one thread fewer.
thread_local bool tMotionBesideCaller = false;

int MotionThreadCount()
{
    const int hardware = static_cast<int>(std::thread::hardware_concurrency());
    const int limit = gMotionThreadLimit.load();
    const int available = hardware > 0 ? hardware : 1;
    return limit > 0 && limit < available ? limit : available;
}

} // namespace

void ZevSetMotionThreadLimit(int limit) { gMotionThreadLimit.store(limit > 0 ? limit : 0); }

void ZevMotionParallelFor(int count, int minimumRange, const std::function<void(int begin, int end)>& work)
{
    if (count <= 0)
        return;
    const int minimum = minimumRange > 0 ? minimumRange : 1;
    int threads = MotionThreadCount() - (tMotionBesideCaller ? 1 : 0);
    if (threads > count / minimum)
        threads = count / minimum;
    if (threads < 2) {
        work(0, count);
        return;
    }
    // Ranges differ by one item at most; the calling thread takes the first.
    auto rangeStart = [count, threads](int index) {
        return static_cast<int>(static_cast<long long>(count) * index / threads);
    };
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<size_t>(threads - 1));
    int started = 1;
    for (; started < threads; ++started) {
        try {
            helpers.emplace_back(work, rangeStart(started), rangeStart(started + 1));
        } catch (...) {
            break;
        }
    }
    // Ranges no thread could be started for run here after the first.
    work(0, rangeStart(1));
    if (started < threads)
        work(rangeStart(started), count);
    for (std::thread& helper : helpers)
        helper.join();
}

void ZevMotionBackgroundWork::Start(std::function<void()> work)
{
    Wait();
    if (MotionThreadCount() > 1) {
        try {
            mThread = std::thread([work] {
                tMotionBesideCaller = true;
                work();
            });
            return;
        } catch (...) {
        }
    }
    work();
}

void ZevMotionBackgroundWork::Wait()
{
    if (mThread.joinable())
        mThread.join();
}
