#pragma once

// Multiplies key values by a factor; on a curve node the channel values
// too. A negative factor also negates user and auto tangents' slopes.

#include "scene/animation/zev_anim_curve_filter.h"

class ZevAnimCurveFilterScale : public ZevAnimCurveFilter {
public:
    using ZevAnimCurveFilter::Apply;

    const char* GetName() const override;
    // A factor of exactly 0 or 1 is refused.
    bool Apply(ZevAnimCurve* curve, ZevStatus* status = nullptr) override;
    // Every channel value is scaled, whatever the curves answer.
    bool Apply(ZevAnimCurveNode* node, ZevStatus* status = nullptr) override;
    void Reset() override;

    double GetScale() const { return mScale; }
    void SetScale(double scale) { mScale = scale; }

private:
    double mScale = 1.0;
};
