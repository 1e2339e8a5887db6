#pragma once

// Measures how far a long operation has come. Without a callback one thread
// updates while others poll, each under the spin lock; with a callback the
// reporter belongs to the updating thread and calls back, without any lock,
// each time progress has moved by more than the threshold.

#include "scene/core/zev_string.h"
#include "scene/core/zev_sync.h"

#include <atomic>

class ZevProgressReporter {
public:
    // Answers false to cancel; the percentage lies in 0 .. 100.
    using Callback = bool (*)(void* userData, float percent, const char* status);

    ZevProgressReporter() = default;
    ZevProgressReporter(const ZevProgressReporter&) = delete;
    ZevProgressReporter& operator=(const ZevProgressReporter&) = delete;

    void SetCallback(Callback callback, void* userData);
    // A total not above 0 becomes 0 (an empty task reads as complete).
    void SetTotal(float total);
    // Percent limited to 0 .. 100; gives the threshold as a fraction of the total.
    float SetThreshold(float percent);
    // Ignored while cancelled; the amount stays within 0 .. total.
    void Update(float step, const char* status);
    // Amount at the total, then Report; does not look at the cancel flag.
    bool Complete(const char* status);
    void Reset();
    void Cancel();
    bool IsCancelled() const;

    // The percentage, and the status text when asked for.
    float GetProgress(ZevString* status);
    float GetPercent() const;
    // True without callback, else the callback's answer.
    bool Report();

    // Take and release the spin lock, only while no callback is installed.
    void Lock();
    void Unlock();

private:
    // Remembers whether it took the lock, so a callback installed meanwhile
    // cannot leave the lock held or release one never taken.
    class ScopedLock {
    public:
        explicit ScopedLock(ZevProgressReporter& reporter);
        ~ScopedLock();
        ScopedLock(const ScopedLock&) = delete;
        ScopedLock& operator=(const ScopedLock&) = delete;

    private:
        ZevSpinLock* mTaken;
    };

    bool HasCallback() const { return mCallback.load() != nullptr; }

    ZevSpinLock mLock;
    // Atomic so that GetPercent may read them without the lock.
    std::atomic<float> mCurrent{0.0f};
    std::atomic<float> mTotal{100.0f};
    float mLastReported = 0.0f;
    float mThreshold = 0.01f;
    ZevString mStatus;
    std::atomic<Callback> mCallback{nullptr};
    void* mUserData = nullptr;
    std::atomic<bool> mCancelled{false};
};
