/*
 * Supplies what concrete filters fall back on: an open time span, walks over curve arrays and node
 * trees, and failure reporting. The walks call the virtual one-curve and node forms, so a derived
 * filter does its work there. Their answers are dropped, so one failing curve does not stop the
 * rest.
 */
#include "scene/animation/filters/kfcurve_filter.h"

#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/kfcurve.h"

#include <algorithm>

KFCurveFilter::KFCurveFilter(const char* name) : mName(name) {}

bool KFCurveFilter::NeedsFiltering(KFCurve*)
{
    return true;
}

bool KFCurveFilter::NeedsFiltering(KFCurve** curves, int count)
{
    for (int i = 0; curves && i < count; ++i)
        NeedsFiltering(curves[i]);
    return true;
}

bool KFCurveFilter::NeedsFiltering(KFCurveNode* node, bool recursive)
{
    if (!node)
        return true;
    if (recursive) {
        for (int i = 0; i < node->GetChildCount(); ++i)
            NeedsFiltering(node->GetChild(i), true);
    }
    if (KFCurve* curve = node->GetCurve())
        NeedsFiltering(&curve, 1);
    return true;
}

void KFCurveFilter::Reset()
{
    mStart = MinusInfinity();
    mStop = PlusInfinity();
    mStatus.Clear();
}

int KFCurveFilter::GetStartKey(KFCurve& curve) const
{
    const int count = curve.KeyGetCount();
    if (count <= 0)
        return -1;
    // A start before the first key is raised to that key's time, so an open span begins at key 0.
    // With keys at 0, 10 and 20, a start of 15 gives key 1.
    const ZevTime time = std::max(mStart, curve.KeyGetTime(0));
    return std::max(static_cast<int>(curve.KeyFind(time)), 0);
}

int KFCurveFilter::GetStopKey(KFCurve& curve) const
{
    const int count = curve.KeyGetCount();
    if (count <= 0)
        return -1;
    const ZevTime time = std::min(mStop, curve.KeyGetTime(count - 1));
    return std::min(static_cast<int>(curve.KeyFind(time)), count - 1);
}

bool KFCurveFilter::Fail(const char* message)
{
    // Passing the message through %s keeps a percent sign in it from being read as a format.
    mStatus.SetCode(ZevStatus::kUnknownError, "%s", message);
    return false;
}

bool KFCurveFilter::ApplyEachCurve(KFCurve** curves, int count)
{
    for (int i = 0; curves && i < count; ++i)
        Apply(curves[i]);
    return true;
}

bool KFCurveFilter::ApplyNodeTree(KFCurveNode* node, bool recursive)
{
    if (!node)
        return true;
    if (recursive) {
        for (int i = 0; i < node->GetChildCount(); ++i)
            Apply(node->GetChild(i), true);
    }
    if (KFCurve* curve = node->GetCurve())
        Apply(curve);
    return true;
}
