/*
 * Exercises the locking primitives with real threads: a spin lock around a plain counter, a mutex
 * its owner may lock again, a counting semaphore and a gate. Blocking is shown by letting a second
 * thread run into the primitive, checking after a short sleep that it has not passed, then
 * releasing and joining it. Results written by the helper threads are read after the join or
 * through atomics.
 */
#include "scene/core/zev_sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(ZevSpinLock, SerializesASharedCounter)
{
    ZevSpinLock lock;
    long counter = 0;  // deliberately not atomic: only the lock protects it
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                ZevSpinLockGuard guard(lock);
                // A separate read and write: two threads that both read 5 would both store 6 and
                // lose a round, so the total reaches 4 * 20000 = 80000 only if the lock excludes
                // them.
                counter = counter + 1;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, long{kThreads} * kRounds);
}

// Whether another thread can take the mutex right now.
bool OtherThreadCanLock(ZevMutex& mutex)
{
    bool taken = false;
    // The attempt needs its own thread, because the owner may lock again and would succeed. The
    // join makes the plain bool readable afterwards.
    std::thread other([&] {
        taken = mutex.TryLock();
        if (taken)
            mutex.Unlock();
    });
    other.join();
    return taken;
}

TEST(ZevMutex, OwnerMayLockAgainAndEachLockNeedsItsUnlock)
{
    ZevMutex mutex;
    mutex.Lock();
    EXPECT_TRUE(mutex.AcquireBySpinning());
    mutex.Unlock();
    // Two locks and one unlock leave one hold, so the mutex is still taken.
    EXPECT_FALSE(OtherThreadCanLock(mutex));
    mutex.Unlock();
    EXPECT_TRUE(OtherThreadCanLock(mutex));
}

TEST(ZevMutex, LockedAtStartBelongsToTheCreatingThread)
{
    ZevMutex mutex(true);
    EXPECT_FALSE(OtherThreadCanLock(mutex));
    mutex.Unlock();
    EXPECT_TRUE(OtherThreadCanLock(mutex));
}

TEST(ZevSemaphore, WaitForZeroReturnsAtOnce)
{
    ZevSemaphore semaphore;
    EXPECT_TRUE(semaphore.Wait(0));
    EXPECT_TRUE(semaphore.Wait(-3));
}

TEST(ZevSemaphore, WaitTakesEveryCountSignalledFromAnotherThread)
{
    ZevSemaphore semaphore;
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        semaphore.Wait(3);
        done = true;
    });
    EXPECT_TRUE(semaphore.Signal(2));
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(done) << "two counts must not satisfy a wait for three";
    EXPECT_TRUE(semaphore.Signal(1));
    waiter.join();
    EXPECT_TRUE(done);
}

TEST(ZevSemaphore, RefusesEmptySignalsAndOverflow)
{
    ZevSemaphore semaphore;
    EXPECT_FALSE(semaphore.Signal(0));
    EXPECT_FALSE(semaphore.Signal(-1));
    EXPECT_TRUE(semaphore.Signal(static_cast<int>(ZevSemaphore::kMaxCount)));
    EXPECT_FALSE(semaphore.Signal(1));
    // Taking one count from the full semaphore makes room for exactly one more signal.
    EXPECT_TRUE(semaphore.Wait(1));
    EXPECT_TRUE(semaphore.Signal(1));
}

TEST(ZevGate, StaysOpenUntilClosed)
{
    ZevGate gate;
    EXPECT_FALSE(gate.IsOpen());
    gate.Open();
    EXPECT_TRUE(gate.IsOpen());
    EXPECT_TRUE(gate.Wait());
    EXPECT_TRUE(gate.IsOpen()) << "a wait does not close the gate";
    gate.Close();
    EXPECT_FALSE(gate.IsOpen());
}

TEST(ZevGate, ReleasesEveryWaiterWhenOpened)
{
    ZevGate gate;
    std::atomic<int> passed{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (gate.Wait())
                ++passed;
        });
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(passed, 0);
    gate.Open();
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(passed, 3);
}

}  // namespace
