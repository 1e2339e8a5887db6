// Curve-level queries beside the key storage: wholesale key replacement,
// counters, the sampling and clamp tests, extrapolated indices and the
// consistency check.

#include "scene/animation/kfcurve.h"

#include "scene/animation/kfcurve_pools.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using Flag = KFCurveKeyFlag;

namespace {

// Pointer identity is the cheap test; otherwise equality rests on the flags and data words alone,
// so the reference count never matters.
bool EqualsDefault(const KFCurveKeyAttr* attr, const KFCurveKeyAttr* defaultAttr)
{
    return attr == defaultAttr || KFCurveWordsEqual(attr->flags, attr->data, defaultAttr->flags, defaultAttr->data);
}

} // namespace

// Replaces every key with copies of the first `count` source keys. Old keys go first and the shape
// version rises even when nothing can be copied, so a null `blocks` or a count of zero or less
// clears the curve. Attributes are not kept by pointer: each run of equal ones ends up on one
// shared copy owned by the pool.
void KFCurve::KeySetAll(KFCurveKey* const* blocks, int count)
{
    if (mKeyCount > 0)
        KeyClear();
    ++mShapeVersion;
    if (count <= 0 || !blocks)
        return;
    // A held curve skips the reservation, so the capacity test that follows is what keeps the copy
    // within the existing blocks.
    if (!IsHeld() && !ReserveKeyBlocks(count, false))
        return;
    if (mKeyCapacity < count)
        return;
    // Take the keys with their source attributes, then give each run of
    // equal attributes one shared pool copy (or the default attribute).
    for (int b = 0; b <= (count - 1) / kKeysPerBlock; ++b) {
        if (!blocks[b])
            return;
        // Whole blocks are copied, so even a partly used last source block must have room for
        // kKeysPerBlock keys.
        std::memcpy(mBlocks[b], blocks[b], sizeof(KFCurveKey) * kKeysPerBlock);
    }
    // The count is raised only once every block has been copied, because a null source block
    // leaves the function earlier.
    mKeyCount = count;
    // The block copy also brought in whatever lay behind the last key, including source attribute
    // pointers; resetting those slots drops them.
    for (int i = count; i < (mLastBlock + 1) * kKeysPerBlock && i < mKeyCapacity; ++i)
        Key(i) = KFCurveKey{};
    KFCurveKeyAttr* defaultAttr = KFCurvePools::DefaultAttr();
    const KFCurveKeyAttr* previous = Key(0).attr;
    if (!previous) {
        for (int i = 0; i < count; ++i)
            Key(i).attr = defaultAttr;
        return;
    }
    // Maps a source attribute to the one this curve will store. Contents equal to the default, or
    // a failed pool allocation, give the default attribute.
    auto shareFor = [&](const KFCurveKeyAttr* source) -> KFCurveKeyAttr* {
        if (EqualsDefault(source, defaultAttr))
            return defaultAttr;
        KFCurveKeyAttr* copy = KFCurvePools::AllocateAttr();
        if (!copy)
            return defaultAttr;
        copy->flags = source->flags;
        std::copy(source->data, source->data + 4, copy->data);
        // Starts at zero because the loop below adds one reference for each key that receives the
        // copy.
        copy->refCount = 0;
        return copy;
    };
    KFCurveKeyAttr* shared = shareFor(previous);
    for (int i = 0; i < count; ++i) {
        const KFCurveKeyAttr* source = Key(i).attr;
        if (!source) {
            // A source key without attribute takes the default one, keeping
            // every stored key attributed.
            Key(i).attr = defaultAttr;
            continue;
        }
        // Only the latest run is remembered: attributes with contents A, A, B, A produce three
        // calls to shareFor, the last A not reusing the first copy.
        if (source != previous && !KFCurveWordsEqual(source->flags, source->data, previous->flags, previous->data)) {
            previous = source;
            shared = shareFor(source);
        }
        Key(i).attr = shared;
        AttrAddRef(shared);
    }
}

// Anything below 3 is stored as 2, so the threshold never drops under 2.
void KFCurve::SetMergeThreshold(int threshold) { mMergeThreshold = threshold < 3 ? 2 : threshold; }

// Looks for a cubic key in plain auto mode whose first two data words both read as zero. The scan
// starts at key 1, so key 0 is not considered.
bool KFCurve::HasZeroAutoKey() const
{
    for (int i = 1; i < mKeyCount; ++i) {
        const KFCurveKeyAttr* attr = Key(i).attr;
        if ((attr->flags & Flag::InterpolationMask) == Flag::Cubic &&
            (attr->flags & Flag::TangentModeMask) == Flag::TangeantAuto && KFCurveWordFloat(attr->data[0]) == 0.0f &&
            KFCurveWordFloat(attr->data[1]) == 0.0f)
            return true;
    }
    return false;
}

// Returns 0 if interpolation changes between keys or a key after the first is cubic with a
// non-auto tangent mode, 1 for uneven spacing or fewer than two keys, and 2 for even spacing.
// Without keys neither output is written; with one key only `firstTime` is.
int KFCurve::GetSamplingInfo(ZevTime* firstTime, ZevTime* interval) const
{
    if (mKeyCount == 0)
        return 1;
    if (firstTime)
        *firstTime = Key(0).time;
    if (mKeyCount == 1)
        return 1;
    int result = 2;
    int64_t step = 0;
    for (int i = 1; i < mKeyCount; ++i) {
        const int64_t d = TickDifference(Key(i).time.Get(), Key(i - 1).time.Get());
        // Each step is compared with the first one, allowing one tick of rounding: times 0, 10,
        // 21, 30 count as even, while 0, 10, 22 do not.
        if (i == 1) {
            step = d;
            if (interval)
                *interval = ZevTime(d);
        } else if (TickDifference(d, step) < -1 || TickDifference(d, step) > 1) {
            // No return here, since a later key may still lower the result to 0.
            result = 1;
        }
        const uint32_t flags = Flags(i);
        if ((flags & Flag::InterpolationMask) != (Flags(i - 1) & Flag::InterpolationMask))
            return 0;
        const uint32_t mode = flags & Flag::TangentModeMask;
        if ((flags & Flag::InterpolationMask) == Flag::Cubic && mode != Flag::TangeantAuto &&
            mode != Flag::TangeantAutoBreak)
            return 0;
    }
    return result;
}

// Reports which sides of a key count as flat because the neighbour's value lies within 1e-4. The
// left side also needs the previous key to be cubic, as that key's interpolation shapes the
// segment. Without a break, one flat side flattens the other too.
void KFCurve::KeyGetClampedSides(int index, bool& leftFlat, bool& rightFlat) const
{
    leftFlat = false;
    rightFlat = false;
    if (!IsKeyIndex(index))
        return;
    const uint32_t flags = Flags(index);
    if (!KFCurveFlagTest(flags, Flag::TangeantAuto | Flag::GenericClamp))
        return;
    const float v = Key(index).value;
    const bool broken = (flags & Flag::GenericBreak) != 0;
    bool previousCubic = false;
    if (index >= 1 && (Flags(index - 1) & Flag::InterpolationMask) == Flag::Cubic) {
        previousCubic = true;
        if (std::fabs(v - Key(index - 1).value) <= 1e-4f) {
            leftFlat = true;
            if (!broken) {
                rightFlat = true;
                return;
            }
        }
    }
    if (index < mKeyCount - 1 && std::fabs(v - Key(index + 1).value) <= 1e-4f) {
        rightFlat = true;
        // The left side follows only if a cubic segment arrives there.
        if (!broken && previousCubic)
            leftFlat = true;
    }
}

// Maps an index on the curve extended by its repetitions to a stored key, and sets `region`: 0
// before everything, 1 pre-extrapolation, 2 the curve's own keys, 3 post-extrapolation, 4 past the
// end. With 4 keys, 2 pre and 1 post repetitions, d is 6: indices 0 to 5 are region 1, 6 to 9
// region 2, 10 to 12 region 3.
int KFCurve::GetExtrapolatedKeyIndex(int e, int& region) const
{
    const int n = mKeyCount;
    const int s = n - 1;
    // Neighbouring copies share their end key, so each repetition adds s indices, not n. The
    // product is widened to 64 bits before it can overflow.
    const int64_t d = static_cast<int64_t>(mPreRepetition) * s;
    if (e < 0) {
        region = 0;
        return 0;
    }
    // Must come before the modulo operations, which would divide by zero with a single key.
    if (s <= 0) {
        // One key or none: every index names that key.
        region = 2;
        return 0;
    }
    if (e < d) {
        region = 1;
        switch (mPreExtrapolation) {
        case KFCurveExtrapolation::Constant:
            return 0;
        case KFCurveExtrapolation::Repetition:
        case KFCurveExtrapolation::RelativeRepetition:
            return e % s;
        case KFCurveExtrapolation::MirrorRepetition: {
            const int r = e % s;
            return (mPreRepetition & 1) ? n - r - 1 : r;
        }
        default:
            return e;
        }
    }
    if (e < d + n) {
        region = 2;
        return static_cast<int>(e - d);
    }
    if (e < n + static_cast<int64_t>(s) * (static_cast<int64_t>(mPreRepetition) + mPostRepetition)) {
        region = 3;
        switch (mPostExtrapolation) {
        case KFCurveExtrapolation::Constant:
            return s;
        case KFCurveExtrapolation::Repetition:
        case KFCurveExtrapolation::RelativeRepetition:
            // In the 4-key example index 10 gives (10 - 1 + 4 - 6) % 3 = 1, the key after the
            // shared end key.
            return static_cast<int>((e - 1 + n - d) % s);
        case KFCurveExtrapolation::MirrorRepetition: {
            const int r = static_cast<int>((e - 1 + n - d) % s);
            const int64_t repeat = mPostRepetition - (n - d - 1 + r) / s - 1;
            return (repeat & 1) ? n - r - 1 : r;
        }
        default:
            return e;
        }
    }
    region = 4;
    return s;
}

// Checks that block slots are filled up to the further of mLastBlock and the last key's block and
// null beyond it, and that every key has an attribute.
bool KFCurve::IsValid() const
{
    if (!mBlocks)
        return mLastBlock == -1 && mKeyCount == 0;
    if (mLastBlock == -1)
        return false;
    // Handled apart because -1 / kKeysPerBlock truncates to 0, which would name block 0 for an
    // empty curve.
    const int lastKeyBlock = mKeyCount > 0 ? (mKeyCount - 1) / kKeysPerBlock : -1;
    for (int i = 0; i < mKeyCapacity / kKeysPerBlock; ++i) {
        const bool shouldBeEmpty = i > lastKeyBlock && i > mLastBlock;
        if (shouldBeEmpty != (mBlocks[i] == nullptr))
            return false;
    }
    for (int i = 0; i < mKeyCount; ++i) {
        // Functions such as HasZeroAutoKey dereference the attribute without testing it.
        if (!Key(i).attr)
            return false;
    }
    return true;
}

// ---- key access

uint32_t KFCurve::KeyGetFlags(int index) const { return IsKeyIndex(index) ? Flags(index) : 0; }

uint32_t KFCurve::KeyGetInterpolation(int index) const
{
    return IsKeyIndex(index) ? Flags(index) & Flag::InterpolationMask : 0;
}

// The result is the masked bits in place, to be compared with flag constants; 0 also stands for a
// bad index.
uint32_t KFCurve::KeyGetTangentMode(int index, bool includeOverrides) const
{
    if (!IsKeyIndex(index))
        return 0;
    return Flags(index) & (includeOverrides ? Flag::TangentModeOverridesMask : Flag::TangentModeMask);
}

bool KFCurve::KeyGetBreak(int index) const { return IsKeyIndex(index) && (Flags(index) & Flag::GenericBreak) != 0; }

uint32_t KFCurve::KeyGetConstantMode(int index) const
{
    return IsKeyIndex(index) ? Flags(index) & Flag::ConstantNext : 0;
}

// A bad index or word yields 0.0f, which a caller cannot tell from a stored zero.
float KFCurve::KeyGetDataFloat(int index, int word) const
{
    return IsKeyIndex(index) && word >= 0 && word < 4 ? Word(index, word) : 0.0f;
}
