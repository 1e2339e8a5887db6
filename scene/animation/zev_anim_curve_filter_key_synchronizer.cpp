#include "scene/animation/zev_anim_curve_filter_key_synchronizer.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/core/zev_status.h"

#include <algorithm>
#include <vector>

const char* ZevAnimCurveFilterKeySynchronizer::GetName() const
{
    return "FCurve Key Synchronizer";
}

bool ZevAnimCurveFilterKeySynchronizer::NeedApply(ZevAnimCurve** curves, int count, ZevStatus* status)
{
    if (!curves || count < 2)
        return false;
    if (status)
        status->Clear();
    ZevAnimCurve* first = curves[0];
    for (int c = 1; c < count; ++c) {
        if (!first || !curves[c] || curves[c]->KeyGetCount() != first->KeyGetCount()) {
            Fail(status, "Key count is different in the Curves to be filtered");
            return true;
        }
    }
    const int keys = first->KeyGetCount();
    for (int c = 1; c < count; ++c) {
        for (int i = 0; i < keys; ++i) {
            if (curves[c]->KeyGetTime(i) != first->KeyGetTime(i)) {
                Fail(status, "Keys are not synchronized");
                return true;
            }
        }
    }
    return false;
}

bool ZevAnimCurveFilterKeySynchronizer::Apply(ZevAnimCurve*, ZevStatus* status)
{
    return Fail(status, "No key were changed by filter");
}

bool ZevAnimCurveFilterKeySynchronizer::Apply(ZevAnimCurve** curves, int count, ZevStatus* status)
{
    if (!curves || count < 2) {
        return Fail(status, "No key were changed by filter");
    }
    std::vector<int64_t> times;
    for (int c = 0; c < count; ++c) {
        ZevAnimCurve* curve = curves[c];
        const int keys = curve ? curve->KeyGetCount() : 0;
        for (int i = 0; i < keys; ++i) {
            const ZevTime t = curve->KeyGetTime(i);
            if (t >= mStart && t <= mStop)
                times.push_back(t.Get());
        }
    }
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());

    std::vector<float> before(times.size());
    for (int c = 0; c < count; ++c) {
        ZevAnimCurve* curve = curves[c];
        if (!curve)
            continue;
        // Values are taken before any key goes in: an insertion may move
        // the auto tangents of its neighbours.
        int cache = 0;
        for (size_t k = 0; k < times.size(); ++k)
            before[k] = curve->Evaluate(ZevTime(times[k]), &cache);
        curve->KeyModifyBegin();
        int findCache = 0;
        for (size_t k = 0; k < times.size(); ++k) {
            const ZevTime t(times[k]);
            const double at = curve->KeyFind(t, &findCache);
            const int whole = static_cast<int>(at);
            if (at >= 0.0 && static_cast<double>(whole) == at && curve->KeyGetTime(whole) == t)
                continue;
            curve->KeyInsert(t, &findCache);
            const int index = static_cast<int>(curve->KeyFind(t, &findCache));
            if (index >= 0 && index < curve->KeyGetCount() && curve->KeyGetTime(index) == t)
                curve->KeySetValue(index, before[k]);
        }
        curve->KeyModifyEnd();
    }
    return true;
}
