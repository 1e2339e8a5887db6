/*
 * Wraps a bare array of curves in a temporary rotation node for as long as the object lives, and
 * finds the axis curves of an existing node by child name.
 */
#include "scene/animation/filters/kfcurve_rotation_node_loan.h"

#include "scene/animation/curvenode/kfcurve_node.h"

namespace {

constexpr const char* kLoanAxisNames[] = {"X", "Y", "Z", "W"};

} // namespace

// If the node cannot be made, mNode stays null and no curve is touched. Curves beyond the fourth
// are ignored.
KFCurveRotationNodeLoan::KFCurveRotationNodeLoan(KFCurve* const* curves, int rotationOrder, int count, int layerType)
{
    mNode = KFCurveNode::Create("R", KFCurveNodeTypes::LclRotation, layerType);
    if (!mNode)
        return;
    for (int axis = 0; axis < count && axis < 4; ++axis) {
        KFCurveNode* child = KFCurveNode::Create(kLoanAxisNames[axis], KFCurveNodeTypes::Number);
        child->SetCurve(curves[axis], false);
        mNode->AddChild(child);
    }
    mNode->SetRotationOrder(rotationOrder);
}

KFCurveRotationNodeLoan::~KFCurveRotationNodeLoan()
{
    if (!mNode)
        return;
    // The curves must be detached before the node is destroyed, since they belong to the lender.
    for (int i = 0; i < mNode->GetChildCount(); ++i)
        mNode->GetChild(i)->SetCurve(nullptr, false);
    KFCurveNode::Destroy(mNode);
}

// On false, entries before the failing axis are already written, so curves is usable only after
// true.
bool KFCurveRotationNodeLoan::FindAxisCurves(const KFCurveNode& node, KFCurve** curves)
{
    for (int axis = 0; axis < 3; ++axis) {
        KFCurveNode* child = node.GetChild(node.FindChildIndexByName(kLoanAxisNames[axis]));
        curves[axis] = child ? child->GetCurve() : nullptr;
        if (!curves[axis])
            return false;
    }
    return true;
}
