#pragma once

// Replaces the keys of a curve inside the filter's interval by samples
// taken at a fixed period.

#include "scene/animation/zev_anim_curve_filter.h"

class ZevAnimCurveFilterResample : public ZevAnimCurveFilter {
public:
    using ZevAnimCurveFilter::Apply;

    ZevAnimCurveFilterResample();

    const char* GetName() const override;
    bool Apply(ZevAnimCurve* curve, ZevStatus* status = nullptr) override;
    void Reset() override;

    ZevTime GetPeriod() const { return mPeriod; }
    void SetPeriod(ZevTime period) { mPeriod = period; }
    // Older name.
    void SetResamplingPeriod(ZevTime period) { SetPeriod(period); }
    // The first sample is moved up to a multiple of the period.
    bool GetSnapToPeriod() const { return mSnap; }
    void SetSnapToPeriod(bool snap) { mSnap = snap; }
    // Samples keep the interpolation of the keys they come from and the
    // stop gets a key; otherwise every sample is a cubic auto key.
    bool GetKeepKeysInterpolation() const { return mKeepInterpolation; }
    void SetKeepKeysInterpolation(bool keep) { mKeepInterpolation = keep; }

private:
    bool mSnap = false;
    ZevTime mPeriod;
    bool mKeepInterpolation = false;
};
