// Finding, adding, setting, moving and removing keys: keys stay in
// strictly increasing time order, and the neighbours keep their tangents
// where a key moves or disappears.

#include "scene/animation/kfcurve.h"

#include "scene/animation/kfcurve_bracket.h"
#include "scene/animation/kfcurve_pools.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using Flag = KFCurveKeyFlag;

namespace {

// KeyFind gives a whole number for a time on a key and a fractional one between or outside keys.
bool IsWhole(double x) { return x == std::floor(x); }

} // namespace

// ---- search

int KFCurve::FindBound(int64_t t, bool upper, int low, int high) const
{
    // True while the answer lies to the right of key i. As times strictly increase, it holds for a
    // run of keys and then fails for the rest, which is what lets the range be narrowed from both
    // sides.
    auto right = [&](int i) { return upper ? Key(i).time.Get() <= t : Key(i).time.Get() < t; };
    while (high - low > 8) {
        const int width = high - low;
        // Keys are usually spread evenly in time: guess where t falls.
        const int64_t first = Key(low).time.Get();
        const int64_t last = Key(high - 1).time.Get();
        // Times at or before the first key guess low, which also keeps a zero span out of the
        // division. Otherwise, with low 0, high 101 and keys every 10 ticks from 0 to 1000, t =
        // 250 guesses 0 + 0.25 * 100 = 25. The cap at 1.0 keeps the guess at or below high - 1.
        int guess = low;
        if (last > first && t > first)
            guess = low + static_cast<int>(std::min((static_cast<double>(t) - first) / (static_cast<double>(last) - first), 1.0) *
                                           (high - 1 - low));
        if (right(guess)) {
            // The guessed key is ruled out, so the bound is at least one past it. If the next key
            // already fails the test, that key is the bound and the search ends here.
            low = guess + 1;
            if (low < high && !right(low))
                return low;
        } else {
            // The guess itself may still be the bound, and high is a valid result, so it stays as
            // the end of the range. If the key just before it passes, nothing smaller can be the
            // answer.
            high = guess;
            if (low < high && right(high - 1))
                return high;
        }
        // A poor guess: halve the range once so the search stays logarithmic.
        if (high - low > width / 2) {
            const int mid = low + (high - low) / 2;
            if (right(mid))
                low = mid + 1;
            else
                high = mid;
        }
    }
    // At most eight keys are left to step over. When every key passes, or the range was empty from
    // the start, the result is the end of the range, which KeyFind relies on to learn that no key
    // qualifies.
    while (low < high && right(low))
        ++low;
    return low;
}

// Returns a position rather than an index: with keys at 0, 10 and 20, time 10 gives 1, time 15
// gives 1.5, a time before 0 gives -0.5 and one after 20 gives 2.5. An empty curve gives -1. The
// search starts from the cached index, or from mLastIndex when the caller has no cache, so
// successive nearby times cost a few comparisons.
double KFCurve::KeyFind(ZevTime time, int* cache)
{
    const int n = mKeyCount;
    if (n == 0)
        return -1.0;
    int& slot = cache ? *cache : mLastIndex;
    // The slot can be n after a search past the end, or point beyond the keys after a removal, so
    // it is brought back into range before use.
    const int c = std::clamp(slot, 0, n - 1);
    const int64_t t = time.Get();
    const int64_t tc = Key(c).time.Get();
    auto fraction = [&](int j) {
        const double span = TickSpan(Key(j).time.Get(), Key(j + 1).time.Get());
        return span != 0.0 ? TickSpan(Key(j).time.Get(), t) / span : 0.0;
    };
    if (t < tc) {
        // The last key at or before t, below c: the next one or two keys,
        // else a search.
        int j;
        // Key c is known to be later than t, so the candidates start at c - 1. The search covers
        // only the keys below c - 2, and with c at 0 or 1 that range is empty, giving j = -1 for a
        // time before the first key.
        if (c >= 1 && Key(c - 1).time.Get() <= t)
            j = c - 1;
        else if (c >= 2 && Key(c - 2).time.Get() <= t)
            j = c - 2;
        else
            j = FindBound(t, true, 0, std::max(c - 2, 0)) - 1;
        if (j < 0) {
            slot = 0;
            return -0.5;
        }
        slot = j;
        return Key(j).time.Get() == t ? j : j + fraction(j);
    }
    if (t == tc) {
        slot = c;
        return c;
    }
    // The first key at or after t, above c.
    int j;
    // Mirror of the case above, but j is now the first key not before t. Capping c + 3 at n leaves
    // an empty range near the end, so the search then returns n, meaning t is past the last key.
    if (c + 1 < n && Key(c + 1).time.Get() >= t)
        j = c + 1;
    else if (c + 2 < n && Key(c + 2).time.Get() >= t)
        j = c + 2;
    else
        j = FindBound(t, false, std::min(c + 3, n), n);
    if (j >= n) {
        // One past the last key on purpose; the clamp on the next call turns it into the last key.
        slot = n;
        return n - 0.5;
    }
    slot = j;
    if (Key(j).time.Get() == t)
        return j;
    // Key j - 1 is before t and key j after it. The cache keeps the later key here, while a
    // backward search keeps the earlier one, so either way the next lookup starts beside this
    // time.
    return (j - 1) + fraction(j - 1);
}

// ---- reading and writing single keys

KFCurveKeyData KFCurve::KeyGet(int index) const
{
    // Holds the default flags and words, which is what a bad index returns; a key without a record
    // gets them too, along with its own time and value.
    KFCurveKeyData data;
    if (!IsKeyIndex(index))
        return data;
    const KFCurveKey& key = Key(index);
    data.time = key.time;
    data.value = key.value;
    if (key.attr) {
        data.flags = key.attr->flags;
        std::copy(key.attr->data, key.attr->data + 4, data.data);
    }
    return data;
}

// Overwrites key index, or appends when index equals the key count. The time must lie strictly
// between those of the neighbours; otherwise the call returns false with nothing changed.
bool KFCurve::KeySet(int index, const KFCurveKeyData& data)
{
    if (index < 0 || index > mKeyCount)
        return false;
    if (index > 0 && Key(index - 1).time >= data.time)
        return false;
    // Neither the last key nor an appended one has a following key to compare with.
    if (index < mKeyCount - 1 && data.time >= Key(index + 1).time)
        return false;
    if (index == mKeyCount && !ReserveKeyAt(index))
        return false;
    ClearCandidate();
    Key(index).time = data.time;
    Key(index).value = data.value;
    // Both counts are noted so that the test below can tell whether KeySetAttribute recorded a
    // change of its own.
    const int changesBefore = mPending.changeCount;
    const int counterBefore = mChangeCounter;
    KeySetAttribute(index, data.flags, data.data);
    // An unchanged attribute records nothing; the time and value still changed.
    if (mChangeCounter == counterBefore && mPending.changeCount == changesBefore)
        RecordChange(KFCurveChange::KeyTime | KFCurveChange::KeyValue, index);
    return true;
}

// Same index and order rules as KeySet, but the key takes a reference to the source key's record
// instead of having its flags and words written.
bool KFCurve::KeySetFrom(int index, const KFCurve& source, int sourceIndex)
{
    if (index < 0 || index > mKeyCount || !source.IsKeyIndex(sourceIndex))
        return false;
    const KFCurveKey& from = source.Key(sourceIndex);
    if (index > 0 && Key(index - 1).time >= from.time)
        return false;
    if (index < mKeyCount - 1 && from.time >= Key(index + 1).time)
        return false;
    if (index == mKeyCount && !ReserveKeyAt(index))
        return false;
    ClearCandidate();
    KFCurveKey& key = Key(index);
    KFCurveKeyAttr* attr = from.attr;
    // The new reference comes before the release: if the key already holds this record as its last
    // user, releasing first could give the record back while it is still needed. An appended slot
    // has no record of its own to release.
    AttrAddRef(attr);
    if (index < mKeyCount)
        AttrRelease(key.attr);
    key.time = from.time;
    key.value = from.value;
    key.attr = attr;
    if (index < mKeyCount) {
        RecordChange(KFCurveChange::KeyAll, index);
        return true;
    }
    mKeyCount = index + 1;
    RecordChange(KFCurveChange::KeyAdded, index);
    RecordChange(KFCurveChange::KeyAdded, index);
    return true;
}

// Lays the settings over the flags and words already in data, so the caller must fill those first.
// Bits no setting covers, such as selection, carry over.
void KFCurve::FillKeyData(KFCurveKeyData& data, ZevTime time, float value, uint32_t interpolation,
                          uint32_t tangentMode, float data0, float data1, uint32_t weightedMode, float rightWeight,
                          float nextLeftWeight, float rightVelocity, float nextLeftVelocity)
{
    data.time = time;
    data.value = value;
    uint32_t flags = data.flags;
    const uint32_t interp = interpolation & Flag::InterpolationMask;
    // The weights, velocities and weighted bits are all rewritten below, so what lasts from this
    // reset is the clearing of the velocity bits. A key that was already cubic keeps them.
    if ((flags & Flag::InterpolationMask) != Flag::Cubic && interp == Flag::Cubic)
        KFCurveNotCubicReset(flags, data.data);
    flags = (flags & ~Flag::InterpolationMask) | interp;
    // An automatic tangent on a cubic key is made time independent: cubic 0x8 with mode 0x100 ends
    // as 0x2108, the default flags. The cubic test matters because on a constant key bit 0x100
    // means ConstantNext.
    uint32_t mode = tangentMode & Flag::TangentModeOverridesMask;
    if (interp == Flag::Cubic && (mode & Flag::TangeantAuto))
        mode |= Flag::GenericTimeIndependent;
    flags = (flags & ~Flag::TangentModeOverridesMask) | mode;
    flags = (flags & ~Flag::WeightedMask) | (weightedMode & Flag::WeightedMask);
    flags &= ~Flag::TangentVisibilityMask;
    data.flags = flags;
    data.data[0] = KFCurveFloatWord(data0);
    data.data[1] = KFCurveFloatWord(data1);
    // The float weights become halves again, so the default of one third is stored as 3333.
    // Weights outside the limits are clamped, and velocities saturate at the 16-bit range.
    data.data[2] = KFCurveHalvesWord(KFCurveEncodeWeight(rightWeight), KFCurveEncodeWeight(nextLeftWeight));
    data.data[3] = KFCurveHalvesWord(KFCurveEncodeVelocity(rightVelocity), KFCurveEncodeVelocity(nextLeftVelocity));
}

bool KFCurve::KeySetFull(int index, ZevTime time, float value, uint32_t interpolation, uint32_t tangentMode,
                         float data0, float data1, uint32_t weightedMode, float rightWeight, float nextLeftWeight,
                         float rightVelocity, float nextLeftVelocity)
{
    // Only the index is checked here. The time is written as given, so the caller has to keep it
    // strictly between the neighbours' times, on which KeyFind depends.
    if (index < 0 || index > mKeyCount)
        return false;
    if (index == mKeyCount && !ReserveKeyAt(index))
        return false;
    const KFCurveKeySettings settings{interpolation, tangentMode,    data0,         data1,           weightedMode,
                                      rightWeight,   nextLeftWeight, rightVelocity, nextLeftVelocity};
    SetKeyFull(index, time, value, settings);
    return true;
}

void KFCurve::SetKeyFull(int index, ZevTime time, float value, const KFCurveKeySettings& settings)
{
    KFCurveKeyData data;
    const bool added = index == mKeyCount;
    const KFCurveKeyAttr* attr = added ? nullptr : Key(index).attr;
    // A new key starts from flags 0, not the default flags. It therefore counts as not cubic, and
    // FillKeyData carries no stray bits into it. An existing key starts from its own flags and
    // words.
    data.flags = attr ? attr->flags : 0;
    if (attr)
        std::copy(attr->data, attr->data + 4, data.data);
    FillKeyData(data, time, value, settings.interpolation, settings.tangentMode, settings.data0, settings.data1,
                settings.weightedMode, settings.rightWeight, settings.nextLeftWeight, settings.rightVelocity,
                settings.nextLeftVelocity);
    KFCurveKey& key = Key(index);
    key.time = time;
    key.value = value;
    // A new key's slot holds no attribute: when the key can share its
    // neighbour's record the slot is only written, never read, so keys set
    // frame by frame into many curves do not wait for each slot.
    KFCurveKeyAttr* shared = added ? SharedNeighbourAttr(index, data.flags, data.data) : nullptr;
    if (shared) {
        key.attr = shared;
        FinishKeySetAttribute(index);
    } else {
        KeySetAttribute(index, data.flags, data.data);
    }
}

bool KFCurve::KeySetTCB(int index, ZevTime time, float value, float tension, float continuity, float bias)
{
    if (index < 0 || index > mKeyCount)
        return false;
    if (index == mKeyCount && !ReserveKeyAt(index))
        return false;
    Key(index).time = time;
    Key(index).value = value;
    // A TCB key has its bias as a whole float in data[2], where other keys have two weight halves,
    // so the half-column functions must not be applied to that word. The flags passed below are
    // built afresh as 0x208 rather than merged with the key's old ones.
    const uint32_t data[4] = {KFCurveFloatWord(tension), KFCurveFloatWord(continuity), KFCurveFloatWord(bias), 0};
    KeySetAttribute(index, Flag::Cubic | Flag::TangeantTCB, data);
    return true;
}

// ---- adding

void KFCurve::ShiftUpFrom(int r)
{
    const int lastBlock = mKeyCount / kKeysPerBlock;
    const int firstBlock = r / kKeysPerBlock;
    // Runs from the last block down, because each block must hand over its last key before its own
    // contents move and overwrite it.
    for (int b = lastBlock; b > firstBlock; --b) {
        auto* block = static_cast<KFCurveKey*>(mBlocks[b]);
        std::memmove(block + 1, block, sizeof(KFCurveKey) * (kKeysPerBlock - 1));
        block[0] = static_cast<KFCurveKey*>(mBlocks[b - 1])[kKeysPerBlock - 1];
    }
    auto* block = static_cast<KFCurveKey*>(mBlocks[firstBlock]);
    const int slot = r % kKeysPerBlock;
    // The block's last key drops out of this move; the loop has already copied it into the next
    // block if there is one.
    std::memmove(block + slot + 1, block + slot, sizeof(KFCurveKey) * (kKeysPerBlock - 1 - slot));
}

bool KFCurve::ReserveForOneMore()
{
    // Growing the pointer array one chunk at a time would copy it for every
    // 1344 keys added; double it instead.
    if (mKeyCapacity <= mKeyCount && mKeyCapacity > 0 && !SizeArray(std::max(mKeyCount + 1, 2 * mKeyCapacity)))
        return false;
    return ReserveKeyAt(mKeyCount);
}

// Gives the index where a key at this time is or would be inserted, and tells which through
// existing. Fractional positions round up: -0.5 gives 0, 1.5 gives 2, and n - 0.5 gives n.
int KFCurve::KeySlotAt(ZevTime time, int* cache, bool& existing)
{
    existing = false;
    if (mKeyCount == 0)
        return 0;
    const double x = KeyFind(time, cache);
    if (!IsWhole(x))
        return static_cast<int>(std::ceil(x));
    // The fraction of a time across a span of the whole tick range can
    // round to a key's index: only the key's own time is the key's.
    const int j = static_cast<int>(x);
    existing = Key(j).time == time;
    // A position that rounded up to the next key has a time before that key and goes in at j; one
    // that rounded down to the previous key goes in at j + 1.
    return existing || time < Key(j).time ? j : j + 1;
}

// Expects storage for one more key to be reserved. If the time is taken, it returns that key
// untouched. Otherwise the count has grown and the new slot has its time but no record and an
// unset value, both of which the caller must fill in.
int KFCurve::MakeRoomForKey(ZevTime time, int* cache, bool& existing)
{
    existing = false;
    ClearCandidate();
    int r = 0;
    if (mKeyCount > 0 && time > Key(mKeyCount - 1).time) {
        // After the last key, as keys read in time order come: where the
        // search would end, without searching or shifting.
        (cache ? *cache : mLastIndex) = mKeyCount;
        r = mKeyCount;
    } else if (mKeyCount > 0) {
        r = KeySlotAt(time, cache, existing);
        if (existing)
            return r;
    }
    if (r < mKeyCount)
        ShiftUpFrom(r);
    ++mKeyCount;
    KFCurveKey& key = Key(r);
    key.time = time;
    // After a shift the slot still holds a copy of the key that moved up, including its record
    // pointer. No reference belongs to that copy, so it is dropped rather than released.
    key.attr = nullptr;
    return r;
}

int KFCurve::KeyAdd(ZevTime time, const KFCurveKeyData& data, int* cache)
{
    // Reserved before it is known whether the time is taken, as MakeRoomForKey shifts keys at
    // once. A failure here leaves the keys as they were.
    if (!ReserveForOneMore())
        return -1;
    bool existing;
    const int r = MakeRoomForKey(time, cache, existing);
    if (existing) {
        // The time argument counts, not data.time; the copy must carry it, since KeySet checks the
        // order by the time in the data.
        KFCurveKeyData replacement = data;
        replacement.time = time;
        KeySet(r, replacement);
        return r;
    }
    Key(r).value = data.value;
    KeySetAttribute(r, data.flags, data.data);
    RecordChange(KFCurveChange::KeyAdded, r);
    // The cache is left on the new key, so a following add at a nearby time finds its place
    // without a full search.
    if (cache)
        *cache = r;
    return r;
}

// Adds a key that shares the source key's record. At a time already taken it replaces that key's
// value and record.
int KFCurve::KeyAddFrom(ZevTime time, const KFCurve& source, int sourceIndex, int* cache)
{
    if (!source.IsKeyIndex(sourceIndex))
        return -1;
    // After the last key, into a slot already reserved, as a span copied in
    // time order comes: the steps below take there, without their calls.
    if (mKeyCount < mKeyCapacity && mKeyCount / kKeysPerBlock <= mLastBlock &&
        (mKeyCount == 0 || time > Key(mKeyCount - 1).time)) {
        ClearCandidate();
        const int r = mKeyCount;
        // The cache is left alone for an empty curve, as MakeRoomForKey does.
        if (r > 0)
            (cache ? *cache : mLastIndex) = r;
        ++mKeyCount;
        KFCurveKey& key = Key(r);
        key.time = time;
        key.value = source.Key(sourceIndex).value;
        key.attr = source.Key(sourceIndex).attr;
        AttrAddRef(key.attr);
        RecordChange(KFCurveChange::KeyAdded, r);
        if (cache)
            *cache = r;
        return r;
    }
    if (!ReserveForOneMore())
        return -1;
    // Read before room is made: the source may be this same curve, and the shift would then move
    // another key to sourceIndex.
    KFCurveKeyAttr* attr = source.Key(sourceIndex).attr;
    const float value = source.Key(sourceIndex).value;
    bool existing;
    const int r = MakeRoomForKey(time, cache, existing);
    // As in KeySetFrom, the reference is taken before the old record is released, because the two
    // may be the same.
    AttrAddRef(attr);
    if (existing) {
        // Replaced without a recorded change; the shape still changed.
        ++mShapeVersion;
        AttrRelease(Key(r).attr);
        Key(r).attr = attr;
        Key(r).value = value;
        return r;
    }
    Key(r).value = value;
    Key(r).attr = attr;
    RecordChange(KFCurveChange::KeyAdded, r);
    if (cache)
        *cache = r;
    return r;
}

// Equal times would break the order and give zero-length segments, so an
// append must come strictly after the last key.
bool KFCurve::BeginAppend(ZevTime time)
{
    if (mKeyCount > 0 && time <= Key(mKeyCount - 1).time)
        return false;
    // mLastBlock is an index, so blocks up to it hold (mLastBlock + 1) * kKeysPerBlock keys. Both
    // the block and the pointer array must have room for the new key to skip the reservation.
    if (mKeyCount < (mLastBlock + 1) * kKeysPerBlock && mKeyCount < mKeyCapacity)
        return true;
    return ReserveForOneMore();
}

// Like KeyAddFrom but without search or cache: a time not after the last key is refused with -1
// instead of being inserted or replacing a key.
int KFCurve::KeyAppendFrom(ZevTime time, const KFCurve& source, int sourceIndex)
{
    if (!source.IsKeyIndex(sourceIndex) || !BeginAppend(time))
        return -1;
    ClearCandidate();
    const int index = mKeyCount;
    KFCurveKey& key = Key(index);
    key.time = time;
    key.value = source.Key(sourceIndex).value;
    key.attr = source.Key(sourceIndex).attr;
    AttrAddRef(key.attr);
    ++mKeyCount;
    RecordChange(KFCurveChange::KeyAdded, index);
    return index;
}

// The cheapest append: the key gets the default record, so there are no flags or words to compare
// or store.
int KFCurve::KeyAppendFast(ZevTime time, float value)
{
    if (!BeginAppend(time))
        return -1;
    KFCurveKeyAttr* defaultAttr = KFCurvePools::DefaultAttr();
    if (!defaultAttr)
        return -1;
    mCandidateTime = ZevTime(kNoTime);
    mCandidateValue = 0.0f;
    const int index = mKeyCount++;
    KFCurveKey& key = Key(index);
    key.time = time;
    key.value = value;
    // No reference is taken for the default record; KeyAppendGroups likewise assigns it without
    // counting.
    key.attr = defaultAttr;
    // The counters are advanced directly instead of through RecordChange, so this append adds no
    // change record of its own.
    ++mChangeCounter;
    ++mShapeVersion;
    return index;
}

// ---- removing

void KFCurve::ShiftDownFrom(int index)
{
    for (int i = index; i < mKeyCount - 1; ++i)
        Key(i) = Key(i + 1);
}

bool KFCurve::KeyRemove(int index)
{
    if (!IsKeyIndex(index))
        return false;
    KFCurveBracket bracket(*this);
    if (mKeyCount == 1) {
        // A curve that loses its only key keeps that key's value as its default value.
        mDefaultValue = Key(0).value;
        RecordChange(KFCurveChange::DefaultValue, -1);
    }
    const bool hasNext = index < mKeyCount - 1;
    // The left side of a key's tangent is stored in the record of the key before it, as the
    // NextLeft columns show. It must be read before that record is released, and is written back
    // once the next key has moved down to index.
    const KFCurveTangentInfo nextLeft = hasNext ? KeyGetLeftDerivativeInfo(index + 1) : KFCurveTangentInfo();
    AttrRelease(Key(index).attr);
    ShiftDownFrom(index);
    // Clears the leftover copy, whose record pointer now belongs to the key one slot lower.
    Key(mKeyCount - 1) = KFCurveKey{};
    --mKeyCount;
    RecordChange(KFCurveChange::KeyRemoved, index);
    if (hasNext)
        KeySetLeftDerivativeInfo(index, nextLeft, false);
    return true;
}

// Removes the keys first to last, both included. Bounds outside the curve return false; a first
// above last removes nothing and still returns true.
bool KFCurve::KeyRemoveRange(int first, int last)
{
    if (mKeyCount == 0 || first < 0 || last >= mKeyCount)
        return false;
    ClearCandidate();
    // Taken now because the keys are gone by the time an emptied curve needs it: the default value
    // then becomes that of the first key.
    const float firstValue = Key(0).value;
    KFCurveBracket bracket(*this);
    if (first == last) {
        KeyRemove(first);
    } else if (first == 0 && last == mKeyCount - 1) {
        KeyClear();
    } else if (first < last) {
        const bool hasNext = last + 1 < mKeyCount;
        const KFCurveTangentInfo nextLeft = hasNext ? KeyGetLeftDerivativeInfo(last + 1) : KFCurveTangentInfo();
        // The records are released before the move below overwrites the only pointers these keys
        // have to them.
        for (int i = first; i <= last; ++i)
            AttrRelease(Key(i).attr);
        const int removed = last - first + 1;
        // Of 10 keys with 3 to 5 removed, keys 6 to 9 land on 3 to 6, and slots 7 to 9 are then
        // cleared so that no record pointer is left twice.
        for (int i = last + 1; i < mKeyCount; ++i)
            Key(i - removed) = Key(i);
        const int oldCount = mKeyCount;
        mKeyCount -= removed;
        for (int i = mKeyCount; i < oldCount; ++i)
            Key(i) = KFCurveKey{};
        // Give back the blocks the removal emptied.
        const int lastUsed = (mKeyCount - 1) / kKeysPerBlock;
        // Going from 100 keys to 40 at 42 a block makes the last used block 0, so blocks 2 and 1
        // are freed. At least one key remains in this branch, so lastUsed cannot be negative.
        while (mLastBlock > lastUsed) {
            KFCurvePools::FreeStorage(mBlocks[mLastBlock], static_cast<size_t>(GetBlockSize()));
            mBlocks[mLastBlock--] = nullptr;
        }
        // The key that followed the range now sits at first and gets back the left tangent read
        // before the removal.
        if (hasNext)
            KeySetLeftDerivativeInfo(first, nextLeft, false);
        RecordChange(KFCurveChange::KeyRemoved, first);
        RecordChange(KFCurveChange::KeyRemoved, last);
    }
    if (mKeyCount == 0) {
        mDefaultValue = firstValue;
        RecordChange(KFCurveChange::DefaultValue, -1);
    }
    return true;
}

// Turns the two times into an index range. With keys at 0, 10, 20 and 30, the span 10 to 25
// removes keys 1 and 2 when inclusive, and only key 2 when not.
bool KFCurve::KeyRemoveTimeSpan(ZevTime start, ZevTime stop, bool inclusive)
{
    if (mKeyCount == 0)
        return false;
    // The first key at or after each end, told by the keys' own times.
    bool atStart = false;
    int first = KeySlotAt(start, nullptr, atStart);
    if (!inclusive && atStart)
        ++first;
    // A local cache starting at the last key, so this search works back from the end and leaves
    // mLastIndex alone.
    int fromLast = mKeyCount - 1;
    bool atStop = false;
    const int stopSlot = KeySlotAt(stop, &fromLast, atStop);
    // The slot is the key on stop itself if there is one, else the first key after it; stepping
    // back one excludes it.
    const int last = inclusive && atStop ? stopSlot : stopSlot - 1;
    // A span that holds no keys counts as success.
    if (first > last)
        return true;
    return KeyRemoveRange(first, last);
}

// ---- moving

int KFCurve::KeyMoveTo(int index, ZevTime time)
{
    if (!IsKeyIndex(index))
        return -1;
    KFCurveBracket bracket(*this);
    const int n = mKeyCount;
    const int64_t tolerance = GetMoveTolerance().Get();
    // Compared, never subtracted: keys may lie at both ends of time.
    const bool earlier = time.Get() <= Key(index).time.Get();
    // Only the neighbour on the side the key moves towards is tested. If it is not crowded, the
    // key keeps its index and just its time is rewritten; otherwise the key is taken out and added
    // again.
    const bool crowdsPrevious = earlier && index > 0 && TickCloser(Key(index - 1).time.Get(), time.Get(), tolerance);
    const bool crowdsNext = !earlier && index < n - 1 && TickCloser(time.Get(), Key(index + 1).time.Get(), tolerance);
    if (!crowdsPrevious && !crowdsNext) {
        Key(index).time = time;
        RecordChange(KFCurveChange::KeyTime, index);
        return index;
    }
    KFCurveKeyData captured = KeyGet(index);
    int cache = index;
    bool taken = false;
    int o = KeySlotAt(time, &cache, taken);
    // Looks for a time no key holds. The moved key is still in the curve, so its own current time
    // counts as taken too. Giving up inside the loop leaves the keys untouched.
    while (taken) {
        // Keys up to the last tick leave no time to nudge the key to.
        const int64_t nudged = TickCarried(time.Get(), 0, tolerance);
        if (nudged == time.Get())
            return -1;
        time = ZevTime(nudged);
        o = KeySlotAt(time, &cache, taken);
    }
    captured.time = time;
    // Three left tangents are read while the keys are still in place: that of the moved key, of
    // the key after it, and of the key at the destination slot. Removing and adding the key
    // changes which record holds each of them.
    const KFCurveTangentInfo left = KeyGetLeftDerivativeInfo(index);
    const bool hadNext = index + 1 < n;
    const KFCurveTangentInfo next = hadNext ? KeyGetLeftDerivativeInfo(index + 1) : KFCurveTangentInfo();
    const bool takeP = earlier ? o > 0 : o < n;
    const KFCurveTangentInfo atO = takeP && o < n ? KeyGetLeftDerivativeInfo(o) : KFCurveTangentInfo();
    KeyRemove(index);
    const int r = KeyAdd(time, captured, &cache);
    if (r < 0)
        return -1;
    if (earlier) {
        if (r > 0)
            KeySetLeftDerivativeInfo(r, left, false);
        // Moving earlier, r equals o, so the key that was there is now at r + 1 and the old
        // follower is back at index + 1. If these are the same key, the follower's tangent is
        // written last and stands.
        KeySetLeftDerivativeInfo(r + 1, atO, false);
        if (hadNext)
            KeySetLeftDerivativeInfo(index + 1, next, false);
    } else {
        // Moving later, the removal pulls everything after index down by one. Moving key 1 of 5
        // between keys 3 and 4 gives o = 4 and r = 3: the old follower is now at 1, and key 4 is
        // again at r + 1 = 4.
        KeySetLeftDerivativeInfo(r, left, false);
        KeySetLeftDerivativeInfo(index, next, false);
        if (o < n)
            KeySetLeftDerivativeInfo(r + 1, atO, false);
    }
    return r;
}

// ---- selection

int KFCurve::KeyGetSelectionCount() const
{
    int count = 0;
    for (int i = 0; i < mKeyCount; ++i)
        count += (Flags(i) & Flag::Selected) ? 1 : 0;
    return count;
}

void KFCurve::KeySelectAll()
{
    KFCurveBracket bracket(*this);
    for (int i = 0; i < mKeyCount; ++i) {
        // The default attribute is shared by every curve: selecting a key
        // that uses it must not select the keys of other curves.
        KFCurveKeyAttr* attr = AttrIsDefault(Key(i).attr) ? Writable(i) : Key(i).attr;
        if (!attr)
            continue;
        // Selecting the whole key replaces any selection of just its left or right side.
        attr->flags = (attr->flags | Flag::Selected) & ~(Flag::SelectLeft | Flag::SelectRight);
    }
    // Recorded once with index -1 for the whole curve, where KeyUnselectAll records each key it
    // changes.
    RecordChange(KFCurveChange::Selection, -1);
}

void KFCurve::KeyUnselectAll()
{
    KFCurveBracket bracket(*this);
    const uint32_t bits = Flag::Selected | Flag::SelectLeft | Flag::SelectRight;
    for (int i = 0; i < mKeyCount; ++i) {
        // Keys without the Selected bit are passed over before Writable is asked for a record to
        // edit, and no change is recorded for them.
        if (!(Flags(i) & Flag::Selected))
            continue;
        KFCurveKeyAttr* attr = Writable(i);
        if (!attr)
            continue;
        attr->flags &= ~bits;
        RecordChange(KFCurveChange::Selection, i);
    }
}

void KFCurve::KeyHideAllTangents()
{
    KFCurveBracket bracket(*this);
    for (int i = 0; i < mKeyCount; ++i) {
        KFCurveKeyAttr* attr = Key(i).attr;
        // The default record is shared between curves and must not be edited here; the default
        // flags 0x2108 have no visibility bits in any case.
        if (attr && (attr->flags & Flag::TangentVisibilityMask) && !AttrIsDefault(attr))
            attr->flags &= ~Flag::TangentVisibilityMask;
    }
    RecordChange(KFCurveChange::Selection, -1);
}

// Adds matching indices to the array without emptying it first. Both the index range and the value
// range include their ends, and indices outside the curve are cut off, so an empty curve adds
// nothing.
void KFCurve::KeyFindByValue(ZevArray<int>& indices, int first, int last, double minimum, double maximum) const
{
    const int end = std::min(last, mKeyCount - 1);
    for (int i = std::max(first, 0); i <= end; ++i) {
        // Compared in double: a key value of 0.1f widens to slightly more than 0.1, so a maximum
        // of 0.1 leaves it out.
        const double v = Key(i).value;
        if (minimum <= v && v <= maximum)
            indices.Add(i);
    }
}
