/*
 * Caches node transforms and property values for one current time and recomputes them only when
 * they are stale or forced. A query for a value first moves the state to its time, which marks the
 * records stale if the time changed, then finds or makes the record and calls the virtual
 * evaluation when needed. A node's stale ancestors are evaluated from the top down before the node
 * itself. Changes come in through the flush functions, which only mark records stale and leave the
 * work to the next query. The state exists from Construct to Destruct, and value queries need it.
 */
#include "scene/animation/zev_anim_evaluator.h"

#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/animation/zev_transform.h"
#include "scene/core/zev_alloc.h"
#include "scene/core/zev_manager.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_node.h"

#include <new>

// ---- state

void ZevAnimEvalState::SetTime(const ZevTime& time)
{
    if (time == mTime)
        return;
    // Records are only marked, so references handed out earlier keep their address. Value queries
    // all come through here, so alternating between two times evaluates everything asked for again
    // at each switch.
    mTime = time;
    for (auto& entry : mNodes)
        entry.second.upToDate = false;
    for (auto& entry : mProperties)
        entry.second.upToDate = false;
}

void ZevAnimEvalState::Reset()
{
    // The records themselves are freed, so references and pointers obtained from earlier queries
    // must not be used afterwards.
    mTime = ZevTime(ZevTime::kInfinite);
    mNodes.clear();
    mProperties.clear();
    mCurveNodes.clear();
}

ZevPropertyEvalState& ZevAnimEvalState::GetPropertyValue(const ZevProperty& property)
{
    auto found = mProperties.find(property);
    // A record whose object was destroyed belongs to another property now.
    if (found != mProperties.end() && found->second.owner)
        return found->second;
    // Replacing the whole record drops the old value and flag. An invalid property leaves the
    // owner null, so its record is made again on each request and holds no value.
    ZevPropertyEvalState& record = mProperties[property];
    record = ZevPropertyEvalState();
    if (property.IsValid()) {
        record.owner = property.GetZevObject();
        record.value.reset(ZevPropertyValue::Create(nullptr, static_cast<ZevValueType>(
                                                                 property.GetPropertyDataType().GetType())));
    }
    return record;
}

namespace {

// Still the layer's curve node of the property: alive (the reference is
// not null), in the layer and connected to the property.
bool StillAnimatesInLayer(const ZevAnimCurveNode* node, const ZevProperty& property, const ZevAnimLayer* layer)
{
    if (!node)
        return false;
    // A curve node moved to another layer may still drive the property, and one connected to
    // another property may still sit in the layer, so neither connection alone is enough.
    const ZevProperty& root = node->GetRootProperty();
    return root.IsConnectedDstObject(layer) && root.IsConnectedDstProperty(property);
}

} // namespace

ZevAnimCurveNode* ZevAnimEvalState::GetLayerCurveNode(const ZevProperty& property, ZevAnimLayer* layer)
{
    auto entry = mCurveNodes.find(property);
    if (entry != mCurveNodes.end()) {
        auto hit = entry->second.find(layer);
        if (hit != entry->second.end()) {
            ZevAnimCurveNode* cached = hit->second;
            if (StillAnimatesInLayer(cached, property, layer))
                return cached;
            entry->second.erase(hit);
        }
    }
    ZevAnimCurveNode* node = property.FindCurveNodeInLayer(layer);
    if (node)
        mCurveNodes[property][layer] = node;
    return node;
}

void ZevAnimEvalState::Invalidate(const ZevProperty& property)
{
    auto found = mProperties.find(property);
    if (found != mProperties.end())
        found->second.upToDate = false;
    mCurveNodes.erase(property);
}

ZevNodeEvalState& ZevAnimEvalState::GetNodeTransform(ZevNode* node)
{
    auto found = mNodes.find(node);
    if (found != mNodes.end() && found->second.node)
        return found->second;
    // The address may have belonged to a destroyed node, so the record is reset whole; an old
    // upToDate flag would pass the old matrices off as the new node's. A null node leaves the
    // reference null, so its record is made anew on each request.
    ZevNodeEvalState& record = mNodes[node];
    record = ZevNodeEvalState();
    record.node = node;
    record.transformData = node ? &node->GetTransformData() : nullptr;
    return record;
}

ZevNodeEvalState* ZevAnimEvalState::FindNodeTransform(const ZevNode* node)
{
    auto found = mNodes.find(node);
    if (found == mNodes.end())
        return nullptr;
    // The node it was made for is gone.
    if (!found->second.node) {
        mNodes.erase(found);
        return nullptr;
    }
    return &found->second;
}

// ---- evaluator

void ZevAnimEvaluator::Construct(const ZevObject* cloneSource)
{
    ZevObject::Construct(cloneSource);
    // The memory comes from ZevMalloc, so Destruct has to run the destructor itself and return it
    // with ZevFree; a plain delete would not match.
    mState = new (ZevMalloc(sizeof(ZevAnimEvalState))) ZevAnimEvalState();
}

void ZevAnimEvaluator::Destruct(bool recursive)
{
    ZevObject* scene = GetScene();
    if (scene && static_cast<ZevScene*>(scene)->GetAnimationEvaluator() == this)
        static_cast<ZevScene*>(scene)->SetAnimationEvaluator(nullptr);
    if (mState) {
        mState->~ZevAnimEvalState();
        ZevFree(mState);
        mState = nullptr;
    }
    ZevObject::Destruct(recursive);
}

void ZevAnimEvaluator::EvaluateNodeTransform(ZevNodeEvalState& record, ZevNode* /*node*/, const ZevTime& /*time*/,
                                             int /*pivotSet*/, bool /*applyTarget*/)
{
    // The arithmetic belongs to the concrete evaluator; the base only
    // keeps the bookkeeping honest.
    record.upToDate = true;
}

void ZevAnimEvaluator::EvaluatePropertyValue(ZevPropertyEvalState& record, const ZevProperty& /*property*/,
                                             const ZevTime& /*time*/)
{
    record.upToDate = true;
}

ZevAnimEvalState* ZevAnimEvaluator::GetEvalState(const ZevTime& time)
{
    if (mState)
        mState->SetTime(time);
    return mState;
}

ZevNodeEvalState& ZevAnimEvaluator::GetNodeEvalState(ZevNode* node, const ZevTime& time, int pivotSet,
                                                     bool applyTarget, bool force)
{
    // The reference stays good while ancestors are evaluated, since inserting into an
    // unordered_map never moves its elements. The pivot set and target flag are no part of the
    // key, so a current record is returned as it was evaluated, whatever these arguments say now.
    // Force recomputes this node but not ancestors that are current.
    ZevNodeEvalState& record = GetEvalState(time)->GetNodeTransform(node);
    if (!record.upToDate || force) {
        EvaluateStaleAncestors(node, time, pivotSet, applyTarget);
        EvaluateNodeTransform(record, node, time, pivotSet, applyTarget);
    }
    return record;
}

void ZevAnimEvaluator::EvaluateStaleAncestors(ZevNode* node, const ZevTime& time, int pivotSet, bool applyTarget)
{
    ZevNode* parent = node ? node->GetParent() : nullptr;
    if (!parent || mState->GetNodeTransform(parent).upToDate)
        return;
    struct Pending {
        ZevNode* node;
        ZevNodeEvalState* record;
    };
    ZevArray<Pending> stale;
    // Collected from the node upwards: for a chain root, A, B, node with only root current, the
    // list is B, A. Walking it backwards evaluates A before B, so each finds its parent's matrix
    // ready.
    for (; parent; parent = parent->GetParent()) {
        ZevNodeEvalState& record = mState->GetNodeTransform(parent);
        if (record.upToDate)
            break;
        stale.Add(Pending{parent, &record});
    }
    // Records are never moved by later insertions, so the pointers hold.
    for (int i = stale.GetCount() - 1; i >= 0; --i) {
        // Evaluating one entry may look up an aim target that hangs below a later entry, which
        // brings that later entry up to date early.
        if (!stale[i].record->upToDate)
            EvaluateNodeTransform(*stale[i].record, stale[i].node, time, pivotSet, applyTarget);
    }
    stale.Clear();
}

const ZevAffineMatrix& ZevAnimEvaluator::GetNodeGlobalTransform(ZevNode* node, const ZevTime& time, int pivotSet,
                                                                bool applyTarget, bool force)
{
    // The reference points into the cached record, so a later evaluation of the node changes what
    // it shows; copy the matrix to keep it.
    return GetNodeEvalState(node, time, pivotSet, applyTarget, force).globalMatrix;
}

const ZevAffineMatrix& ZevAnimEvaluator::GetNodeLocalTransform(ZevNode* node, const ZevTime& time, int pivotSet,
                                                               bool applyTarget, bool force)
{
    return GetNodeEvalState(node, time, pivotSet, applyTarget, force).localMatrix;
}

const ZevVector4& ZevAnimEvaluator::GetNodeLocalTranslation(ZevNode* node, const ZevTime& time, int pivotSet,
                                                            bool applyTarget, bool force)
{
    return GetNodeEvalState(node, time, pivotSet, applyTarget, force).localTranslation;
}

const ZevVector4& ZevAnimEvaluator::GetNodeLocalRotation(ZevNode* node, const ZevTime& time, int pivotSet,
                                                         bool applyTarget, bool force)
{
    // The classic evaluator leaves the blended and limited angles here; an aim at a target shows
    // only in the matrices.
    return GetNodeEvalState(node, time, pivotSet, applyTarget, force).localRotation;
}

const ZevVector4& ZevAnimEvaluator::GetNodeLocalScaling(ZevNode* node, const ZevTime& time, int pivotSet,
                                                        bool applyTarget, bool force)
{
    return GetNodeEvalState(node, time, pivotSet, applyTarget, force).localScaling;
}

ZevPropertyEvalState& ZevAnimEvaluator::GetPropertyEvalState(const ZevProperty& property, const ZevTime& time,
                                                             bool force)
{
    ZevPropertyEvalState& record = GetEvalState(time)->GetPropertyValue(property);
    if (!record.upToDate || force)
        EvaluatePropertyValue(record, property, time);
    return record;
}

ZevPropertyValue* ZevAnimEvaluator::GetPropertyValue(const ZevProperty& property, const ZevTime& time, bool force)
{
    return GetPropertyEvalState(property, time, force).value.get();
}

ZevAnimCurveNode* ZevAnimEvaluator::GetPropertyCurveNode(const ZevProperty& property, ZevAnimLayer* layer)
{
    return mState ? mState->GetLayerCurveNode(property, layer) : nullptr;
}

void ZevAnimEvaluator::Flush(const ZevProperty& property)
{
    if (!mState)
        return;
    mState->Invalidate(property);
    // A node's transform is read from its properties: animation connected
    // to or taken from one changes the node and what hangs below it.
    ZevObject* owner = property.IsValid() ? property.GetZevObject() : nullptr;
    // Any property of a node counts, not just the three transform ones, since others such as the
    // inherit type and the limit switches feed the result too.
    if (owner && owner->GetClassId().Is(ZevNode::ClassId))
        FlushSubtree(static_cast<ZevNode*>(owner));
}

void ZevAnimEvaluator::ComputeLocalTRSFromGlobal(ZevVector4& translation, ZevVector4& rotation,
                                                 ZevVector4& scaling, ZevNode* node,
                                                 const ZevAffineMatrix& wantedGlobal, const ZevTime& time,
                                                 int pivotSet, bool applyTarget, bool force)
{
    // The node is evaluated here to have its transform data at hand. The results go to the caller
    // only: they are not stored in the record or the node, and no limits are applied to them.
    ZevNodeEvalState& record = GetNodeEvalState(node, time, pivotSet, applyTarget, force);
    ZevNode* parent = node ? node->GetParent() : nullptr;
    ZevAffineMatrix local = wantedGlobal;
    if (parent) {
        // The parent is brought up to date but never forced.
        const ZevAffineMatrix& parentGlobal = GetNodeEvalState(parent, time, pivotSet, applyTarget, false).globalMatrix;
        // Takes the parent's part off: with the parent at (10, 0, 0) and (12, 5, 0) wanted,
        // neither rotated nor scaled, the local translation is (2, 5, 0).
        local = parentGlobal.Inverse() * wantedGlobal;
    }
    ZevAffineMatrix rotationOnly;
    rotationOnly.SetRotation(local.GetRotation());
    scaling = local.GetScaling();
    ZevAffineMatrix scalingOnly;
    scalingOnly.SetScaling(scaling);
    if (record.transformData) {
        record.transformData->LRM2DoF(rotation, rotationOnly, false);
        record.transformData->LT2DoF(translation, local.GetTranslation(), rotationOnly, scalingOnly);
    } else {
        rotation = local.GetRotation();
        translation = local.GetTranslation();
    }
}

void ZevAnimEvaluator::Reset()
{
    ResetState();
    ZevManager* manager = GetZevManager();
    if (!manager)
        return;
    // Only an evaluator already made: asking for it would create one.
    ZevObject* fallback = manager->PeekDefaultAnimationEvaluator();
    if (fallback && fallback != this)
        static_cast<ZevAnimEvaluator*>(fallback)->ResetState();
}

void ZevAnimEvaluator::Flush(const ZevNode* node)
{
    if (!mState)
        return;
    // Only this record is marked; those of the nodes below keep their flags and matrices, and
    // FlushSubtree is the one that reaches them.
    if (ZevNodeEvalState* record = mState->FindNodeTransform(node))
        record->upToDate = false;
}

void ZevAnimEvaluator::FlushSubtree(const ZevNode* node) { FlushRecordsBelow(node, false); }

void ZevAnimEvaluator::FlushMovedSubtree(const ZevNode* node) { FlushRecordsBelow(node, true); }

void ZevAnimEvaluator::FlushRecordsBelow(const ZevNode* node, bool descendStale)
{
    // A node is evaluated only after its parent, so a node without a record
    // has none below it, and (between moves) a stale node has only stale
    // nodes below it.
    // Nothing evaluated yet below a node without a record (as while a
    // file is read): no walk, no list.
    if (!mState || !node || !mState->FindNodeTransform(node))
        return;
    ZevArray<const ZevNode*> pending;
    pending.Add(node);
    while (!pending.IsEmpty()) {
        const ZevNode* current = pending[pending.GetCount() - 1];
        pending.RemoveLast();
        ZevNodeEvalState* record = mState->FindNodeTransform(current);
        if (!record)
            continue;
        // The old flag is saved before it is overwritten because it decides the descent. With A
        // stale and its child B current, FlushSubtree on A stops at A, while FlushMovedSubtree
        // goes on and marks B.
        const bool wasUpToDate = record->upToDate;
        record->upToDate = false;
        if (!wasUpToDate && !descendStale)
            continue;
        for (int i = current->GetChildCount() - 1; i >= 0; --i)
            pending.Add(current->GetChild(i));
    }
    pending.Clear();
}

ZevTime ZevAnimEvaluator::ValidateTime(const ZevTime& time) const
{
    ZevObject* scene = GetScene();
    ZevAnimStack* stack = scene ? static_cast<ZevScene*>(scene)->GetCurrentAnimationStack() : nullptr;
    if (!stack)
        return ZevTime();
    const ZevTimeSpan span = stack->GetLocalTimeSpan();
    // Both ends belong to the span: with 1 s to 3 s, a time of 0.5 s becomes 1 s, 4 s becomes 3 s,
    // and 1 s, 2 s and 3 s come back unchanged.
    if (time < span.GetStart())
        return span.GetStart();
    if (time > span.GetStop())
        return span.GetStop();
    return time;
}
