#pragma once

// Curves lent to a temporary rotation node "R" with children "X", "Y", "Z"
// (and "W" for a fourth), so that the node forms of the rotation filters
// and the node's key replacement can run on a bare array of curves. The
// curves are taken back, their ownership untouched, when the loan ends.

class KFCurve;
class KFCurveNode;

class KFCurveRotationNodeLoan {
public:
    // Three curves (four for a quaternion node); layer type 2 by default.
    KFCurveRotationNodeLoan(KFCurve* const* curves, int rotationOrder, int count = 3, int layerType = 2);
    ~KFCurveRotationNodeLoan();
    KFCurveRotationNodeLoan(const KFCurveRotationNodeLoan&) = delete;
    KFCurveRotationNodeLoan& operator=(const KFCurveRotationNodeLoan&) = delete;

    // Null when the node could not be made.
    KFCurveNode* Get() const { return mNode; }

    // The curves of the children named "X", "Y" and "Z"; false when one is
    // missing or holds no curve.
    static bool FindAxisCurves(const KFCurveNode& node, KFCurve** curves);

private:
    KFCurveNode* mNode = nullptr;
};
