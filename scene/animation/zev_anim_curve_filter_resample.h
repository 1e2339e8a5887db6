#pragma once

// Replaces the keys of a curve inside the filter's interval by samples
// taken at a fixed period; keys outside the interval stay.

#include "scene/animation/zev_anim_curve_filter.h"

class ZevAnimCurveFilterResample : public ZevAnimCurveFilter {
public:
    using ZevAnimCurveFilter::Apply;

    ZevAnimCurveFilterResample();

    const char* GetName() const override;
    // True when the curve was resampled; "Bad period" below one tick,
    // "Bad interval" for an interval without length.
    bool Apply(ZevAnimCurve* curve, ZevStatus* status = nullptr) override;
    void Reset() override;

    ZevTime GetPeriod() const { return mPeriod; }
    void SetPeriod(ZevTime period) { mPeriod = period; }
    // The first sample moves up to a multiple of the period.
    bool GetAlignToPeriod() const { return mAlign; }
    void SetAlignToPeriod(bool align) { mAlign = align; }
    // Samples take the kind of the key they come from; otherwise every
    // sample is a cubic auto key.
    bool GetKeepKeyKinds() const { return mKeepKeyKinds; }
    void SetKeepKeyKinds(bool keep) { mKeepKeyKinds = keep; }

    // Older names.
    void SetResamplingPeriod(ZevTime period) { SetPeriod(period); }
    bool GetSnapToPeriod() const { return GetAlignToPeriod(); }
    void SetSnapToPeriod(bool snap) { SetAlignToPeriod(snap); }
    bool GetKeepKeysInterpolation() const { return GetKeepKeyKinds(); }
    void SetKeepKeysInterpolation(bool keep) { SetKeepKeyKinds(keep); }

private:
    bool mAlign = false;
    ZevTime mPeriod;
    bool mKeepKeyKinds = false;
};
