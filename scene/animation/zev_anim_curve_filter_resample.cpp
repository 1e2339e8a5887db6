#include "scene/animation/zev_anim_curve_filter_resample.h"

#include "scene/animation/kfcurve.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/core/zev_status.h"

namespace {

using Flag = KFCurveKeyFlag;

} // namespace

ZevAnimCurveFilterResample::ZevAnimCurveFilterResample() : mPeriod(ZevTime::GetTicksPerFrame()) {}

const char* ZevAnimCurveFilterResample::GetName() const
{
    return "FCurve Resample";
}

void ZevAnimCurveFilterResample::Reset()
{
    ZevAnimCurveFilter::Reset();
    mSnap = false;
    mPeriod = ZevTime(ZevTime::GetTicksPerFrame());
    mKeepInterpolation = false;
}

bool ZevAnimCurveFilterResample::Apply(ZevAnimCurve* curve, ZevStatus* status)
{
    if (status)
        status->Clear();
    if (mPeriod.Get() < 1)
        return Fail(status, "Bad period");
    KFCurve* keys = curve ? curve->GetKFCurve() : nullptr;
    if (!keys)
        return Fail(status, "Bad interval");
    const int count = keys->KeyGetCount();
    ZevTime start = mStart;
    ZevTime stop = mStop;
    if (start.IsMinusInfinite() && count > 0)
        start = keys->KeyGetTime(0);
    if (stop.IsInfinite() && count > 0)
        stop = keys->KeyGetTime(count - 1);
    if (start.IsMinusInfinite() || stop.IsInfinite() || !(start < stop))
        return Fail(status, "Bad interval");
    const int64_t period = mPeriod.Get();
    if (mSnap && start.Get() % period != 0) {
        // Up to the next multiple, toward plus infinity for negative times too.
        const int64_t below = start.Get() / period * period;
        start = ZevTime(start.Get() > 0 ? below + period : below);
    }
    if (!(start < stop))
        return Fail(status, "Bad interval");

    // A span of more samples than a curve holds (keys years apart) is
    // refused before anything changes, and so is a sampling that fell short.
    const int64_t expected = KFCurve::ResampleKeyCount(start, stop, mPeriod, mKeepInterpolation);
    if (expected <= 0)
        return Fail(status, "Bad interval");
    KFCurve* samples = KFCurve::Create();
    if (!samples)
        return Fail(status, "Bad interval");
    keys->Resample(*samples, start, stop, mPeriod, mKeepInterpolation);
    if (samples->KeyGetCount() != expected) {
        samples->Destroy();
        return Fail(status, "Bad interval");
    }
    if (!mKeepInterpolation) {
        samples->KeySetInterpolationAll(false, Flag::Cubic);
        samples->KeySetTangentModeAll(false, Flag::TangeantAuto);
    }
    keys->KeyModifyBegin();
    keys->KeyRemoveTimeSpan(start, stop, true);
    int cache = 0;
    for (int k = 0; k < samples->KeyGetCount(); ++k)
        keys->KeyAddFrom(samples->KeyGetTime(k), *samples, k, &cache);
    keys->KeyModifyEnd();
    samples->Destroy();
    return true;
}
