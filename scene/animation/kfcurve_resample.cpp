// Resampling one curve into another at a fixed period, and a curve's own
// span in place.

#include "scene/animation/kfcurve.h"

#include <cmath>
#include <cstdint>

namespace {

using ResampleFlag = KFCurveKeyFlag;

bool IsUserTangent(uint32_t mode)
{
    return mode == ResampleFlag::TangeantUser || mode == ResampleFlag::TangeantUserBreak;
}

} // namespace

// Number of samples from start to stop, both ends counted: a span of 10 with a period of 3 gives 4
// samples, at 0, 3, 6 and 9, and addStop adds a fifth at 10. A span of 9 gives 4 either way. The
// result is 0 for an empty or reversed span or a period that is not positive, and -1 when there
// would be too many samples.
int64_t KFCurve::ResampleKeyCount(ZevTime start, ZevTime stop, ZevTime period, bool addStop)
{
    const int64_t step = period.Get();
    if (start >= stop || step <= 0)
        return 0;
    const int64_t span = TickDifference(stop.Get(), start.Get());
    // A span past the tick range cannot be sampled in steps.
    if (span >= ZevTime::kInfinite)
        return -1;
    const int64_t whole = span / step;
    const bool extra = addStop && span % step != 0;
    const int64_t total = whole + 1 + (extra ? 1 : 0);
    return total > INT32_MAX / 2 ? -1 : total;
}

void KFCurve::SampleSpan(KFCurve& destination, ZevTime start, ZevTime stop, ZevTime period, bool keepEnd,
                         bool keepKinds, uint32_t interpolation, uint32_t tangentMode)
{
    const int64_t total = ResampleKeyCount(start, stop, period, keepEnd);
    // Leaves before the destination is cleared, so a refused request keeps its old keys.
    if (total <= 0 || &destination == this)
        return;
    const int64_t step = period.Get();
    const int64_t whole = TickDifference(stop.Get(), start.Get()) / step;
    const int count = static_cast<int>(total);
    const bool hasKeys = mKeyCount > 0;
    const ZevTime first = hasKeys ? KeyGetTime(0) : ZevTime(0);
    const ZevTime last = hasKeys ? KeyGetTime(mKeyCount - 1) : ZevTime(0);

    destination.KeyModifyBegin();
    destination.KeyClear();
    destination.ResizeKeyBuffer(count, true);
    // Search hints, one for each kind of lookup: evaluating this curve, finding its keys, and
    // adding to the destination.
    int cache = 0;
    int findCache = 0;
    int addCache = 0;
    for (int k = 0; k < count; ++k) {
        // Only the extra sample asked for by keepEnd has k past whole, and it lands exactly on
        // stop.
        const ZevTime t(k <= whole ? start.Get() + step * k : stop.Get());
        uint32_t kind = interpolation;
        uint32_t mode = tangentMode;
        // Outside the source's own keys there is no kind to copy, so the caller's interpolation
        // and tangent mode apply.
        if (keepKinds && hasKeys && t >= first && t <= last) {
            // Cutting off the fraction gives the key that starts the segment holding t.
            const uint32_t flags = KeyGetFlags(static_cast<int>(KeyFind(t, &findCache)));
            kind = flags & ResampleFlag::InterpolationMask;
            if (kind == ResampleFlag::Cubic) {
                mode = flags & (ResampleFlag::TangentModeMask | 0x7000u);
                // TCB tangents become automatic ones; the other bits kept in mode are not touched.
                if ((mode & ResampleFlag::TangentModeMask) == ResampleFlag::TangeantTCB)
                    mode = (mode & ~ResampleFlag::TangentModeMask) | ResampleFlag::TangeantAuto;
            } else {
                mode = flags & ResampleFlag::TangentModeMask;
            }
        }
        KFCurveKeyData data;
        FillKeyData(data, t, Evaluate(t, &cache), kind, mode, 0.0f, 0.0f, 0, kKFCurveOneThird, kKFCurveOneThird,
                    0.0f, 0.0f);
        destination.KeyAdd(t, data, &addCache);
    }
    // User tangents follow the source's slopes; set once every key is in,
    // since a key's left side lives on the key before it.
    for (int k = 0; keepKinds && k < destination.KeyGetCount(); ++k) {
        if (destination.KeyGetInterpolation(k) != ResampleFlag::Cubic ||
            !IsUserTangent(destination.KeyGetTangentMode(k)))
            continue;
        const ZevTime t = destination.KeyGetTime(k);
        // The slopes are read from this curve, which is unchanged, at the time of the destination
        // key.
        destination.KeySetLeftDerivative(k, EvaluateLeftDerivative(t, &cache));
        destination.KeySetRightDerivative(k, EvaluateRightDerivative(t, &cache));
    }
    destination.KeyModifyEnd();
}

void KFCurve::ResampleInto(KFCurve& destination, ZevTime start, ZevTime stop, ZevTime period,
                           uint32_t interpolation, uint32_t tangentMode, bool keepEnd)
{
    SampleSpan(destination, start, stop, period, keepEnd, false, interpolation, tangentMode);
}

void KFCurve::ResampleKeepingKeyKinds(KFCurve& destination, ZevTime start, ZevTime stop, ZevTime period,
                                      bool keepEnd)
{
    // Cubic with automatic tangents is what samples outside the source's keys receive.
    SampleSpan(destination, start, stop, period, keepEnd, true, ResampleFlag::Cubic, ResampleFlag::TangeantAuto);
}

// Samples the curve into a temporary one and then replaces the span by it, so every sample is
// taken from the unmodified curve.
void KFCurve::ResampleInPlace(KFCurve& curve, ZevTime step, ZevTime start, ZevTime stop, bool align)
{
    const int64_t period = step.Get();
    if (period <= 0)
        return;
    const int count = curve.KeyGetCount();
    // Open ends become the first and last key times. A curve without keys gets 0 for both, and the
    // empty span then ends the call below.
    if (start.Get() <= kMinusInfinity)
        start = count > 0 ? curve.KeyGetTime(0) : ZevTime(0);
    if (stop.Get() >= kNoTime)
        stop = count > 0 ? curve.KeyGetTime(count - 1) : ZevTime(0);
    if (align && start.Get() % period != 0) {
        // Moves the start up to the next multiple of the period: 25 with a period of 10 gives 20
        // below and starts at 30. When the multiple below is not positive, the start stays where
        // it is.
        const int64_t below = start.Get() / period * period;
        if (below > 0)
            start = ZevTime(below + period);
    }
    const int64_t total = ResampleKeyCount(start, stop, step, false);
    if (total <= 0)
        return;
    KFCurve* samples = Create();
    if (!samples)
        return;
    samples->ResizeKeyBuffer(static_cast<int>(total), true);
    int cache = 0;
    for (int64_t k = 0; k < total; ++k) {
        const ZevTime t(start.Get() + k * period);
        samples->KeyAppendFast(t, curve.Evaluate(t, &cache));
    }
    // The exact span is passed so that it does not shrink to the sample keys: old keys between the
    // last sample and stop are replaced as well.
    curve.Replace(*samples, start, stop, true, true, ZevTime(0));
    samples->Destroy();
}
