/*
 * Replaces the first curve's keys by evenly spaced samples, each divided by the second curve's
 * value at that time. The span covers the keys of both curves and is aligned to the sampling
 * period. A temporary copy keeps the first curve's original shape, because that curve is
 * overwritten by the samples while the division still needs the original; the second curve is only
 * read.
 */
#include "scene/animation/zev_anim_curve_filter_scale_compensate.h"

#include "scene/animation/kfcurve.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_io_option_read.h"
#include "scene/core/zev_status.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr char kSamplingRatePath[] = "Import|IncludeGrp|Animation|SamplingPanel|CurveFilterSamplingRate";

constexpr char kTwoCurvesOnly[] = "This filter only works on 2 curves";

} // namespace

const char* ZevAnimCurveFilterScaleCompensate::GetName() const
{
    return "ScaleCompensate";
}

bool ZevAnimCurveFilterScaleCompensate::Apply(ZevAnimCurve*, ZevStatus* status)
{
    return Fail(status, kTwoCurvesOnly);
}

bool ZevAnimCurveFilterScaleCompensate::Apply(ZevAnimCurve** curves, int count, const ZevObject* settings,
                                              ZevStatus* status)
{
    if (status)
        status->Clear();
    if (!curves || count != 2)
        return Fail(status, kTwoCurvesOnly);
    ZevAnimCurve* r = curves[0];
    ZevAnimCurve* q = curves[1];
    if (!r || !q || !settings || !r->GetScene())
        return false;

    // The range starts inside out, so the first key found sets both ends and a curve without keys
    // leaves them alone.
    ZevTime start(ZevTime::kInfinite);
    ZevTime stop(-ZevTime::kInfinite);
    if (const int keys = r->KeyGetCount()) {
        start = r->KeyGetTime(0);
        stop = r->KeyGetTime(keys - 1);
    }
    if (const int keys = q->KeyGetCount()) {
        start = std::min(start, q->KeyGetTime(0));
        stop = std::max(stop, q->KeyGetTime(keys - 1));
    }
    // The checks on the rate are negated comparisons so that a NaN fails them too.
    const double rate = ZevReadDoubleOption(settings, kSamplingRatePath, 30.0);
    // A rate that gives no whole tick per sample cannot be sampled.
    if (!(rate > 0.0) || !(1.0 / rate < 1e6))
        return false;
    ZevTime period;
    period.SetSeconds(1.0 / rate);
    if (period.Get() <= 0)
        return false;
    // Integer division drops the remainder, putting both ends on multiples of the period: with a
    // period of 100 ticks, 250 becomes 200 and 399 becomes 300.
    start = ZevTime(start.Get() / period.Get() * period.Get());
    stop = ZevTime(stop.Get() / period.Get() * period.Get());

    ZevAnimCurve* copy = ZevAnimCurve::Create(r->GetScene(), "");
    if (!copy)
        return false;
    copy->CopyFrom(*r, true);
    KFCurve* source = copy->GetKFCurve();
    KFCurve* target = r->GetKFCurve();
    if (source && target)
        source->Resample(*target, start, stop, period, false);

    r->KeyModifyBegin();
    int copyCache = 0;
    int divisorCache = 0;
    for (int i = 0; i < r->KeyGetCount(); ++i) {
        const ZevTime t = r->KeyGetTime(i);
        const float g = copy->Evaluate(t, &copyCache);
        float h = q->Evaluate(t, &divisorCache);
        // Keeps the reciprocal finite and the divisor's sign: a divisor of 0 counts as 1e-6, one
        // of -2e-7 as -1e-6.
        if (std::fabs(h) <= 1e-6f)
            h = h >= 0.0f ? 1e-6f : -1e-6f;
        // A divisor of 2 turns a copy value of 10 into 5; one within 1e-6 of 1 leaves the key as
        // it is.
        if (std::fabs(h - 1.0f) > 1e-6f) {
            const float reciprocal = 1.0f / h;
            r->KeySetValue(i, reciprocal * g);
        }
    }
    r->KeyModifyEnd();
    copy->Destroy();
    return true;
}
