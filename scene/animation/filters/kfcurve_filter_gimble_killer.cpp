/*
 * Checks that it has three rotation curves and hands them, with the span and the rotation order,
 * to a walk that rewrites their keys. Bare curves are first put in a lent node, so both forms go
 * through the same node checks.
 */
#include "scene/animation/filters/kfcurve_filter_gimble_killer.h"

#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/filters/kfcurve_gimble_walk.h"
#include "scene/animation/filters/kfcurve_rotation_node_loan.h"
#include "scene/animation/kfcurve.h"

KFCurveFilterGimbleKiller::KFCurveFilterGimbleKiller() : KFCurveFilter("Gimble Killer")
{
    Reset();
}

void KFCurveFilterGimbleKiller::Reset()
{
    KFCurveFilter::Reset();
    mSynchronizeFirst = true;
}

bool KFCurveFilterGimbleKiller::Apply(KFCurve*)
{
    return Fail("Need 3 KFCurve to apply a gimble killer filter");
}

bool KFCurveFilterGimbleKiller::Apply(KFCurve** curves, int count)
{
    GetStatus().Clear();
    if (!curves || count != 3 || !curves[0] || !curves[1] || !curves[2])
        return Fail("Need 3 KFCurve to apply a gimble killer filter");
    // The node form needs a rotation node, and the loan has to stay in scope until that call
    // returns.
    KFCurveRotationNodeLoan loan(curves, 0);
    return loan.Get() ? Apply(loan.Get(), true) : Fail("Need 3 KFCurve to apply a gimble killer filter");
}

bool KFCurveFilterGimbleKiller::Apply(KFCurveNode* node, bool)
{
    GetStatus().Clear();
    if (!node || node->GetChildCount() != 3)
        return Fail("CurveNode does not have 3 childs");
    if (node->GetLayerType() != KFCurveNodeLayerType::EulerRotation)
        return Fail("Not a Rotation node");
    KFCurve* curves[3];
    if (!KFCurveRotationNodeLoan::FindAxisCurves(*node, curves))
        return Fail("Need 3 KFCurve to apply a gimble killer filter");
    // Only the X curve is tested for keys here; when the walk answers false, that is reported as
    // No keys too.
    if (curves[0]->KeyGetCount() == 0)
        return Fail("No keys");
    KFCurveGimbleWalk walk;
    walk.start = mStart;
    walk.stop = mStop;
    walk.rotationOrder = node->GetRotationOrder();
    walk.synchronizeFirst = mSynchronizeFirst;
    return walk.Apply(curves, 3, KFCurveNodeLayerType::EulerRotation) || Fail("No keys");
}
