/*
 * Breaks the larger inputs of a curve filter down to single curves and works out which keys its
 * time interval covers. Node, object and stack forms collect curves into an array and hand it to
 * the array form, which calls the single-curve form for each entry. Both steps are virtual calls,
 * so a derived filter that overrides the array form also receives the curves of nodes and stacks
 * together.
 */
#include "scene/animation/zev_anim_curve_filter.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/core/zev_status.h"

#include <cmath>

namespace {

// Runs one form per curve and keeps the first failure in the status:
// a later success must not hide it.
template <class Form>
bool EachCurve(ZevAnimCurve** curves, int count, ZevStatus* status, Form form)
{
    // With no failure the caller gets the last curve's status, and with no curves a fresh one. For
    // results good, failed, good, the status is that of the second curve.
    ZevStatus first;
    ZevStatus last;
    bool failed = false;
    for (int i = 0; curves && i < count; ++i) {
        ZevStatus own;
        // A false answer counts as a failure only if it also left an error, because NeedApply may
        // answer false just to say there is nothing to do. Without a caller's status, nothing is
        // recorded.
        if (!form(curves[i], status ? &own : nullptr) && own.IsError() && !failed) {
            first = own;
            failed = true;
        }
        last = own;
    }
    if (status)
        *status = failed ? first : last;
    return true;
}

} // namespace

ZevAnimCurveFilter::ZevAnimCurveFilter() : mStart(-ZevTime::kInfinite), mStop(ZevTime::kInfinite) {}

bool ZevAnimCurveFilter::Fail(ZevStatus* status, const char* message)
{
    // The message goes in as an argument of "%s", so a percent sign in it is not read as a format.
    if (status)
        status->SetCode(ZevStatus::kUnknownError, "%s", message);
    return false;
}

const char* ZevAnimCurveFilter::GetName() const
{
    return nullptr;
}

bool ZevAnimCurveFilter::NeedApply(ZevAnimCurve*, ZevStatus*)
{
    return true;
}

bool ZevAnimCurveFilter::NeedApply(ZevAnimCurve** curves, int count, ZevStatus* status)
{
    return EachCurve(curves, count, status,
                     [this](ZevAnimCurve* curve, ZevStatus* own) { return NeedApply(curve, own); });
}

bool ZevAnimCurveFilter::NeedApply(ZevAnimCurveNode* node, ZevStatus* status)
{
    ZevArray<ZevAnimCurve*> curves;
    return CollectNodeCurves(node, curves) && NeedApply(curves.GetArray(), curves.GetCount(), status);
}

bool ZevAnimCurveFilter::NeedApply(ZevObject* object, ZevAnimStack* stack, ZevStatus* status)
{
    ZevArray<ZevAnimCurve*> curves;
    // The null check must come first: CollectStackCurves takes a null object to mean the whole
    // stack, which would widen the request from one object to everything in it.
    return object && CollectStackCurves(object, stack, curves) && NeedApply(curves.GetArray(), curves.GetCount(), status);
}

bool ZevAnimCurveFilter::NeedApply(ZevAnimStack* stack, ZevStatus* status)
{
    ZevArray<ZevAnimCurve*> curves;
    return CollectStackCurves(nullptr, stack, curves) && NeedApply(curves.GetArray(), curves.GetCount(), status);
}

bool ZevAnimCurveFilter::Apply(ZevAnimCurve** curves, int count, ZevStatus* status)
{
    return EachCurve(curves, count, status,
                     [this](ZevAnimCurve* curve, ZevStatus* own) { return Apply(curve, own); });
}

bool ZevAnimCurveFilter::Apply(ZevAnimCurveNode* node, ZevStatus* status)
{
    ZevArray<ZevAnimCurve*> curves;
    return CollectNodeCurves(node, curves) && Apply(curves.GetArray(), curves.GetCount(), status);
}

bool ZevAnimCurveFilter::Apply(ZevObject* object, ZevAnimStack* stack, ZevStatus* status)
{
    ZevArray<ZevAnimCurve*> curves;
    return object && CollectStackCurves(object, stack, curves) && Apply(curves.GetArray(), curves.GetCount(), status);
}

bool ZevAnimCurveFilter::Apply(ZevAnimStack* stack, ZevStatus* status)
{
    ZevArray<ZevAnimCurve*> curves;
    return CollectStackCurves(nullptr, stack, curves) && Apply(curves.GetArray(), curves.GetCount(), status);
}

void ZevAnimCurveFilter::Reset()
{
    mStart = ZevTime(-ZevTime::kInfinite);
    mStop = ZevTime(ZevTime::kInfinite);
}

int ZevAnimCurveFilter::GetStartKey(ZevAnimCurve& curve) const
{
    const int count = curve.KeyGetCount();
    if (count <= 0)
        return -1;
    const ZevTime first = curve.KeyGetTime(0);
    // Starting no earlier than the first key keeps the default start of minus infinity from being
    // searched for.
    const ZevTime t = first > mStart ? first : mStart;
    // KeyFind answers a fractional index, and rounding down widens the range to the key before the
    // start: 2.4 gives key 2. GetStopKey rounds up instead, so 2.4 gives key 3 there.
    const int index = static_cast<int>(std::floor(curve.KeyFind(t)));
    return index < 0 ? 0 : index;
}

int ZevAnimCurveFilter::GetStopKey(ZevAnimCurve& curve) const
{
    const int count = curve.KeyGetCount();
    if (count <= 0)
        return -1;
    const ZevTime last = curve.KeyGetTime(count - 1);
    const ZevTime t = last < mStop ? last : mStop;
    const int index = static_cast<int>(std::ceil(curve.KeyFind(t)));
    return index > count - 1 ? count - 1 : index;
}

void ZevAnimCurveFilter::GetKFCurves(ZevAnimCurve** curves, int count, KFCurve** out, int& outCount)
{
    if (!curves || !out)
        return;
    // The count is written only past the null check, so a caller that may pass a null array must
    // set it beforehand. The output array needs room for count entries.
    outCount = 0;
    for (int i = 0; i < count; ++i) {
        // Null curves are skipped and the results packed together, so a position in the output
        // need not match the position in curves.
        if (curves[i])
            out[outCount++] = curves[i]->GetKFCurve();
    }
}

bool ZevAnimCurveFilter::CollectNodeCurves(ZevAnimCurveNode* node, ZevArray<ZevAnimCurve*>& curves)
{
    if (!node || !node->IsAnimated(false))
        return false;
    const unsigned int channels = node->GetChannelsCount();
    for (unsigned int c = 0; c < channels; ++c) {
        const int curveCount = node->GetCurveCount(c);
        for (int k = 0; k < curveCount; ++k)
            curves.Add(node->GetCurve(c, static_cast<unsigned int>(k)));
    }
    return true;
}

bool ZevAnimCurveFilter::CollectStackCurves(ZevObject* object, ZevAnimStack* stack, ZevArray<ZevAnimCurve*>& curves)
{
    if (!stack)
        return false;
    if (object)
        ZevAnimCurveNode::CollectCurves(object, stack, curves);
    else
        ZevAnimCurveNode::CollectCurves(stack, curves);
    return true;
}
