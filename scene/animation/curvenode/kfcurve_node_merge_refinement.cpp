// The pieces of the layer merge that make curves keyed only where the
// layers are: the key-time cursors, the merge of stepped (constant) layers,
// the tangent fix and the adaptive insertion of keys.

#include "scene/animation/curvenode/kfcurve_node.h"

#include "scene/animation/curvenode/kfcurve_node_merge_support.h"
#include "scene/animation/curvenode/kfcurve_node_values.h"
#include "scene/animation/kfcurve.h"

#include <algorithm>
#include <cmath>

namespace {

using Flag = KFCurveKeyFlag;

// The step of the stepped merge and the shortest interval refined.
ZevTime OneHundredTwentieth()
{
    // Whole-number division, so the step is cut down to a whole tick. Interval compares its own
    // step with this same value.
    return ZevTime(ZevTime::kTicksPerSecond / 120);
}

// Both operands become double before the division; in whole ticks, any offset shorter than a
// second would give 0 and FixKeyTangents would divide by it.
double TicksAsSeconds(int64_t ticks) { return static_cast<double>(ticks) / static_cast<double>(ZevTime::kTicksPerSecond); }

// The value is narrowed to float here, so a key may differ slightly from the double it was sampled
// as. Fields other than time and value keep the defaults of KFCurveKeyData.
KFCurveKeyData MergedKey(ZevTime time, double value)
{
    KFCurveKeyData key;
    key.time = time;
    key.value = static_cast<float>(value);
    return key;
}

// Key i of the reduced curve takes the sampled curve's slopes, user and
// broken, when its derivatives stray from them by more than the tolerance.
// The first key is compared on its right side only, the last on its left.
void FixKeyTangents(KFCurve* reduced, KFCurve* sampled, int i, ZevTime offset, double tolerance, int* hint)
{
    // An offset below one tick is refused because the slopes are divided by it.
    if (!reduced || !sampled || offset.Get() < 1 || i < 0 || i >= reduced->KeyGetCount())
        return;
    const int last = reduced->KeyGetCount() - 1;
    const double v = reduced->KeyGetValue(i);
    const ZevTime t = reduced->KeyGetTime(i);
    // Slopes are per second, hence the conversion. With an offset of 0.01 s, a key value of 10 and
    // a sampled value of 9.5 just before it, the left slope is 0.5 / 0.01 = 50.
    const double d = TicksAsSeconds(offset.Get());
    double left = 0.0;
    double right = 0.0;
    bool stray = false;
    if (i > 0) {
        left = (v - sampled->Evaluate(t - offset, hint)) / d;
        stray = stray || std::fabs(left - reduced->KeyGetLeftDerivative(i)) > tolerance;
    }
    if (i < last) {
        right = (sampled->Evaluate(t + offset, hint) - v) / d;
        stray = stray || std::fabs(right - reduced->KeyGetRightDerivative(i)) > tolerance;
    }
    // A lone key is both first and last, so neither side is compared and it leaves here unchanged.
    if (!stray)
        return;
    // Both sides are written even if only one strays. On the first key the left slope is written
    // as 0, and on the last key the right one, since those sides were not measured.
    reduced->KeySetTangentMode(i, Flag::TangeantUserBreak);
    reduced->KeySetLeftDerivative(i, static_cast<float>(left));
    reduced->KeySetRightDerivative(i, static_cast<float>(right));
}

// One refinement: the curves, their hints, and the siblings that take the
// same inserted keys.
struct KeyRefinement {
    KFCurve* reduced;
    KFCurve* sampled;
    const ZevArray<KFCurve*>* siblingReduced;
    const ZevArray<KFCurve*>* siblingSampled;
    double valueTolerance;
    int subdivisions;
    bool fixTangentsOnInsert;
    ZevTime offset;
    double tolerance;
    int reducedHint = 0;
    int sampledHint = 0;

    void InsertAt(ZevTime s, double value)
    {
        // The index KeyAdd returns is what the tangent fix works on, so the fix has to follow the
        // insertion. Only the new key is fixed; the keys beside it keep their tangents.
        const int index = reduced->KeyAdd(s, MergedKey(s, value), &reducedHint);
        if (index >= 0 && fixTangentsOnInsert)
            FixKeyTangents(reduced, sampled, index, offset, tolerance, &sampledHint);
        if (!siblingReduced || !siblingSampled)
            return;
        // The two lists are paired by position. Each sibling gets a key at the same time but with
        // the value of its own sampled curve, and its tangents are not fixed here.
        const int count = std::min(siblingReduced->GetCount(), siblingSampled->GetCount());
        for (int k = 0; k < count; ++k) {
            KFCurve* r = (*siblingReduced)[k];
            KFCurve* q = (*siblingSampled)[k];
            if (r && q)
                r->KeyAdd(s, MergedKey(s, q->Evaluate(s)));
        }
    }

    // Tests the inner division points of [a, b] and inserts a key where the curves differ too
    // much, then repeats on the part before that key. With 4 subdivisions over 0 to 400 the points
    // are 100, 200 and 300; a key inserted at 200 leads on to 100..200.
    void Interval(int64_t a, int64_t b)
    {
        const int n = subdivisions;
        if (n < 2 || a >= b)
            return;
        const int64_t step = (b - a) / n;
        // This ends the recursion, as each level is at most half as long as the one above. With 2
        // subdivisions, a span of 1/30 s is tested at its middle (step 1/60 s), but its halves
        // have a step of 1/120 s and are left alone.
        if (step <= OneHundredTwentieth().Get())
            return;
        for (int g = 0; g <= n - 2; ++g) {
            const int64_t s = a + (g + 1) * step;
            const double wanted = sampled->Evaluate(ZevTime(s), &sampledHint);
            const double have = reduced->Evaluate(ZevTime(s), &reducedHint);
            // Written as a negated comparison so that a NaN difference also counts as close enough
            // and inserts nothing.
            if (!(std::fabs(have - wanted) > valueTolerance))
                continue;
            InsertAt(ZevTime(s), wanted);
            Interval(a + g * step, s);
            // The part after a point is normally reached through the next point; the last point
            // has no successor, so its right-hand part is refined here.
            if (g == n - 2)
                Interval(s, s + step);
        }
    }

    // The key count is read again on each turn because Interval adds keys to the curve being
    // walked. New keys fall between keys i - 1 and i, so the next turn starts from the first of
    // them.
    void Run()
    {
        // Keys inserted on the way are walked too.
        for (int i = 1; i < reduced->KeyGetCount(); ++i)
            Interval(reduced->KeyGetTime(i - 1).Get(), reduced->KeyGetTime(i).Get());
    }
};

// The layered value of the source at a time, from the neutral value.
void StepLayeredValue(KFCurveNode& source, double* values, ZevTime time)
{
    source.GetIdentityValue(values);
    source.EvaluateLayered(values, time);
}

} // namespace

// ---- the key-time cursors

void KFCurveNodeCollectChannels(KFCurveNode* node, ZevArray<KFCurveNode*>& channels)
{
    if (!node)
        return;
    if (node->GetChildCount() == 0) {
        channels.Add(node);
        return;
    }
    if (node->GetCurve())
        channels.Add(node);
    for (int i = 0; i < node->GetChildCount(); ++i)
        KFCurveNodeCollectChannels(node->GetChild(i), channels);
}

// Appends one cursor per curve, over the base and the layers after it. The channel number is the
// position within the layer's own list, so the same channel has the same number in layers of equal
// shape, and a channel without a curve still uses up its number.
void KFCurveNodeMakeKeyCursors(KFCurveNode* base, ZevArray<KFCurveNodeKeyCursor>& cursors)
{
    for (KFCurveNode* layer = base; layer; layer = layer->GetNextLayer()) {
        ZevArray<KFCurveNode*> channels;
        KFCurveNodeCollectChannels(layer, channels);
        // A layer with more than four channels is left out as a whole and adds no key times.
        if (channels.GetCount() > 4)
            continue;
        for (int c = 0; c < channels.GetCount(); ++c) {
            KFCurveNodeKeyCursor cursor;
            cursor.curve = channels[c]->GetCurve();
            cursor.channel = c;
            if (cursor.curve)
                cursors.Add(cursor);
        }
    }
}

// Returns the earliest key time after t, or kInfinite when no cursor has a key left, in which case
// the channel list is not cleared. Cursors only move forward, so successive calls on the same
// cursors need times that do not decrease.
ZevTime KFCurveNodeNextKeyTime(ZevTime t, ZevArray<KFCurveNodeKeyCursor>& cursors, ZevArray<int>* channels)
{
    int64_t best = ZevTime::kInfinite;
    for (KFCurveNodeKeyCursor& cursor : cursors) {
        const int keys = cursor.curve->KeyGetCount();
        while (cursor.next < keys && cursor.curve->KeyGetTime(cursor.next) <= t)
            ++cursor.next;
        if (cursor.next >= keys)
            continue;
        const int64_t candidate = cursor.curve->KeyGetTime(cursor.next).Get();
        if (candidate > best)
            continue;
        // An earlier time drops the channels gathered for the later one, while a tie adds to them.
        // Keys at 10 on channel 2, then at 8 on channels 1 and 0, give {2}, {1} and at last {0,
        // 1}.
        if (channels && candidate < best)
            channels->Clear();
        best = candidate;
        if (channels && channels->Find(cursor.channel) < 0) {
            int at = 0;
            while (at < channels->GetCount() && (*channels)[at] < cursor.channel)
                ++at;
            channels->InsertAt(at, &cursor.channel);
        }
    }
    return ZevTime(best);
}

// ---- stepped layers

void KFCurveNode::MergeStepLayers(KFCurveNode& source, ZevTime start, ZevTime stop)
{
    const ZevTime step = OneHundredTwentieth();
    ZevArray<KFCurveNode*> targets;
    KFCurveNodeCollectChannels(this, targets);
    ZevArray<KFCurve*> layerCurves;
    for (KFCurveNode* layer = &source; layer; layer = layer->mNextLayer) {
        ZevArray<KFCurveNode*> channels;
        KFCurveNodeCollectChannels(layer, channels);
        for (KFCurveNode* channel : channels) {
            if (channel->GetCurve())
                layerCurves.Add(channel->GetCurve());
        }
    }
    // The buffers are indexed by target channel below as well as filled by the source, so they
    // take the largest of the three sizes.
    const int room = std::max({source.GetValueRoom(), GetValueRoom(), targets.GetCount()});
    KFCurveNodeValues at(room);
    KFCurveNodeValues after(room);

    // One tick early, so that a key exactly at start is found as the next one. Getting the same
    // time back is taken to mean that there is no further key.
    const ZevTime before = start - ZevTime(1);
    ZevTime t = source.NextKeyTime(before, nullptr, true);
    if (t == before)
        return;
    while (t <= stop) {
        StepLayeredValue(source, at.Get(), t);
        bool everyCurveKeyed = true;
        bool stepsToNext = false;
        bool plainStep = false;
        for (KFCurve* curve : layerCurves) {
            const double found = curve->KeyFind(t);
            // Only a whole, non-negative result counts as a key at t; anything else means this
            // curve has no key of its own there.
            if (found < 0.0 || found != std::floor(found)) {
                everyCurveKeyed = false;
                continue;
            }
            const uint32_t flags = curve->KeyGetFlags(static_cast<int>(found));
            if (KFCurveInterpolationOf(flags) == Flag::Constant && (flags & Flag::ConstantNext))
                stepsToNext = true;
            else
                plainStep = true;
        }
        // One key is enough if the curves keyed at t all step the plain way, or if every curve is
        // keyed there with ConstantNext. Any mix takes two keys: if one layer has ConstantNext at
        // t and another has no key there, the targets get the value at t and a second one a step
        // later.
        const bool onlyPlain = plainStep && !stepsToNext;
        const bool onlyNext = stepsToNext && everyCurveKeyed && !plainStep;
        if (!onlyPlain && !onlyNext)
            StepLayeredValue(source, after.Get(), t + step);
        for (int c = 0; c < targets.GetCount(); ++c) {
            KFCurve* curve = targets[c]->GetCurve();
            if (!curve)
                continue;
            const int index = curve->KeyAdd(t, MergedKey(t, at[c]));
            curve->KeySetInterpolation(index, Flag::Constant);
            curve->KeySetConstantMode(index, onlyNext ? Flag::ConstantNext : Flag::ConstantStandard);
            if (onlyPlain || onlyNext)
                continue;
            const int second = curve->KeyAdd(t + step, MergedKey(t + step, after[c]));
            curve->KeySetInterpolation(second, Flag::Constant);
            curve->KeySetConstantMode(second, Flag::ConstantStandard);
        }
        // The search resumes one step on, past the second key that may have been written, so
        // source keys within that step get no turn of their own. Each turn thus moves t forward by
        // more than a step.
        const ZevTime from = t + step;
        const ZevTime next = source.NextKeyTime(from, nullptr, true);
        if (next == from)
            break;
        t = next;
    }
}

// ---- tangent fix and refinement

void KFCurveNode::FixTangents(KFCurveNode* reduced, KFCurveNode* sampled, ZevTime offset, double tolerance)
{
    if (!reduced || !sampled || offset.Get() <= 0 || reduced->GetChildCount() != sampled->GetChildCount())
        return;
    if (reduced->mCurve && sampled->mCurve) {
        int hint = 0;
        for (int i = 0; i < reduced->mCurve->KeyGetCount(); ++i)
            FixKeyTangents(reduced->mCurve, sampled->mCurve, i, offset, tolerance, &hint);
    }
    for (int i = 0; i < reduced->GetChildCount(); ++i)
        FixTangents(reduced->GetChild(i), sampled->GetChild(i), offset, tolerance);
}

void KFCurveNode::RefineKeys(KFCurveNode* reduced, KFCurveNode* sampled, double valueTolerance, int subdivisions,
                             bool fixTangentsOnInsert, ZevTime offset, double tolerance, bool siblings,
                             const ZevArray<KFCurve*>* siblingReduced, const ZevArray<KFCurve*>* siblingSampled)
{
    if (!reduced || !sampled || reduced->GetChildCount() != sampled->GetChildCount())
        return;
    if (reduced->mCurve && sampled->mCurve) {
        // The initialisers follow the field order of KeyRefinement, and both hints start at 0.
        // Null sibling lists make InsertAt stop after the curve's own key.
        KeyRefinement refinement{reduced->mCurve,
                                 sampled->mCurve,
                                 siblings ? siblingReduced : nullptr,
                                 siblings ? siblingSampled : nullptr,
                                 valueTolerance,
                                 subdivisions,
                                 fixTangentsOnInsert,
                                 offset,
                                 tolerance};
        refinement.Run();
    }
    const int count = reduced->GetChildCount();
    for (int i = 0; i < count; ++i) {
        ZevArray<KFCurve*> otherReduced;
        ZevArray<KFCurve*> otherSampled;
        if (siblings) {
            for (int k = 0; k < count; ++k) {
                if (k == i)
                    continue;
                // Null curves are added too, so that both lists stay aligned by index; InsertAt
                // passes over a pair with a null in it.
                otherReduced.Add(reduced->GetChild(k)->mCurve);
                otherSampled.Add(sampled->GetChild(k)->mCurve);
            }
        }
        // Children are refined in order, so keys that child 0 gives to child 1 are already there
        // when child 1 is walked. Keys that child 1 gives back to child 0 start no new pass over
        // child 0.
        RefineKeys(reduced->GetChild(i), sampled->GetChild(i), valueTolerance, subdivisions, fixTangentsOnInsert,
                   offset, tolerance, siblings, &otherReduced, &otherSampled);
    }
}
