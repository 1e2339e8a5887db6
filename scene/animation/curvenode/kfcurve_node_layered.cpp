// The layered total of a chain as the merge sees it: layer values combined
// by their layer type, the inverse algebra, and the split of a chain
// around the layer being solved.

#include "scene/animation/curvenode/kfcurve_node.h"

#include "scene/animation/curvenode/kfcurve_node_values.h"
#include "scene/animation/kfcurve.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_quaternion.h"

#include <algorithm>

namespace {

// Rotation matrix of three Euler XYZ angles in degrees.
ZevAffineMatrix MergeRotationMatrix(const double* angles)
{
    ZevAffineMatrix matrix;
    matrix.SetRotationOnly(ZevVector4(angles[0], angles[1], angles[2]));
    return matrix;
}

void StoreMergeAngles(double* angles, const ZevAffineMatrix& matrix)
{
    const ZevVector4 result = matrix.GetRotationOnly();
    for (int k = 0; k < 3; ++k)
        angles[k] = result[k];
}

ZevQuaternion MergeQuaternionOf(const double* values)
{
    return ZevQuaternion(values[0], values[1], values[2], values[3]);
}

} // namespace

// Folds one layer's value into the running total in place, by the type of the node it is called
// on. With 10 accumulated and a layer value of 5, an additive layer gives 15 and a multiplicative
// one 50. For rotations the total is the left operand, so layers must be folded in chain order.
void KFCurveNode::CombineLayerValue(double* accumulated, const double* layer) const
{
    const int count = GetChannelValueCount();
    // An own curve beside channels is summed; the channels follow it.
    const int first = mCurve && !mChildren.IsEmpty() ? 1 : 0;
    switch (mLayerType) {
    case KFCurveNodeLayerType::Normal:
    case KFCurveNodeLayerType::Additive:
        for (int i = 0; i < count; ++i)
            accumulated[i] += layer[i];
        break;
    case KFCurveNodeLayerType::Multiplicative:
        for (int i = 0; i < count; ++i)
            accumulated[i] *= layer[i];
        break;
    case KFCurveNodeLayerType::EulerRotation:
        if (first)
            accumulated[0] += layer[0];
        // With fewer than three rotation channels there is nothing to compose, and the total keeps
        // its values.
        if (count - first >= 3)
            StoreMergeAngles(accumulated + first,
                             MergeRotationMatrix(accumulated + first) * MergeRotationMatrix(layer + first));
        break;
    case KFCurveNodeLayerType::Quaternion:
        if (first)
            accumulated[0] += layer[0];
        if (count - first >= 4)
            KFCurveNodeStoreQuaternion(accumulated + first,
                                       MergeQuaternionOf(accumulated + first) * MergeQuaternionOf(layer + first));
        break;
    default:
        break;
    }
}

// Turns a value into the one that cancels it under CombineLayerValue: 4 becomes -4 for an additive
// layer and 0.25 for a multiplicative one. It must use the same split between own curve and
// channels as the combine, or the two stop undoing each other.
void KFCurveNode::InvertLayerValue(double* values) const
{
    const int count = GetChannelValueCount();
    const int first = mCurve && !mChildren.IsEmpty() ? 1 : 0;
    switch (mLayerType) {
    case KFCurveNodeLayerType::Normal:
    case KFCurveNodeLayerType::Additive:
        for (int i = 0; i < count; ++i)
            values[i] = -values[i];
        break;
    case KFCurveNodeLayerType::Multiplicative:
        for (int i = 0; i < count; ++i)
            values[i] = 1.0 / values[i];
        break;
    case KFCurveNodeLayerType::EulerRotation:
        if (first)
            values[0] = -values[0];
        if (count - first >= 3)
            StoreMergeAngles(values + first, MergeRotationMatrix(values + first).Inverse());
        break;
    case KFCurveNodeLayerType::Quaternion:
        if (first)
            values[0] = -values[0];
        // Negating the first three numbers gives the conjugate, which equals the inverse for a
        // unit quaternion.
        if (count - first >= 4) {
            for (int k = 0; k < 3; ++k)
                values[first + k] = -values[first + k];
        }
        break;
    default:
        break;
    }
}

// Folds the chain's layers into values, which the caller must first fill with the identity or
// another starting total. Returns the position just past this node's values. A null id list takes
// every layer from this node on.
double* KFCurveNode::EvaluateLayered(double* values, ZevTime time, const ZevArray<int>* layerIds, int listPosition,
                                     int* hint)
{
    const int listed = layerIds ? layerIds->GetCount() : 0;
    int position = std::max(listPosition, 0);
    for (KFCurveNode* node = this; node; node = node->mNextLayer) {
        // The list and the chain are walked in step, so both must ascend by id. For layers 0, 1, 3
        // and the list 1, 2, 3, layer 0 is passed over, layer 1 matches, id 2 is skipped on
        // reaching layer 3, and layer 3 then matches.
        if (layerIds) {
            while (position < listed && (*layerIds)[position] < node->mLayerId)
                ++position;
            if (position >= listed)
                break;
            if ((*layerIds)[position] > node->mLayerId)
                continue;
            ++position;
        }
        KFCurveNodeValues layer(std::max(node->GetValueRoom(), GetValueRoom()));
        node->EvaluateOwnLayer(layer.Get(), time, hint, false);
        // Each layer combines by its own type, so one chain can mix additive and multiplicative
        // layers.
        node->CombineLayerValue(values, layer.Get());
    }
    return values + GetChannelValueCount();
}

// Sorts the layers into those before and after the target, leaving the target itself out of both.
// For layers 0, 1, 2, 3 and target 2, below gets 0 and 1 and above gets 3. The arrays are appended
// to, not cleared.
void KFCurveNode::SplitLayers(const ZevArray<int>* layerIds, int targetLayer, ZevArray<KFCurveNode*>& below,
                              ZevArray<KFCurveNode*>& above)
{
    // Below until the first node at or past the target, then past the
    // target, then above until a node of id 0.
    enum class Side { Below, Target, Above } side = Side::Below;
    auto place = [&](KFCurveNode* node) {
        if (side == Side::Below && node->mLayerId >= targetLayer)
            side = Side::Target;
        // This test follows the one before it without an else, because one node can take both
        // steps. If target 2 does not exist in the chain 0, 1, 3, layer 3 moves the side to Target
        // and at once to Above.
        if (side == Side::Target && node->mLayerId > targetLayer)
            side = Side::Above;
        if (side == Side::Below)
            below.Add(node);
        else if (side == Side::Above)
            above.Add(node);
    };
    if (!layerIds) {
        for (KFCurveNode* node = this; node; node = node->mNextLayer) {
            if (side == Side::Above && node->mLayerId == 0)
                break;
            place(node);
        }
        return;
    }
    for (int i = 0; i < layerIds->GetCount(); ++i) {
        KFCurveNode* node = FindLayer((*layerIds)[i]);
        if (!node)
            continue;
        if (side == Side::Above && node->mLayerId == 0)
            break;
        place(node);
    }
}

// Finds what the target layer must hold for the layered total to equal referenceValue. The total
// is below, then target, then above, so the result is the inverse of below, the reference, and the
// inverse of above, in that order. Additive example: reference 10, below 3 and above 2 give 7
// after the first step and 5 after the second.
double* KFCurveNode::SolveLayerValue(double* out, const double* referenceValue, ZevTime time,
                                     const ZevArray<KFCurveNode*>& below, const ZevArray<KFCurveNode*>& above,
                                     int* hint, const double* previous)
{
    const int count = GetChannelValueCount();
    const int room = std::max(GetValueRoom(), count);
    auto accumulate = [&](const ZevArray<KFCurveNode*>& nodes, double* total) {
        GetIdentityValue(total);
        for (KFCurveNode* node : nodes) {
            KFCurveNodeValues layer(std::max(node->GetValueRoom(), room));
            node->EvaluateOwnLayer(layer.Get(), time, hint, false);
            node->CombineLayerValue(total, layer.Get());
        }
    };
    std::copy(referenceValue, referenceValue + count, out);
    if (!below.IsEmpty()) {
        KFCurveNodeValues inverse(room);
        accumulate(below, inverse.Get());
        InvertLayerValue(inverse.Get());
        // The inverse goes on the left here and on the right for the layers above, since rotations
        // do not commute. That leaves the product in the temporary, so it is copied back to out.
        CombineLayerValue(inverse.Get(), out);
        std::copy(inverse.Get(), inverse.Get() + count, out);
    }
    if (!above.IsEmpty()) {
        KFCurveNodeValues inverse(room);
        accumulate(above, inverse.Get());
        InvertLayerValue(inverse.Get());
        CombineLayerValue(out, inverse.Get());
    }
    const int first = mCurve && !mChildren.IsEmpty() ? 1 : 0;
    // Angles taken from a matrix may lie a full turn from the last sample; picking the equivalent
    // set nearest to previous keeps neighbouring keys from jumping.
    if (mLayerType == KFCurveNodeLayerType::EulerRotation && previous && count - first >= 3)
        ClosestEuler(out + first, out + first, previous + first);
    return out + count;
}
