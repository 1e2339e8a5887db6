// Whole-curve edits: offsets, assignments and scales of values and times,
// mass changes of interpolation and tangent mode that keep the
// derivatives, copies, and curve insertion. Each edit runs in one bracket.

#include "scene/animation/kfcurve.h"

#include "scene/animation/kfcurve_bracket.h"

#include <algorithm>
#include <cstring>

using Flag = KFCurveKeyFlag;

namespace {

bool IsSelected(uint32_t flags) { return (flags & Flag::Selected) != 0; }

} // namespace

// ---- offsets

bool KFCurve::KeyOffset(bool selectedOnly, ZevTime timeOffset, float valueOffset)
{
    KFCurveBracket bracket(*this);
    // An empty curve has just its default value to offset; the time offset has nothing to act on,
    // and a selected-only call changes nothing.
    if (mKeyCount == 0) {
        if (!selectedOnly) {
            mDefaultValue += valueOffset;
            RecordChange(KFCurveChange::DefaultValue, -1);
        }
        return true;
    }
    // Selected keys may run into or pass unselected ones, which a shift of the whole curve cannot
    // cause, so they take a separate path.
    if (selectedOnly) {
        OffsetSelected(timeOffset, valueOffset);
        return true;
    }
    // The walk starts at the end the keys move towards, so no key reaches a neighbour that has yet
    // to move. With keys at 0 and 10 and an offset of 10, the second goes to 20 before the first
    // takes 10.
    const bool later = timeOffset.Get() >= 1;
    // A key carried past an end of time would fall on the keys held there:
    // the offset is refused, the curve left as it was.
    const __int128 reach =
        static_cast<__int128>(later ? Key(mKeyCount - 1).time.Get() : Key(0).time.Get()) + timeOffset.Get();
    if (reach > static_cast<__int128>(INT64_MAX) || reach < static_cast<__int128>(INT64_MIN))
        return false;
    for (int step = 0; step < mKeyCount; ++step) {
        const int i = later ? mKeyCount - 1 - step : step;
        Key(i).time = Key(i).time + timeOffset;
        RecordChange(KFCurveChange::KeyTime, i);
        Key(i).value += valueOffset;
        RecordChange(KFCurveChange::KeyValue, i);
    }
    return true;
}

// Moves each selected key in one of three ways: in place when its path is free, through KeyMoveTo
// when it runs into a later key, or by removing and adding it again when it runs into an earlier
// one.
void KFCurve::OffsetSelected(ZevTime timeOffset, float valueOffset)
{
    const int64_t tolerance = GetMoveTolerance().Get();
    const int64_t dt = timeOffset.Get();
    const bool later = dt >= 1;
    const int n = mKeyCount;
    for (int step = 0; step < n; ++step) {
        // As in KeyOffset, the foremost key goes first, so selected neighbours have already made
        // room when a key is tested.
        const int i = later ? n - 1 - step : step;
        if (!IsSelected(Flags(i)))
            continue;
        int64_t target = TickCarried(Key(i).time.Get(), 0, dt);
        // Only the neighbour in the direction of travel can be in the way, and the end key on that
        // side has none.
        const bool crowds = later ? i < mKeyCount - 1 && TickCloser(target, Key(i + 1).time.Get(), tolerance)
                                  : i > 0 && TickCloser(Key(i - 1).time.Get(), target, tolerance);
        if (!crowds) {
            Key(i).time = ZevTime(target);
            RecordChange(KFCurveChange::KeyTime, i);
            Key(i).value += valueOffset;
            RecordChange(KFCurveChange::KeyValue, i);
            continue;
        }
        if (later) {
            // The key may come to rest at another index, so the value offset goes to the index
            // returned. A negative index means no value is changed.
            const int r = KeyMoveTo(i, ZevTime(target));
            if (r >= 0)
                KeySetValueRaw(r, Key(r).value + valueOffset);
            continue;
        }
        // Moving earlier past a neighbour: the moved key keeps its old left
        // tangent, the key that followed keeps its own, and the key that now
        // follows the moved key takes the tangent the moved key had when added.
        KFCurveKeyData captured = KeyGet(i);
        // The offset goes into the copy, because the key itself is about to be removed.
        captured.value += valueOffset;
        int cache = i;
        bool taken = false;
        KeySlotAt(ZevTime(target), &cache, taken);
        bool stuck = false;
        // Looks for a free slot by stepping later, one tolerance at a time: if 100 is taken and
        // the tolerance is 1, it tries 101, then 102. A step that leaves the target unchanged
        // would repeat forever, so the key then stays where it was, with its old value.
        while (!stuck && taken) {
            const int64_t nudged = TickCarried(target, 0, tolerance);
            stuck = nudged == target;
            target = nudged;
            KeySlotAt(ZevTime(target), &cache, taken);
        }
        if (stuck)
            continue;
        captured.time = ZevTime(target);
        // These tangents must be read before KeyRemove, which changes both the indices and the
        // neighbours.
        const KFCurveTangentInfo left = KeyGetLeftDerivativeInfo(i);
        const bool hadNext = i + 1 < mKeyCount;
        const KFCurveTangentInfo next = hadNext ? KeyGetLeftDerivativeInfo(i + 1) : KFCurveTangentInfo();
        KeyRemove(i);
        const int r = KeyAdd(captured.time, captured, &cache);
        if (r < 0)
            continue;
        const KFCurveTangentInfo added = KeyGetLeftDerivativeInfo(r);
        KeySetLeftDerivativeInfo(r, left, false);
        // Removing key i and adding it at or before its old place brings the next key back to
        // index i + 1. With i = 4 and r = 2, the old keys 2 and 3 become 3 and 4, and key 5 is 5
        // again.
        if (hadNext)
            KeySetLeftDerivativeInfo(i + 1, next, false);
        // If the key passed no other, r + 1 is i + 1, whose own tangent was just restored and must
        // not be overwritten.
        if (r + 1 < mKeyCount && r + 1 != i + 1)
            KeySetLeftDerivativeInfo(r + 1, added, false);
    }
}

// ---- values

bool KFCurve::KeyAssignValue(bool selectedOnly, float value)
{
    KFCurveBracket bracket(*this);
    // The default value is assigned only while there are no keys; otherwise it stays as it is.
    if (mKeyCount == 0 && !selectedOnly) {
        mDefaultValue = value;
        RecordChange(KFCurveChange::DefaultValue, -1);
    }
    for (int i = 0; i < mKeyCount; ++i) {
        if (!selectedOnly || IsSelected(Flags(i)))
            KeySetValueRaw(i, value);
    }
    return true;
}

bool KFCurve::ScaleKeys(bool selectedOnly, float factor, bool values, bool tangents)
{
    // Scaling tangents alone leaves a curve without keys as it is.
    if (!values && mKeyCount == 0)
        return true;
    KFCurveBracket bracket(*this);
    // The default value belongs to no key, so a selected-only scale leaves it alone.
    if (!selectedOnly) {
        mDefaultValue *= factor;
        RecordChange(KFCurveChange::DefaultValue, -1);
    }
    for (int i = 0; i < mKeyCount; ++i) {
        if (selectedOnly && !IsSelected(Flags(i)))
            continue;
        if (values)
            KeySetValueRaw(i, Key(i).value * factor);
        if (tangents)
            KeyMultTangent(i, factor);
    }
    return true;
}

bool KFCurve::KeyScaleValue(bool selectedOnly, float factor) { return ScaleKeys(selectedOnly, factor, true, false); }

bool KFCurve::KeyScaleTangent(bool selectedOnly, float factor) { return ScaleKeys(selectedOnly, factor, false, true); }

bool KFCurve::KeyScaleValueAndTangent(bool selectedOnly, float factor)
{
    return ScaleKeys(selectedOnly, factor, true, true);
}

// ---- mass mode changes

bool KFCurve::SetModeAll(bool selectedOnly, uint32_t mode, bool tangentMode)
{
    KFCurveBracket bracket(*this);
    const uint32_t mask = tangentMode ? Flag::TangentModeMask : Flag::InterpolationMask;
    const uint32_t wanted = mode & mask;
    // Read every derivative before any key changes: a key already switched
    // would make its neighbour's words read in the new mode.
    ZevArray<float> right, nextLeft;
    for (int i = 0; i < mKeyCount; ++i) {
        const bool last = i == mKeyCount - 1;
        // Entry i holds the right slope of key i and the left slope of key i + 1, the two sides of
        // one segment. Zeros fill the places not read, so that the indices stay aligned.
        right.Add(!last || tangentMode ? KeyGetRightDerivative(i) : 0.0f);
        nextLeft.Add(last ? 0.0f : KeyGetLeftDerivative(i + 1));
    }
    // Going down, key i + 1 has already been handled when its left slope is written, so its mode
    // no longer changes afterwards.
    for (int i = mKeyCount - 1; i >= 0; --i) {
        const uint32_t flags = Flags(i);
        if ((selectedOnly && !IsSelected(flags)) || (flags & mask) == wanted)
            continue;
        const bool last = i == mKeyCount - 1;
        // Attributes can be shared between keys of different curves, so the record is asked for
        // through Writable before it is changed. A key without one is skipped.
        KFCurveKeyAttr* attr = Writable(i);
        if (!attr)
            continue;
        // These words hold the slopes of this segment in the old mode. They are cleared here and
        // filled again by the setters below.
        attr->data[0] = KFCurveFloatWord(0.0f);
        attr->data[1] = KFCurveFloatWord(0.0f);
        if (tangentMode) {
            uint32_t bits = mode & Flag::TangentModeOverridesMask;
            if ((attr->flags & Flag::InterpolationMask) == Flag::Cubic && (bits & Flag::TangeantAuto))
                bits |= Flag::GenericTimeIndependent;
            attr->flags = (attr->flags & ~(Flag::TangentModeOverridesMask | Flag::TangentVisibilityMask)) | bits;
        } else {
            // Runs before the new interpolation is stored, so it still sees the key's old flags.
            if (wanted == Flag::Cubic)
                KFCurveNotCubicReset(attr->flags, attr->data);
            attr->flags = (attr->flags & ~(Flag::InterpolationMask | Flag::TangentVisibilityMask)) | wanted;
        }
        RecordChange(KFCurveChange::KeyAttribute, i);
        if (!last || tangentMode)
            KeySetRightDerivative(i, right[i]);
        // The next key's left tangent is stored in this key's record, which was just cleared, so
        // it is restored even if the next key is not selected.
        if (!last) {
            KeySetTangentVisibility(i + 1, 0);
            KeySetLeftDerivative(i + 1, nextLeft[i]);
        }
    }
    return true;
}

bool KFCurve::KeySetInterpolationAll(bool selectedOnly, uint32_t interpolation)
{
    return SetModeAll(selectedOnly, interpolation, false);
}

bool KFCurve::KeySetTangentModeAll(bool selectedOnly, uint32_t tangentMode)
{
    return SetModeAll(selectedOnly, tangentMode, true);
}

// ---- copies

KFCurve* KFCurve::Copy(ZevTime start, ZevTime stop)
{
    KFCurve* copy = Create();
    if (!copy)
        return nullptr;
    // Bounds that cover all time take the block copy; narrower ones append key by key. Both bounds
    // are inclusive.
    if (start.Get() <= kMinusInfinity && stop.Get() >= kNoTime) {
        copy->CopyFrom(*this, true);
        return copy;
    }
    // Finite bounds copy the keys inside them (sharing their attributes).
    copy->CopyFrom(*this, false);
    for (int i = 0; i < mKeyCount; ++i) {
        if (Key(i).time >= start && Key(i).time <= stop)
            copy->KeyAppendFrom(Key(i).time, *this, i);
    }
    // Appending keys clears the candidate that CopyFrom brought over, so it is set again.
    copy->mCandidateTime = mCandidateTime;
    copy->mCandidateValue = mCandidateValue;
    copy->mChangeCounter = mChangeCounter;
    return copy;
}

void KFCurve::CopyFrom(const KFCurve& source, bool withKeys)
{
    // Copying a curve onto itself would clear the keys before they could be read.
    if (&source == this)
        return;
    KFCurveBracket bracket(*this);
    KeyClear();
    mDefaultValue = source.mDefaultValue;
    const bool copyKeys = withKeys && source.mKeyCount > 0;
    if (!copyKeys)
        RecordChange(KFCurveChange::DefaultValue, -1);
    if (copyKeys) {
        const int count = source.mKeyCount;
        if (!IsHeld())
            ReserveKeyBlocks(count, false);
        // Keys are copied only if there is room for all of them. The last block needed is (count -
        // 1) / kKeysPerBlock: 10 keys in blocks of 4 would need blocks 0 to 2.
        if (mKeyCapacity >= count && mLastBlock >= (count - 1) / kKeysPerBlock) {
            RecordChange(KFCurveChange::KeyRemoved, 0);
            for (int b = 0; b <= (count - 1) / kKeysPerBlock; ++b)
                std::memcpy(mBlocks[b], source.mBlocks[b], sizeof(KFCurveKey) * kKeysPerBlock);
            mKeyCount = count;
            // The tail of the last block copied keys that are not ours.
            for (int i = count; i < (mLastBlock + 1) * kKeysPerBlock; ++i)
                Key(i) = KFCurveKey{};
            // The block copy duplicated the attribute pointers without counting them, so each key
            // now takes its own reference. The tail was reset first and takes none.
            for (int i = 0; i < count; ++i)
                AttrAddRef(Key(i).attr);
            RecordChange(KFCurveChange::KeyAdded, 0);
            RecordChange(KFCurveChange::KeyAdded, count - 1);
        }
    }
    std::copy(source.mColor, source.mColor + 3, mColor);
    mTag = source.mTag;
    mCandidateTime = source.mCandidateTime;
    mCandidateValue = source.mCandidateValue;
    mPreExtrapolation = source.mPreExtrapolation;
    mPreRepetition = source.mPreRepetition;
    mPostExtrapolation = source.mPostExtrapolation;
    mPostRepetition = source.mPostRepetition;
    RecordChange(KFCurveChange::KeyAttribute, -1);
}

// ---- curve insertion

void KFCurve::InsertCurve(KFCurve& source, ZevTime time, float derivative, float weight, float velocity,
                          float autoValue, bool weighted, bool hasVelocity)
{
    KFCurveTangentInfo info;
    info.derivative = derivative;
    info.weight = weight;
    info.velocity = velocity;
    info.autoValue = autoValue;
    info.weighted = weighted;
    info.hasVelocity = hasVelocity;
    InsertCurve(source, time, info);
}

void KFCurve::InsertCurve(KFCurve& source, ZevTime time, const KFCurveTangentInfo& firstLeft)
{
    if (source.mKeyCount == 0 || &source == this)
        return;
    KFCurveBracket bracket(*this);
    // Each key lands at its own distance from the first, exactly.
    const int64_t first = source.Key(0).time.Get();
    // With time 100 and source keys at 20 and 50, the keys land at 100 and 130.
    auto landing = [&](int i) { return ZevTime(TickCarried(time.Get(), first, source.Key(i).time.Get())); };
    // Keys at or after the insertion time mean the two curves interleave, so each key is added in
    // its place. Otherwise the source is simply appended.
    if (mKeyCount > 0 && Key(mKeyCount - 1).time >= time) {
        if (!IsHeld())
            ReserveKeyBlocks(mKeyCount + source.mKeyCount, false);
        for (int i = 0; i < source.mKeyCount; ++i) {
            const int l = KeyAddFrom(landing(i), source, i);
            // A negative index is a failed add, and key 0 has no earlier key whose record could
            // hold its left side.
            if (l <= 0)
                continue;
            // Key l sits where key l - 1 used to describe the next key's left side.
            const KFCurveKeyAttr* previous = Key(l - 1).attr;
            // This data must move to key l first, because setting the left side of l below
            // overwrites the same words in key l - 1.
            const float nextLeft = KFCurveWordFloat(previous->data[1]);
            const float nextLeftWeight = KFCurveDecodeHalf(KFCurveGetHalfColumn(previous->data, 3));
            const uint32_t weightedNextLeft = previous->flags & Flag::WeightedNextLeft;
            KeySetDataFloat(l, 1, nextLeft);
            KeySetDataWord(l, 3, nextLeftWeight);
            KeySetWeightedBits(l, weightedNextLeft, Flag::WeightedNextLeft);
            // The first key's left tangent comes from the caller, as the source has no segment
            // before it.
            const KFCurveTangentInfo info = i == 0 ? firstLeft : source.KeyGetLeftDerivativeInfo(i);
            KeySetLeftTangentWeight(l, info.weight, false);
            KeySetLeftTangentWeightedMode(l, info.weighted);
            KeySetLeftDerivativeInfo(l, info, false);
        }
    } else {
        int first = -1;
        for (int i = 0; i < source.mKeyCount; ++i) {
            const int index = KeyAppendFrom(landing(i), source, i);
            // Keeps the index of the first key that was really appended, since a failed append
            // gives a negative one.
            if (first < 0)
                first = index;
        }
        if (first >= 0)
            KeySetLeftDerivativeInfo(first, firstLeft, false);
    }
    // The stored candidate value was taken from the curve before the insertion and may no longer
    // match it.
    ClearCandidate();
}
