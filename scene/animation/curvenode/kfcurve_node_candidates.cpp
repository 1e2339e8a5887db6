// Candidate values: a total wanted at one time, split into what each layer's
// curves must hold, handed to the curves' candidate slots, keyed or reset,
// and snapshots of all candidate state of a layered node.

#include "scene/animation/curvenode/kfcurve_node.h"

#include "scene/animation/curvenode/kfcurve_node_values.h"
#include "scene/animation/kfcurve.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_alloc.h"
#include "scene/core/zev_quaternion.h"

#include <algorithm>
#include <new>

namespace {


// Three Euler angles (the matrix type's own order) as a quaternion.
ZevQuaternion EulerQuaternion(const double* angles)
{
    // The rotation goes through a matrix so that the angle order is the matrix type's own, the one
    // every Euler total in the functions below relies on.
    ZevAffineMatrix rotation;
    rotation.SetRotationOnly(ZevVector4(angles[0], angles[1], angles[2]));
    return rotation.GetQuaternionOnly();
}

// The child count is checked as well as the type because callers read three angles and index
// children 0 to 2 without a further test.
bool IsQuaternionNode(const KFCurveNode& node)
{
    return node.GetLayerType() == KFCurveNodeLayerType::Quaternion && node.GetChildCount() >= 3;
}

} // namespace

// ---- state

void KFCurveNode::SetCandidateValues(const double* values)
{
    // Four doubles are read whatever the channel count, so a shorter array must not be passed.
    // Null leaves the old values, and the time and both states stay as they were in either case.
    if (values)
        std::copy(values, values + 4, mCandidateValues);
}

void KFCurveNode::GetCandidate(ZevTime& time, double* values) const
{
    time = mCandidateTime;
    if (values)
        std::copy(mCandidateValues, mCandidateValues + 4, values);
}

int KFCurveNode::GetCandidateValueCount() const
{
    // A quaternion node counts three channels because its candidate is kept as Euler angles, not
    // as the four components its curves use. With an own curve that gives 1 + 3 = 4 values.
    const int channels = IsQuaternionNode(*this) ? 3 : GetChildCount();
    return std::min((mCurve ? 1 : 0) + channels, GetCandidateCapacity());
}

double* KFCurveNode::CopyCandidateValues(double* values) const
{
    // Returning the pointer unmoved is how a caller learns that nothing was written.
    if (mCandidateKeyState != kCandidateValid)
        return values;
    const int count = GetCandidateValueCount();
    std::copy(mCandidateValues, mCandidateValues + count, values);
    return values + count;
}

double* KFCurveNode::CopyCurveCandidates(double* values, ZevTime& time) const
{
    // The order is the own curve, then the children depth first, the same order in which
    // DistributeCurveCandidates reads values. Each curve overwrites the time, so the last one
    // visited decides it; a tree without curves leaves the time untouched.
    if (mCurve) {
        *values++ = mCurve->GetCandidateValue();
        time = mCurve->GetCandidateTime();
    }
    for (const KFCurveNode* child : mChildren)
        values = child->CopyCurveCandidates(values, time);
    return values;
}

void KFCurveNode::ResetNodeCandidates()
{
    if (mCurve)
        mCurve->ClearCandidate();
    // The infinite time stands for "no candidate"; KeyCandidate tests for it. The old numbers stay
    // in mCandidateValues, so they must not be read without checking the states first. Other
    // layers are not reached from here, only this node's children.
    mCandidateTime = ZevTime(ZevTime::kInfinite);
    mCandidateState = kCandidateNone;
    mCandidateKeyState = kCandidateNone;
    for (KFCurveNode* child : mChildren)
        child->ResetNodeCandidates();
}

bool KFCurveNode::ResetCandidates(int layerId, bool allLayers)
{
    const int id = GetEffectiveLayerId(layerId);
    KFCurveNode* node = this;
    while (node->mLayerId != id) {
        // The chain is sorted by rising layer id, so a larger next id proves that the layer is
        // missing. With layers 0, 2 and 5 and a wanted id of 3, the walk stops at 2. A missing
        // layer counts as success and nothing is reset, not even later layers when allLayers is
        // set.
        if (!node->mNextLayer || node->mNextLayer->mLayerId > id)
            return true;
        node = node->mNextLayer;
    }
    node->ResetNodeCandidates();
    if (allLayers) {
        // The links run forward only, so the later layers are collected first to be reset from the
        // last one back.
        ZevArray<KFCurveNode*> after;
        for (KFCurveNode* layer = node->mNextLayer; layer; layer = layer->mNextLayer)
            after.Add(layer);
        for (int i = after.GetCount() - 1; i >= 0; --i)
            after[i]->ResetNodeCandidates();
    }
    return true;
}

// ---- totals

void KFCurveNode::EulerTotalToChannels(double* total) const
{
    // Works in place and lengthens the total by one: the three angles after the own value become
    // four components. The array therefore needs a spare slot, which is why callers allocate
    // GetValueRoom() + 1. The quaternion is complete before the first write, so overwriting the
    // angles does no harm.
    const int first = mCurve ? 1 : 0;
    const ZevQuaternion q = EulerQuaternion(total + first);
    for (int k = 0; k < 4; ++k)
        total[first + k] = q[k];
}

int KFCurveNode::CandidateTotal(double* total) const
{
    const int count = GetChannelValueCount();
    const int first = mCurve ? 1 : 0;
    if (IsQuaternionNode(*this)) {
        // The stored angles become components here, so the caller gets one value per channel, as
        // ComputeLayerValue is given elsewhere. With an own curve, four stored values become five.
        std::copy(mCandidateValues, mCandidateValues + first + 3, total);
        EulerTotalToChannels(total);
        return first + 4;
    }
    if (count <= GetCandidateCapacity()) {
        std::copy(mCandidateValues, mCandidateValues + count, total);
        return count;
    }
    // Wider nodes keep only four values here; every channel holds its own.
    if (first)
        total[0] = mCandidateValues[0];
    double* channel = total + first;
    // SetCandidate left each child its own part of the total, so the pieces are joined again in
    // child order. The index is held at 3 because a node has only four slots.
    for (const KFCurveNode* child : mChildren) {
        const int channelCount = child->GetChannelValueCount();
        for (int k = 0; k < channelCount; ++k)
            *channel++ = child->mCandidateValues[std::min(k, 3)];
    }
    return count;
}

// ---- setting

const double* KFCurveNode::SetCandidate(ZevTime time, const double* total, int layerId)
{
    // Only the base layer accepts a total. The result points just past the values used, which lets
    // a parent hand the rest to the next child; a refused call uses none.
    if (mLayerId != 0 || !total)
        return total;
    const int id = GetEffectiveLayerId(layerId);
    time = WarpTime(time, false);
    const int first = mCurve ? 1 : 0;
    const bool quaternion = IsQuaternionNode(*this);

    // Channels without a key in any layer take the value as their default,
    // so the total shows at every time.
    const bool ownFlagged = !mParent && mCurve && KeyGetCount(true) == 0;
    // The own curve is flagged only on a node without a parent, because a child's curve is already
    // covered by its parent's loop over the channels.
    ZevArray<bool> flagged;
    bool anyFlagged = ownFlagged;
    for (int i = 0; i < GetChildCount(); ++i) {
        flagged.Add(ChannelKeyCountWithLayers(i) == 0);
        anyFlagged = anyFlagged || flagged[i];
    }
    if (anyFlagged) {
        // The caller's array is const and holds only three angles for a quaternion node, so the
        // conversion to four components needs a roomier copy.
        KFCurveNodeValues channelTotal(GetValueRoom() + 1);
        std::copy(total, total + first + (quaternion ? 3 : GetChannelValueCount() - first), channelTotal.Get());
        if (quaternion)
            EulerTotalToChannels(channelTotal.Get());
        KFCurveNodeValues layerValue(GetValueRoom() + 1);
        ComputeLayerValue(layerValue.Get(), channelTotal.Get(), time, id);
        if (KFCurveNode* layer = FindOrCreateLayer(id, true)) {
            if (ownFlagged && layer->mCurve) {
                layer->mCurve->SetValue(static_cast<float>(layerValue[0]));
                // The default now carries the value, so a leftover candidate on the same curve is
                // dropped.
                layer->mCurve->ClearCandidate();
            }
            int offset = first;
            for (int i = 0; i < GetChildCount(); ++i) {
                KFCurveNode* channel = layer->GetChild(i);
                if (flagged[i] && channel && channel->mCurve) {
                    channel->mCurve->SetValue(static_cast<float>(layerValue[offset]));
                    channel->mCurve->ClearCandidate();
                }
                // The offset moves on for skipped channels too, or later channels would read a
                // neighbour's value. With an own curve and three channels of one value each, the
                // third channel reads slot 3 even if the first two have keys.
                offset += GetChild(i)->GetChannelValueCount();
            }
        }
    }

    // In this state the total sits on the node and has not reached the layer's curves.
    // PushCandidateToLayer splits it later and moves the state to kCandidatePushed.
    mCandidateState = kCandidateSet;
    mCandidateKeyState = kCandidateValid;
    mCandidateTime = time;
    const int used = first + (quaternion ? 3 : GetChannelValueCount() - first);
    // A quaternion node stores the Euler angles as given; CandidateTotal converts them each time
    // the total is read back.
    std::copy(total, total + std::min(used, GetCandidateCapacity()), mCandidateValues);

    const double* next = total + first;
    if (quaternion) {
        const ZevQuaternion q = EulerQuaternion(next);
        for (int k = 0; k < 3; ++k) {
            const double component = q[k];
            GetChild(k)->SetCandidate(time, &component, 0);
        }
        // Three values of the total were used, the angles, although the children received
        // quaternion components.
        return next + 3;
    }
    for (KFCurveNode* child : mChildren)
        next = child->SetCandidate(time, next, 0);
    return next;
}

// Reads a layer's candidate without creating the layer. For a missing layer the values are worked
// out from the pending total, or are the identity value with the time left alone, and the result
// is null. For an existing layer a pending total is first pushed into its curves, so this call can
// change the node's candidate state.
KFCurveNode* KFCurveNode::GetCandidateForLayer(double* values, ZevTime& time, int layerId)
{
    const int id = GetEffectiveLayerId(layerId);
    KFCurveNode* wanted = FindLayer(id);
    const bool pending = mCandidateState == kCandidateSet && mCandidateKeyState == kCandidateValid;
    if (!wanted) {
        if (pending) {
            KFCurveNodeValues total(GetValueRoom() + 1);
            CandidateTotal(total.Get());
            time = mCandidateTime;
            ComputeLayerValue(values, total.Get(), mCandidateTime, id);
        } else {
            GetIdentityValue(values);
        }
        return nullptr;
    }
    if (pending)
        PushCandidateToLayer(id);
    wanted->CopyCurveCandidates(values, time);
    return wanted;
}

void KFCurveNode::PushCandidateToLayer(int layerId)
{
    // After a push the state is no longer kCandidateSet, so a second call does nothing until a new
    // total is set.
    if (mLayerId != 0 || mCandidateState != kCandidateSet || mCandidateKeyState != kCandidateValid)
        return;
    const int id = GetEffectiveLayerId(layerId);
    KFCurveNodeValues total(GetValueRoom() + 1);
    CandidateTotal(total.Get());
    KFCurveNodeValues layerValue(GetValueRoom() + 1);
    ComputeLayerValue(layerValue.Get(), total.Get(), mCandidateTime, id);
    // The candidate time is already the node's own (warped) time.
    SetLayerCurveCandidatesAt(mCandidateTime, layerValue.Get(), id);
    // This must follow the call above, which sets both states to kCandidateNone. The stored total
    // and time survive the push, so KeyCandidate can still split them anew.
    mCandidateState = kCandidatePushed;
    mCandidateKeyState = kCandidateValid;
}

const double* KFCurveNode::SetLayerCurveCandidates(ZevTime time, const double* values, int layerId)
{
    // Takes a scene time; code that already has the node's own time must use the At form, or the
    // warp is applied twice.
    return SetLayerCurveCandidatesAt(WarpTime(time, false), values, layerId);
}

const double* KFCurveNode::SetLayerCurveCandidatesAt(ZevTime time, const double* values, int layerId)
{
    // The curves are about to hold explicit values, so a total still waiting on the node must not
    // be pushed over them later.
    mCandidateState = kCandidateNone;
    mCandidateKeyState = kCandidateNone;
    const int id = GetEffectiveLayerId(layerId);
    KFCurveNode* layer = FindLayer(id);
    if (!layer) {
        EnsureLayer(id);
        layer = FindLayer(id);
    }
    // Without a layer the pointer comes back unmoved, which shows that no value was taken.
    return layer ? layer->DistributeCurveCandidates(time, values) : values;
}

const double* KFCurveNode::DistributeCurveCandidates(ZevTime time, const double* values)
{
    if (mCurve) {
        const float value = static_cast<float>(*values++);
        mCurve->SetCandidate(time, value);
        // A curve without keys takes the value as its default too. A curve with keys changes only
        // in its candidate slot until CandidateKey is called.
        if (mCurve->KeyGetCount() == 0)
            mCurve->SetValue(value);
    }
    for (KFCurveNode* child : mChildren)
        values = child->DistributeCurveCandidates(time, values);
    return values;
}

// ---- keying

void KFCurveNode::KeyCurveCandidates(int* hint, const uint8_t* mask, uint32_t interpolation, uint32_t tangentMode,
                                     int continuity, bool tangentOverride, ZevTime time, double span)
{
    if (mCurve && KFCurveNodeTakesPart(mask, 0))
        mCurve->CandidateKey(hint, interpolation, tangentMode, continuity, tangentOverride, time, span);
    for (int i = 0; i < GetChildCount(); ++i) {
        // The mask is shifted so that entry i here is entry 0 for child i, where the child's own
        // curve looks. For child 2, index 0 inside the child is index 2 of this node's mask.
        if (KFCurveNodeTakesPart(mask, i))
            GetChild(i)->KeyCurveCandidates(hint, mask ? mask + i : nullptr, interpolation, tangentMode, continuity,
                                            tangentOverride, time, span);
    }
}

bool KFCurveNode::KeyCandidateCurves(int* hint, int layerId, const uint8_t* mask, uint32_t interpolation,
                                     uint32_t tangentMode, int continuity, bool tangentOverride, ZevTime time,
                                     double span)
{
    if (KFCurveNode* layer = FindLayerIfEnabled(layerId))
        layer->KeyCurveCandidates(hint, mask, interpolation, tangentMode, continuity, tangentOverride, time, span);
    // A layer that is not found or not enabled is no failure; simply nothing is keyed.
    return true;
}

// The layer's value made the Euler triple closest to what the layer holds
// at the time.
void KFCurveNode::MakeLayerValueClosest(double* layerValue, ZevTime time, int layerId)
{
    KFCurveNodeValues current(GetValueRoom());
    const int first = mCurve ? 1 : 0;
    // The pointer difference is the number of values the evaluation wrote. With an own curve at
    // least 1 + 3 = 4 are needed; with fewer there is no full triple to compare with and the layer
    // value stays as it is.
    if (EvaluateLayer(current.Get(), time, layerId) - current.Get() >= first + 3)
        ClosestEuler(layerValue + first, layerValue + first, current.Get() + first);
}

// Settles a total and a time, turns them into the layer's own value, puts that into the curves'
// candidate slots and has the curves key it. Each path ends by resetting candidates from the base
// layer through all later ones, so a candidate is used up even when nothing could be keyed.
bool KFCurveNode::KeyCandidate(int* hint, int layerId, const uint8_t* mask, bool keyAtGivenTime,
                               uint32_t interpolation, uint32_t tangentMode, int continuity, bool tangentOverride,
                               ZevTime time, double span)
{
    const int id = GetEffectiveLayerId(layerId);
    const int room = GetValueRoom() + 1;
    KFCurveNodeValues neutral(room), total(room), layerValue(room);
    GetIdentityValue(neutral.Get());
    const bool quaternion = IsQuaternionBase();
    ZevTime candidateTime(ZevTime::kInfinite);
    if (HasValidCandidate()) {
        // A valid candidate in this state was written straight to the curves, so the total is read
        // from there. The time still comes from the node, hence the ignored output.
        if (mCandidateState == kCandidateNone) {
            ZevTime ignored;
            CopyCurveCandidates(total.Get(), ignored);
        } else {
            CandidateTotal(total.Get());
        }
        candidateTime = mCandidateTime;
    }

    // A time of the caller is a scene time; the candidate's is already the
    // node's own.
    const bool callerTime = !time.IsInfinite();
    // An infinite time from the caller means "use the candidate's time".
    if (!callerTime) {
        time = candidateTime;
    } else if (candidateTime.IsInfinite()) {
        // With no candidate the node's present value at the caller's time is the total. Evaluate
        // gets the unwarped time, so it must run before the warp below.
        candidateTime = time;
        Evaluate(total.Get(), time, nullptr, true);
        if (quaternion)
            EulerTotalToChannels(total.Get());
    }
    if (callerTime)
        time = WarpTime(time, false);

    const bool rotation = mLayerType == KFCurveNodeLayerType::EulerRotation;
    if (!keyAtGivenTime) {
        // This is still infinite only if there was neither a candidate nor a time from the caller,
        // so there is nothing to key.
        if (candidateTime.IsInfinite()) {
            ResetCandidates(0, true);
            return true;
        }
        // Many Euler triples describe one rotation, and splitting a total may give one far from
        // the curve's present angles. Taking the closest triple avoids needless turns between
        // keys.
        if (rotation && mCandidateState == kCandidateSet) {
            ComputeLayerValue(layerValue.Get(), total.Get(), time, id);
            MakeLayerValueClosest(layerValue.Get(), time, id);
        } else if (rotation || mCandidateState == kCandidateNone) {
            // The identity value goes in first so that any slot the evaluation does not write is
            // neutral rather than undefined.
            GetIdentityValue(layerValue.Get());
            EvaluateLayerCached(layerValue.Get(), time, id);
        } else {
            ComputeLayerValue(layerValue.Get(), total.Get(), time, id);
        }
    } else {
        if (time.IsInfinite()) {
            ResetCandidates(0, true);
            return true;
        }
        std::copy(neutral.Get(), neutral.Get() + room, layerValue.Get());
        if (rotation && mCandidateState == kCandidateSet)
            MakeLayerValueClosest(layerValue.Get(), time, id);
    }
    // The slots must be filled before keying, since CandidateKey is given no value. The time is
    // the node's own by now, so the form that does not warp is used.
    SetLayerCurveCandidatesAt(time, layerValue.Get(), id);
    KeyCandidateCurves(hint, id, mask, interpolation, tangentMode, continuity, tangentOverride, time, span);
    ResetCandidates(0, true);
    return true;
}

// ---- snapshots

KFCurveNodeSnapshot* KFCurveNodeSnapshot::Create() { return new (ZevMalloc(sizeof(KFCurveNodeSnapshot))) KFCurveNodeSnapshot(); }

void KFCurveNodeSnapshot::ClearLinks()
{
    // Children are taken by reference so that the links become null and the record can be filled
    // again.
    for (KFCurveNodeSnapshot*& child : children) {
        Destroy(child);
        child = nullptr;
    }
    Destroy(nextLayer);
    nextLayer = nullptr;
}

void KFCurveNodeSnapshot::Destroy(KFCurveNodeSnapshot* snapshot)
{
    while (snapshot) {
        // The next link is saved and cut before ClearLinks, which would otherwise destroy the rest
        // of the chain that this loop still has to walk. Layers are freed by the loop and only
        // children by recursion, so a long chain does not deepen the stack.
        KFCurveNodeSnapshot* next = snapshot->nextLayer;
        snapshot->nextLayer = nullptr;
        snapshot->ClearLinks();
        // Create builds the record with placement new in ZevMalloc memory, so the destructor call
        // and ZevFree are separate steps; delete would not match.
        snapshot->~KFCurveNodeSnapshot();
        ZevFree(snapshot);
        snapshot = next;
    }
}

void KFCurveNode::TakeSnapshot(KFCurveNodeSnapshot* snapshot)
{
    KFCurveNodeSnapshot* record = snapshot;
    for (KFCurveNode* node = this; node && record; node = node->mNextLayer) {
        // Frees what an earlier snapshot left in the record and makes its links null. The loop
        // relies on that: after the last layer, nextLayer is null and ends the walk.
        record->ClearLinks();
        record->layerId = node->mLayerId;
        record->candidateState = node->mCandidateState;
        record->candidateKeyState = node->mCandidateKeyState;
        std::copy(node->mCandidateValues, node->mCandidateValues + 4, record->candidateValues);
        record->candidateTime = node->mCandidateTime;
        record->curveCandidateValue = node->mCurve ? node->mCurve->GetCandidateValue() : 0.0;
        record->curveDefaultValue = node->mCurve ? node->mCurve->GetValue() : 0.0;
        record->curveCandidateTime = node->mCurve ? node->mCurve->GetCandidateTime() : ZevTime(ZevTime::kInfinite);
        // Room for four children; the others are left out.
        for (int i = 0; i < node->GetChildCount() && i < 4; ++i) {
            record->children[i] = KFCurveNodeSnapshot::Create();
            // The child walks its own layer chain in the same way, so each child record can head a
            // chain too.
            node->GetChild(i)->TakeSnapshot(record->children[i]);
        }
        if (node->mNextLayer)
            record->nextLayer = KFCurveNodeSnapshot::Create();
        record = record->nextLayer;
    }
}

void KFCurveNode::RestoreSnapshot(const KFCurveNodeSnapshot* snapshot, bool removeExtraLayers)
{
    if (!snapshot)
        return;
    // Records are matched by layer id and not by position, so layers added or removed since the
    // snapshot do not shift the others.
    auto recordOf = [snapshot](int id) -> const KFCurveNodeSnapshot* {
        for (const KFCurveNodeSnapshot* record = snapshot; record; record = record->nextLayer) {
            if (record->layerId == id)
                return record;
        }
        return nullptr;
    };
    if (removeExtraLayers && mLayerId == 0) {
        KFCurveNode* previous = this;
        // After a removal, previous stays where it is because its next link already names the
        // following layer. With layers 0, 1, 2, 3 and records for 0 and 2, layer 1 goes, 2 becomes
        // previous, then 3 goes.
        while (KFCurveNode* layer = previous->mNextLayer) {
            if (recordOf(layer->mLayerId)) {
                previous = layer;
                continue;
            }
            previous->mNextLayer = layer->mNextLayer;
            // Cut before Destroy so that the removed node no longer leads into the chain that
            // stays.
            layer->mNextLayer = nullptr;
            Destroy(layer);
            mBaseLayerNode->Notify(KFCurveNodeChange::Layers);
        }
    }
    for (KFCurveNode* node = this; node; node = node->mNextLayer) {
        const KFCurveNodeSnapshot* record = recordOf(node->mLayerId);
        if (!record)
            continue;
        node->mCandidateState = record->candidateState;
        node->mCandidateKeyState = record->candidateKeyState;
        std::copy(record->candidateValues, record->candidateValues + 4, node->mCandidateValues);
        node->mCandidateTime = record->candidateTime;
        if (node->mCurve) {
            node->mCurve->SetCandidate(record->curveCandidateTime, static_cast<float>(record->curveCandidateValue));
            node->mCurve->SetValue(static_cast<float>(record->curveDefaultValue));
        }
        // A child added since the snapshot has a null record, and the test at the top of this
        // method then leaves it unchanged. Children never drop extra layers here, as false is
        // passed.
        for (int i = 0; i < node->GetChildCount() && i < 4; ++i)
            node->GetChild(i)->RestoreSnapshot(record->children[i], false);
    }
}
