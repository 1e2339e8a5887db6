#pragma once

// "Constant Key Reducer" on the older curve model: removes the keys of a
// KFCurve that sit inside flat stretches. On a node the band's half width
// is chosen by what the node animates (translation, rotation, scaling or
// anything else) for the duration of the call.

#include "scene/animation/filters/kfcurve_filter.h"

class KFCurveFilterConstantKeyReducer : public KFCurveFilter {
public:
    KFCurveFilterConstantKeyReducer();

    // "No key to be filtered" for a curve without keys.
    bool Apply(KFCurve* curve) override;
    // Each curve in order; true.
    bool Apply(KFCurve** curves, int count) override;
    // False, nothing changed, for a quaternion-interpolated node or one
    // whose keys (its own and its children's) are all constant.
    bool Apply(KFCurveNode* node, bool recursive) override;
    void Reset() override;

    double GetFirstTolerance() const { return mFirstTolerance; }
    void SetFirstTolerance(double tolerance) { mFirstTolerance = tolerance; }
    // The band's half width used by the curve form.
    double GetSecondTolerance() const { return mSecondTolerance; }
    void SetSecondTolerance(double tolerance) { mSecondTolerance = tolerance; }
    double GetTranslationTolerance() const { return mTranslationTolerance; }
    void SetTranslationTolerance(double tolerance) { mTranslationTolerance = tolerance; }
    double GetRotationTolerance() const { return mRotationTolerance; }
    void SetRotationTolerance(double tolerance) { mRotationTolerance = tolerance; }
    double GetScalingTolerance() const { return mScalingTolerance; }
    void SetScalingTolerance(double tolerance) { mScalingTolerance = tolerance; }
    double GetOtherTolerance() const { return mOtherTolerance; }
    void SetOtherTolerance(double tolerance) { mOtherTolerance = tolerance; }
    bool GetKeepFirstAndLastKeys() const { return mKeepFirstAndLastKeys; }
    void SetKeepFirstAndLastKeys(bool keep) { mKeepFirstAndLastKeys = keep; }
    bool GetKeepOneKey() const { return mKeepOneKey; }
    void SetKeepOneKey(bool keep) { mKeepOneKey = keep; }
    bool GetAutoKeysOnly() const { return mAutoKeysOnly; }
    void SetAutoKeysOnly(bool only) { mAutoKeysOnly = only; }

private:
    // The tolerance for the node by its name or its parent's.
    double ToleranceFor(const KFCurveNode& node) const;

    double mFirstTolerance;
    double mSecondTolerance;
    double mTranslationTolerance;
    double mRotationTolerance;
    double mScalingTolerance;
    double mOtherTolerance;
    bool mKeepFirstAndLastKeys;
    bool mKeepOneKey;
    bool mAutoKeysOnly;
};
