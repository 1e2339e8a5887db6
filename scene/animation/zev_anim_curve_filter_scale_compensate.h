#pragma once

// Divides one curve by another: the first curve is resampled at the
// import sampling rate and each sample divided by the second curve's
// value at the same time. Only the two-curve form does anything.

#include "scene/animation/zev_anim_curve_filter.h"

class ZevObject;

class ZevAnimCurveFilterScaleCompensate : public ZevAnimCurveFilter {
public:
    using ZevAnimCurveFilter::Apply;

    const char* GetName() const override;
    // Refused: the filter needs two curves.
    bool Apply(ZevAnimCurve* curve, ZevStatus* status = nullptr) override;
    // curves[0] is changed, divided by curves[1]; settings is the IO
    // settings object giving the sampling rate. False without either curve
    // or the settings, or outside any scene.
    virtual bool Apply(ZevAnimCurve** curves, int count, const ZevObject* settings, ZevStatus* status = nullptr);
};
