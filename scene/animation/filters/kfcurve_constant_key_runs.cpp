#include "scene/animation/filters/kfcurve_constant_key_runs.h"

#include "scene/animation/kfcurve.h"
#include "scene/animation/kfcurve_bracket.h"

using Flag = KFCurveKeyFlag;

namespace {

// Key i's tangents allow it in a flat stretch (its value aside).
bool KeyHasFlatTangents(const KFCurve& curve, int i, bool autoKeysOnly)
{
    if (curve.KeyGetInterpolation(i) != Flag::Cubic)
        return true;
    if (autoKeysOnly && (curve.KeyGetTangentMode(i) & Flag::TangeantAuto) == 0)
        return false;
    // A NaN fails both tests.
    return curve.KeyGetLeftAuto(i, false) == 0.0f && curve.KeyGetRightAuto(i, false) == 0.0f;
}

// The tangent answers of the last keys asked, while the curve is left
// alone: neighbouring windows share four of their five keys.
class FlatTangentMemo {
public:
    void Clear()
    {
        for (int& index : mIndex)
            index = -1;
    }
    bool Get(const KFCurve& curve, int i, bool autoKeysOnly)
    {
        const int slot = i & (kSlots - 1);
        if (mIndex[slot] != i) {
            mIndex[slot] = i;
            mFlat[slot] = KeyHasFlatTangents(curve, i, autoKeysOnly);
        }
        return mFlat[slot];
    }

private:
    static constexpr int kSlots = 8;
    int mIndex[kSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};
    bool mFlat[kSlots] = {};
};

bool KeyIsInFlatStretch(const KFCurve& curve, int n, int a, int b, double low, double high, bool autoKeysOnly,
                        FlatTangentMemo* memo)
{
    // Values first: they are cheap, and on a moving curve they are what fails.
    for (int i = n + 2; i >= n - 2; --i) {
        if (i > b || i < a)
            continue;
        const double value = curve.KeyGetValue(i);
        if (!(low <= value && value <= high))
            return false;
    }
    for (int i = n + 2; i >= n - 2; --i) {
        if (i > b || i < a)
            continue;
        if (!(memo ? memo->Get(curve, i, autoKeysOnly) : KeyHasFlatTangents(curve, i, autoKeysOnly)))
            return false;
    }
    return true;
}

} // namespace

bool KFCurveKeyIsInFlatStretch(const KFCurve& curve, int n, int a, int b, double low, double high,
                               bool autoKeysOnly)
{
    return KeyIsInFlatStretch(curve, n, a, b, low, high, autoKeysOnly, nullptr);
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
    FlatTangentMemo memo;
    while (n >= lowest) {
        if (curve.KeyGetCount() > n + 4)
            curve.ParkKeysFrom(n + 4);
        // Parking and removals move the keys the answers were for.
        memo.Clear();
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
            if (KeyIsInFlatStretch(curve, n, a, b, low, high, rules.autoKeysOnly, &memo)) {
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
