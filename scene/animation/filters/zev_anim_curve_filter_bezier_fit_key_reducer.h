#pragma once

// Replaces the keys of an animation curve inside the filter's span by as
// few cubic keys as keep every source key within the precision of the
// fitted curve: it starts from the span's end keys and inserts the source
// key the fit misses most, in each half again.

#include "scene/animation/zev_anim_curve_filter.h"

class KFCurve;

class ZevAnimCurveFilterBezierFitKeyReducer : public ZevAnimCurveFilter {
public:
    using ZevAnimCurveFilter::Apply;

    ZevAnimCurveFilterBezierFitKeyReducer() = default;

    const char* GetName() const override;
    bool Apply(ZevAnimCurve* curve, ZevStatus* status = nullptr) override;
    // Each curve alone; with synchronised keys the curves then get common
    // key times.
    bool Apply(ZevAnimCurve** curves, int count, ZevStatus* status = nullptr) override;
    void Reset() override;

    double GetPrecision() const { return mPrecision; }
    void SetPrecision(double precision) { mPrecision = precision; }
    bool GetSynchronizeKeys() const { return mSynchronizeKeys; }
    void SetSynchronizeKeys(bool synchronize) { mSynchronizeKeys = synchronize; }

    // The nesting level of the refinement while it runs, 0 after.
    int GetDepth() const { return mDepth; }

    // The fit of source's keys over [start, stop] into work (cleared by the
    // caller, settings copied). The refinement keeps its pending spans on
    // an explicit stack: no recursion however many keys.
    bool Fit(KFCurve& source, KFCurve& work, ZevTime start, ZevTime stop);

private:
    double mPrecision = 1.0;
    int mDepth = 0;
    bool mSynchronizeKeys = false;
};
