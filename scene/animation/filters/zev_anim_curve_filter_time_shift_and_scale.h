#pragma once

// Moves and stretches key times: every key time gets the shift added and,
// with a positive scale other than 1, its seconds multiplied by the scale.
// Readers use it to move a take's curves by the take's import offset. The
// filter's time span is not consulted: every key moves. Keys are not
// re-sorted (a positive scale keeps their order).

#include "scene/animation/zev_anim_curve_filter.h"
#include "scene/core/zev_time.h"

class ZevAnimCurveFilterTimeShiftAndScale : public ZevAnimCurveFilter {
public:
    ZevAnimCurveFilterTimeShiftAndScale() = default;

    using ZevAnimCurveFilter::Apply;

    const char* GetName() const override;
    // False in every case: the status tells "No key were changed by filter"
    // (nothing to do) or "No key to be filtered" (a curve without keys).
    bool Apply(ZevAnimCurve* curve, ZevStatus* status = nullptr) override;
    // The collected curves go to the array form without a status.
    bool Apply(ZevAnimCurveNode* node, ZevStatus* status = nullptr) override;
    bool Apply(ZevObject* object, ZevAnimStack* stack, ZevStatus* status = nullptr) override;
    bool Apply(ZevAnimStack* stack, ZevStatus* status = nullptr) override;
    // The whole time line, shift 0, scale 1.
    void Reset() override;

    void SetShift(const ZevTime& shift) { mShift = shift; }
    ZevTime GetShift() const { return mShift; }
    void SetScale(double scale) { mScale = scale; }
    double GetScale() const { return mScale; }

private:
    bool Scales() const { return mScale > 0.0 && mScale != 1.0; }

    ZevTime mShift;
    double mScale = 1.0;
};
