// Resampling one curve into another at a fixed period.

#include "scene/animation/kfcurve.h"

#include <cmath>
#include <cstdint>

namespace {

using Flag = KFCurveKeyFlag;

} // namespace

int64_t KFCurve::ResampleKeyCount(ZevTime start, ZevTime stop, ZevTime period, bool addStop)
{
    const int64_t step = period.Get();
    if (start >= stop || step <= 0)
        return 0;
    const int64_t span = TickDifference(stop.Get(), start.Get());
    const int64_t whole = span / step;
    const bool extra = addStop && span % step != 0;
    const int64_t total = whole + 1 + (extra ? 1 : 0);
    return total > INT32_MAX / 2 ? -1 : total;
}

void KFCurve::Resample(KFCurve& destination, ZevTime start, ZevTime stop, ZevTime period, bool addStop)
{
    const int64_t total = ResampleKeyCount(start, stop, period, addStop);
    if (total <= 0 || &destination == this)
        return;
    const int64_t step = period.Get();
    const int64_t whole = TickDifference(stop.Get(), start.Get()) / step;
    const int count = static_cast<int>(total);

    destination.KeyModifyBegin();
    destination.KeyClear();
    destination.ResizeKeyBuffer(count, true);
    int cache = 0;
    int findCache = 0;
    for (int k = 0; k < count; ++k) {
        const ZevTime t(k <= whole ? start.Get() + step * k : stop.Get());
        const float value = Evaluate(t, &cache);
        uint32_t interpolation = Flag::Cubic;
        uint32_t mode = Flag::TangeantAuto;
        const int at = mKeyCount > 0 ? static_cast<int>(std::floor(KeyFind(t, &findCache))) : -1;
        if (at >= 0) {
            interpolation = KeyGetInterpolation(at);
            mode = interpolation == Flag::Cubic ? KeyGetTangentMode(at) : KeyGetConstantMode(at);
            if (interpolation == Flag::Cubic && mode == Flag::TangeantTCB)
                mode = Flag::TangeantAuto;
        }
        KFCurveKeyData data;
        FillKeyData(data, t, value, interpolation, mode, 0.0f, 0.0f, 0, kKFCurveOneThird, kKFCurveOneThird, 0.0f,
                    0.0f);
        destination.KeyAdd(t, data);
    }
    // User and break tangents follow the source's slopes; set once every
    // key is in, since a key's left side lives on the key before it.
    for (int k = 0; k < destination.KeyGetCount(); ++k) {
        if (destination.KeyGetInterpolation(k) != Flag::Cubic ||
            (destination.KeyGetTangentMode(k) & Flag::TangeantUser) == 0)
            continue;
        const ZevTime t = destination.KeyGetTime(k);
        destination.KeySetLeftDerivative(k, EvaluateLeftDerivative(t, &cache));
        destination.KeySetRightDerivative(k, EvaluateRightDerivative(t, &cache));
    }
    destination.KeyModifyEnd();
}
