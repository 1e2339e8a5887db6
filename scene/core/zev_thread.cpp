/*
 * Runs one callback on a std::thread behind a start gate and maps priority levels to the thread's
 * niceness. Creator and thread share one Record, whose mutex guards the suspend count, the flags
 * and the tid, and whose condition variable signals in both directions. Start returns once the
 * thread has published its tid; the thread then waits until the count is 0 or a stop is requested.
 * Join and Terminate clear hasThread, but the Record lives until the destructor.
 */
#include "scene/core/zev_thread.h"

#include "scene/core/zev_alloc.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include <cerrno>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Niceness for each priority level: the system ranks threads by it, lower
// running first.
constexpr int kNiceOfLevel[8] = {0, 19, 2, 1, 0, -1, -2, -20};

// Needs an exact match: -2 gives level 6, 5 gives 0. The search begins at kIdle, so niceness 0
// finds level 4, not the filler entry 0.
int LevelOfNice(int nice)
{
    for (int level = ZevThread::kIdle; level <= ZevThread::kTimeCritical; ++level) {
        if (kNiceOfLevel[level] == nice)
            return level;
    }
    return 0;
}

}  // namespace

struct ZevThread::Record {
    Callback callback = nullptr;
    void* userData = nullptr;
    std::thread thread;
    bool hasThread = false;

    std::mutex mutex;
    std::condition_variable changed;
    int suspendCount = 0;
    // Set once the gate is passed, even when a stop request skips the callback.
    bool started = false;
    bool finished = false;
    pid_t tid = 0;
    // Atomic because IsStopRequested reads it without the mutex.
    std::atomic<bool> stopRequested{false};
    // Level last applied, for a thread that has ended and lost its tid.
    int lastLevel = 0;
};

namespace {

thread_local ZevThread::Record* tCurrentRecord = nullptr;

int OwnLevel()
{
    // -1 is also a valid niceness (level 5), so only errno, cleared beforehand, tells an error
    // from a result.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return (nice == -1 && errno != 0) ? 0 : LevelOfNice(nice);
}

void ThreadMain(ZevThread::Record* record)
{
    tCurrentRecord = record;
    bool run;
    {
        std::unique_lock<std::mutex> lock(record->mutex);
        record->tid = gettid();
        record->lastLevel = OwnLevel();
        record->changed.notify_all();
        // Waiting releases the mutex, which lets Start see the tid and SetPriority act on a held
        // thread.
        record->changed.wait(lock, [record] { return record->suspendCount == 0 || record->stopRequested; });
        run = !record->stopRequested;
        record->started = true;
    }
    if (run)
        record->callback(record->userData);
    // Read while the tid is still this thread's own; GetPriority answers from it after the end.
    const int level = OwnLevel();
    std::lock_guard<std::mutex> lock(record->mutex);
    record->lastLevel = level;
    record->finished = true;
    record->changed.notify_all();
}

}  // namespace

ZevThread::ZevThread(Callback callback, void* userData, bool suspended) { Start(callback, userData, suspended); }

ZevThread::ZevThread(Callback callback, void* userData, int priority, bool suspended)
{
    // Held at the gate so that the priority is applied before the callback begins.
    Start(callback, userData, true);
    if (!mRecord)
        return;
    SetPriority(priority);
    if (!suspended)
        Resume();
}

ZevThread::~ZevThread()
{
    // The thread uses the Record until it ends, so it must be joined before the Record is
    // destroyed.
    Terminate();
    if (mRecord) {
        mRecord->~Record();
        ZevFree(mRecord);
    }
}

void ZevThread::Start(Callback callback, void* userData, bool suspended)
{
    if (!callback)
        return;
    mRecord = new (ZevMalloc(sizeof(Record))) Record;
    mRecord->callback = callback;
    mRecord->userData = userData;
    mRecord->suspendCount = suspended ? 1 : 0;
    try {
        mRecord->thread = std::thread(ThreadMain, mRecord);
    } catch (const std::system_error&) {
        // The Record stays with hasThread false, and the destructor frees it.
        return;
    }
    mRecord->hasThread = true;
    // The tid is needed before any priority can be applied.
    std::unique_lock<std::mutex> lock(mRecord->mutex);
    mRecord->changed.wait(lock, [this] { return mRecord->tid != 0; });
}

bool ZevThread::Suspend()
{
    if (!mRecord || !mRecord->hasThread)
        return false;
    std::lock_guard<std::mutex> lock(mRecord->mutex);
    if (mRecord->started)
        return false;
    // Counts add up: a thread made suspended and suspended once more needs two Resumes.
    ++mRecord->suspendCount;
    return true;
}

bool ZevThread::Resume()
{
    if (!mRecord || !mRecord->hasThread)
        return false;
    {
        std::lock_guard<std::mutex> lock(mRecord->mutex);
        if (mRecord->suspendCount > 0)
            --mRecord->suspendCount;
    }
    mRecord->changed.notify_all();
    return true;
}

bool ZevThread::Join()
{
    if (!mRecord || !mRecord->hasThread)
        return false;
    {
        // Joining waits for the callback as it is: a thread held at its
        // start gate would otherwise never end.
        std::unique_lock<std::mutex> lock(mRecord->mutex);
        if (mRecord->suspendCount > 0 && !mRecord->started) {
            mRecord->suspendCount = 0;
            mRecord->changed.notify_all();
        }
    }
    // Joined without the mutex, because ThreadMain needs it to set finished; holding it here would
    // deadlock.
    mRecord->thread.join();
    mRecord->hasThread = false;
    return true;
}

bool ZevThread::Terminate()
{
    if (!mRecord || !mRecord->hasThread)
        return false;
    {
        std::lock_guard<std::mutex> lock(mRecord->mutex);
        // Set under the mutex, so the thread cannot test its wait condition, miss the change and
        // then sleep through the notification.
        mRecord->stopRequested = true;
    }
    mRecord->changed.notify_all();
    mRecord->thread.join();
    mRecord->hasThread = false;
    return true;
}

int ZevThread::GetPriority()
{
    if (!mRecord || !mRecord->hasThread)
        return 0;
    std::lock_guard<std::mutex> lock(mRecord->mutex);
    // An ended thread's tid may already belong to another thread.
    if (mRecord->finished)
        return mRecord->lastLevel;
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(mRecord->tid));
    return (nice == -1 && errno != 0) ? 0 : LevelOfNice(nice);
}

bool ZevThread::SetPriority(int priority)
{
    if (!mRecord || !mRecord->hasThread || priority < kIdle || priority > kTimeCritical)
        return false;
    // Holding the mutex keeps the thread from finishing between the check and setpriority, so the
    // tid is still its own.
    std::lock_guard<std::mutex> lock(mRecord->mutex);
    if (mRecord->finished)
        return false;
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(mRecord->tid), kNiceOfLevel[priority]) != 0)
        return false;
    mRecord->lastLevel = priority;
    return true;
}

// A thread held at its gate counts as running. kEnded shows only between the callback's end and
// the join; after that the answer is kNoThread.
int ZevThread::IsAlive()
{
    if (!mRecord || !mRecord->hasThread)
        return kNoThread;
    std::lock_guard<std::mutex> lock(mRecord->mutex);
    return mRecord->finished ? kEnded : kRunning;
}

bool ZevThread::IsStopRequested() { return tCurrentRecord && tCurrentRecord->stopRequested; }
