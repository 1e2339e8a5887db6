#pragma once

// Gives a group of curves keys at the same times: every curve gets a key,
// holding the value it had there, wherever any of them has a key inside
// the filter's interval. The work is the older model's synchroniser walk
// on the curves' key storage.

#include "scene/animation/zev_anim_curve_filter.h"

class ZevAnimCurveFilterKeySynchronizer : public ZevAnimCurveFilter {
public:
    using ZevAnimCurveFilter::Apply;
    using ZevAnimCurveFilter::NeedApply;

    const char* GetName() const override;
    // A single curve is always in step with itself.
    bool NeedApply(ZevAnimCurve* curve, ZevStatus* status = nullptr) override;
    // True, with the reason in the status, when the curves' key counts or
    // key times differ; false for fewer than 2 curves (status untouched).
    // Null curves are passed over.
    bool NeedApply(ZevAnimCurve** curves, int count, ZevStatus* status = nullptr) override;
    // True and nothing changes: one curve has nothing to be synchronised with.
    bool Apply(ZevAnimCurve* curve, ZevStatus* status = nullptr) override;
    bool Apply(ZevAnimCurve** curves, int count, ZevStatus* status = nullptr) override;
};
