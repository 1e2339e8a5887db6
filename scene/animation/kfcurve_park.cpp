// Parking the end of a curve while keys before it are removed one run at
// a time: each removal then shifts a handful of keys instead of the rest
// of the curve.

#include "scene/animation/kfcurve.h"

void KFCurve::ParkKeysFrom(int keep)
{
    if (keep < 0)
        keep = 0;
    if (keep >= mKeyCount)
        return;
    ++mShapeVersion;
    // The whole tail at once (the array at least doubles when it grows).
    const int at = mParked.GetCount();
    if (mParked.SetCountForOverwrite(at + (mKeyCount - keep))) {
        KFCurveKey* parked = mParked.GetArray() + at;
        for (int i = mKeyCount - 1; i >= keep; --i) {
            *parked++ = Key(i);
            Key(i) = KFCurveKey{};
        }
    } else {
        for (int i = mKeyCount - 1; i >= keep; --i) {
            mParked.Add(Key(i));
            Key(i) = KFCurveKey{};
        }
    }
    mKeyCount = keep;
}

void KFCurve::UnparkKeys()
{
    const int parked = mParked.GetCount();
    if (parked == 0)
        return;
    ++mShapeVersion;
    // The blocks were kept or can be had again: removals only give back
    // blocks past the keys left.
    ReserveKeyBlocks(mKeyCount + parked, false);
    int k = parked - 1;
    for (; k >= 0 && mKeyCount < mKeyCapacity && mKeyCount <= mLastBlock * kKeysPerBlock + kKeysPerBlock - 1; --k)
        Key(mKeyCount++) = mParked[k];
    // Without room (allocation refused) the keys left cannot come back.
    for (; k >= 0; --k)
        AttrRelease(mParked[k].attr);
    mParked.Clear();
}
