#include "scene/animation/filters/kfcurve_key_synchronization.h"

#include "scene/animation/kfcurve.h"
#include "scene/animation/kfcurve_bracket.h"
#include "scene/core/zev_array.h"

#include <algorithm>

namespace {

int KeyCountOf(const KFCurve* curve) { return curve ? curve->KeyGetCount() : 0; }

// The times at which some curve has a key: after start - 1 tick (from the
// first key when start is minus infinity), up to stop; the walk ends once
// the time after a synchronised key reaches stop.
void CollectSyncTimes(KFCurve* const* curves, int count, ZevTime start, ZevTime stop, ZevArray<int64_t>& times)
{
    ZevArray<int> next;
    if (!next.SetCount(count))
        return;
    int64_t t = start.Get() <= ZevTime::kMinusInfinite ? ZevTime::kMinusInfinite : start.Get() - 1;
    while (t < stop.Get()) {
        int64_t earliest = ZevTime::kInfinite;
        for (int c = 0; c < count; ++c) {
            const int keys = KeyCountOf(curves[c]);
            // Each curve's cursor only moves forward: the walk is linear.
            while (next[c] < keys && curves[c]->KeyGetTime(next[c]).Get() <= t)
                ++next[c];
            if (next[c] < keys)
                earliest = std::min(earliest, curves[c]->KeyGetTime(next[c]).Get());
        }
        if (earliest >= ZevTime::kInfinite || earliest > stop.Get())
            break;
        times.Add(earliest);
        t = earliest + 1;
    }
}

// The curve again with a key at every time of the list: its own keys as
// they were, new cubic automatic keys holding its former value elsewhere.
void AddMissingKeys(KFCurve& curve, const ZevArray<int64_t>& times)
{
    const int keys = curve.KeyGetCount();
    int missing = 0;
    for (int i = 0, k = 0; k < times.GetCount(); ++k) {
        while (i < keys && curve.KeyGetTime(i).Get() < times[k])
            ++i;
        if (i >= keys || curve.KeyGetTime(i).Get() != times[k])
            ++missing;
    }
    if (missing == 0)
        return;
    KFCurve* before = curve.Copy();
    if (!before)
        return;
    KFCurveBracket bracket(curve);
    curve.KeyClear();
    curve.ReserveKeyBlocks(keys + missing, false);
    int hint = 0;
    int i = 0;
    for (int k = 0; k < times.GetCount(); ++k) {
        const ZevTime time(times[k]);
        while (i < keys && before->KeyGetTime(i) < time) {
            curve.KeyAppendFrom(before->KeyGetTime(i), *before, i);
            ++i;
        }
        if (i < keys && before->KeyGetTime(i) == time) {
            curve.KeyAppendFrom(time, *before, i);
            ++i;
        } else {
            curve.KeyAppendFast(time, before->Evaluate(time, &hint));
        }
    }
    for (; i < keys; ++i)
        curve.KeyAppendFrom(before->KeyGetTime(i), *before, i);
    curve.RecordChange(KFCurveChange::KeyAll, 0);
    curve.RecordChange(KFCurveChange::KeyAll, curve.KeyGetCount() - 1);
    before->Destroy();
}

} // namespace

KFCurveKeySync KFCurveCompareKeyTimes(KFCurve* const* curves, int count)
{
    if (!curves || count < 2)
        return KFCurveKeySync::Synchronized;
    const int keys = KeyCountOf(curves[0]);
    for (int c = 1; c < count; ++c) {
        if (KeyCountOf(curves[c]) != keys)
            return KFCurveKeySync::CountsDiffer;
    }
    for (int i = 0; i < keys; ++i) {
        const ZevTime time = curves[0]->KeyGetTime(i);
        for (int c = 1; c < count; ++c) {
            if (curves[c]->KeyGetTime(i) != time)
                return KFCurveKeySync::TimesDiffer;
        }
    }
    return KFCurveKeySync::Synchronized;
}

void KFCurveSynchronizeKeys(KFCurve* const* curves, int count, ZevTime start, ZevTime stop)
{
    if (!curves || count < 1)
        return;
    ZevArray<int64_t> times;
    CollectSyncTimes(curves, count, start, stop, times);
    for (int c = 0; c < count; ++c) {
        if (curves[c])
            AddMissingKeys(*curves[c], times);
    }
}
