// Evaluation of a curve node: time warp, candidate cache, own curve and
// channels, the layer chain combined by layer type and the quaternion base;
// the Euler helpers and the rotation-aware replacement of keys.

#include "scene/animation/curvenode/kfcurve_node.h"

#include "scene/animation/curvenode/kfcurve_node_values.h"
#include "scene/animation/kfcurve.h"
#include "scene/animation/zev_rotation_order.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_quaternion.h"

#include <algorithm>
#include <cmath>

namespace {

// Computes a node's values as a flat run of doubles: an evaluation writes at the pointer it is
// given and returns the end of what it wrote, so children can write one after another. Evaluate
// warps the time and tries the candidate cache, EvaluateWithoutCache gathers the own curve and the
// children, and CombineWithNextLayer folds in the next layer, whose own Evaluate has already
// folded in the one after it. Key replacement samples both nodes first and derives offsets or
// scales from that.
ZevVector4 Angles(const double* values) { return ZevVector4(values[0], values[1], values[2]); }

void StoreAngles(double* values, const ZevVector4& angles)
{
    for (int k = 0; k < 3; ++k)
        values[k] = angles[k];
}

ZevQuaternion QuaternionOf(const double* values) { return ZevQuaternion(values[0], values[1], values[2], values[3]); }

} // namespace

// ---- Euler helpers

void KFCurveNode::EulerToMatrix(ZevAffineMatrix& matrix, const double* angles) const
{
    matrix.SetIdentity();
    ZevRotationOrder(static_cast<int>(mRotationOrder)).V2M(matrix, Angles(angles));
}

void KFCurveNode::MatrixToEuler(double* angles, const ZevAffineMatrix& matrix) const
{
    ZevVector4 result;
    ZevRotationOrder(static_cast<int>(mRotationOrder)).M2V(result, matrix);
    StoreAngles(angles, result);
}

bool KFCurveNode::ClosestEuler(double* out, const double* angles, const double* reference) const
{
    // The result is built in a local, so out may be the same array as either input.
    ZevVector4 result;
    const bool flipped =
        ZevRotationOrder(static_cast<int>(mRotationOrder)).V2VRef(result, Angles(angles), Angles(reference));
    StoreAngles(out, result);
    return flipped;
}

bool KFCurveNode::GetEulerOffsets(double* offsets, const double* from, const double* to) const
{
    ZevVector4 result;
    // The returned flag matters to users of the offsets: when it is true, Y has to be taken as
    // offset minus angle, as ReplaceKeys does.
    const bool flipped =
        ZevRotationOrder(static_cast<int>(mRotationOrder)).V2VRefOffset(result, Angles(from), Angles(to));
    StoreAngles(offsets, result);
    return flipped;
}

void KFCurveNode::MakeEulerClosest(double* out, const double* in, ZevTime time)
{
    // On every early return out stays untouched, so the caller must have filled it beforehand.
    if (mCurve || GetChildCount() != 3)
        return;
    const ZevTime previous = PrevKeyTime(time);
    // Getting the same time back means there is no earlier key to stay close to.
    if (previous == time)
        return;
    KFCurveNodeValues reference(GetValueRoom());
    if (EvaluateCurves(reference.Get(), previous) - reference.Get() < 3)
        return;
    ClosestEuler(out, in, reference.Get());
}

// ---- settings that reach the layer chain

void KFCurveNode::SetQuaternionInterpolation(int mode)
{
    for (KFCurveNode* node = this; node; node = node->mNextLayer)
        node->mQuaternionInterpolation = static_cast<uint16_t>(mode);
    // Only layer 0 uses the candidate cache, and its values include the layers above it. The reset
    // therefore goes to the base even when the call was made on a higher layer; otherwise old
    // values would be returned.
    mBaseLayerNode->ResetCandidates(0, true);
    mBaseLayerNode->Notify(KFCurveNodeChange::Layers);
}

void KFCurveNode::SetRotationOrder(int order)
{
    for (KFCurveNode* node = this; node; node = node->mNextLayer)
        node->mRotationOrder = static_cast<uint32_t>(order);
}

// ---- counts

int KFCurveNode::GetValueCount() const
{
    int count = mCurve ? 1 : 0;
    if (IsQuaternionBase())
        return count + 3;
    for (const KFCurveNode* child : mChildren)
        count += child->GetValueCount();
    return count;
}

int KFCurveNode::GetValueRoom() const
{
    int children = 0;
    for (const KFCurveNode* child : mChildren)
        children += child->GetValueRoom();
    // At least four places are kept for channels, because folding quaternions needs four. A leaf
    // with a curve asks for 1 + 4 = 5, and a parent of three such leaves for 15, though it writes
    // only three values.
    return (mCurve ? 1 : 0) + std::max(children, 4);
}

// ---- evaluation

ZevTime KFCurveNode::WarpTime(ZevTime time, bool useCandidates)
{
    if (!mTimeWarp)
        return time;
    KFCurveNodeValues warped(mTimeWarp->GetValueRoom());
    // An end equal to the start means the warp wrote no value, and the time stays as it was.
    if (mTimeWarp->Evaluate(warped.Get(), time, nullptr, useCandidates) == warped.Get())
        return time;
    ZevTime result;
    // The warp's first value is read as seconds: 2.5 moves the evaluation to 2.5 s, whatever time
    // came in.
    result.SetSeconds(warped[0]);
    return result;
}

double* KFCurveNode::Evaluate(double* values, ZevTime time, int* hint, bool useCandidates)
{
    // Warping comes first, so the cache is keyed by the warped time, and children and further
    // layers start from it, adding warps of their own.
    time = WarpTime(time, useCandidates);
    // Nodes of more than four values have no room in the candidate fields:
    // they are evaluated in full every time.
    const int count = GetValueCount();
    const bool cached = useCandidates && mLayerId == 0 && count <= GetCandidateCapacity();
    // The flag makes the stored values hold for any time; without it the time must match exactly.
    if (cached && mCandidateKeyState == kCandidateValid &&
        (mCandidateTime == time || (mFlags & kCandidateAtEveryTimeFlag) != 0)) {
        std::copy(mCandidateValues, mCandidateValues + count, values);
        return values + count;
    }
    double* end = EvaluateWithoutCache(values, time, hint, useCandidates);
    if (cached) {
        mCandidateKeyState = kCandidateValid;
        mCandidateTime = time;
        std::copy(values, values + std::min<ptrdiff_t>(end - values, count), mCandidateValues);
    }
    return end;
}

double* KFCurveNode::EvaluateWithoutCache(double* values, ZevTime time, int* hint, bool useCandidates)
{
    double* channels = values;
    // The own curve's value takes the first place and moves channels on by one; without a curve,
    // channels and values are the same pointer.
    if (mCurve)
        *channels++ = useCandidates ? mCurve->CandidateEvaluate(time, hint) : mCurve->Evaluate(time, hint);

    if (IsQuaternionBase()) {
        // Starts as the identity rotation, so components the children do not supply keep a usable
        // value.
        double quaternion[4] = {0.0, 0.0, 0.0, 1.0};
        // The children write to a buffer of their own, since the output has places for only three
        // angles.
        KFCurveNodeValues children(GetValueRoom());
        double* end = children.Get();
        for (KFCurveNode* child : mChildren)
            end = child->Evaluate(end, time, hint, useCandidates);
        std::copy(children.Get(), children.Get() + std::min<ptrdiff_t>(end - children.Get(), 4), quaternion);
        // The next layer is folded in while the value is still a quaternion. After the conversion
        // only three angles would be left, and the quaternion case needs four.
        CombineWithNextLayer(values, quaternion, quaternion + 4, time, useCandidates);
        ZevAffineMatrix rotation;
        rotation.SetQuaternionOnly(QuaternionOf(quaternion));
        StoreAngles(channels, rotation.GetRotationOnly());
        return channels + 3;
    }

    double* end = channels;
    if (mLayerType == KFCurveNodeLayerType::EulerRotation) {
        end = EvaluateRotation(channels, time, hint, useCandidates);
    } else {
        for (KFCurveNode* child : mChildren)
            end = child->Evaluate(end, time, hint, useCandidates);
    }
    // Folding changes values in place but not their number, so end stays right.
    CombineWithNextLayer(values, channels, end, time, useCandidates);
    return end;
}

// Folds the next layer's values (which include the layers after it) into
// this node's: values[0] is the own curve's when there is one, channels
// to end the channel values.
void KFCurveNode::CombineWithNextLayer(double* values, double* channels, double* end, ZevTime time,
                                       bool useCandidates)
{
    if (!mNextLayer)
        return;
    KFCurveNodeValues next(mNextLayer->GetValueRoom());
    const int nextCount =
        static_cast<int>(mNextLayer->Evaluate(next.Get(), time, nullptr, useCandidates) - next.Get());
    // A node with its own curve folds only that value and leaves its channels alone: 2 and 3 give
    // 5 when added and 6 when multiplied. The rotation types leave the value as it is.
    if (mCurve) {
        if (nextCount < 1)
            return;
        if (mLayerType == KFCurveNodeLayerType::Normal || mLayerType == KFCurveNodeLayerType::Additive)
            values[0] += next[0];
        else if (mLayerType == KFCurveNodeLayerType::Multiplicative)
            values[0] *= next[0];
        return;
    }
    // Only channels present on both sides are combined: with three here and two in the next layer,
    // the third keeps its own value.
    const int count = std::min(static_cast<int>(end - channels), nextCount);
    switch (mLayerType) {
    case KFCurveNodeLayerType::Normal:
    case KFCurveNodeLayerType::Additive:
        for (int i = 0; i < count; ++i)
            channels[i] += next[i];
        break;
    case KFCurveNodeLayerType::Multiplicative:
        for (int i = 0; i < count; ++i)
            channels[i] *= next[i];
        break;
    case KFCurveNodeLayerType::EulerRotation:
        if (count >= 3) {
            ZevAffineMatrix mine, theirs;
            EulerToMatrix(mine, channels);
            EulerToMatrix(theirs, next.Get());
            // The order of the factors matters, as matrix products do not commute. The angles go
            // through matrices because adding them would not compose the two rotations.
            MatrixToEuler(channels, mine * theirs);
        }
        break;
    case KFCurveNodeLayerType::Quaternion:
        if (count >= 4)
            KFCurveNodeStoreQuaternion(channels, QuaternionOf(channels) * QuaternionOf(next.Get()));
        break;
    default:
        break;
    }
}

// ---- rotation-aware key replacement

void KFCurveNode::ReplaceKeys(KFCurveNode& source, ZevTime start, ZevTime stop, bool useExactGivenSpan,
                              bool keyStartEndOnNoKey, ZevTime timeOffset)
{
    // The source is sampled at start and stop, this node at the shifted times: with start 10 and
    // offset 5, the source's value at 10 meets this node's at 15.
    const ZevTime shiftedStart = start + timeOffset;
    const ZevTime shiftedStop = stop + timeOffset;
    if (mLayerType == KFCurveNodeLayerType::EulerRotation && !mCurve && HasRotationChannels() &&
        source.HasRotationChannels()) {
        double a[3], b[3], sourceStart[3], sourceStop[3];
        for (int k = 0; k < 3; ++k) {
            // These samples must be taken before any key is replaced, since the offsets compare
            // the old curves on both sides.
            a[k] = GetChild(k)->mCurve->Evaluate(shiftedStart);
            b[k] = GetChild(k)->mCurve->Evaluate(shiftedStop);
            sourceStart[k] = source.GetChild(k)->mCurve->Evaluate(start);
            sourceStop[k] = source.GetChild(k)->mCurve->Evaluate(stop);
        }
        double keyedBefore = -1.0;
        for (int k = 0; k < 3; ++k)
            keyedBefore = std::max(keyedBefore, GetChild(k)->mCurve->KeyFind(shiftedStart));
        double startOffsets[3] = {0.0, 0.0, 0.0};
        bool startFlipped = false;
        // Unless some channel finds the start beyond key position 0, the start offsets stay zero.
        if (keyedBefore > 0.0) {
            startFlipped = GetEulerOffsets(startOffsets, sourceStart, a);
            sourceStop[0] += startOffsets[0];
            // The source's end gets the same shift as its start before it is compared with this
            // node. With an offset of 180 and a source Y of 30, the flipped case gives 150, the
            // plain one 210.
            sourceStop[1] = startFlipped ? startOffsets[1] - sourceStop[1] : sourceStop[1] + startOffsets[1];
            sourceStop[2] += startOffsets[2];
        }
        double stopOffsets[3];
        // Here the direction is reversed: the offsets lead from this node's old value at the stop
        // to the new end of the replaced span.
        const bool stopFlipped = GetEulerOffsets(stopOffsets, b, sourceStop);
        for (int k = 0; k < 3; ++k) {
            const bool isY = k == 1;
            GetChild(k)->mCurve->ReplaceOffset(*source.GetChild(k)->mCurve, start, stop,
                                               static_cast<float>(startOffsets[k]), static_cast<float>(stopOffsets[k]),
                                               isY && startFlipped, isY && stopFlipped, useExactGivenSpan,
                                               keyStartEndOnNoKey, timeOffset);
        }
        return;
    }
    if (mLayerType == KFCurveNodeLayerType::Quaternion && GetChildCount() == 4 &&
        source.GetChildCount() == 4) {
        double startValues[4], stopValues[4];
        for (int k = 0; k < 4; ++k) {
            KFCurve* curve = GetChild(k)->mCurve;
            startValues[k] = curve ? curve->Evaluate(shiftedStart) : 0.0;
            stopValues[k] = curve ? curve->Evaluate(shiftedStop) : 0.0;
        }
        // One length per end serves all four components, so they are scaled alike and keep their
        // proportions.
        const float startNorm = static_cast<float>(QuaternionOf(startValues).Length());
        const float stopNorm = static_cast<float>(QuaternionOf(stopValues).Length());
        for (int k = 0; k < 4; ++k) {
            KFCurve* curve = GetChild(k)->mCurve;
            KFCurve* from = source.GetChild(k)->mCurve;
            if (curve && from)
                curve->ReplaceScaled(*from, start, stop, startNorm, stopNorm, useExactGivenSpan, keyStartEndOnNoKey,
                                     timeOffset);
        }
        return;
    }
    if (mCurve && source.mCurve)
        mCurve->Replace(*source.mCurve, start, stop, useExactGivenSpan, keyStartEndOnNoKey, timeOffset);
    // Children are paired by index, so with different counts only the own curve above is replaced.
    if (GetChildCount() != source.GetChildCount())
        return;
    for (int i = 0; i < GetChildCount(); ++i)
        GetChild(i)->ReplaceKeys(*source.GetChild(i), start, stop, useExactGivenSpan, keyStartEndOnNoKey,
                                 timeOffset);
}
