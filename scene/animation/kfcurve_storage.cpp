// Key blocks, the block-pointer array, shared attributes with copy on
// write, and the gathering of changes into one pending event.

#include "scene/animation/kfcurve.h"

#include "scene/animation/kfcurve_pools.h"
#include "scene/core/zev_alloc.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// While this is set, RecordChange calls the callbacks at once. KeyModifyBegin clears it so that
// changes gather in mPending, and the outermost KeyModifyEnd sets it again.
constexpr uint32_t kImmediateBit = 0x1;
constexpr uint32_t kMergeBit = 0x2;
// Either hold bit makes IsHeld true, which turns ResizeKeyBuffer into a no-op and skips the merge
// when a bracket closes.
constexpr uint32_t kHold1Bit = 0x4;
constexpr uint32_t kHold2Bit = 0x8;
// Every pending change came from appended runs already merged.
constexpr uint32_t kRunsMergedBit = 0x10;
constexpr size_t kBlockBytes = 1024;
// 1e-5 second in ticks.
constexpr int64_t kMoveToleranceTicks = 461861;

// The array has one pointer per block, so its size follows from the key capacity. FreeStorage is
// told this size and it must equal the size asked for at allocation; change mKeyCapacity only
// after the old array has been given back.
size_t ArrayBytes(int capacity) { return static_cast<size_t>(capacity / KFCurve::kKeysPerBlock) * sizeof(void*); }

} // namespace

// ---- process-wide

KFCurve* KFCurve::Create()
{
    // Memory and construction are separate steps here, so a curve made this way must end through
    // Destroy, which undoes both in reverse. A failed allocation yields null and no constructor
    // runs.
    void* place = ZevMalloc(sizeof(KFCurve));
    return place ? new (place) KFCurve() : nullptr;
}

void KFCurve::Destroy()
{
    this->~KFCurve();
    ZevFree(this);
}

void KFCurve::InitPools() { KFCurvePools::Init(); }
void KFCurve::ReleasePools() { KFCurvePools::Release(); }
void KFCurve::SetSpareBlockCount(int count) { KFCurvePools::SetSpareBlockCount(count); }
int KFCurve::GetBlockSize() { return static_cast<int>(kBlockBytes); }
void KFCurve::FreeSpareBlocks() { KFCurvePools::FreeSpareBlocks(); }
int KFCurve::GetAllocatedBlockBytes() { return KFCurvePools::GetByteCount(); }
int KFCurve::GetLiveAttributeCount() { return KFCurvePools::GetLiveAttrCount(); }
const KFCurveKeyAttr* KFCurve::GetDefaultAttribute() { return KFCurvePools::DefaultAttr(); }
ZevTime KFCurve::GetMoveTolerance() { return ZevTime(kMoveToleranceTicks); }

void KFCurveFlagSet(uint32_t& flags, uint32_t mask, bool set)
{
    if (set)
        flags |= mask;
    else
        flags &= ~mask;
}

// True only when all bits of the mask are set: flags 0x4 against mask 0xC gives false, where a
// plain nonzero test would give true. An empty mask gives true.
bool KFCurveFlagTest(uint32_t flags, uint32_t mask) { return (flags & mask) == mask; }

// ---- attribute references

bool KFCurve::AttrIsDefault(const KFCurveKeyAttr* attr) { return attr && attr->refCount == kKFCurvePinnedRefCount; }

void KFCurve::AttrAddRef(KFCurveKeyAttr* attr)
{
    // The default record is recognised by its pinned count alone, so counting a reference on it
    // would make AttrIsDefault fail from then on.
    if (attr && !AttrIsDefault(attr))
        ++attr->refCount;
}

void KFCurve::AttrRelease(KFCurveKeyAttr* attr)
{
    if (!attr || AttrIsDefault(attr))
        return;
    if (--attr->refCount <= 0)
        KFCurvePools::ReleaseAttr(attr);
}

// ---- life

KFCurve::KFCurve() = default;

KFCurve::~KFCurve()
{
    // The stage has to go first, because KeyClear closes a bracket and KeyModifyEnd commits any
    // stage it still finds.
    DropStage();
    KeyClear();
    // Forcing the immediate bit delivers the Destroyed event even if a bracket was left open. The
    // callback lists are emptied only afterwards, or nobody would hear of it.
    mStateFlags |= kImmediateBit;
    RecordChange(KFCurveChange::Destroyed, -1);
    mCallbacks.Clear();
    mCallbackData.Clear();
}

void KFCurve::GetColor(float* color) const
{
    if (color)
        std::copy(mColor, mColor + 3, color);
}

void KFCurve::SetColor(const float* color)
{
    if (color)
        std::copy(color, color + 3, mColor);
}

void KFCurve::SetValue(float value)
{
    mDefaultValue = value;
    // Index -1 says that the change belongs to the curve and not to a key.
    RecordChange(KFCurveChange::DefaultValue, -1);
}

void KFCurve::SetExtrapolationField(int32_t& field, int value)
{
    // The value is stored without a range check, and the change is recorded even when the field
    // already held it.
    field = value;
    RecordChange(KFCurveChange::KeyAttribute, -1);
}

void KFCurve::SetPreExtrapolation(int mode) { SetExtrapolationField(mPreExtrapolation, mode); }
void KFCurve::SetPostExtrapolation(int mode) { SetExtrapolationField(mPostExtrapolation, mode); }
void KFCurve::SetPreRepetition(int count) { SetExtrapolationField(mPreRepetition, count); }
void KFCurve::SetPostRepetition(int count) { SetExtrapolationField(mPostRepetition, count); }

// ---- storage

bool KFCurve::SizeArray(int count)
{
    // In 64 bits: a count near the int range would overflow, and a capacity
    // the key indices cannot reach is refused before anything is allocated.
    const int64_t chunks = (static_cast<int64_t>(count) + kKeysPerChunk - 1) / kKeysPerChunk;
    // Rounding up to whole chunks means a request may gain more capacity than it asked for; a
    // count of 0 gives no chunks and a capacity of 0.
    const int64_t wideCapacity = chunks * kPointersPerChunk * kKeysPerBlock;
    if (count < 0 || wideCapacity > INT_MAX)
        return false;
    const int pointers = static_cast<int>(chunks * kPointersPerChunk);
    const int capacity = static_cast<int>(wideCapacity);
    auto* array = static_cast<void**>(KFCurvePools::AllocateStorage(static_cast<size_t>(pointers) * sizeof(void*)));
    if (!array)
        return false;
    // Only pointers that fit both arrays are carried over. The old array is released after the
    // copy, and a failed allocation has already returned with the old array and capacity
    // untouched.
    const int keep = std::min(mKeyCapacity, capacity) / kKeysPerBlock;
    if (mBlocks)
        std::memcpy(array, mBlocks, static_cast<size_t>(keep) * sizeof(void*));
    KFCurvePools::FreeStorage(mBlocks, ArrayBytes(mKeyCapacity));
    mBlocks = array;
    mKeyCapacity = capacity;
    return true;
}

// Grows the pointer array if needed, then adds blocks until the one holding key count - 1 exists;
// it never gives storage back. If a block cannot be had, those already added stay and mLastBlock
// counts them. With clearKeys the keys are dropped even when the growth failed.
bool KFCurve::ReserveKeyBlocks(int count, bool clearKeys)
{
    bool ok = true;
    if (mKeyCapacity < count)
        ok = SizeArray(count);
    if (ok && mBlocks) {
        // Exactly kKeysPerBlock keys need block 0 alone, and one key more needs block 1. A count
        // of 0 still asks for block 0 once an array exists.
        const int lastNeeded = count > 0 ? (count - 1) / kKeysPerBlock : 0;
        while (mLastBlock < lastNeeded) {
            void* block = KFCurvePools::AllocateStorage(kBlockBytes);
            if (!block) {
                ok = false;
                break;
            }
            // The index moves only after the allocation has succeeded, so mLastBlock names a block
            // that exists, or is -1 when there is none.
            mBlocks[++mLastBlock] = block;
        }
    }
    if (clearKeys) {
        ++mShapeVersion;
        for (int i = 0; i < mKeyCount; ++i) {
            AttrRelease(Key(i).attr);
            // The slot's memory is kept for later keys, and KeySetAttribute treats a non-null
            // pointer found there as a record it may compare, write to or release. A stale one
            // would be used after its reference was given up.
            Key(i).attr = nullptr;
        }
        mKeyCount = 0;
    }
    ClearCandidate();
    // The answer is worked out from the resulting state, so it is true only if capacity and blocks
    // both cover the count.
    return ok && mKeyCapacity >= count && (count <= 0 || mLastBlock >= (count - 1) / kKeysPerBlock);
}

bool KFCurve::ReserveKeyAt(int index)
{
    // Keys set one after another into a curve sized for them: the block is
    // there already.
    if (index < mKeyCapacity && index / kKeysPerBlock <= mLastBlock) {
        ClearCandidate();
        return true;
    }
    return ReserveKeyBlocks(index + 1, false);
}

void KFCurve::ResizeKeyBuffer(int count, bool clearKeys)
{
    if (!IsHeld())
        ReserveKeyBlocks(count, clearKeys);
}

void KFCurve::FreeBlocksAndArray()
{
    ++mShapeVersion;
    if (mBlocks) {
        // The walk covers the whole capacity and not just the blocks up to mLastBlock, so a slot
        // whose block was freed earlier must have been set to null or it would be freed again
        // here.
        for (int i = 0; i < mKeyCapacity / kKeysPerBlock; ++i)
            KFCurvePools::FreeStorage(mBlocks[i], kBlockBytes);
        KFCurvePools::FreeStorage(mBlocks, ArrayBytes(mKeyCapacity));
    }
    mBlocks = nullptr;
    mKeyCount = 0;
    mKeyCapacity = 0;
    // With -1 the pre-increment in ReserveKeyBlocks puts the next block in slot 0.
    mLastBlock = -1;
}

void KFCurve::KeyClear()
{
    // The bracket joins the two removal records below into one event for the callbacks, unless an
    // outer bracket is open, in which case they wait for that one.
    KeyModifyBegin();
    ClearCandidate();
    const int oldCount = mKeyCount;
    // Records whose last key goes are given back a batch at a time, in the
    // order the keys release them.
    constexpr int kBatch = 64;
    KFCurveKeyAttr* gone[kBatch];
    int goneCount = 0;
    // Block by block rather than by index.
    for (int block = 0, i = 0; i < mKeyCount; ++block) {
        const KFCurveKey* keys = static_cast<const KFCurveKey*>(mBlocks[block]);
        const int inBlock = std::min(kKeysPerBlock, mKeyCount - i);
        for (int slot = 0; slot < inBlock; ++slot, ++i) {
            KFCurveKeyAttr* attr = keys[slot].attr;
            // The count is lowered here in place of AttrRelease so that dead records can be
            // batched. The order of the tests keeps null and the default record from being
            // decremented. A record shared by three keys goes 3, 2, 1, 0 and joins the batch at
            // the third key.
            if (!attr || AttrIsDefault(attr) || --attr->refCount > 0)
                continue;
            gone[goneCount++] = attr;
            if (goneCount == kBatch) {
                KFCurvePools::ReleaseAttrs(gone, goneCount);
                goneCount = 0;
            }
        }
    }
    KFCurvePools::ReleaseAttrs(gone, goneCount);
    // The blocks hold the pointers to the records, so they may go only after the loop has read
    // them.
    FreeBlocksAndArray();
    // The two records stretch the pending range from 0 to the old key count. They are made even
    // when the curve was already empty.
    RecordChange(KFCurveChange::KeyRemoved, 0);
    RecordChange(KFCurveChange::KeyRemoved, oldCount);
    KeyModifyEnd();
}

void KFCurve::KeyShrink()
{
    ShrinkStorage();
    // MergeAttributes compares key i with key i + 1, so the range ends at the last key but one.
    // This merge ignores the merge bit and the threshold, and records no change.
    if (mKeyCount >= 2)
        MergeAttributes(0, mKeyCount - 2);
}

void KFCurve::ShrinkStorage()
{
    if (mKeyCount == 0) {
        FreeBlocksAndArray();
        return;
    }
    const int lastUsed = (mKeyCount - 1) / kKeysPerBlock;
    while (mLastBlock > lastUsed && mBlocks[mLastBlock]) {
        KFCurvePools::FreeStorage(mBlocks[mLastBlock], kBlockBytes);
        // Clearing the slot keeps FreeBlocksAndArray from freeing the same block a second time.
        mBlocks[mLastBlock--] = nullptr;
    }
    // The extra 1 allows for a partly filled chunk. With keys filling one and a half chunks the
    // left side is 1 + 1 = 2, so an array of three chunks is cut down and one of two is left
    // alone.
    if (mKeyCount / kKeysPerChunk + 1 < mKeyCapacity / kKeysPerChunk) {
        const int pointers = (mKeyCount + kKeysPerChunk - 1) / kKeysPerChunk * kPointersPerChunk;
        auto* array = static_cast<void**>(KFCurvePools::AllocateStorage(static_cast<size_t>(pointers) * sizeof(void*)));
        // Without memory for the smaller array the larger one simply stays in use; nothing has
        // been changed at this point.
        if (array) {
            std::memcpy(array, mBlocks, static_cast<size_t>(pointers) * sizeof(void*));
            KFCurvePools::FreeStorage(mBlocks, ArrayBytes(mKeyCapacity));
            mBlocks = array;
            mKeyCapacity = pointers * kKeysPerBlock;
        }
    }
}

// ---- brackets and notification

void KFCurve::KeyModifyBegin()
{
    // Brackets nest by count, and nothing is delivered until the outermost one closes.
    // KeyModifyEnd must be called once for each begin.
    ++mModifyNesting;
    mStateFlags &= ~kImmediateBit;
}

void KFCurve::KeyModifyEnd()
{
    // An end without a begin is ignored rather than driving the depth negative.
    if (mModifyNesting <= 0)
        return;
    // Gathered keys are set while the bracket is still open, as they would
    // have been one by one.
    if (mModifyNesting == 1 && mStage)
        CommitStage();
    if (--mModifyNesting != 0)
        return;
    // The merge starts one key before the first changed one, so that key is also compared with its
    // left neighbour; MergeAttributes clamps the range if that gives -1 or less. It is skipped
    // when the appended runs were merged on the way in.
    if (!IsHeld() && (mStateFlags & kMergeBit) && mPending.changeCount != 0 && mKeyCount > mMergeThreshold &&
        (mPending.changeFlags & 0x8800) != 0 && !PendingRunsMerged())
        MergeAttributes(mPending.firstIndex - 1, mPending.lastIndex);
    mStateFlags &= ~kRunsMergedBit;
    ClearCandidate();
    // If the immediate bit was switched on inside the bracket, pending changes have already been
    // delivered and there is nothing left to send.
    if (!(mStateFlags & kImmediateBit)) {
        if (mPending.changeCount > 0)
            FireCallbacks();
        mStateFlags |= kImmediateBit;
    }
}

void KFCurve::FireCallbacks()
{
    // Callback i is paired with user data i. The event is passed by pointer and cleared right
    // after the loop, so a callback must copy whatever it wants to keep.
    for (int i = 0; i < mCallbacks.GetCount(); ++i)
        mCallbacks[i](this, &mPending, mCallbackData[i]);
    mPending.Clear();
    mStateFlags &= ~kRunsMergedBit;
}

void KFCurve::RecordChange(uint32_t bits, int index)
{
    // This change did not come from a merged run, so the closing merge is needed again.
    mStateFlags &= ~kRunsMergedBit;
    ++mShapeVersion;
    mPending.changeFlags |= bits;
    ++mPending.changeCount;
    // A first index of -1 counts as not set, so the next index replaces it whatever its size.
    if (index < mPending.firstIndex || mPending.firstIndex == -1)
        mPending.firstIndex = index;
    if (index > mPending.lastIndex)
        mPending.lastIndex = index;
    // Selection changes count in the upper half of the counter and others in the lower: two value
    // edits and one selection change add 0x10002. A reader can thus tell the kinds apart.
    mChangeCounter += (bits & KFCurveChange::Selection) ? 0x10000 : 1;
    if (mStateFlags & kImmediateBit)
        FireCallbacks();
}

void KFCurve::AddCallback(KFCurveCallback callback, void* userData)
{
    mCallbacks.Add(callback);
    mCallbackData.Add(userData);
}

void KFCurve::RemoveCallback(KFCurveCallback callback, void* userData)
{
    // Searching from the end removes the latest of several equal registrations, one per call. Both
    // lists lose the same position, which keeps the pairs aligned.
    for (int i = mCallbacks.GetCount() - 1; i >= 0; --i) {
        if (mCallbacks[i] == callback && mCallbackData[i] == userData) {
            mCallbacks.RemoveAt(i);
            mCallbackData.RemoveAt(i);
            return;
        }
    }
}

void KFCurve::SetNotificationsImmediate(bool on)
{
    if (on) {
        // Gathered changes are delivered before the switch, so they reach the callbacks as one
        // event of their own.
        if (mPending.changeCount > 0)
            FireCallbacks();
        mStateFlags |= kImmediateBit;
    } else {
        mStateFlags &= ~kImmediateBit;
    }
}

void KFCurve::DropPendingEvent()
{
    // The callbacks never hear of these changes, yet the shape version and the change counter keep
    // their advance.
    mPending.Clear();
    mStateFlags &= ~kRunsMergedBit;
}

void KFCurve::RecordAppendedRun(int first, int count, bool merged)
{
    // Each key added one by one records KeyAdded twice at its own index.
    const bool allMerged = merged && (mPending.changeCount == 0 || PendingRunsMerged());
    // Three keys appended from index 5 count as 6 changes over the range 5 to 7, the same totals
    // that single additions would give. No callback is called from here, even with the immediate
    // bit set.
    mShapeVersion += static_cast<uint32_t>(2 * count);
    mPending.changeFlags |= KFCurveChange::KeyAdded;
    mPending.changeCount += 2 * count;
    if (first < mPending.firstIndex || mPending.firstIndex == -1)
        mPending.firstIndex = first;
    if (first + count - 1 > mPending.lastIndex)
        mPending.lastIndex = first + count - 1;
    mChangeCounter += 2 * count;
    KFCurveFlagSet(mStateFlags, kRunsMergedBit, allMerged);
}

void KFCurve::RecordAppendedChanges(int first, int last, uint32_t bits, int changes, bool merged)
{
    // With no key before them the close's merge sees these keys alone.
    const bool allMerged = merged && (mPending.changeCount == 0 || PendingRunsMerged() || first == 0);
    // Works like RecordAppendedRun, except that the caller supplies the change bits and the number
    // of changes.
    mShapeVersion += static_cast<uint32_t>(changes);
    mPending.changeFlags |= bits;
    mPending.changeCount += changes;
    if (first < mPending.firstIndex || mPending.firstIndex == -1)
        mPending.firstIndex = first;
    if (last > mPending.lastIndex)
        mPending.lastIndex = last;
    mChangeCounter += changes;
    KFCurveFlagSet(mStateFlags, kRunsMergedBit, allMerged);
}

bool KFCurve::PendingRunsMerged() const { return (mStateFlags & kRunsMergedBit) != 0; }

bool KFCurve::NotifiesAtOnce() const { return (mStateFlags & kImmediateBit) != 0; }

// Nothing is merged at this moment; the bit is read when an outermost bracket closes and by
// SharedNeighbourAttr.
void KFCurve::SetMergeAttributes(bool on) { KFCurveFlagSet(mStateFlags, kMergeBit, on); }
void KFCurve::SetHoldFlag1(bool on) { KFCurveFlagSet(mStateFlags, kHold1Bit, on); }
void KFCurve::SetHoldFlag2(bool on) { KFCurveFlagSet(mStateFlags, kHold2Bit, on); }
bool KFCurve::GetHoldFlag1() const { return (mStateFlags & kHold1Bit) != 0; }
bool KFCurve::GetHoldFlag2() const { return (mStateFlags & kHold2Bit) != 0; }
bool KFCurve::IsHeld() const { return (mStateFlags & (kHold1Bit | kHold2Bit)) != 0; }

void KFCurve::SetCandidate(ZevTime time, float value)
{
    mCandidateTime = time;
    mCandidateValue = value;
}

void KFCurve::ClearCandidate()
{
    mCandidateTime = ZevTime(kNoTime);
    mCandidateValue = 0.0f;
}

// ---- merging

void KFCurve::MergeAttributes(int first, int last)
{
    const KFCurveKeyAttr* defaultAttr = KFCurvePools::DefaultAttr();
    // The last key has no right neighbour, so the comparison stops one key earlier. Curves with
    // fewer than two keys return below.
    const int end = std::min(last, mKeyCount - 2);
    int i = std::max(first, 0);
    if (i > end)
        return;
    // Block by block rather than by index: every key of a long curve is
    // visited at each close that merges.
    int slot = i % kKeysPerBlock;
    int block = i / kKeysPerBlock;
    KFCurveKeyAttr* a = Key(i).attr;
    for (; i <= end; ++i) {
        if (++slot == kKeysPerBlock) {
            slot = 0;
            ++block;
        }
        KFCurveKey& next = static_cast<KFCurveKey*>(mBlocks[block])[slot];
        KFCurveKeyAttr* b = next.attr;
        // A key that already has the default record is left with it, even if its neighbour's
        // record holds equal words.
        if (a && b && a != b && !AttrIsDefault(b)) {
            if (KFCurveWordsEqual(a->flags, a->data, b->flags, b->data)) {
                // The two pointers differ, so releasing b first cannot free the record that a is
                // about to share.
                AttrRelease(b);
                AttrAddRef(a);
                next.attr = b = a;
            } else if (defaultAttr && KFCurveWordsEqual(defaultAttr->flags, defaultAttr->data, b->flags, b->data)) {
                AttrRelease(b);
                next.attr = b = const_cast<KFCurveKeyAttr*>(defaultAttr);
            }
        }
        // Carrying on with the surviving record lets a whole run collapse: of three equal records
        // the second key takes the first one, and the third is then compared with that same one.
        a = b;
    }
}

// ---- attribute write primitives

bool KFCurve::BracketWillMerge(int keyCount) const
{
    // Mirrors the tests in KeyModifyEnd, apart from those on the pending changes. If one side
    // changes, the other must follow, or keys would share records that the close would not have
    // joined.
    return mModifyNesting > 0 && (mStateFlags & (kImmediateBit | kMergeBit | kHold1Bit | kHold2Bit)) == kMergeBit &&
           keyCount > mMergeThreshold;
}

KFCurveKeyAttr* KFCurve::SharedNeighbourAttr(int index, uint32_t flags, const uint32_t* data)
{
    // Only where the merge closing the bracket is bound to give the key the
    // same record, so sharing early changes nothing anyone can see later;
    // the key at index is new (counted or about to be) and index - 1 set.
    if (index <= 0 || index > mKeyCount || !BracketWillMerge(index == mKeyCount ? mKeyCount + 1 : mKeyCount))
        return nullptr;
    KFCurveKeyAttr* previous = Key(index - 1).attr;
    if (previous && KFCurveWordsEqual(previous->flags, previous->data, flags, data)) {
        // The caller receives a counted reference that it can store as it is. The default record
        // returned further down needs no count, and null tells the caller to allocate.
        AttrAddRef(previous);
        return previous;
    }
    KFCurveKeyAttr* defaultAttr = KFCurvePools::DefaultAttr();
    if (defaultAttr && KFCurveWordsEqual(defaultAttr->flags, defaultAttr->data, flags, data))
        return defaultAttr;
    return nullptr;
}

const KFCurveKeyAttr* KFCurve::KeyGetAttribute(int index) const { return IsKeyIndex(index) ? Key(index).attr : nullptr; }

// Copy on write: returns a record that belongs to this key alone, copying a shared or default one
// first. Go through here before changing a record in place, because other keys may point at the
// same one. On null the key still has its old record.
KFCurveKeyAttr* KFCurve::Writable(int index)
{
    KFCurveKey& key = Key(index);
    KFCurveKeyAttr* attr = key.attr;
    if (attr && attr->refCount < 2 && !AttrIsDefault(attr))
        return attr;
    KFCurveKeyAttr* copy = KFCurvePools::AllocateAttr();
    if (!copy)
        return nullptr;
    if (attr) {
        copy->flags = attr->flags;
        std::copy(attr->data, attr->data + 4, copy->data);
        AttrRelease(attr);
    }
    copy->refCount = 1;
    key.attr = copy;
    return copy;
}

void KFCurve::KeyUnshareAttribute(int index)
{
    if (IsKeyIndex(index))
        Writable(index);
}

void KFCurve::KeyUnshareIfShared(int index)
{
    if (!IsKeyIndex(index))
        return;
    const KFCurveKeyAttr* attr = Key(index).attr;
    if (!attr || attr->refCount > 1)
        Writable(index);
}

void KFCurve::KeySetAttribute(int index, uint32_t flags, const uint32_t* data)
{
    if (index < 0 || !data)
        return;
    if (index >= mKeyCount && !ReserveKeyAt(index))
        return;
    KFCurveKey& key = Key(index);
    KFCurveKeyAttr* attr = key.attr;
    if (attr && (attr->data == data || KFCurveWordsEqual(attr->flags, attr->data, flags, data)))
        return;
    if (!attr && (attr = SharedNeighbourAttr(index, flags, data)) != nullptr) {
        key.attr = attr;
        FinishKeySetAttribute(index);
        return;
    }
    // The words are copied before AttrRelease runs, since the caller's pointer may lead into the
    // very record that is given back there.
    uint32_t words[4];
    std::copy(data, data + 4, words);
    if (!attr || attr->refCount > 1 || AttrIsDefault(attr)) {
        KFCurveKeyAttr* fresh = KFCurvePools::AllocateAttr();
        if (!fresh)
            return;
        AttrRelease(attr);
        key.attr = attr = fresh;
    }
    attr->flags = flags;
    std::copy(words, words + 4, attr->data);
    attr->refCount = 1;
    FinishKeySetAttribute(index);
}

void KFCurve::FinishKeySetAttribute(int index)
{
    if (index < mKeyCount) {
        RecordChange(KFCurveChange::KeyAll, index);
        return;
    }
    KFCurveKeyAttr* defaultAttr = KFCurvePools::DefaultAttr();
    // Keys skipped over get the default record. Setting key 6 on a curve of 3 fills keys 3, 4 and
    // 5, makes the count 7 and records additions at 3 and 6, the two ends of the new range.
    for (int i = mKeyCount; i < index; ++i)
        Key(i).attr = defaultAttr;
    const int oldCount = mKeyCount;
    mKeyCount = index + 1;
    RecordChange(KFCurveChange::KeyAdded, oldCount);
    RecordChange(KFCurveChange::KeyAdded, index);
}

void KFCurve::KeySetDataWord(int index, int column, float value)
{
    if (!IsKeyIndex(index) || column < 0 || column > 5)
        return;
    const KFCurveKeyAttr* attr = Key(index).attr;
    if (column < 2) {
        // Leaving before Writable means that writing an equal value neither splits a shared record
        // nor records a change.
        if (attr && KFCurveWordFloat(attr->data[column]) == value)
            return;
        KFCurveKeyAttr* target = Writable(index);
        if (!target)
            return;
        target->data[column] = KFCurveFloatWord(value);
    } else {
        // Columns 2 and 3 are weights, 4 and 5 velocities, all held as 16-bit codes. The
        // comparison uses the code, so a difference lost in the encoding counts as no change.
        const int16_t encoded = column < 4 ? KFCurveEncodeWeight(value) : KFCurveEncodeVelocity(value);
        if (attr && KFCurveGetHalfColumn(attr->data, column) == encoded)
            return;
        KFCurveKeyAttr* target = Writable(index);
        if (!target)
            return;
        KFCurveSetHalfColumn(target->data, column, encoded);
    }
    RecordChange(KFCurveChange::KeyAttribute, index);
}

void KFCurve::KeySetDataFloat(int index, int word, float value)
{
    if (!IsKeyIndex(index) || word < 0 || word > 3)
        return;
    const KFCurveKeyAttr* attr = Key(index).attr;
    if (attr && KFCurveWordFloat(attr->data[word]) == value)
        return;
    KFCurveKeyAttr* target = Writable(index);
    if (!target)
        return;
    target->data[word] = KFCurveFloatWord(value);
    RecordChange(KFCurveChange::KeyAttribute, index);
}

bool KFCurve::WriteFlags(int index, uint32_t flags, uint32_t change)
{
    if (!IsKeyIndex(index))
        return false;
    const KFCurveKeyAttr* attr = Key(index).attr;
    // Returns false both for flags that already match and for a failed write, so true means that a
    // change was recorded.
    if (attr && attr->flags == flags)
        return false;
    KFCurveKeyAttr* target = Writable(index);
    if (!target)
        return false;
    target->flags = flags;
    RecordChange(change, index);
    return true;
}

void KFCurve::KeySetWeightedBits(int index, uint32_t bits, uint32_t mask)
{
    // Only bits in both masks are touched. In binary, flags 0110 with m 0011 and bits 0001 become
    // 0101.
    const uint32_t m = mask & KFCurveKeyFlag::WeightedMask;
    if (IsKeyIndex(index))
        WriteFlags(index, (KeyGetFlags(index) & ~m) | (bits & m), KFCurveChange::KeyAttribute);
}

void KFCurve::KeySetVelocityBits(int index, uint32_t bits, uint32_t mask)
{
    const uint32_t m = mask & KFCurveKeyFlag::VelocityMask;
    if (IsKeyIndex(index))
        WriteFlags(index, (KeyGetFlags(index) & ~m) | (bits & m), KFCurveChange::KeyAttribute);
}

void KFCurve::KeySetTangentVisibility(int index, uint32_t visibility)
{
    const uint32_t m = KFCurveKeyFlag::TangentVisibilityMask;
    if (IsKeyIndex(index))
        WriteFlags(index, (KeyGetFlags(index) & ~m) | (visibility & m), KFCurveChange::Selection);
}

void KFCurve::KeySetTimeRaw(int index, ZevTime time)
{
    if (!IsKeyIndex(index))
        return;
    // No comparison with the neighbours is made, so keeping the keys in time order is up to the
    // caller.
    Key(index).time = time;
    RecordChange(KFCurveChange::KeyTime, index);
}

void KFCurve::KeySetValueRaw(int index, float value)
{
    if (!IsKeyIndex(index))
        return;
    Key(index).value = value;
    RecordChange(KFCurveChange::KeyValue, index);
}
