#pragma once

// Removes keys that add nothing to a curve: keys whose neighbourhood (two
// keys each side) stays inside a narrow band of values. On a curve node
// the band's width is chosen by what the node animates.

#include "scene/animation/zev_anim_curve_filter.h"

class ZevObject;

class ZevAnimCurveFilterConstantKeyReducer : public ZevAnimCurveFilter {
public:
    using ZevAnimCurveFilter::Apply;

    ZevAnimCurveFilterConstantKeyReducer();

    const char* GetName() const override;
    bool Apply(ZevAnimCurve* curve, ZevStatus* status = nullptr) override;
    // False for a node that is not animated, is interpolated as
    // quaternions or holds only constant keys.
    bool Apply(ZevAnimCurveNode* node, ZevStatus* status = nullptr) override;
    void Reset() override;

    double GetSecondaryTolerance() const { return mSecondaryTolerance; }
    void SetSecondaryTolerance(double tolerance) { mSecondaryTolerance = tolerance; }
    double GetValueTolerance() const { return mValueTolerance; }
    void SetValueTolerance(double tolerance) { mValueTolerance = tolerance; }
    bool GetKeepFirstAndLastKeys() const { return mKeepFirstAndLast; }
    void SetKeepFirstAndLastKeys(bool keep) { mKeepFirstAndLast = keep; }
    bool GetKeepOneKey() const { return mKeepOneKey; }
    void SetKeepOneKey(bool keep) { mKeepOneKey = keep; }
    void SetAutoTangentKeysOnly(bool only) { mAutoTangentKeysOnly = only; }
    void SetTranslationTolerance(double tolerance) { mTranslationTolerance = tolerance; }
    void SetRotationTolerance(double tolerance) { mRotationTolerance = tolerance; }
    void SetScalingTolerance(double tolerance) { mScalingTolerance = tolerance; }
    void SetOtherTolerance(double tolerance) { mOtherTolerance = tolerance; }
    double GetTranslationTolerance() const { return mTranslationTolerance; }
    double GetRotationTolerance() const { return mRotationTolerance; }
    double GetScalingTolerance() const { return mScalingTolerance; }
    double GetOtherTolerance() const { return mOtherTolerance; }

    // The four per-kind tolerances from the import or export options of an
    // IO settings object (read by option path; absent options give the
    // defaults). Import also keeps one key.
    void ReadIOSettings(bool isExport, const ZevObject* settings);

    // Keys n - 2 .. n + 2 within [a, b] all inside [low, high] (and flat
    // auto tangents for cubic ones).
    bool IsKeyRedundant(ZevAnimCurve& curve, int n, int a, int b, double low, double high) const;

private:
    double mSecondaryTolerance;
    double mValueTolerance;
    double mTranslationTolerance;
    double mRotationTolerance;
    double mScalingTolerance;
    double mOtherTolerance;
    bool mKeepFirstAndLast = false;
    bool mKeepOneKey = false;
    bool mAutoTangentKeysOnly = true;
};
