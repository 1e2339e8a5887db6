/*
 * Turns a node by working a rotation into its post-rotation, and later puts the node back.
 * ColladaTurnNode copies everything it may change into a ColladaTurnedNode before its first setter
 * runs, and ColladaRestoreTurnedNode writes that copy back. The node must live until then, and a
 * node turned twice must be restored in reverse order, since the second copy holds the first turn.
 */
#include "scene/formats/collada/collada_node_turn.h"

#include "scene/core/zev_affine_matrix.h"
#include "scene/model/zev_node.h"

namespace {

// Compared exactly, so even a tiny angle takes the path through the matrices.
bool IsZeroRotation(const ZevVector4& v) { return v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0; }

ZevAffineMatrix RotationMatrix(const ZevVector4& euler)
{
    ZevAffineMatrix matrix;
    matrix.SetRotationOnly(ZevVector4(euler[0], euler[1], euler[2], 0.0));
    return matrix;
}

ZevVector4 EulerOf(const ZevAffineMatrix& matrix)
{
    const ZevVector4 angles = matrix.GetRotationOnly();
    return ZevVector4(angles[0], angles[1], angles[2], 0.0);
}

} // namespace

ZevVector4 ColladaTurnPostRotation(const ZevVector4& turn, const ZevVector4& post)
{
    // The local rotation undoes the post-rotation last, so the turn goes
    // after it; the common bare node keeps the turn's own angles.
    if (IsZeroRotation(post))
        return ZevVector4(turn[0], turn[1], turn[2], 0.0);
    return EulerOf(RotationMatrix(turn) * RotationMatrix(post));
}

ColladaTurnedNode ColladaTurnNode(ZevNode* node, const ZevVector4& turn, int set)
{
    ColladaTurnedNode turned;
    turned.node = node;
    turned.set = set;
    turned.turn = turn;
    turned.preRotation = node->GetPreRotation(set);
    turned.postRotation = node->GetPostRotation(set);
    node->GetRotationOrder(set, turned.rotationOrder);
    turned.rotationActive = node->GetRotationActive();
    turned.limitsOnly = node->GetUseRotationSpaceForLimitOnly(set);
    turned.rotationLimits = node->GetRotationLimits();
    // Switching rotation on would bring these dormant values into effect, so they are cleared
    // first.
    if (!turned.rotationActive || turned.limitsOnly) {
        node->SetPreRotation(set, ZevVector4());
        node->SetPostRotation(set, ZevVector4());
        node->SetRotationOrder(set, 0);
        if (turned.limitsOnly)
            node->SetUseRotationSpaceForLimitOnly(set, false);
    }
    node->SetRotationActive(true);
    if (!turned.rotationActive) {
        node->GetRotationLimits().SetMinActive(false, false, false);
        node->GetRotationLimits().SetMaxActive(false, false, false);
    }
    // Read from the node again, not from the copy: after the clearing above it is zero and the
    // turn stands alone; otherwise the node's own post-rotation is combined with it.
    node->SetPostRotation(set, ColladaTurnPostRotation(turn, node->GetPostRotation(set)));
    return turned;
}

void ColladaRestoreTurnedNode(const ColladaTurnedNode& turned)
{
    const int set = turned.set;
    ZevNode* node = turned.node;
    node->SetPreRotation(set, turned.preRotation);
    node->SetPostRotation(set, turned.postRotation);
    node->SetRotationOrder(set, turned.rotationOrder);
    // Needed only where it was on, as the turn leaves the flag alone otherwise.
    if (turned.limitsOnly)
        node->SetUseRotationSpaceForLimitOnly(set, true);
    node->SetRotationActive(turned.rotationActive);
    // Replaces the limits whole, which brings back the active flags the turn switched off.
    node->GetRotationLimits() = turned.rotationLimits;
}
