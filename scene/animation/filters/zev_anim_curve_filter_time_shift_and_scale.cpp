/*
 * Rewrites one curve's key times in place from the stored shift and scale; the node, object and
 * stack forms delegate to the base class.
 */
#include "scene/animation/filters/zev_anim_curve_filter_time_shift_and_scale.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/core/zev_status.h"

const char* ZevAnimCurveFilterTimeShiftAndScale::GetName() const { return "TimeShiftAndScaleFilter"; }

void ZevAnimCurveFilterTimeShiftAndScale::Reset()
{
    ZevAnimCurveFilter::Reset();
    mShift = ZevTime();
    mScale = 1.0;
}

bool ZevAnimCurveFilterTimeShiftAndScale::Apply(ZevAnimCurve* curve, ZevStatus* status)
{
    if (status)
        status->Clear();
    // A zero or negative scale counts as no scaling, so without a shift it ends here, whatever the
    // curve.
    if (!Scales() && mShift.Get() == 0)
        return Fail(status, "No key were changed by filter");
    const int count = curve ? curve->KeyGetCount() : 0;
    if (count == 0)
        return Fail(status, "No key to be filtered");
    curve->KeyModifyBegin();
    for (int i = 0; i < count; ++i) {
        // The shift is added before scaling: a key at 2 s with shift 1 s and scale 3 lands at 9 s,
        // not 7 s.
        ZevTime time = curve->KeyGetTime(i) + mShift;
        if (Scales())
            time.SetSeconds(time.GetSeconds() * mScale);
        curve->KeySetTime(i, time);
    }
    curve->KeyModifyEnd();
    return false;
}

bool ZevAnimCurveFilterTimeShiftAndScale::Apply(ZevAnimCurveNode* node, ZevStatus*)
{
    // Null goes on in place of the caller's status, which stays untouched.
    return ZevAnimCurveFilter::Apply(node, nullptr);
}

bool ZevAnimCurveFilterTimeShiftAndScale::Apply(ZevObject* object, ZevAnimStack* stack, ZevStatus*)
{
    return ZevAnimCurveFilter::Apply(object, stack, nullptr);
}

bool ZevAnimCurveFilterTimeShiftAndScale::Apply(ZevAnimStack* stack, ZevStatus*)
{
    return ZevAnimCurveFilter::Apply(stack, nullptr);
}
