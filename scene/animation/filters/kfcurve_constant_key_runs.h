#pragma once

// The walk both constant key reducers share (the older one on KFCurves, the
// newer one on the KFCurves behind its animation curves): keys whose
// neighbourhood, two keys each side, stays inside a narrow band of values
// with flat tangents are removed, a run at a time from the end backwards.

class KFCurve;

struct KFCurveConstantKeyRules {
    // Half width of the value band.
    double tolerance = 0.009;
    // The older model narrows the band's bounds to float.
    bool singlePrecisionBand = false;
    // The span's first and last keys are never removed.
    bool keepFirstAndLast = false;
    // A curve flat throughout keeps its first key instead of losing all.
    bool keepOneKey = false;
    // A cubic key can go only when its tangents are automatic.
    bool autoKeysOnly = true;
    // A curve that loses all its keys keeps key 0's value as its default
    // value (the older model); otherwise the default value stays.
    bool firstValueBecomesDefault = false;
    // The values read once into an array, and the tangent answer once when
    // all keys share a record; the same keys go as when each is asked.
    bool readKeysOnce = true;
};

// Keys n - 2 .. n + 2 that lie within [a, b] all inside [low, high], and
// the cubic ones with automatic biases of exactly 0 (and automatic
// tangents with autoKeysOnly). A NaN fails.
bool KFCurveKeyIsInFlatStretch(const KFCurve& curve, int n, int a, int b, double low, double high,
                               bool autoKeysOnly);

// Removes the flat runs among keys a .. b (the start and stop keys of the
// caller's span).
void KFCurveRemoveConstantKeys(KFCurve& curve, int a, int b, const KFCurveConstantKeyRules& rules);
