#include "scene/animation/filters/kfcurve_constant_key_runs.h"

#include "scene/animation/kfcurve.h"
#include "scene/animation/kfcurve_bracket.h"

using Flag = KFCurveKeyFlag;

bool KFCurveKeyIsInFlatStretch(const KFCurve& curve, int n, int a, int b, double low, double high,
                               bool autoKeysOnly)
{
    for (int i = n + 2; i >= n - 2; --i) {
        if (i > b || i < a)
            continue;
        if (curve.KeyGetInterpolation(i) == Flag::Cubic) {
            if (autoKeysOnly && (curve.KeyGetTangentMode(i) & Flag::TangeantAuto) == 0)
                return false;
            // A NaN fails both tests.
            if (!(curve.KeyGetLeftAuto(i, false) == 0.0f) || !(curve.KeyGetRightAuto(i, false) == 0.0f))
                return false;
        }
        const double value = curve.KeyGetValue(i);
        if (!(low <= value && value <= high))
            return false;
    }
    return true;
}

void KFCurveRemoveConstantKeys(KFCurve& curve, int a, int b, const KFCurveConstantKeyRules& rules)
{
    int n = b;
    int lowest = a;
    if (rules.keepFirstAndLast) {
        n = b - 1;
        lowest = a + 1;
        if (n < 0)
            return;
    }
    // Runs are removed from the end backwards: parking the keys past the
    // window keeps each removal from shifting the rest of the curve.
    auto keyCount = [&]() { return curve.KeyGetCount() + curve.GetParkedKeyCount(); };
    KFCurveBracket bracket(curve);
    while (n >= lowest) {
        if (curve.KeyGetCount() > n + 4)
            curve.ParkKeysFrom(n + 4);
        const double v = curve.KeyGetValue(n);
        double low = v - rules.tolerance;
        double high = v + rules.tolerance;
        if (rules.singlePrecisionBand) {
            low = static_cast<float>(low);
            high = static_cast<float>(high);
        }
        int run = 0;
        int e = n;
        while (true) {
            if (KFCurveKeyIsInFlatStretch(curve, n, a, b, low, high, rules.autoKeysOnly)) {
                ++run;
                e = n;
                --n;
                if (n >= lowest)
                    continue;
            } else {
                --n;
            }
            break;
        }
        if (run == 0)
            continue;
        if (run != keyCount()) {
            curve.KeyRemoveRange(e, e + run - 1);
        } else if (rules.keepOneKey) {
            curve.KeyRemoveRange(a + 1, b);
        } else {
            const float first = curve.KeyGetValue(0);
            curve.KeyClear();
            if (rules.firstValueBecomesDefault)
                curve.SetValue(first);
        }
        b -= run;
    }
    curve.UnparkKeys();
}
