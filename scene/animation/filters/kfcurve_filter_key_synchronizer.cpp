/*
 * Brings curves to common key times by passing them, with the filter's span, to the shared
 * synchronisation code. The node forms collect the children's curves into an array on the stack
 * and go on through the array forms, so both obey the same limit.
 */
#include "scene/animation/filters/kfcurve_filter_key_synchronizer.h"

#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/filters/kfcurve_key_synchronization.h"

KFCurveFilterKeySynchronizer::KFCurveFilterKeySynchronizer() : KFCurveFilter("FCurve Key Synchronizer")
{
    Reset();
}

bool KFCurveFilterKeySynchronizer::CheckCurveCount(int count)
{
    // The hint tables of this filter hold 20 curves.
    if (count > kMaxCurves)
        return Fail("Curve count is too high. No support above 20 curves");
    return true;
}

bool KFCurveFilterKeySynchronizer::ChildCurves(KFCurveNode* node, KFCurve** curves, int& count)
{
    count = 0;
    if (!node)
        return true;
    // The callers' arrays have 20 slots, so the count is checked before any is filled: 20 children
    // use slots 0 to 19, and 21 are refused with count still 0.
    if (!CheckCurveCount(node->GetChildCount()))
        return false;
    count = node->GetChildCount();
    for (int i = 0; i < count; ++i)
        curves[i] = node->GetChild(i)->GetCurve();
    return true;
}

bool KFCurveFilterKeySynchronizer::NeedsFiltering(KFCurve*)
{
    return false;
}

bool KFCurveFilterKeySynchronizer::NeedsFiltering(KFCurve** curves, int count)
{
    // A refused count answers false as well, so false alone does not mean the curves are in step.
    if (!CheckCurveCount(count))
        return false;
    return KFCurveCompareKeyTimes(curves, count) != KFCurveKeySync::Synchronized;
}

bool KFCurveFilterKeySynchronizer::NeedsFiltering(KFCurveNode* node, bool)
{
    KFCurve* curves[kMaxCurves];
    int count = 0;
    return ChildCurves(node, curves, count) && NeedsFiltering(curves, count);
}

bool KFCurveFilterKeySynchronizer::Apply(KFCurve*)
{
    return Fail("No keys were changed by filter");
}

bool KFCurveFilterKeySynchronizer::Apply(KFCurve** curves, int count)
{
    GetStatus().Clear();
    if (!curves || count < 2)
        return Fail("No key were changed by filter");
    if (!CheckCurveCount(count))
        return false;
    KFCurveSynchronizeKeys(curves, count, mStart, mStop);
    return true;
}

bool KFCurveFilterKeySynchronizer::Apply(KFCurveNode* node, bool)
{
    KFCurve* curves[kMaxCurves];
    int count = 0;
    // A null node passes ChildCurves with a count of 0 and then fails in the array form, which
    // needs two curves.
    return ChildCurves(node, curves, count) && Apply(curves, count);
}
