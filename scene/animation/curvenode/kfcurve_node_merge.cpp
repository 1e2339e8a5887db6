// The merge of a layered curve node into one layer: the layered total is
// sampled into temporary curves, which then replace or merge into the
// target layer or go to a destination node.

#include "scene/animation/curvenode/kfcurve_node_merge.h"

#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/curvenode/kfcurve_node_merge_settings.h"
#include "scene/animation/curvenode/kfcurve_node_merge_support.h"
#include "scene/animation/curvenode/kfcurve_node_values.h"
#include "scene/animation/filters/kfcurve_filter_constant_key_reducer.h"
#include "scene/animation/filters/kfcurve_filter_gimble_killer.h"
#include "scene/animation/filters/kfcurve_filter_unroll.h"
#include "scene/animation/kfcurve.h"

#include <algorithm>
#include <climits>

namespace {

// The result curves of a merge, one per channel, owned until handed on.
class MergedCurves {
public:
    MergedCurves() = default;
    // Copying is barred because two holders of the same pointers would both destroy the curves.
    MergedCurves(const MergedCurves&) = delete;
    MergedCurves& operator=(const MergedCurves&) = delete;
    ~MergedCurves()
    {
        for (KFCurve* curve : mCurves) {
            if (curve)
                curve->Destroy();
        }
    }

    // Takes the curves of the node's channels, leaving them without.
    void TakeFrom(KFCurveNode* node)
    {
        ZevArray<KFCurveNode*> channels;
        KFCurveNodeCollectChannels(node, channels);
        for (KFCurveNode* channel : channels) {
            mCurves.Add(channel->GetCurve());
            // The channel has to let go of the curve: its temporary node is destroyed soon
            // afterwards, while the pointer lives on in mCurves.
            channel->SetCurve(nullptr, false);
        }
    }

    int GetCount() const { return mCurves.GetCount(); }
    // An index past the end gives null, so callers with more channels than results need no check
    // of their own.
    KFCurve* Get(int index) const { return index < mCurves.GetCount() ? mCurves[index] : nullptr; }
    // The curve is the caller's from now on.
    KFCurve* Release(int index)
    {
        KFCurve* curve = Get(index);
        // A null covers the index past the end as well, so the slot is written only where it
        // exists. Clearing it stops the destructor from destroying a curve that now belongs to the
        // caller.
        if (curve)
            mCurves[index] = nullptr;
        return curve;
    }

private:
    ZevArray<KFCurve*> mCurves;
};

// Destroys a temporary node when its scope ends, whichever way it ends. The pointer may start null
// and be filled in later, as the merge does with its keyed node.
struct DestroyNodeOnExit {
    KFCurveNode* node;
    ~DestroyNodeOnExit() { KFCurveNode::Destroy(node); }
};

// The span holds no more samples than a curve can hold keys.
bool SampleCountFits(ZevTime start, ZevTime stop, ZevTime period)
{
    if (start > stop)
        return true;
    // The difference is taken in 128 bits, since the distance between two far apart 64-bit times
    // can overflow 64 bits.
    const __int128 span = static_cast<__int128>(stop.Get()) - start.Get();
    // The loop in MergeLayers also samples once past stop, hence the 2. From 0 to 100 with period
    // 30 it samples 0, 30, 60, 90 and 120, which is 100 / 30 + 2 = 5. The period must be above
    // zero, which the caller tests first.
    return span / period.Get() + 2 <= INT_MAX;
}

} // namespace

KFCurveNodeMergeOptions::KFCurveNodeMergeOptions() : offset(ZevTime::kTicksPerSecond / 120) {}

KFCurveNodeMergeSpan::KFCurveNodeMergeSpan()
    : start(ZevTime::kMinusInfinite), stop(ZevTime::kInfinite), period(ZevTime::kTicksPerSecond / 30)
{
}

// Merges all layers of the node into its layer 0 over the key interval of spanNode, or of the node
// itself without one. Only ReplaceTarget is passed, so the other layers are not neutralized or
// removed here.
bool KFCurveNode::MergeDefaultNode(KFCurveNode* node, KFCurveNode* spanNode)
{
    if (!node)
        return false;
    // The interval starts inverted. If it stays that way, start lies after stop and MergeLayers
    // takes its path without samples.
    ZevTime start(ZevTime::kInfinite);
    ZevTime stop(ZevTime::kMinusInfinite);
    (spanNode ? spanNode : node)->GetKeyInterval(start, stop);
    return node->MergeLayers(nullptr, 0, KFCurveNodeMergeFlag::ReplaceTarget, start, stop,
                             KFCurveNodeMergeSettings::GetMergePeriod(), nullptr, nullptr, true, nullptr);
}

// Works in three stages: the result is built in temporary clones, then the other layers are
// neutralized or removed as the flags ask, then the curves go to the destination and the target.
// This order matters, since the source layers must stay intact while they are sampled, and the
// results must land after the clearing or they could be cleared too. A period or span that cannot
// be sampled returns false before anything has changed.
bool KFCurveNode::MergeLayers(const ZevArray<int>* layerIds, int targetLayer, uint32_t flags, ZevTime start,
                              ZevTime stop, ZevTime period, KFCurveNode* destination, KFCurveNode* reference,
                              bool useTimeWarp, const KFCurveNodeMergeOptions* options)
{
    // A period of zero or less would sample forever.
    if (period.Get() <= 0 || !SampleCountFits(start, stop, period))
        return false;
    ZevArray<KFCurveNode*> baseChannels;
    KFCurveNodeCollectChannels(this, baseChannels);
    const int channelCount = baseChannels.GetCount();
    const int room = std::max(GetValueRoom(), channelCount);
    const bool keyBased = options && options->keyBased;
    MergedCurves results;

    // Stepped curves change value only at their keys, so with constant interpolation throughout,
    // regular sampling is not needed.
    if (keyBased && !layerIds && HasOnlyInterpolation(KFCurveKeyFlag::Constant, !reference)) {
        DestroyNodeOnExit stepped{Clone(false, false, true)};
        stepped.node->MergeStepLayers(*this, start, stop);
        results.TakeFrom(stepped.node);
    } else {
        ZevArray<KFCurveNodeKeyCursor> cursors;
        DestroyNodeOnExit keyed{nullptr};
        if (keyBased) {
            KFCurveNodeMakeKeyCursors(this, cursors);
            keyed.node = Clone(false, false, true);
        }
        ZevArray<KFCurveNode*> keyedChannels;
        KFCurveNodeCollectChannels(keyed.node, keyedChannels);
        // Two clones are filled side by side: sampled gets a key at every time visited, keyed only
        // at the layers' own key times.
        DestroyNodeOnExit sampled{Clone(false, false, true)};
        KFCurveNode* warp = useTimeWarp ? mTimeWarp : nullptr;
        ZevArray<KFCurveNode*> below;
        ZevArray<KFCurveNode*> above;
        // The split is needed only when solving against a reference; a plain merge folds the chain
        // directly.
        if (reference)
            SplitLayers(layerIds, targetLayer, below, above);
        ZevArray<int> channels;
        for (int c = 0; c < channelCount; ++c)
            channels.Add(c);

        KFCurveNodeValues value(room);
        KFCurveNodeValues previous(room);
        KFCurveNodeValues referenceValue(std::max(room, reference ? reference->GetValueRoom() : 0));
        KFCurveNodeValues warpValue(warp ? warp->GetValueRoom() : 1);
        const bool rotation = sampled.node->GetLayerType() == KFCurveNodeLayerType::EulerRotation;
        GetIdentityValue(previous.Get());

        // Times saturate: plus infinity plus anything stays plus infinity.
        const ZevTime offset = options ? options->offset : ZevTime(0);
        // The state of the walk: p is the last time sampled, regular the next grid time, keyTime
        // the next layer key, and preKey and postKey lie one offset to either side of a key.
        // Starting p one offset early makes start itself the first sample.
        ZevTime p = start - offset;
        ZevTime regular = start;
        ZevTime keyTime = start;
        ZevTime preKey = keyTime - offset;
        ZevTime postKey = keyTime + offset;
        ZevTime t = start;
        if (start <= stop) {
            do {
                t = regular;
                if (keyBased) {
                    // Picks the earliest pending time among the grid, the key and its two
                    // neighbours. With period 30, offset 5, start 0 and a key at 40, the samples
                    // fall at 0, 5, 30, 35, 40, 45 and 60. The close neighbours record the curve's
                    // course on each side of the key.
                    if (p < preKey && preKey < regular)
                        t = preKey;
                    else if (p < keyTime && keyTime < regular)
                        t = keyTime;
                    else if (p < postKey)
                        t = std::min(postKey, regular);
                }
                ZevTime evaluation = t;
                // EvaluateCurves returns the position past its last value, so the comparison asks
                // whether the warp gave any value. The warp changes only the time the layers are
                // read at; the key is still written at t.
                if (warp && warp->EvaluateCurves(warpValue.Get(), t) > warpValue.Get())
                    evaluation.SetSeconds(warpValue[0]);
                if (!reference) {
                    GetIdentityValue(value.Get());
                    EvaluateLayered(value.Get(), evaluation, layerIds);
                } else {
                    reference->EvaluateOwnLayer(referenceValue.Get(), evaluation, nullptr, false);
                    SolveLayerValue(value.Get(), referenceValue.Get(), evaluation, below, above, nullptr,
                                    previous.Get());
                }
                std::copy(value.Get(), value.Get() + room, previous.Get());
                // The solving branch has already chosen the nearest angles through previous, so
                // only a directly folded total needs it here.
                if (!reference && rotation)
                    sampled.node->MakeEulerClosest(value.Get(), value.Get(), t);
                if (keyBased && t == keyTime) {
                    for (int c : channels) {
                        KFCurve* curve = c < keyedChannels.GetCount() ? keyedChannels[c]->GetCurve() : nullptr;
                        if (curve)
                            curve->KeyAppendFast(t, static_cast<float>(value[c]));
                    }
                }
                sampled.node->SetKeysAtTime(t, value.Get());

                p = t;
                if (keyBased) {
                    if (t >= keyTime) {
                        // The next key is looked up only once the current one has been reached.
                        // The call also refills channels, which tells the next key sample which
                        // channels get a key.
                        keyTime = KFCurveNodeNextKeyTime(t, cursors, &channels);
                        // An infinite time means no further key and is kept as it is, because
                        // subtracting the offset could turn it into a finite time.
                        preKey = keyTime.IsInfinite() ? keyTime : keyTime - offset;
                    }
                    // This time moves on later than keyTime, so the sample just after a key is
                    // still taken when keyTime already points to the next one.
                    if (t >= postKey)
                        postKey = keyTime + offset;
                }
                // Samples taken for a key in between leave the grid time alone, so the regular
                // samples stay evenly spaced from start.
                if (t >= regular)
                    regular = regular + period;
            } while (t <= stop);
        } else if (KeyGetCount(true) == 0) {
            // Nothing to sample: the result curves keep the layers' static
            // total instead of falling back to 0.
            GetIdentityValue(value.Get());
            EvaluateLayered(value.Get(), ZevTime(0), layerIds);
            sampled.node->SetDefaultValues(value.Get());
            if (keyed.node)
                keyed.node->SetDefaultValues(value.Get());
        }

        // Options cannot be null where keyBased is true. Both steps work on the keyed and sampled
        // nodes together, so they must run before TakeFrom strips one of them of its curves.
        if (keyBased && options->fixTangents)
            FixTangents(keyed.node, sampled.node, options->offset, options->tolerance);
        if (keyBased && options->refine)
            RefineKeys(keyed.node, sampled.node, options->valueTolerance, options->subdivisions,
                       options->fixTangentsOnInsert != 0, options->offset, options->tolerance);
        results.TakeFrom(keyBased && !options->keepSamples ? keyed.node : sampled.node);
    }

    // The other layers.
    if (flags & KFCurveNodeMergeFlag::NeutralizeLayers) {
        KFCurve* neutral = KFCurve::Create();
        KFCurveNodeValues identity(room);
        GetIdentityValue(identity.Get());
        // Without a list the target is spared, as it is about to receive the result. With a list,
        // exactly the listed layers are neutralized, even the target if it is among them.
        const bool skipTarget = !layerIds && (flags & (KFCurveNodeMergeFlag::MergeIntoTarget |
                                                       KFCurveNodeMergeFlag::ReplaceTarget));
        for (KFCurveNode* layer = this; layer && neutral; layer = layer->mNextLayer) {
            if (layerIds ? layerIds->Find(layer->mLayerId) < 0 : (skipTarget && layer->mLayerId == targetLayer))
                continue;
            ZevArray<KFCurveNode*> layerChannels;
            KFCurveNodeCollectChannels(layer, layerChannels);
            for (int j = 0; j < layerChannels.GetCount() && j < room; ++j) {
                KFCurve* curve = layerChannels[j]->GetCurve();
                if (!curve)
                    continue;
                // One temporary curve serves all channels: it is given each channel's identity
                // value and then replaces that channel between start and stop, leaving keys
                // outside the span.
                neutral->SetValue(static_cast<float>(identity[j]));
                curve->Replace(*neutral, start, stop, false, true, ZevTime(0));
            }
        }
        if (neutral)
            neutral->Destroy();
    } else if ((flags & KFCurveNodeMergeFlag::RemoveLayers) && layerIds) {
        for (int id : *layerIds) {
            KFCurveNode* layer = FindLayer(id);
            if (!layer || ((flags & KFCurveNodeMergeFlag::MergeIntoTarget) && id == targetLayer))
                continue;
            // The base layer cannot be unlinked from its own chain, so its curves are emptied
            // instead.
            if (id != 0) {
                RemoveLayer(id, true);
                continue;
            }
            ZevArray<KFCurveNode*> layerChannels;
            KFCurveNodeCollectChannels(layer, layerChannels);
            for (KFCurveNode* channel : layerChannels) {
                if (channel->GetCurve())
                    channel->GetCurve()->KeyClear();
            }
        }
    }

    // The result curves.
    const bool targetTakes = (flags & (KFCurveNodeMergeFlag::MergeIntoTarget | KFCurveNodeMergeFlag::ReplaceTarget)) != 0;
    if (destination) {
        ZevArray<KFCurveNode*> destinationChannels;
        KFCurveNodeCollectChannels(destination, destinationChannels);
        for (int j = 0; j < destinationChannels.GetCount() && j < results.GetCount(); ++j) {
            if (!results.Get(j))
                continue;
            // The target needs the curves too: the destination gets copies.
            KFCurve* curve = targetTakes ? results.Get(j)->Copy() : results.Release(j);
            if (curve)
                destinationChannels[j]->ReplaceCurve(curve);
        }
    }
    // The target is looked up only now, because the removal above may have destroyed layers and an
    // earlier pointer could be stale.
    KFCurveNode* target = FindLayer(targetLayer);
    if (target && (flags & KFCurveNodeMergeFlag::MergeIntoTarget)) {
        // The clone only carries the result curves into ReplaceKeys, which limits the change to
        // start through stop. It owns the released curves and is destroyed at the end of the
        // scope.
        DestroyNodeOnExit merged{target->Clone(false, false, false)};
        ZevArray<KFCurveNode*> mergedChannels;
        KFCurveNodeCollectChannels(merged.node, mergedChannels);
        for (int j = 0; j < mergedChannels.GetCount(); ++j)
            mergedChannels[j]->SetCurve(results.Release(j), true);
        target->ReplaceKeys(*merged.node, start, stop, false, true, ZevTime(0));
    } else if (target && (flags & KFCurveNodeMergeFlag::ReplaceTarget)) {
        ZevArray<KFCurveNode*> targetChannels;
        KFCurveNodeCollectChannels(target, targetChannels);
        for (int j = 0; j < targetChannels.GetCount(); ++j) {
            KFCurve* curve = results.Release(j);
            if (!curve)
                continue;
            // Colour and tag belong to the channel's look and bookkeeping rather than to the
            // merge, so they are carried over before SetCurve puts the new curve in place of the
            // old one.
            if (KFCurve* old = targetChannels[j]->GetCurve()) {
                float color[3];
                old->GetColor(color);
                curve->SetColor(color);
                curve->SetTag(old->GetTag());
            }
            targetChannels[j]->SetCurve(curve, true);
        }
    }
    return true;
}

// ---- the steps after a merge

void KFCurveNodeFilterRotationAfterMerge(KFCurveNode* node, ZevTime start, ZevTime stop)
{
    if (!node)
        return;
    // The settings choose one filter at most; any other value leaves the rotation as merged. Both
    // filters are confined to the merged span.
    switch (KFCurveNodeMergeSettings::GetRotationFilterAfterMerge()) {
    case KFCurveNodeMergeSettings::kGimbleKiller: {
        KFCurveFilterGimbleKiller filter;
        filter.SetStart(start);
        filter.SetStop(stop);
        filter.Apply(node, true);
        break;
    }
    case KFCurveNodeMergeSettings::kUnroll: {
        KFCurveFilterUnroll filter;
        filter.SetStart(start);
        filter.SetStop(stop);
        filter.Apply(node, true);
        break;
    }
    default:
        break;
    }
}

// Runs the constant key reducer over the merged span, as regular sampling can leave many keys that
// carry no change. All tolerances come from the shared merge settings at the time of the call,
// with separate ones for translation, rotation, scaling and the rest. A null node is ignored.
void KFCurveNodeReduceKeysAfterMerge(KFCurveNode* node, ZevTime start, ZevTime stop)
{
    if (!node)
        return;
    KFCurveFilterConstantKeyReducer reducer;
    reducer.SetStart(start);
    reducer.SetStop(stop);
    reducer.SetKeepOneKey(KFCurveNodeMergeSettings::GetKeepOneKey());
    reducer.SetTranslationTolerance(KFCurveNodeMergeSettings::GetTranslationTolerance());
    reducer.SetRotationTolerance(KFCurveNodeMergeSettings::GetRotationTolerance());
    reducer.SetScalingTolerance(KFCurveNodeMergeSettings::GetScalingTolerance());
    reducer.SetOtherTolerance(KFCurveNodeMergeSettings::GetOtherTolerance());
    reducer.Apply(node, true);
}
