/*
 * Multiplies curve keys by mScale in place, from the filter's start key to its stop key inclusive.
 * The node overload scales the channels' own values and passes the first curve of each channel to
 * the curve overload, which does the work on the keys. Reset returns the factor to 1, which the
 * curve overload refuses, so a scale has to be set before keys can change.
 */
#include "scene/animation/zev_anim_curve_filter_scale.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/core/zev_status.h"

namespace {

using Flag = KFCurveKeyFlag;

} // namespace

const char* ZevAnimCurveFilterScale::GetName() const
{
    return "Filter Scale";
}

void ZevAnimCurveFilterScale::Reset()
{
    ZevAnimCurveFilter::Reset();
    mScale = 1.0;
}

bool ZevAnimCurveFilterScale::Apply(ZevAnimCurve* curve, ZevStatus* status)
{
    if (status)
        status->Clear();
    // The factor is judged before the curve: with a factor of 1 even a null curve fails, with 2 it
    // succeeds.
    if (mScale == 0.0 || mScale == 1.0)
        return Fail(status, "FilterScale, No key were changed by filter");
    if (!curve || curve->KeyGetCount() == 0)
        return true;
    const int first = GetStartKey(*curve);
    const int last = GetStopKey(*curve);
    const float factor = static_cast<float>(mScale);
    curve->KeyModifyBegin();
    for (int i = first; i <= last; ++i) {
        curve->KeyMultValue(i, factor);
        if (mScale > 0.0 || curve->KeyGetInterpolation(i) != Flag::Cubic)
            continue;
        const uint32_t mode = curve->KeyGetTangentMode(i);
        if ((mode & (Flag::TangeantUser | Flag::TangeantAuto)) == 0)
            continue;
        // Both slopes are read before either is written, so the first setter cannot affect what
        // the second negates.
        const float right = curve->KeyGetRightDerivative(i);
        const float left = curve->KeyGetLeftDerivative(i);
        curve->KeySetRightDerivative(i, -right);
        curve->KeySetLeftDerivative(i, -left);
    }
    curve->KeyModifyEnd();
    return true;
}

bool ZevAnimCurveFilterScale::Apply(ZevAnimCurveNode* node, ZevStatus* status)
{
    if (!node)
        return false;
    bool result = true;
    const float factor = static_cast<float>(mScale);
    for (unsigned int c = 0; c < node->GetChannelsCount(); ++c) {
        ZevProperty channel = node->GetChannel(static_cast<int>(c));
        if (channel.IsValid())
            channel.Set(static_cast<double>(channel.Get<float>() * factor));
        // Apply stands left of && so that it still runs after an earlier curve has failed.
        if (ZevAnimCurve* curve = node->GetCurve(c, 0))
            result = Apply(curve, status) && result;
    }
    return result;
}
