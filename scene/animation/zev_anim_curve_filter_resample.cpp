/*
 * Replaces the keys of one curve inside an interval by evenly spaced samples. Apply first settles
 * the interval, taking an open end from the first or last key, and refuses a bad period or span
 * before anything changes. It then samples a copy of the curve into a second curve and puts that
 * span back into the live one.
 */
#include "scene/animation/zev_anim_curve_filter_resample.h"

#include "scene/animation/kfcurve.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/core/zev_status.h"

ZevAnimCurveFilterResample::ZevAnimCurveFilterResample() : mPeriod(ZevTime::GetTicksPerFrame()) {}

const char* ZevAnimCurveFilterResample::GetName() const
{
    return "FCurve Resample";
}

void ZevAnimCurveFilterResample::Reset()
{
    ZevAnimCurveFilter::Reset();
    mAlign = false;
    mPeriod = ZevTime(ZevTime::GetTicksPerFrame());
    mKeepKeyKinds = false;
}

bool ZevAnimCurveFilterResample::Apply(ZevAnimCurve* curve, ZevStatus* status)
{
    if (status)
        status->Clear();
    if (mPeriod.Get() < 1)
        return Fail(status, "Bad period");
    KFCurve* keys = curve ? curve->GetKFCurve() : nullptr;
    const int count = keys ? keys->KeyGetCount() : 0;
    ZevTime start = mStart;
    ZevTime stop = mStop;
    if (start.IsMinusInfinite() && count > 0)
        start = keys->KeyGetTime(0);
    if (stop.IsInfinite() && count > 0)
        stop = keys->KeyGetTime(count - 1);
    if (!keys || start.IsMinusInfinite() || stop.IsInfinite())
        return Fail(status, "Bad interval");
    const int64_t period = mPeriod.Get();
    if (mAlign && start.Get() % period != 0) {
        // The start moves up to the next multiple: with a period of 100, 250 gives 200 here and
        // then 300. It may thereby pass the stop, so the interval is tested afterwards.
        const int64_t below = start.Get() / period * period;
        if (below > 0)
            start = ZevTime(below + period);
    }
    if (!(start < stop))
        return Fail(status, "Bad interval");
    // A span of more samples than a curve holds (keys years apart) is
    // refused before anything changes.
    if (KFCurve::ResampleKeyCount(start, stop, mPeriod, true) <= 0)
        return Fail(status, "Bad interval");

    // The copy supplies the old keys while the live curve is rewritten. Both helper curves are
    // released on each path.
    KFCurve* original = keys->Copy();
    KFCurve* samples = KFCurve::Create();
    if (!original || !samples) {
        if (original)
            original->Destroy();
        if (samples)
            samples->Destroy();
        return Fail(status, "Bad interval");
    }
    samples->CopyFrom(*keys, false);
    if (mKeepKeyKinds)
        original->ResampleKeepingKeyKinds(*samples, start, stop, mPeriod, true);
    else
        original->ResampleInto(*samples, start, stop, mPeriod, KFCurveKeyFlag::Cubic, KFCurveKeyFlag::TangeantAuto,
                               true);
    original->ReplaceKeySpan(*samples, *keys);
    samples->Destroy();
    original->Destroy();
    return true;
}
