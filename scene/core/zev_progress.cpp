/*
 * Keeps a running amount against a total and turns it into a percentage for pollers or a callback.
 * Update adds a step, limits the amount and, with a callback installed, reports once the amount
 * has moved far enough; a false answer sets the cancel flag, which blocks further updates until
 * Reset. The presence of a callback also decides whether the lock is used.
 */
#include "scene/core/zev_progress.h"

namespace {

// A NaN (total 0) is not below 100 and so reads as complete.
float ClampPercent(float percent)
{
    if (!(percent < 100.0f))
        return 100.0f;
    if (!(percent > 0.0f))
        return 0.0f;
    return percent;
}

}  // namespace

ZevProgressReporter::ScopedLock::ScopedLock(ZevProgressReporter& reporter)
    : mTaken(reporter.HasCallback() ? nullptr : &reporter.mLock)
{
    if (mTaken)
        mTaken->Acquire();
}

ZevProgressReporter::ScopedLock::~ScopedLock()
{
    if (mTaken)
        mTaken->Release();
}

void ZevProgressReporter::SetCallback(Callback callback, void* userData)
{
    // Written before the callback is published, so a thread that sees the new callback also sees
    // its user data.
    mUserData = userData;
    mCallback.store(callback);
}

void ZevProgressReporter::SetTotal(float total)
{
    ScopedLock lock(*this);
    mTotal.store(total > 0.0f ? total : 0.0f);
}

float ZevProgressReporter::SetThreshold(float percent)
{
    ScopedLock lock(*this);
    // 5 percent is stored as 0.05; with a total of 200, Update then reports moves of more than 10.
    mThreshold = ClampPercent(percent) / 100.0f;
    return mThreshold;
}

void ZevProgressReporter::Update(float step, const char* status)
{
    if (mCancelled.load())
        return;
    ScopedLock lock(*this);
    const float total = mTotal.load();
    float current = mCurrent.load() + step;
    if (current > total)
        current = total;
    if (current < 0.0f)
        current = 0.0f;
    mCurrent.store(current);
    mStatus = status;
    if (!HasCallback())
        return;
    // Measured from the last reported amount, so small steps add up: with a total of 100 and the
    // threshold 0.01, steps of 0.4 first report at the third, at 1.2.
    if (current - mLastReported > mThreshold * total) {
        mLastReported = current;
        if (!Report())
            mCancelled.store(true);
    }
}

bool ZevProgressReporter::Complete(const char* status)
{
    {
        ScopedLock lock(*this);
        const float total = mTotal.load();
        mCurrent.store(total);
        mLastReported = total;
        mStatus = status;
    }
    // A false answer goes to the caller only; unlike in Update, it does not set the cancel flag.
    return Report();
}

void ZevProgressReporter::Reset()
{
    // Total, threshold and callback survive a reset.
    ScopedLock lock(*this);
    mCurrent.store(0.0f);
    mLastReported = 0.0f;
    mStatus.Clear();
    mCancelled.store(false);
}

void ZevProgressReporter::Cancel() { mCancelled.store(true); }

bool ZevProgressReporter::IsCancelled() const { return mCancelled.load(); }

float ZevProgressReporter::GetProgress(ZevString* status)
{
    ScopedLock lock(*this);
    if (status)
        *status = mStatus;
    return GetPercent();
}

float ZevProgressReporter::GetPercent() const { return ClampPercent(mCurrent.load() / mTotal.load() * 100.0f); }

bool ZevProgressReporter::Report()
{
    Callback callback = mCallback.load();
    if (!callback)
        return true;
    return callback(mUserData, GetPercent(), mStatus.Buffer());
}

void ZevProgressReporter::Lock()
{
    if (!HasCallback())
        mLock.Acquire();
}

void ZevProgressReporter::Unlock()
{
    if (!HasCallback())
        mLock.Release();
}
