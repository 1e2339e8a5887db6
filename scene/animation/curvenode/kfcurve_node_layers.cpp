// The layer chain of a curve node: creation, lookup, removal and copies,
// the evaluation of one layer, and the inverse algebra that gives the value
// one layer must have for the combined value to reach a wanted total.

#include "scene/animation/curvenode/kfcurve_node.h"

#include "scene/animation/curvenode/kfcurve_node_values.h"
#include "scene/animation/kfcurve.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_quaternion.h"

#include <algorithm>

namespace {

// Manages the chain of layers that hangs off a curve node through mNextLayer, and computes with
// their values. The chain ascends by layer id, and lookup, insertion and copying all rely on that
// order. Values travel as flat arrays of doubles, the node's own curve first and its channels
// after it, and the evaluating methods return the position just past what they wrote.
// ComputeLayerValue works backwards: it gathers the other layers' contribution and takes it out of
// a wanted total.
double NeutralValue(int layerType) { return layerType == KFCurveNodeLayerType::Multiplicative ? 1.0 : 0.0; }

} // namespace

// Changes the type and fits the channels to it: quaternions need a fourth channel, W, which is
// added to a node with three children and dropped again on the way to Euler angles. Only the
// channels change; values already in the curves are not converted.
void KFCurveNode::SetLayerType(int type, KFCurveNode* baseNodeForNewChannel)
{
    if (type == mLayerType)
        return;
    if (type == KFCurveNodeLayerType::Quaternion && GetChildCount() == 3) {
        KFCurveNode* w = new KFCurveNode("W", "W", KFCurveNodeTypes::Number, 0, mLayerId);
        w->SetCurve(KFCurve::Create(), true);
        if (baseNodeForNewChannel)
            w->mBaseLayerNode = baseNodeForNewChannel;
        AddChild(w);
    } else if (mLayerType == KFCurveNodeLayerType::Quaternion && type == KFCurveNodeLayerType::EulerRotation &&
               GetChildCount() == 4) {
        // Index 3 is the fourth channel, the place where the branch above appends W to three
        // children.
        DeleteChild(3);
    }
    mLayerType = type;
}

int KFCurveNode::GetChannelValueCount() const
{
    int count = mCurve ? 1 : 0;
    for (const KFCurveNode* child : mChildren)
        count += child->GetChannelValueCount();
    return count;
}

// Writes the value that leaves a total unchanged under this node's layer type: ones for
// multiplicative, zeros for additive and Euler, and 0, 0, 0, 1 for the channels of a quaternion.
// Returns the position past the last value, so the array must hold GetChannelValueCount numbers.
double* KFCurveNode::GetIdentityValue(double* values) const
{
    const double neutral = NeutralValue(mLayerType);
    if (mCurve)
        *values++ = neutral;
    for (int i = 0; i < GetChildCount(); ++i) {
        double value = neutral;
        if (mLayerType == KFCurveNodeLayerType::Quaternion)
            value = i == 3 ? 1.0 : 0.0;
        for (int n = GetChild(i)->GetChannelValueCount(); n > 0; --n)
            *values++ = value;
    }
    return values;
}

// The link is switched before the old layer is destroyed, so the chain does not point at a dead
// node in between. Without deleteOld the old layer is merely unlinked, and the caller must still
// hold a pointer to it. Setting the same node again does nothing and sends no notification.
void KFCurveNode::SetNextLayer(KFCurveNode* node, bool deleteOld)
{
    if (node == mNextLayer)
        return;
    KFCurveNode* old = mNextLayer;
    mNextLayer = node;
    if (deleteOld)
        Destroy(old);
    mBaseLayerNode->Notify(KFCurveNodeChange::Layers);
}

// Stops early because ids ascend: looking for 3 in the chain 0, 2, 5 ends at 5 with null. Layers
// before this node are not seen, so the search normally starts at the base.
KFCurveNode* KFCurveNode::FindLayer(int layerId) const
{
    for (const KFCurveNode* node = this; node; node = node->mNextLayer) {
        if (node->mLayerId == layerId)
            return const_cast<KFCurveNode*>(node);
        if (node->mLayerId > layerId)
            return nullptr;
    }
    return nullptr;
}

KFCurveNode* KFCurveNode::FindLayerIfEnabled(int layerId) const { return FindLayer(GetEffectiveLayerId(layerId)); }

// Finds the node after which a layer of this id belongs. In the chain 0, 2, 5, id 3 gives node 2.
// Id 0 gives null, because the base has nothing in front of it.
KFCurveNode* KFCurveNode::GetLayerInsertPoint(int layerId)
{
    if (layerId == 0)
        return nullptr;
    KFCurveNode* node = this;
    while (node->mNextLayer && node->mNextLayer->mLayerId < layerId)
        node = node->mNextLayer;
    return node;
}

// A layer node shaped like this one: new empty curves holding the neutral
// value of the layer type and this node's curve colours.
KFCurveNode* KFCurveNode::NewLayerLike(int layerId)
{
    KFCurveNode* layer = Clone(false, false, true, layerId);
    KFCurveNodeValues neutral(GetChannelValueCount());
    GetIdentityValue(neutral.Get());
    int index = 0;
    float color[3];
    if (layer->mCurve) {
        layer->mCurve->SetValue(static_cast<float>(neutral[index++]));
        if (GetCurveColor(color))
            layer->SetCurveColor(color);
    }
    for (int i = 0; i < layer->GetChildCount() && i < GetChildCount(); ++i) {
        KFCurveNode* channel = layer->GetChild(i);
        if (channel->mCurve) {
            channel->mCurve->SetValue(static_cast<float>(neutral[index]));
            if (GetChild(i)->GetCurveColor(color))
                channel->SetCurveColor(color);
        }
        // The index advances even where the copy has no curve, since the neutral values were laid
        // out from this node's channels and the two must stay aligned.
        index += GetChild(i)->GetChannelValueCount();
    }
    return layer;
}

// Puts a new layer directly after this node in place of whatever followed, unlike EnsureLayer,
// which keeps the rest of the chain. No id order is checked here, so the caller must pass an id
// above this node's own. Returns null while layers are disabled.
KFCurveNode* KFCurveNode::CreateLayer(int layerId, bool deleteOld)
{
    if (!AreLayersEnabled())
        return nullptr;
    KFCurveNode* layer = NewLayerLike(layerId);
    SetNextLayer(layer, deleteOld);
    return layer;
}

// Adds the layer at its sorted place if it is missing. Ids up to this node's own are ignored,
// because nothing can be inserted in front of it.
void KFCurveNode::EnsureLayer(int layerId)
{
    if (!AreLayersEnabled() || layerId == mLayerId || layerId < mLayerId || FindLayer(layerId))
        return;
    KFCurveNode* insertPoint = GetLayerInsertPoint(layerId);
    if (!insertPoint)
        return;
    // The shape comes from the node just before the gap, not from the node the call was made on.
    // The new layer is given its successor before it is linked in, so the tail of the chain is not
    // lost.
    KFCurveNode* layer = insertPoint->NewLayerLike(layerId);
    layer->mNextLayer = insertPoint->mNextLayer;
    insertPoint->mNextLayer = layer;
    mBaseLayerNode->Notify(KFCurveNodeChange::Layers);
}

// The id is first mapped by GetEffectiveLayerId, and both lookups use the mapped one. The result
// can still be null with create set, as EnsureLayer may decline to add the layer.
KFCurveNode* KFCurveNode::FindOrCreateLayer(int layerId, bool create)
{
    const int id = GetEffectiveLayerId(layerId);
    KFCurveNode* layer = FindLayer(id);
    if (!layer && create) {
        EnsureLayer(id);
        layer = FindLayer(id);
    }
    return layer;
}

// Unlinks a layer and either destroys it or hands it to the caller. The search starts behind this
// node, so the node itself cannot be removed, and id 0 is refused outright. Null means either not
// found or destroyed.
KFCurveNode* KFCurveNode::RemoveLayer(int layerId, bool deleteIt)
{
    if (layerId == 0)
        return nullptr;
    KFCurveNode* previous = this;
    while (previous->mNextLayer && previous->mNextLayer->mLayerId != layerId)
        previous = previous->mNextLayer;
    KFCurveNode* layer = previous->mNextLayer;
    if (!layer)
        return nullptr;
    previous->mNextLayer = layer->mNextLayer;
    // The removed layer must forget its successor, which now belongs to the chain alone.
    layer->mNextLayer = nullptr;
    layer->mBaseLayerNode = this;
    if (deleteIt) {
        Destroy(layer);
        return nullptr;
    }
    return layer;
}

KFCurveNode* KFCurveNode::CopyIntoLayer(int layerId, KFCurveNode& source)
{
    EnsureLayer(layerId);
    KFCurveNode* layer = FindLayer(layerId);
    if (layer)
        layer->CopyFrom(source, false);
    return layer;
}

// Makes this chain hold the same layer ids as the source by walking both in ascending order. With
// 0, 1, 3 here and 0, 2, 3 in the source, layer 1 is destroyed, a new layer 2 goes in before 3,
// and layer 3 is kept and overwritten. The base nodes' own curves are not touched.
void KFCurveNode::CopyLayers(KFCurveNode& source, bool moveCurves)
{
    KFCurveNode* previous = this;
    for (KFCurveNode* from = source.mNextLayer; from; from = from->mNextLayer) {
        // Layers here that the source lacks go.
        while (previous->mNextLayer && previous->mNextLayer->mLayerId < from->mLayerId) {
            KFCurveNode* extra = previous->mNextLayer;
            previous->mNextLayer = extra->mNextLayer;
            // Detached before it is destroyed, because the nodes behind it are still part of this
            // chain.
            extra->mNextLayer = nullptr;
            Destroy(extra);
            mBaseLayerNode->Notify(KFCurveNodeChange::Layers);
        }
        KFCurveNode* layer = previous->mNextLayer;
        if (!layer || layer->mLayerId > from->mLayerId) {
            KFCurveNode* added = NewLayerLike(from->mLayerId);
            added->mNextLayer = layer;
            previous->mNextLayer = added;
            mBaseLayerNode->Notify(KFCurveNodeChange::Layers);
            layer = added;
        }
        layer->CopyFrom(*from, moveCurves);
        previous = layer;
    }
    // What is left lies beyond the source's last layer, so the whole tail is cut off at once. If
    // the source has no layers, everything after this node goes.
    if (previous->mNextLayer) {
        KFCurveNode* rest = previous->mNextLayer;
        previous->mNextLayer = nullptr;
        Destroy(rest);
        mBaseLayerNode->Notify(KFCurveNodeChange::Layers);
    }
}

// ---- one layer's values

double* KFCurveNode::EvaluateOwnLayer(double* values, ZevTime time, int* hint, bool cached)
{
    // The own curve's number comes first, and later code relies on that when it skips one value to
    // reach the channels.
    if (mCurve)
        *values++ = cached ? mCurve->CandidateEvaluate(time, hint) : mCurve->Evaluate(time, hint);
    // Euler nodes leave their channels to EvaluateRotation, so the plain walk over the children is
    // for the other types.
    if (mLayerType == KFCurveNodeLayerType::EulerRotation)
        return EvaluateRotation(values, time, hint, cached);
    for (KFCurveNode* child : mChildren)
        values = child->EvaluateOwnLayer(values, time, hint, cached);
    return values;
}

// A missing layer writes nothing and returns values itself, so a caller can tell by comparing the
// returned pointer with the one passed in.
double* KFCurveNode::EvaluateLayer(double* values, ZevTime time, int layerId, int* hint)
{
    KFCurveNode* layer = FindLayerIfEnabled(layerId);
    return layer ? layer->EvaluateOwnLayer(values, time, hint, false) : values;
}

double* KFCurveNode::EvaluateLayerCached(double* values, ZevTime time, int layerId, int* hint)
{
    KFCurveNode* layer = FindLayerIfEnabled(layerId);
    return layer ? layer->EvaluateOwnLayer(values, time, hint, true) : values;
}

// Folds every layer but the given one into values, which must already hold the neutral value. The
// caller picks sum or product for the whole chain; the layers' own types are not consulted.
void KFCurveNode::CombineOtherLayers(double* values, ZevTime time, int layerId, int* hint, bool multiply)
{
    const int count = GetChannelValueCount();
    for (KFCurveNode* node = this; node; node = node->mNextLayer) {
        if (node->mLayerId == layerId)
            continue;
        KFCurveNodeValues layer(node->GetValueRoom());
        const int written = static_cast<int>(node->EvaluateOwnLayer(layer.Get(), time, hint, false) - layer.Get());
        // Layers can differ in channel count, for instance three Euler angles beside four
        // quaternion numbers, so only the positions both have are combined.
        for (int i = 0; i < std::min(count, written); ++i)
            values[i] = multiply ? values[i] * layer[i] : values[i] + layer[i];
    }
}

void KFCurveNode::SumOtherLayers(double* values, ZevTime time, int layerId, int* hint)
{
    CombineOtherLayers(values, time, layerId, hint, false);
}

void KFCurveNode::MultiplyOtherLayers(double* values, ZevTime time, int layerId, int* hint)
{
    CombineOtherLayers(values, time, layerId, hint, true);
}

// The three Euler angles or four quaternion numbers of one layer node: its
// channel values after its own curve's.
bool KFCurveNode::LayerRotationValues(double* out, int count, ZevTime time, int* hint)
{
    KFCurveNodeValues layer(GetValueRoom());
    const int written = static_cast<int>(EvaluateOwnLayer(layer.Get(), time, hint, false) - layer.Get());
    const int first = mCurve ? 1 : 0;
    // Too few channels leaves out untouched and returns false, which makes the callers skip the
    // layer. A node with an own curve and three channels writes four values, yet still has too few
    // for a quaternion.
    if (written - first < count)
        return false;
    std::copy(layer.Get() + first, layer.Get() + first + count, out);
    return true;
}

// Multiplies each wanted layer on the right in chain order, so layers 1 and 2 turn the matrix into
// matrix * R1 * R2. The layer with the given id is in neither selection.
void KFCurveNode::ComposeLayerRotations(ZevAffineMatrix& matrix, ZevTime time, int layerId, int* hint, bool below)
{
    for (KFCurveNode* node = this; node; node = node->mNextLayer) {
        double angles[3];
        const bool wanted = below ? node->mLayerId < layerId : node->mLayerId > layerId;
        if (!wanted || !node->LayerRotationValues(angles, 3, time, hint))
            continue;
        ZevAffineMatrix rotation;
        node->EulerToMatrix(rotation, angles);
        matrix = matrix * rotation;
    }
}

void KFCurveNode::RotationBelowLayer(ZevAffineMatrix& matrix, ZevTime time, int layerId, int* hint)
{
    ComposeLayerRotations(matrix, time, layerId, hint, true);
}

void KFCurveNode::RotationAboveLayer(ZevAffineMatrix& matrix, ZevTime time, int layerId, int* hint)
{
    ComposeLayerRotations(matrix, time, layerId, hint, false);
}

void KFCurveNode::QuaternionBelowLayer(ZevQuaternion& quaternion, ZevTime time, int layerId, int* hint)
{
    for (KFCurveNode* node = this; node; node = node->mNextLayer) {
        double q[4];
        if (node->mLayerId < layerId && node->LayerRotationValues(q, 4, time, hint))
            quaternion = quaternion * ZevQuaternion(q[0], q[1], q[2], q[3]);
    }
}

void KFCurveNode::QuaternionAboveLayer(ZevQuaternion& quaternion, ZevTime time, int layerId, int* hint)
{
    for (KFCurveNode* node = this; node; node = node->mNextLayer) {
        double q[4];
        if (node->mLayerId > layerId && node->LayerRotationValues(q, 4, time, hint))
            quaternion = ZevQuaternion(q[0], q[1], q[2], q[3]) * quaternion;
    }
}

// Gives the value one layer needs for the combined result to reach total. For an additive node
// with total 10 and other layers of 3 and 2, the others sum to 5 and the layer gets 5; for a
// multiplicative one with total 12 and others 2 and 3, it gets 2. This node's type picks the
// method for the whole chain.
double* KFCurveNode::ComputeLayerValue(double* values, const double* total, ZevTime time, int layerId, int* hint)
{
    const int count = GetChannelValueCount();
    const int first = mCurve ? 1 : 0;
    switch (mLayerType) {
    case KFCurveNodeLayerType::Normal:
    case KFCurveNodeLayerType::Additive:
        // The identity must come first, because SumOtherLayers adds to what the array already
        // holds.
        GetIdentityValue(values);
        SumOtherLayers(values, time, layerId, hint);
        for (int i = 0; i < count; ++i)
            values[i] = total[i] - values[i];
        return values + count;
    case KFCurveNodeLayerType::Multiplicative:
        GetIdentityValue(values);
        MultiplyOtherLayers(values, time, layerId, hint);
        for (int i = 0; i < count; ++i)
            values[i] = total[i] / values[i];
        return values + count;
    case KFCurveNodeLayerType::EulerRotation: {
        if (first)
            values[0] = total[0];
        ZevAffineMatrix wanted, above, below;
        EulerToMatrix(wanted, total + first);
        RotationAboveLayer(above, time, layerId, hint);
        RotationBelowLayer(below, time, layerId, hint);
        // The wanted rotation is below * layer * above, so removing below on the left and above on
        // the right leaves the layer alone.
        MatrixToEuler(values + first, below.Inverse() * wanted * above.Inverse());
        return values + first + 3;
    }
    case KFCurveNodeLayerType::Quaternion: {
        if (first)
            values[0] = total[0];
        ZevQuaternion wanted(total[first], total[first + 1], total[first + 2], total[first + 3]);
        KFCurveNodeValues curves(GetChannelValueCount());
        EvaluateCurves(curves.Get(), time, hint);
        if (count - first >= 4) {
            const ZevQuaternion current(curves[first], curves[first + 1], curves[first + 2], curves[first + 3]);
            // A quaternion and its negative describe the same rotation. Taking the sign on the
            // side of the current value keeps the result from flipping between neighbouring keys.
            if (current.DotProduct(wanted) < 0.0)
                wanted = -wanted;
        }
        ZevQuaternion below, above;
        QuaternionBelowLayer(below, time, layerId, hint);
        QuaternionAboveLayer(above, time, layerId, hint);
        const ZevQuaternion layer = below.Conjugated() * wanted * above.Conjugated();
        for (int k = 0; k < 4; ++k)
            values[first + k] = layer[k];
        return values + first + 4;
    }
    default:
        // For any other type the layer simply takes the whole total.
        std::copy(total, total + count, values);
        return values + count;
    }
}
