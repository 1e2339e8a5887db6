// Candidate keys: a time with the curve's value there, turned into a key
// that takes the value and slope the curve already had. In insert mode the
// split segment keeps its exact shape, weighted segments included.

#include "scene/animation/kfcurve.h"

#include "scene/animation/kfcurve_bezier.h"
#include "scene/animation/kfcurve_bracket.h"

#include <cmath>

using Flag = KFCurveKeyFlag;

namespace {

// Compares the whole masked mode, so TangeantTCB combined with another tangent mode bit does not
// count.
bool IsExactlyTCB(uint32_t mode) { return (mode & Flag::TangentModeMask) == Flag::TangeantTCB; }

} // namespace

// Remembers one time and its value. Asked again for the stored time, it returns the stored value
// without evaluating, and cache is left untouched.
float KFCurve::CandidateEvaluate(ZevTime time, int* cache)
{
    if (time != mCandidateTime) {
        const float value = Evaluate(time, cache);
        mCandidateTime = time;
        mCandidateValue = value;
    }
    return mCandidateValue;
}

int KFCurve::KeyAddAtTime(ZevTime time, int* cache)
{
    KFCurveKeyData data;
    // Evaluation works on a copy of the index hint, so KeyAdd still receives the caller's own hint
    // unchanged.
    int evaluationCache = cache ? *cache : 0;
    data.time = time;
    data.value = Evaluate(time, &evaluationCache);
    return KeyAdd(time, data, cache);
}

int KFCurve::KeyInsert(ZevTime time, int* cache)
{
    if (mKeyCount == 0 || time > Key(mKeyCount - 1).time)
        return KeyAddAtTime(time, cache);
    // KeyFind gives a fractional index, so rounding up finds the key at or after the time. At 2.25
    // r is 3: the new key takes its mode from key 2 and lands at index 3, and the old key 3 moves
    // to 4. That is why r can be returned in both cases.
    const int r = std::min(static_cast<int>(std::ceil(KeyFind(time, cache))), mKeyCount - 1);
    if (time != Key(r).time) {
        const uint32_t flags = Flags(r < 1 ? 0 : r - 1);
        // Stores the time and value that CandidateKey picks up below, where kNoTime tells it to
        // keep the stored candidate.
        CandidateEvaluate(time, nullptr);
        CandidateKey(cache, flags & Flag::InterpolationMask, flags & Flag::TangentModeMask, KFCurveContinuity::Smooth,
                     true, ZevTime(kNoTime), 0.0);
    }
    return r;
}

bool KFCurve::CandidateKey(int* lastIndex, uint32_t interpolation, uint32_t tangentMode, int continuity,
                           bool tangentOverride, ZevTime time, double tolerance)
{
    // Replaces the time alone: the key gets whatever value mCandidateValue already holds.
    if (time.Get() != kNoTime)
        mCandidateTime = time;
    if (!HasCandidate())
        return false;
    KFCurveBracket bracket(*this);
    return CandidateKeyBody(lastIndex, interpolation, tangentMode, continuity, tangentOverride, tolerance);
}

// Works in three stages: read the slopes around the candidate, add or overwrite the key, then
// write the slopes back. The reading has to come first, because a new key changes the neighbours
// from which automatic tangents are worked out.
bool KFCurve::CandidateKeyBody(int* lastIndex, uint32_t interpolation, uint32_t tangentMode, int continuity,
                               bool tangentOverride, double tolerance)
{
    // Adding a key clears the candidate: keep it.
    const ZevTime candidateTime = mCandidateTime;
    const float candidateValue = mCandidateValue;
    const bool cubic = (interpolation & Flag::InterpolationMask) == Flag::Cubic;
    const bool tcb = cubic && IsExactlyTCB(tangentMode);
    const bool flat = continuity == KFCurveContinuity::Flat;
    const bool broken = continuity == KFCurveContinuity::Break;
    const bool insert = continuity == KFCurveContinuity::Insert;
    const float tension = flat ? 1.0f : 0.0f;
    const float tcbContinuity = broken ? -1.0f : 0.0f;

    KFCurveKeyData data;
    data.time = candidateTime;
    data.value = candidateValue;
    if (tcb) {
        data.flags = Flag::Cubic | Flag::TangeantTCB;
        data.data[0] = KFCurveFloatWord(tension);
        data.data[1] = KFCurveFloatWord(tcbContinuity);
        data.data[2] = KFCurveFloatWord(0.0f);
        data.data[3] = 0;
    } else if (cubic && (tangentMode & Flag::TangeantAuto) && (flat || broken)) {
        FillKeyData(data, candidateTime, candidateValue, Flag::Cubic, tangentMode | Flag::GenericBreak, 100.0f, 0.0f, 0,
                    kKFCurveOneThird, kKFCurveOneThird, 0.0f, 0.0f);
    } else {
        FillKeyData(data, candidateTime, candidateValue, interpolation, tangentMode, 0.0f, 0.0f, 0, kKFCurveOneThird,
                    kKFCurveOneThird, 0.0f, 0.0f);
    }

    // Without other keys there are no slopes to keep, so adding the key is all there is to do.
    if (mKeyCount == 0) {
        const int index = KeyAdd(candidateTime, data, lastIndex);
        return index >= 0;
    }

    const double x = KeyFind(candidateTime, nullptr);
    // The tolerance is a fraction of a segment and decides whether the candidate falls on an
    // existing key. With x = 2.25 and no tolerance, g is 2 and h is 3, so a segment is split. With
    // a tolerance of 0.3, floor(2.55) and ceil(1.95) are both 2, so key 2 itself is changed.
    int g = static_cast<int>(std::floor(x + tolerance));
    int h = static_cast<int>(std::ceil(x - tolerance));
    const bool onKey = g == h;
    int k = g;
    if (onKey) {
        // Insert mode splits a segment, and on an existing key there is none to split.
        if (insert)
            return false;
        g = k - 1;
        h = k + 1;
    }
    const bool before = g >= 0;
    const bool after = h < mKeyCount;

    KFCurveTangentInfo lg, rg, lh, rh;
    // Both sides of both neighbours are read while the old segment still exists. Where a neighbour
    // is an end of the curve, the side facing the other neighbour stands for its outer side too.
    if (before) {
        lg = KeyGetLeftDerivativeInfo(g);
        rg = after ? KeyGetRightDerivativeInfo(g) : lg;
    }
    if (after) {
        rh = KeyGetRightDerivativeInfo(h);
        lh = before ? KeyGetLeftDerivativeInfo(h) : rh;
    }

    KFCurveTangentInfo kl, kr;
    if (!onKey) {
        int cache = g < 0 ? 0 : g;
        // The slope must be taken before KeyAdd, while the curve still has its old shape. It
        // serves both sides of the new key.
        kl.derivative = EvaluateLeftDerivative(candidateTime, &cache);
        kr.derivative = kl.derivative;
        k = KeyAdd(candidateTime, data, lastIndex);
        if (k < 0)
            return false;
        // The later neighbour has moved up by one: with g = 2 the new key is 3 and the old key 3
        // is now 4. Its infos lh and rh stay valid, since they are copies.
        h = k + 1;
    } else {
        kl = KeyGetLeftDerivativeInfo(k);
        kr = KeyGetRightDerivativeInfo(k);
        // With the override the key is rewritten with the requested mode; without it only value
        // and time change and its flags stay. The slopes read just above are put back further down
        // in both cases, unless the key is to be level.
        if (tangentOverride) {
            if (tcb)
                KeySetTCB(k, candidateTime, candidateValue, tension, tcbContinuity, 0.0f);
            else
                KeySetFull(k, candidateTime, candidateValue, interpolation, tangentMode, 0.0f, 0.0f, 0,
                           kKFCurveOneThird, kKFCurveOneThird, 0.0f, 0.0f);
        } else {
            KeySetValueRaw(k, candidateValue);
            KeySetTimeRaw(k, candidateTime);
        }
    }

    // Flat and broken keys have level tangents: the derivative is written
    // itself, since an auto value cannot express a level tangent between
    // neighbours of any slope.
    const bool level = flat || broken;
    if (level) {
        kl.derivative = kr.derivative = 0.0f;
        kl.autoValue = kr.autoValue = 100.0f;
        if (cubic) {
            const uint32_t mode = tangentMode & Flag::TangentModeMask;
            if (mode & Flag::TangeantAuto) {
                KeySetTangentMode(k, mode | Flag::GenericBreak);
            } else if (IsExactlyTCB(mode)) {
                KeySetTangentMode(k, Flag::TangeantTCB);
                KeySetDataFloat(k, 0, tension);
                KeySetDataFloat(k, 1, tcbContinuity);
                KeySetDataFloat(k, 2, 0.0f);
            } else {
                KeySetTangentMode(k, mode);
            }
        }
    }
    KeySetLeftDerivativeInfo(k, kl, level);
    KeySetRightDerivativeInfo(k, kr, level);

    // A key's left tangent is kept in the record of the key before it. For h that is now the new
    // key, so its left side has to be written again.
    if (!onKey && after)
        KeySetLeftDerivativeInfo(h, lh, false);

    if (mKeyCount >= 2 && !onKey) {
        // The new key lies past the former last key, which now gains a segment on its right. Here
        // rg is a copy of lg, so the slope carries on, and a key without GenericBreak gets it on
        // both sides. The other branch mirrors this for a key added before the first.
        if (before && !after) {
            const uint32_t fg = Flags(g);
            const bool apply = (fg & Flag::TangeantUser) || ((fg & Flag::TangeantAuto) && KeyGetLeftAuto(g, false) != 0.0f);
            KeySetRightDerivativeInfo(g, rg, apply);
            if ((fg & Flag::TangeantAuto) && (fg & Flag::GenericBreak))
                KeySetRightAuto(g, 100.0f);
            if (apply && !(fg & Flag::GenericBreak))
                KeySetLeftDerivativeInfo(g, rg, apply);
        } else if (!before && after) {
            const uint32_t fh = Flags(h);
            const bool apply = (fh & Flag::TangeantUser) || ((fh & Flag::TangeantAuto) && KeyGetRightAuto(h, false) != 0.0f);
            KeySetLeftDerivativeInfo(h, lh, apply);
            if ((fh & Flag::TangeantAuto) && (fh & Flag::GenericBreak))
                KeySetLeftAuto(h, 100.0f);
            if (apply && !(fh & Flag::GenericBreak))
                KeySetRightDerivativeInfo(h, lh, apply);
        }
    }

    if (!insert || onKey)
        return true;

    // Insert mode: keep the split segment's shape.
    bool split = false;
    // Weights need splitting only between two cubic, non-TCB keys, and only if one of them has a
    // weighted bit set.
    if (cubic && !IsExactlyTCB(tangentMode) && before && after && KFCurveIsCubic(Flags(g)) && !IsExactlyTCB(Flags(g)) &&
        ((Flags(g) | Flags(k)) & Flag::WeightedMask)) {
        KeySetWeightedBits(g, Flag::WeightedMask, Flag::WeightedMask);
        KeySetWeightedBits(k, Flag::WeightedMask, Flag::WeightedMask);
        const float u = static_cast<float>(x - g);
        const float w1 = rg.weight;
        const float w2 = lh.weight;
        // The control times are passed from the later key to the earlier one, so the solved s runs
        // backwards and t = 1 - s runs forwards.
        const float s = KFCurveSolveBezierParameter(1.0f, 1.0f - w2, w1, 0.0f, u);
        const float t = 1.0f - s;
        // De Casteljau split of the control times 0, w1, 1 - w2, 1 at t. With both weights 0.4 and
        // u = 0.5, t is 0.5, a, b, c are 0.2, 0.5, 0.8, ab and bc are 0.35 and 0.65, and p is 0.5.
        const float a = w1 * t;
        const float b = w1 + (1.0f - w2 - w1) * t;
        const float c = 1.0f - w2 * (1.0f - t);
        const float ab = a + (b - a) * t;
        const float bc = b + (c - b) * t;
        const float p = ab + (bc - ab) * t;
        // Each handle length is divided by the length of its own new piece, u or 1 - u, so neither
        // may be zero. The example gives weights 0.4, 0.3, 0.3 and 0.4.
        if (u > 0.0f && u < 1.0f) {
            rg.weight = a / u;
            kl.weight = (p - ab) / u;
            kr.weight = (bc - p) / (1.0f - u);
            lh.weight = (1.0f - c) / (1.0f - u);
            rg.weighted = kl.weighted = kr.weighted = lh.weighted = true;
            split = true;
        }
    }
    // Auto keys keep their derivatives by new auto values, since their
    // neighbour slopes changed.
    auto keepAutoDerivatives = [&](int index, KFCurveTangentInfo& left, KFCurveTangentInfo& right) {
        double leftAuto, rightAuto;
        AutosFromDerivatives(leftAuto, rightAuto, *this, index, left.derivative, right.derivative);
        left.autoValue = static_cast<float>(leftAuto);
        right.autoValue = static_cast<float>(rightAuto);
        KeySetLeftDerivativeInfo(index, left, false);
        KeySetRightDerivativeInfo(index, right, false);
    };
    auto isCubicAuto = [&](int index) { return KFCurveIsCubic(Flags(index)) && (Flags(index) & Flag::TangeantAuto); };
    if (cubic && (Flags(k) & Flag::TangeantAuto)) {
        keepAutoDerivatives(k, kl, kr);
    } else if (split) {
        // The new key's records also carry the split weights, whatever its mode.
        KeySetLeftDerivativeInfo(k, kl, false);
        KeySetRightDerivativeInfo(k, kr, false);
    }
    // When g is not automatic, a split alters just its right side, the one facing the new key; for
    // h below it is the left side.
    if (before && isCubicAuto(g))
        keepAutoDerivatives(g, lg, rg);
    else if (split)
        KeySetRightDerivativeInfo(g, rg, false);
    if (after && isCubicAuto(h))
        keepAutoDerivatives(h, lh, rh);
    else if (split)
        KeySetLeftDerivativeInfo(h, lh, false);
    // Tests the TCB bit of the key itself, so a TCB neighbour is refitted even when the new key
    // has another mode. Its three parameters are worked out again from the slopes read before the
    // insertion.
    auto refreshTCB = [&](int index, const KFCurveTangentInfo& left, const KFCurveTangentInfo& right) {
        if (!KFCurveIsCubic(Flags(index)) || !(Flags(index) & Flag::TangeantTCB))
            return;
        double t = Word(index, 0), c = 0.0, b = 0.0;
        TCBFromDerivatives(t, c, b, left.derivative, right.derivative, *this, index);
        KeySetDataFloat(index, 0, static_cast<float>(t));
        KeySetDataFloat(index, 1, static_cast<float>(c));
        KeySetDataFloat(index, 2, static_cast<float>(b));
    };
    if (before)
        refreshTCB(g, lg, rg);
    if (after)
        refreshTCB(h, lh, rh);
    refreshTCB(k, kl, kr);
    return true;
}
