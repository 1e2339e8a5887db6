// Re-expressing a node tree under another pivot set: curves through the
// matrix converter, rotation offsets into translation, geometric
// transforms into the geometry.

#include <cmath>

#include "scene/animation/kfcurve.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_filter_matrix_converter.h"
#include "scene/animation/zev_anim_curve_filter_unroll.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_matrix.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_skin.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_scene.h"

namespace {

constexpr double kPivotTolerance = 1e-6;

// Only the first three components count, so (0, 0, 0, 1) is zero too. The bound is absolute:
// 0.0000005 passes, 0.00001 does not, and a NaN counts as not zero.
bool IsZero(const ZevVector4& v)
{
    return std::fabs(v[0]) <= kPivotTolerance && std::fabs(v[1]) <= kPivotTolerance && std::fabs(v[2]) <= kPivotTolerance;
}

bool Differ(const ZevVector4& a, const ZevVector4& b)
{
    return !IsZero(ZevVector4(a[0] - b[0], a[1] - b[1], a[2] - b[2]));
}

ZevVector4 Minus(const ZevVector4& a, const ZevVector4& b) { return ZevVector4(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

ZevAffineMatrix RotationMatrix(const ZevVector4& euler)
{
    return ZevAffineMatrix(ZevVector4(), ZevVector4(euler[0], euler[1], euler[2]), ZevVector4(1.0, 1.0, 1.0));
}

// What one pivot set contributes: an inactive set adds nothing.
struct SetView {
    ZevNode* node;
    int set;
    bool active;

    SetView(ZevNode* n, int s) : node(n), set(s)
    {
        int state = 0;
        node->GetPivotState(s, state);
        active = state == 0;
    }
    ZevVector4 Vector(const ZevVector4& value) const { return active ? value : ZevVector4(); }
    ZevVector4 RotationOffset() const { return Vector(node->GetRotationOffset(set)); }
    ZevVector4 RotationPivot() const { return Vector(node->GetRotationPivot(set)); }
    ZevVector4 ScalingPivot() const { return Vector(node->GetScalingPivot(set)); }
    ZevVector4 ScalingOffset() const { return Vector(node->GetScalingOffset(set)); }
    // Pre- or post-rotation as it acts on the transform (not when it only
    // orients the limits).
    bool RotationCounts() const { return active && !node->GetUseRotationSpaceForLimitOnly(set); }
    ZevAffineMatrix Rotation(const ZevVector4& euler) const
    {
        return RotationCounts() ? RotationMatrix(euler) : ZevAffineMatrix();
    }
    ZevAffineMatrix Geometric() const
    {
        if (!active)
            return ZevAffineMatrix();
        return ZevAffineMatrix(node->GetGeometricTranslation(set), node->GetGeometricRotation(set),
                               node->GetGeometricScaling(set));
    }
    // A set whose rotation space serves only the limits, or whose stored order falls outside 0 to
    // 5, reads as order 0. Unlike the vectors, the order does not depend on the set being active.
    int Order() const
    {
        int order = 0;
        if (!node->GetUseRotationSpaceForLimitOnly(set))
            node->GetRotationOrder(set, order);
        return order >= 0 && order <= 5 ? order : 0;
    }
};

// Folds the difference between the two geometric transforms into the geometry's pivot and applies
// it. A geometry held by several nodes is noted in visited and changed once, with the transforms
// of the first node reached; repeating it would add the difference again. A source translation of
// (0, 5, 0) against no destination transform gives a move of 5 along y.
void ConvertGeometryPivot(ZevNode* node, const SetView& source, const SetView& destination,
                          ZevArray<ZevGeometry*>& visited)
{
    ZevGeometry* geometry = node->GetGeometry();
    if (!geometry)
        return;
    if (geometry->GetNodeCount() > 1) {
        if (visited.Find(geometry) >= 0)
            return;
        visited.Add(geometry);
    }
    ZevAffineMatrix pivot;
    geometry->GetPivot(pivot);
    geometry->SetPivot(pivot * (source.Geometric() * destination.Geometric().Inverse()));
    geometry->ApplyPivot();
}

// Fills the converter; true when the curves need converting.
bool PrepareConverter(ZevNode* node, ZevAnimCurveFilterMatrixConverter& filter, const SetView& source,
                      const SetView& destination, double frameRate, bool keyReduce, ZevArray<ZevGeometry*>& visited)
{
    bool needed = false;
    const ZevVector4 rotationPivot = Minus(source.RotationPivot(), destination.RotationPivot());
    if (!IsZero(rotationPivot)) {
        filter.SetMatrix(11, ZevTranslationMatrix(rotationPivot));
        needed = true;
    }
    // Runs even when the curves turn out to need no conversion, so this function changes the
    // geometry as well as the filter. Calling it twice for one node could apply the geometric
    // difference twice.
    ConvertGeometryPivot(node, source, destination, visited);
    const ZevVector4 scalingPivot = Minus(source.ScalingPivot(), destination.ScalingPivot());
    if (!IsZero(scalingPivot)) {
        filter.SetMatrix(12, ZevTranslationMatrix(scalingPivot));
        needed = true;
    }
    const ZevVector4 scalingOffset = Minus(source.ScalingOffset(), destination.ScalingOffset());
    if (!IsZero(scalingOffset)) {
        filter.SetMatrix(8, ZevTranslationMatrix(scalingOffset));
        needed = true;
    }
    const bool rotationActive = node->GetRotationActive();
    const ZevVector4 sourcePre = node->GetPreRotation(source.set);
    const ZevVector4 destinationPre = node->GetPreRotation(destination.set);
    const ZevAffineMatrix rs = source.Rotation(sourcePre);
    const ZevAffineMatrix rd = destination.Rotation(destinationPre);
    if (rotationActive && ((source.RotationCounts() && !IsZero(sourcePre)) ||
                           (destination.RotationCounts() && !IsZero(destinationPre)))) {
        // Keeping the rotation equal means rs * R * inverse(ps) = rd * R' * inverse(pd), so R' =
        // (inverse(rd) * rs) * R * (inverse(ps) * pd). This is the left factor, and the
        // post-rotation below supplies the right one. A source pre-rotation of 90 degrees about x
        // against none leaves 90 about x and needs converting. Two equal ones cancel, and then the
        // common rotation is handed over without asking for a conversion.
        const ZevAffineMatrix m = rd.Inverse() * rs;
        if (!IsZero(m.GetRotation())) {
            filter.SetMatrix(3, m);
            needed = true;
        } else {
            filter.SetMatrix(9, rs);
        }
    }
    const ZevVector4 sourcePost = node->GetPostRotation(source.set);
    const ZevVector4 destinationPost = node->GetPostRotation(destination.set);
    const ZevAffineMatrix ps = source.Rotation(sourcePost);
    const ZevAffineMatrix pd = destination.Rotation(destinationPost);
    if (rotationActive && ((source.RotationCounts() && !IsZero(sourcePost)) ||
                           (destination.RotationCounts() && !IsZero(destinationPost)))) {
        const ZevAffineMatrix m = ps.Inverse() * pd;
        if (!IsZero(m.GetRotation())) {
            filter.SetMatrix(4, m);
            needed = true;
        } else {
            filter.SetMatrix(10, pd.Inverse());
        }
    }
    filter.SetSourceRotationOrder(source.Order());
    filter.SetDestinationRotationOrder(destination.Order());
    if (source.Order() != destination.Order()) {
        filter.SetForceApply(true);
        needed = true;
    }
    if (node->GetQuaternionInterpolation(source.set) != node->GetQuaternionInterpolation(destination.set)) {
        filter.SetForceApply(true);
        needed = true;
    }
    ZevTime period;
    // A frame rate of zero, below zero, infinite or NaN falls back to 30 frames per second, which
    // also avoids dividing by zero; 25 gives a period of 0.04 seconds.
    period.SetSeconds(frameRate > 0.0 && std::isfinite(frameRate) ? 1.0 / frameRate : 1.0 / 30.0);
    filter.SetResamplingPeriod(period);
    filter.SetSnapToPeriod(true);
    filter.SetApplyUnroll(true);
    filter.SetApplyKeyReducer(keyReduce);
    filter.SetTranslationChanged(false);
    filter.SetTranslationLimits(node->GetTranslationLimits());
    filter.SetRotationLimits(node->GetRotationLimits());
    filter.SetScalingLimits(node->GetScalingLimits());
    return needed;
}

ZevDouble3 ChannelValues(ZevAnimCurveNode* curveNode, const ZevDouble3& fallback)
{
    ZevDouble3 values = fallback;
    for (int i = 0; i < 3; ++i) {
        const ZevProperty channel = curveNode->GetChannel(i);
        if (channel.IsValid())
            values[i] = channel.Get<double>();
    }
    return values;
}

// Shifts each of the first three channels by its offset component: every key moves, and a channel
// without keys has its own value moved instead. With an offset of 5, keys at 2 and 4 become 7 and
// 9.
void AddOffsetToTranslation(ZevAnimCurveNode* translation, const ZevVector4& offset)
{
    const int channels = static_cast<int>(translation->GetChannelsCount());
    for (int i = 0; i < 3 && i < channels; ++i) {
        const float shift = static_cast<float>(offset[i]);
        ZevAnimCurve* curve = translation->GetCurve(static_cast<unsigned int>(i));
        if (!curve || curve->KeyGetCount() == 0)
            translation->SetChannelValue(i, translation->GetChannelValue(i, 0.0f) + shift);
        if (!curve)
            continue;
        // A curve whose keys were all reduced away still holds the channel:
        // it evaluates to its default value, which moves with the offset.
        if (curve->KeyGetCount() == 0) {
            if (KFCurve* keys = curve->GetKFCurve())
                keys->KeyOffset(false, ZevTime(0), shift);
            continue;
        }
        for (int k = 0; k < curve->KeyGetCount(); ++k)
            curve->KeySetValue(k, curve->KeyGetValue(k) + shift);
    }
}

// Prepares geometry and filter once, then converts the curves of each stack, then settles the
// switches and static values. The source is the other set, 1 - targetSet, which relies on the set
// numbers being 0 and 1.
void ConvertOneNode(ZevNode* node, ZevAnimStack* givenStack, int targetSet, double frameRate, bool keyReduce,
                    ZevArray<ZevGeometry*>& visited)
{
    node->UpdatePropertiesFromPivotsAndLimits();
    const SetView source(node, 1 - targetSet);
    const SetView destination(node, targetSet);
    ZevAnimCurveFilterMatrixConverter filter;
    const bool needed = PrepareConverter(node, filter, source, destination, frameRate, keyReduce, visited);
    // The rotation offset bypasses the converter: as a plain translation it is added to the curves
    // and to the static value further down. Source (3, 0, 0) against zero adds 3 to x.
    const ZevVector4 offset = Minus(source.RotationOffset(), destination.RotationOffset());
    const int quaternion = node->GetQuaternionInterpolation(source.set);

    // A node in no scene converts like one in a scene without stacks.
    auto* scene = node->GetDstObject<ZevScene>();
    const int stackCount = givenStack ? 1 : (scene ? scene->GetSrcObjectCount<ZevAnimStack>() : 0);
    const int passes = stackCount > 0 ? stackCount : 1;
    for (int pass = 0; pass < passes; ++pass) {
        ZevAnimStack* stack = givenStack ? givenStack : (stackCount > 0 ? scene->GetSrcObject<ZevAnimStack>(pass) : nullptr);
        // Unrolling existing quaternion rotation curves comes before the filter sees them, and
        // happens even when no conversion is needed.
        if (stack && quaternion != 0) {
            if (ZevAnimCurveNode* rotation = node->LclRotation.GetCurveNode(stack, false)) {
                rotation->SetQuaternionInterpolation(static_cast<uint16_t>(quaternion));
                ZevAnimCurveFilterUnroll unroll;
                unroll.Apply(rotation);
            }
        }
        if (needed) {
            ZevAnimCurveNode* nodes[3];
            if (stack) {
                nodes[0] = node->LclTranslation.GetCurveNode(stack, true);
                nodes[1] = node->LclRotation.GetCurveNode(stack, true);
                nodes[2] = node->LclScaling.GetCurveNode(stack, true);
            } else {
                // Without a stack, temporary curve nodes made from the three properties carry the
                // static values through the filter. The results are written back below and the
                // nodes destroyed, including when just some of them could be made.
                nodes[0] = ZevAnimCurveNode::CreateTypedCurveNode(node->LclTranslation, scene);
                nodes[1] = ZevAnimCurveNode::CreateTypedCurveNode(node->LclRotation, scene);
                nodes[2] = ZevAnimCurveNode::CreateTypedCurveNode(node->LclScaling, scene);
            }
            if (nodes[0] && nodes[1] && nodes[2]) {
                nodes[1]->SetQuaternionInterpolation(static_cast<uint16_t>(quaternion));
                filter.Apply(nodes);
                const ZevDouble3 t = ChannelValues(nodes[0], node->LclTranslation.Get());
                const ZevDouble3 r = ChannelValues(nodes[1], node->LclRotation.Get());
                const ZevDouble3 s = ChannelValues(nodes[2], node->LclScaling.Get());
                if (!stack) {
                    node->LclTranslation.Set(t);
                    node->LclRotation.Set(r);
                    node->LclScaling.Set(s);
                }
            }
            if (!stack) {
                for (ZevAnimCurveNode* made : nodes) {
                    if (made)
                        made->Destroy();
                }
            }
        }
        // Comes after the filter, so the offset lands on converted curves. It does not depend on
        // needed, because a differing rotation offset alone leaves that false.
        if (stack) {
            if (ZevAnimCurveNode* translation = node->LclTranslation.GetCurveNode(stack, true))
                AddOffsetToTranslation(translation, offset);
        }
        if (givenStack || !stack)
            break;
    }
    // The switches belong to the node and not to a stack, so they change once, after the last
    // pass. Rotation limits go off when the stored pre- or post-rotations differ, since the angles
    // are then measured from another orientation.
    if (needed) {
        if (filter.GetTranslationChanged())
            node->TranslationActive.Set(false);
        if (Differ(node->GetPostRotation(source.set), node->GetPostRotation(destination.set)) ||
            Differ(node->GetPreRotation(source.set), node->GetPreRotation(destination.set)))
            node->GetRotationLimits().SetActive(false);
        node->RotationActive.Set(false);
        node->ScalingActive.Set(false);
    }
    // Added once, outside the loop, because the static value does not belong to a stack. Without a
    // stack it builds on the value written back above: a converted x of 3 with an offset of 2 ends
    // at 5.
    ZevDouble3 translation = node->LclTranslation.Get();
    for (int i = 0; i < 3; ++i)
        translation[i] += offset[i];
    node->LclTranslation.Set(translation);
}

void MoveBindPoseEntries(ZevNode* node, const ZevAffineMatrix& shift)
{
    auto* scene = node->GetDstObject<ZevScene>();
    if (!scene)
        return;
    ZevArray<ZevPose*> poses;
    ZevArray<int> indices;
    ZevPose::GetBindPoseContaining(scene, node, poses, indices);
    for (int i = 0; i < poses.GetCount(); ++i) {
        ZevPose* pose = poses[i];
        const int index = pose->Find(node);
        if (index < 0)
            continue;
        // The shift goes on the right because it is expressed in the node's own space. The matrix
        // has to be read before Remove, which drops the entry that Add then replaces.
        const ZevMatrix moved = pose->GetMatrix(index) * ZevMatrix(shift);
        pose->Remove(index);
        pose->Add(node, moved, false, true);
    }
}

// One node of the centering pass; gives the offset for its children.
ZevVector4 CenterRotationPivot(ZevNode* node, const ZevVector4& offset)
{
    const int set = ZevNode::kSourcePivot;
    const ZevVector4 pivot = node->GetRotationPivot(set);
    const ZevVector4 scalingOffset = node->GetScalingOffset(set);
    // The node's origin moves by delta while its geometry stays in place. With a pivot of (0, 10,
    // 0) and the rest zero, the rotation offset gains 10, the rotation pivot becomes zero, and the
    // scaling pivot and geometric translation each lose 10.
    const ZevVector4 delta = Minus(pivot, scalingOffset);
    // All three must be zero to stop early: a node with no pivot of its own still has to take up
    // the offset from its parent.
    if (IsZero(offset) && IsZero(pivot) && IsZero(scalingOffset))
        return ZevVector4(0.0, 0.0, 0.0, 1.0);
    const ZevVector4 rotationOffset = node->GetRotationOffset(set);
    node->SetRotationOffset(set, ZevVector4(rotationOffset[0] + pivot[0] + offset[0],
                                            rotationOffset[1] + pivot[1] + offset[1],
                                            rotationOffset[2] + pivot[2] + offset[2]));
    node->SetRotationPivot(set, ZevVector4());
    node->SetScalingPivot(set, Minus(node->GetScalingPivot(set), delta));
    node->SetScalingOffset(set, ZevVector4());
    node->SetGeometricTranslation(set, Minus(node->GetGeometricTranslation(set), delta));

    // The node's global matrix is now its former one times this shift, so stored matrices that
    // refer to it need the same factor on the right. Link matrices stay as they are when the node
    // has a skeleton.
    const ZevAffineMatrix shift = ZevTranslationMatrix(delta);
    if (!node->GetSkeleton()) {
        const ZevCriteria clusters = ZevCriteria::ObjectType(ZevCluster::ClassId);
        const ZevProperty& root = node->GetRootProperty();
        for (int i = 0; i < root.GetDstObjectCount(clusters); ++i) {
            auto* cluster = static_cast<ZevCluster*>(root.GetDstObject(clusters, i));
            ZevAffineMatrix link;
            cluster->SetTransformLinkMatrix(cluster->GetTransformLinkMatrix(link) * shift);
        }
    }
    ZevGeometry* geometry = node->GetGeometry();
    const int skins = geometry ? geometry->GetDeformerCount(ZevDeformer::eSkin) : 0;
    // Bind poses and the skin's cluster transforms also record where this node stood, so both take
    // the same shift; otherwise the skin would no longer match its rest position.
    if (skins > 0) {
        MoveBindPoseEntries(node, shift);
        for (int i = 0; i < skins; ++i) {
            auto* skin = static_cast<ZevSkin*>(geometry->GetDeformer(i, ZevDeformer::eSkin));
            for (int j = 0; skin && j < skin->GetClusterCount(); ++j) {
                ZevCluster* cluster = skin->GetCluster(j);
                ZevAffineMatrix transform;
                if (cluster)
                    cluster->SetTransformMatrix(cluster->GetTransformMatrix(transform) * shift);
            }
        }
    }
    // Children are handed the opposite move: a parent origin moved by (0, 10, 0) gives them (0,
    // -10, 0), which their rotation offset absorbs so that they stay put.
    return Minus(ZevVector4(0.0, 0.0, 0.0, 1.0), delta);
}

} // namespace

// The order matters. Centering and conversion both read the source set, so it is reset last; its
// values would otherwise count again on top of the converted curves. The destination is reset
// before the conversion measures differences against it, and the source state becomes 0 because
// SetView ignores the pivots of a set in another state. The null stack selects all stacks of the
// node's scene.
void ZevNode::ResetPivotSetAndConvertAnimation(double frameRate, bool keyReduce, bool skipPivotCentering,
                                               bool resetLimits)
{
    if (!skipPivotCentering)
        SetRotationPivotAsCenterRecursive(ZevVector4());
    ResetPivotSet(kDestinationPivot);
    SetPivotStateRecursive(kSourcePivot, 0);
    ConvertPivotAnimationRecursive(nullptr, kDestinationPivot, frameRate, keyReduce);
    ResetPivotSet(kSourcePivot);
    if (resetLimits)
        ResetLimitsRecursive();
}

void ZevNode::ConvertPivotAnimationRecursive(ZevAnimStack* stack, int targetSet, double frameRate, bool keyReduce)
{
    const int target = targetSet == kSourcePivot ? kSourcePivot : kDestinationPivot;
    // Lives for the whole walk, since nodes sharing a geometry may sit in different branches.
    ZevArray<ZevGeometry*> visited;
    VisitSubtree([&](ZevNode* node) { ConvertOneNode(node, stack, target, frameRate, keyReduce, visited); });
}

void ZevNode::SetRotationPivotAsCenterRecursive(const ZevVector4& offset)
{
    // Each pending node carries the offset its parent hands down; a node
    // without a parent only passes the zero offset on.
    ZevArray<ZevNode*> nodes;
    ZevArray<ZevVector4> offsets;
    nodes.Add(this);
    offsets.Add(offset);
    while (!nodes.IsEmpty()) {
        ZevNode* node = nodes[nodes.GetCount() - 1];
        const ZevVector4 handed = offsets[offsets.GetCount() - 1];
        nodes.RemoveLast();
        offsets.RemoveLast();
        // Children are pushed only after their parent is centered, because their offset comes from
        // that result. Both arrays grow and shrink together, which keeps each node paired with its
        // own offset.
        const ZevVector4 childOffset =
            node->GetParent() ? CenterRotationPivot(node, handed) : ZevVector4(0.0, 0.0, 0.0, 1.0);
        for (int i = node->GetChildCount() - 1; i >= 0; --i) {
            nodes.Add(node->GetChild(i));
            offsets.Add(childOffset);
        }
    }
}
