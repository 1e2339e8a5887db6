#pragma once

// Small locks and waits of the toolkit: a spin lock for sections of a few
// instructions, a re-entrant mutex, a counting semaphore and a gate (an
// event that stays open until closed).

#include <condition_variable>
#include <cstdint>
#include <mutex>

class ZevSpinLock {
public:
    ZevSpinLock() = default;
    ZevSpinLock(const ZevSpinLock&) = delete;
    ZevSpinLock& operator=(const ZevSpinLock&) = delete;

    // Test-and-set with a yield between attempts, no back-off.
    void Acquire();
    void Release();

private:
    int64_t mWord = 0;
};

// Holds a spin lock for a scope.
class ZevSpinLockGuard {
public:
    explicit ZevSpinLockGuard(ZevSpinLock& lock) : mLock(lock) { mLock.Acquire(); }
    ~ZevSpinLockGuard() { mLock.Release(); }
    ZevSpinLockGuard(const ZevSpinLockGuard&) = delete;
    ZevSpinLockGuard& operator=(const ZevSpinLockGuard&) = delete;

private:
    ZevSpinLock& mLock;
};

// The owning thread may lock again; every Lock needs its own Unlock.
class ZevMutex {
public:
    explicit ZevMutex(bool lockedAtStart = false);
    virtual ~ZevMutex() = default;
    ZevMutex(const ZevMutex&) = delete;
    ZevMutex& operator=(const ZevMutex&) = delete;

    void Lock();
    bool TryLock();
    // Retries TryLock with a yield until it succeeds; always true.
    bool AcquireBySpinning();
    void Unlock();

private:
    std::recursive_mutex mMutex;
};

class ZevMutexGuard {
public:
    explicit ZevMutexGuard(ZevMutex& mutex) : mMutex(mutex) { mMutex.Lock(); }
    ~ZevMutexGuard() { mMutex.Unlock(); }
    ZevMutexGuard(const ZevMutexGuard&) = delete;
    ZevMutexGuard& operator=(const ZevMutexGuard&) = delete;

private:
    ZevMutex& mMutex;
};

// Starts at count 0; the count never exceeds kMaxCount.
class ZevSemaphore {
public:
    static constexpr int64_t kMaxCount = 2147483647;

    ZevSemaphore() = default;
    virtual ~ZevSemaphore() = default;
    ZevSemaphore(const ZevSemaphore&) = delete;
    ZevSemaphore& operator=(const ZevSemaphore&) = delete;

    // Takes n counts one after another, blocking while none is there;
    // n of 0 or less returns true at once.
    bool Wait(int n = 1);
    // False, with the count unchanged, for n below 1 or when the count
    // would pass kMaxCount.
    bool Signal(int n = 1);

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    int64_t mCount = 0;
};

// Created closed; stays open for every waiter until closed again.
class ZevGate {
public:
    ZevGate() = default;
    virtual ~ZevGate() = default;
    ZevGate(const ZevGate&) = delete;
    ZevGate& operator=(const ZevGate&) = delete;

    void Open();
    void Close();
    bool IsOpen();
    // Blocks until the gate is open; true then.
    bool Wait();

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mOpen = false;
};
