/*
 * Implements the toolkit's locks and waits. The spin lock and AcquireBySpinning retry with a
 * yield, while the semaphore and gate sleep on a condition variable. Both of those change their
 * state under the mutex and notify after leaving it.
 */
#include "scene/core/zev_sync.h"

#include "scene/core/zev_atomic.h"

#include <thread>

void ZevSpinLock::Acquire()
{
    // The exchange returns the old word; 0 means this caller took the lock.
    while (ZevAtomicExchangeOne(&mWord) != 0)
        std::this_thread::yield();
}

void ZevSpinLock::Release() { ZevAtomicStore(&mWord, 0); }

ZevMutex::ZevMutex(bool lockedAtStart)
{
    if (lockedAtStart)
        mMutex.lock();
}

void ZevMutex::Lock() { mMutex.lock(); }

bool ZevMutex::TryLock() { return mMutex.try_lock(); }

bool ZevMutex::AcquireBySpinning()
{
    while (!mMutex.try_lock())
        std::this_thread::yield();
    return true;
}

void ZevMutex::Unlock() { mMutex.unlock(); }

bool ZevSemaphore::Wait(int n)
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (int taken = 0; taken < n; ++taken) {
        // Waiting releases the mutex, so Signal can add the counts still needed.
        mCondition.wait(lock, [this] { return mCount > 0; });
        --mCount;
    }
    return true;
}

bool ZevSemaphore::Signal(int n)
{
    if (n < 1)
        return false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Checked before adding: at kMaxCount, even n = 1 is refused.
        if (mCount > kMaxCount - n)
            return false;
        mCount += n;
    }
    // One signal may satisfy several waiters.
    mCondition.notify_all();
    return true;
}

void ZevGate::Open()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen = true;
    }
    mCondition.notify_all();
}

void ZevGate::Close()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mOpen = false;
}

bool ZevGate::IsOpen()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mOpen;
}

bool ZevGate::Wait()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mCondition.wait(lock, [this] { return mOpen; });
    return true;
}
