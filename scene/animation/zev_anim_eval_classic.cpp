// The classic evaluator's node side: local translation, rotation and
// scaling from the properties and the current stack's layers, limited, then
// the global matrix from the parent's and the node's transform data.

#include "scene/animation/zev_anim_evaluator.h"

#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/animation/zev_transform.h"
#include "scene/core/zev_alloc.h"
#include "scene/model/zev_axis_system.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

namespace {

// Tolerance for directions: cross products shorter than this count as parallel.
constexpr double kAimEpsilon = 1e-6;

// The vector's x, y, z under the limits; w is kept.
void Clamp(ZevVector4& value, const ZevLimits& limits)
{
    const ZevDouble3 clamped = limits.Apply(ZevDouble3(value[0], value[1], value[2]));
    value.Set(clamped[0], clamped[1], clamped[2], value[3]);
}

ZevVector4 PointOf(const ZevDouble3& value) { return ZevVector4(value[0], value[1], value[2], 1.0); }

} // namespace

void ZevAnimEvalClassic::Construct(const ZevObject* cloneSource)
{
    ZevAnimEvaluator::Construct(cloneSource);
    SetObjectFlags(eZevObjectSavable, false);
}

void ZevAnimEvalClassic::Destruct(bool recursive)
{
    ZevFree(mPropertyBuffer);
    ZevFree(mChannelBuffer);
    mPropertyBuffer = nullptr;
    mChannelBuffer = nullptr;
    mPropertyBufferCapacity = 0;
    mChannelBufferCapacity = 0;
    mLayers.Clear();
    ZevAnimEvaluator::Destruct(recursive);
}

ZevAnimStack* ZevAnimEvalClassic::CurrentStack() const
{
    ZevObject* scene = GetScene();
    return scene ? static_cast<ZevScene*>(scene)->GetCurrentAnimationStack() : nullptr;
}

void ZevAnimEvalClassic::EvaluateNodeTransform(ZevNodeEvalState& record, ZevNode* node, const ZevTime& time,
                                               int pivotSet, bool applyTarget)
{
    if (!node) {
        record.upToDate = true;
        return;
    }
    if (!record.transformData)
        record.transformData = &node->GetTransformData();
    const bool destination = pivotSet == ZevNode::kDestinationPivot;
    // The record points at the node's own transform data, so the destination pivots are loaded
    // into the node itself while it is evaluated. The source pivots go back in after the matrices
    // are done; a return added between the two calls would leave the node on the destination set.
    if (destination)
        node->UpdateTransformDataFromPivotSet(ZevNode::kDestinationPivot);
    ComputeLocalTRS(record, node, time, CurrentStack());
    record.transformData->SetInheritType(node->InheritType.Get());
    ComputeGlobalTransform(record, node, time, pivotSet, applyTarget);
    if (ZevNode* parent = node->GetParent()) {
        const ZevAffineMatrix& parentGlobal = GetNodeEvalState(parent, time, pivotSet, applyTarget).globalMatrix;
        // Derived from the global matrix rather than composed, so it also carries the pivots, the
        // inherit type and the aim. With the parent at (10, 0, 0) and the node at (12, 0, 0),
        // neither rotated nor scaled, it holds the translation (2, 0, 0).
        record.localMatrix = parentGlobal.Inverse() * record.globalMatrix;
    } else {
        record.localMatrix = record.globalMatrix;
    }
    if (destination)
        node->UpdateTransformDataFromPivotSet(ZevNode::kSourcePivot);
    record.upToDate = true;
}

void ZevAnimEvalClassic::ComputeLocalTRS(ZevNodeEvalState& record, ZevNode* node, const ZevTime& time,
                                         ZevAnimStack* stack)
{
    // Index 0 is translation, 1 rotation and 2 scaling in all the arrays below, in step with the
    // BlendRule values. These static values stand at infinite time, without a stack, and for a
    // property no usable layer animates.
    ZevVector4 trs[3] = {PointOf(node->LclTranslation.Get()), PointOf(node->LclRotation.Get()),
                         PointOf(node->LclScaling.Get())};
    if (stack && !time.IsInfinite()) {
        ZevProperty properties[3] = {node->LclTranslation, node->LclRotation, node->LclScaling};
        // The list is scratch shared by all calls. It is used up before ComputeGlobalTransform
        // asks for other nodes, whose evaluation may fill it anew.
        CollectUsableLayers(stack);
        // A property animated on any usable layer starts from nothing, not
        // from its static value. Curve nodes come from this evaluator's
        // per-layer cache.
        bool animated[3] = {false, false, false};
        int found = 0;
        for (int l = 0; l < mLayers.GetCount() && found < 3; ++l) {
            for (int i = 0; i < 3; ++i) {
                if (!animated[i] && GetPropertyCurveNode(properties[i], mLayers[l])) {
                    animated[i] = true;
                    // A static translation of (5, 0, 0) animated only on layer 1 becomes (0, 0, 0)
                    // here, finds no curve node on layer 0 and is then blended on layer 1; the 5
                    // never enters.
                    trs[i].Set(0.0, 0.0, 0.0, 1.0);
                    ++found;
                }
            }
        }
        const BlendRule rules[3] = {eBlendTranslation, eBlendRotation, eBlendScaling};
        for (int l = 0; l < mLayers.GetCount() && found > 0; ++l) {
            for (int i = 0; i < 3; ++i) {
                if (!animated[i])
                    continue;
                if (l > 0) {
                    BlendChannel(trs[i].Buffer(), 4, properties[i], &record, time, mLayers[l], rules[i]);
                    continue;
                }
                // The base layer is taken as it is: no weight, no mode.
                ZevAnimCurveNode* curveNode = GetPropertyCurveNode(properties[i], mLayers[0]);
                const int channels = curveNode ? EvaluateIntoChannelBuffer(curveNode, time) : 0;
                // The channel buffer is reused by the next evaluation, so the values are copied at
                // once. A curve node with three channels leaves w at 1; one with more than four is
                // cut to what the vector holds.
                for (int c = 0; c < channels && c < 4; ++c)
                    trs[i][c] = mChannelBuffer[c];
            }
        }
    }
    record.localTranslation = trs[0];
    record.localRotation = trs[1];
    record.localScaling = trs[2];
    ApplyLimits(record, node);
}

void ZevAnimEvalClassic::ApplyLimits(ZevNodeEvalState& record, ZevNode* node)
{
    ZevTransform& data = *record.transformData;
    if (node->TranslationActive.Get())
        Clamp(record.localTranslation, data.GetTranslationLimits());
    if (node->RotationActive.Get()) {
        if (node->GetUseRotationSpaceForLimitOnly(ZevNode::kSourcePivot)) {
            // Limits apply to the angles of the rotation space; the result
            // goes back to plain XYZ angles.
            ZevAffineMatrix plain;
            plain.SetRotationOnly(record.localRotation);
            ZevVector4 spaced = record.localRotation;
            data.LRM2DoF(spaced, plain, true);
            Clamp(spaced, data.GetRotationLimits());
            ZevAffineMatrix limited;
            data.DoF2LRM(limited, spaced, true);
            // Reading angles back from a matrix keeps the rotation but not the number of turns: a
            // full turn plus 10 degrees about one axis returns as 10 degrees.
            const ZevVector4 angles = limited.GetRotationOnly();
            record.localRotation.Set(angles[0], angles[1], angles[2], record.localRotation[3]);
        } else {
            Clamp(record.localRotation, data.GetRotationLimits());
        }
    }
    if (node->ScalingActive.Get())
        Clamp(record.localScaling, data.GetScalingLimits());
}

void ZevAnimEvalClassic::ComputeGlobalTransform(ZevNodeEvalState& record, ZevNode* node, const ZevTime& time,
                                                int pivotSet, bool applyTarget)
{
    const ZevTransform& data = *record.transformData;
    ZevAffineMatrix localRotation;
    data.DoF2LRM(localRotation, record.localRotation, false);
    ZevAffineMatrix localScaling;
    localScaling.SetScaling(record.localScaling);
    ZevVector4 localTranslation;
    // The translation conversion takes both the rotation and the scaling matrix, so these have to
    // be filled first.
    data.DoF2LT(localTranslation, record.localTranslation, localRotation, localScaling);
    localTranslation[3] = 1.0;

    ZevAffineMatrix globalRotation = localRotation;
    ZevAffineMatrix globalScaling = localScaling;
    ZevVector4 globalTranslation = localTranslation;
    if (ZevNode* parent = node->GetParent()) {
        const ZevNodeEvalState& parentRecord = GetNodeEvalState(parent, time, pivotSet, applyTarget);
        const ZevAffineMatrix& parentGlobal = parentRecord.globalMatrix;
        ZevAffineMatrix parentRotation;
        parentRotation.SetRotation(parentGlobal.GetRotation());
        globalRotation = parentRotation * localRotation;
        // Taking the parent's rotation off its global matrix leaves its scaling and shear: for a
        // parent built as R * S, the inverse of R times R * S is S.
        const ZevAffineMatrix parentScaleShear = parentRotation.Inverse() * parentGlobal;
        data.LSM2GSM(globalScaling, parentScaleShear, localScaling, localRotation, parentRecord.localScaling);
        // The position goes through the whole parent matrix, scaling included: an unrotated parent
        // at (10, 0, 0) with scaling 2 puts a child at local (1, 0, 0) at (12, 0, 0).
        globalTranslation = parentGlobal.TransformPoint(localTranslation);
    }
    if (applyTarget) {
        // The aim replaces the rotation entirely and starts from the global position, so it has to
        // follow the parent's part. The record's localRotation keeps the unaimed angles.
        if (ZevNode* target = node->GetTarget())
            globalRotation = AimAtTarget(node, target, globalTranslation, time, pivotSet);
    }
    data.GTRSM2GX(record.globalMatrix, globalTranslation, globalRotation, globalScaling);
}

// Builds a frame with its first axis toward the target, its second as close to the up direction as
// that allows and its third across both, then adds the post-target rotation. The translation
// passed in is the node's global position.
ZevAffineMatrix ZevAnimEvalClassic::AimAtTarget(ZevNode* node, ZevNode* target, const ZevVector4& translation,
                                                const ZevTime& time, int pivotSet)
{
    ZevAffineMatrix postTarget;
    postTarget.SetRotationOnly(node->GetPostTargetRotation());
    // Passing false evaluates the target without its own aim, so two nodes aimed at each other
    // stop after one step instead of calling each other for ever.
    const ZevVector4 targetPosition = GetNodeEvalState(target, time, pivotSet, false).globalMatrix.GetTranslation();
    ZevVector4 aim = targetPosition - translation;
    aim.Normalize();

    ZevVector4 up(0.0, 1.0, 0.0);
    // Stands in for up when the aim runs along it: an aim of (0, 1, 0) gives (0, 0, 1) and an aim
    // of (0, -1, 0) gives (0, 0, -1).
    ZevVector4 fallback(0.0, 0.0, aim[1]);
    if (ZevNode* upNode = node->GetTargetUp()) {
        up = GetNodeEvalState(upNode, time, pivotSet, false).globalMatrix.GetTranslation() - translation;
        fallback.Set(0.0, 0.0, 0.0);
    } else if (ZevObject* scene = node->GetScene()) {
        ZevGlobalSettings* settings = static_cast<ZevScene*>(scene)->GetGlobalSettings();
        if (settings) {
            ZevAffineMatrix axes;
            settings->GetAxisSystem().GetMatrix(axes);
            if (!axes.IsIdentity(kAimEpsilon)) {
                up = axes.TransformPoint(ZevVector4(0.0, 1.0, 0.0));
                fallback = axes.TransformPoint(ZevVector4(0.0, 0.0, up.DotProduct(aim)));
            }
        }
    }
    // The aim has unit length but up may not, so this length is the sine of their angle times the
    // length of up. Near zero the two are parallel and span no plane.
    if (aim.CrossProduct(up).Length() < kAimEpsilon)
        up = fallback;
    up.Normalize();
    ZevVector4 side = aim.CrossProduct(up);
    if (side.DotProduct(aim) < -kAimEpsilon)
        side.Set(-side[0], -side[1], -side[2], side[3]);
    // Crossing back makes up square to the aim. An aim of (1, 0, 0) and an up of (0.6, 0.8, 0)
    // give side (0, 0, 0.8) and up (0, 0.8, 0), which is why both are normalized again.
    up = side.CrossProduct(aim);
    if (up.DotProduct(side) < -kAimEpsilon)
        up.Set(-up[0], -up[1], -up[2], up[3]);
    up.Normalize();
    side.Normalize();

    ZevAffineMatrix rows;
    rows.SetRow(0, ZevVector4(aim[0], aim[1], aim[2], 0.0));
    rows.SetRow(1, ZevVector4(up[0], up[1], up[2], 0.0));
    rows.SetRow(2, ZevVector4(side[0], side[1], side[2], 0.0));
    return rows * postTarget;
}
