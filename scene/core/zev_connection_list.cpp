/*
 * Keeps entries in one run of slots from mHead to mHead + mCount - 1, first inline, later on the
 * heap. An insertion takes room through Reserve, shifts the shorter side by one slot and logs that
 * shift for the hash index instead of rewriting its cells. Lookups read a cell and replay the
 * shifts it has missed, or scan where there is no index. The index is only an aid: without memory
 * for it, it is dropped and the answers stay the same. The point array at the end is a plain
 * growing array that reports failed growth in the same way.
 */
#include "scene/core/zev_connection_list.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_fallible_alloc.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMinimumCapacity = 2;
constexpr int kMinimumCells = 64;

void MoveEntries(ZevConnectionEntry* to, const ZevConnectionEntry* from, int count)
{
    if (count > 0)
        std::memmove(to, from, sizeof(ZevConnectionEntry) * static_cast<size_t>(count));
}

// From this size a zeroed block comes from the system already empty, and
// taking one costs less than clearing the cells of a plain one.
constexpr size_t kZeroedFromSystem = size_t{1} << 17;

void* TryZeroedBlock(size_t size)
{
    const ZevCallocHandler handler = ZevGetCallocHandler();
    return handler ? handler(1, size) : std::calloc(1, size);
}

// Order stamps are handed out only when asked for, one per list state.
std::atomic<unsigned> gNextOrderStamp{0};
std::atomic<unsigned> gStampEpoch{0};

}  // namespace

// A stamp is drawn at the first request and kept until an edit zeroes it. Zero means none, so when
// the counter wraps to 0 the epoch goes up and another value is drawn. A kept stamp therefore
// means something only beside the epoch it was read in.
unsigned ZevConnectionList::GetOrderStamp() const
{
    if (mOrderStamp == 0) {
        unsigned stamp = gNextOrderStamp.fetch_add(1, std::memory_order_relaxed) + 1;
        if (stamp == 0) {
            // Wrapped: stamps given out before may come again.
            gStampEpoch.fetch_add(1, std::memory_order_relaxed);
            stamp = gNextOrderStamp.fetch_add(1, std::memory_order_relaxed) + 1;
        }
        mOrderStamp = stamp;
    }
    return mOrderStamp;
}

unsigned ZevConnectionList::GetStampEpoch() { return gStampEpoch.load(std::memory_order_relaxed); }

int ZevConnectionList::Find(const ZevConnectionPoint* point) const
{
    // A null point would match a free cell of the index.
    if (!point)
        return -1;
    if (mIndex) {
        IndexCell* cell = FindCell(point);
        return cell ? FirstSlot(cell) - mHead : -1;
    }
    for (int i = 0; i < mCount; ++i) {
        if (mSlots[mHead + i].point == point)
            return i;
    }
    return -1;
}

int ZevConnectionList::CountOf(const ZevConnectionPoint* point) const
{
    if (!point)
        return 0;
    if (mIndex) {
        const IndexCell* cell = FindCell(point);
        return cell ? cell->occurrences : 0;
    }
    int count = 0;
    for (int i = 0; i < mCount; ++i) {
        if (mSlots[mHead + i].point == point)
            ++count;
    }
    return count;
}

// Doubles the capacity, or takes just what is needed when that is more: 8 full slots and 1 extra
// give 16, 20 extra give 28. The index is looked after even when the slots were enough, and
// failing to build it is not a failure here.
bool ZevConnectionList::Grow(int extra)
{
    if (extra < 0 || mCount > INT_MAX - extra)
        return false;
    const int needed = mCount + extra;
    if (needed > mCapacity) {
        int capacity = mCapacity > INT_MAX / 2 ? INT_MAX : mCapacity * 2;
        if (capacity < needed)
            capacity = needed;
        if (!Resize(capacity))
            return false;
    }
    PrepareIndex(needed);
    return true;
}

// Goes from the inline slots to a heap block, or enlarges that block. mSlots and mCapacity change
// only once the new block is in hand, so a failure leaves the list as it was.
bool ZevConnectionList::Resize(int capacity)
{
    if (capacity < kMinimumCapacity)
        capacity = kMinimumCapacity;
    const bool held = !mSlots || mSlots == mInline;
    if (held && capacity <= kInlineCapacity) {
        mSlots = mInline;
        mCapacity = kInlineCapacity;
        return true;
    }
    if (static_cast<size_t>(capacity) > SIZE_MAX / sizeof(ZevConnectionEntry))
        return false;
    // Entries keep their slots, so the index stays valid.
    const size_t bytes = sizeof(ZevConnectionEntry) * static_cast<size_t>(capacity);
    void* grown = held ? ZevTryMalloc(bytes) : ZevTryRealloc(mSlots, bytes);
    if (!grown)
        return false;
    // The whole inline array is copied, not just the used part, because mHead stays as it is and
    // the entries may start at the second slot.
    if (mSlots == mInline)
        std::memcpy(grown, mInline, sizeof(mInline));
    mSlots = static_cast<ZevConnectionEntry*>(grown);
    mCapacity = capacity;
    return true;
}

// With 7 entries in slots 0 to 6 of 8 and an insertion at the front, 7 >= 6 doubles to 16 slots; 9
// are free, so the head moves to 5 and 4 stay free behind. If growing fails, 1 is free and the
// head moves to 1.
void ZevConnectionList::MakeRoom(bool atFront)
{
    if (atFront ? mHead > 0 : mHead + mCount < mCapacity)
        return;
    // Nearly full: try to grow; without memory the free slots still serve.
    if (mCount >= mCapacity - mCapacity / 4 && mCapacity <= INT_MAX / 2)
        Resize(mCapacity * 2);
    // Everything free goes behind for appends; half of it in front for
    // insertions at the front. Either way the next move is many insertions
    // away.
    const int free = mCapacity - mCount;
    MoveTo(atFront ? (free + 1) / 2 : 0);
}

// Reserve takes the memory the insertion depends on before an entry moves, so a refusal leaves the
// entries untouched. After that the order is fixed: shift the neighbours, log the shift, write the
// entry, raise the count, then update the point's cell, which has to see this very shift.
int ZevConnectionList::InsertAt(int index, ZevConnectionPoint* point, int type)
{
    if (index < 0 || !point)
        return -1;
    if (!Reserve(1))
        return -1;
    const int at = index < mCount ? index : mCount;
    if (at < mCount)
        mOrderStamp = 0;
    // Move the shorter side.
    const bool atFront = at < mCount / 2;
    if (atFront ? mHead == 0 : mHead + mCount == mCapacity)
        MakeRoom(atFront);
    int slot;
    if (atFront) {
        --mHead;
        slot = mHead + at;
        MoveEntries(mSlots + mHead, mSlots + mHead + 1, at);
        if (mIndex)
            ReindexMoved(mHead, slot - 1, -1);
    } else {
        slot = mHead + at;
        MoveEntries(mSlots + slot + 1, mSlots + slot, mCount - at);
        if (mIndex)
            ReindexMoved(slot + 1, mHead + mCount, +1);
    }
    mSlots[slot] = {point, type};
    ++mCount;
    // The log was full, so the move above went unrecorded. The rebuild also reads the entry just
    // written, so no cell is added separately.
    if (mIndex && mIndex->stale) {
        RebuildIndex();
    } else if (mIndex) {
        // A new cell has no occurrences and takes this slot; an existing one takes it only if it
        // lies before the point's first entry. FirstSlot brings the cell up to date first, so the
        // slot written agrees with its stamp.
        IndexCell* cell = InsertCell(point);
        if (!cell) {
            DropIndex();
        } else if (cell->occurrences++ == 0 || slot < FirstSlot(cell)) {
            cell->firstSlot = slot;
        }
    }
    return at;
}

// The point's cell is settled before the entries move, while slots still match the log. A negative
// index is refused, so callers may pass on the -1 of a failed search.
bool ZevConnectionList::RemoveAt(int index)
{
    if (index < 0 || index >= mCount)
        return false;
    const int slot = mHead + index;
    const int last = mHead + mCount - 1;
    mOrderStamp = 0;
    if (mIndex) {
        IndexCell* cell = FindCell(mSlots[slot].point);
        if (--cell->occurrences == 0) {
            EraseCell(cell);
        } else if (FirstSlot(cell) == slot) {
            int next = slot + 1;
            while (mSlots[next].point != mSlots[slot].point)
                ++next;
            cell->firstSlot = next;
        }
    }
    // The shorter side closes the gap: with 10 entries, removing index 2 shifts the two before it
    // up and advances the head, while removing index 7 shifts the two behind it down.
    if (index < mCount / 2) {
        MoveEntries(mSlots + mHead + 1, mSlots + mHead, index);
        ReindexMoved(mHead + 1, slot, +1);
        ++mHead;
    } else {
        MoveEntries(mSlots + slot, mSlots + slot + 1, last - slot);
        ReindexMoved(slot, last - 1, -1);
    }
    --mCount;
    if (mCount == 0)
        mHead = 0;
    RebuildIndexIfStale();
    return true;
}

void ZevConnectionList::Clear()
{
    DropIndex();
    if (mSlots != mInline)
        ZevFree(mSlots);
    mSlots = nullptr;
    mOrderStamp = 0;
    mHead = 0;
    mCount = 0;
    mCapacity = 0;
}

void ZevConnectionList::MoveTo(int head)
{
    if (head == mHead)
        return;
    MoveEntries(mSlots + head, mSlots + mHead, mCount);
    mHead = head;
    RebuildIndex();
}

int ZevConnectionList::HomeOf(const ZevConnectionPoint* point) const
{
    // Multiplicative hashing keeps the top bits, which every address bit
    // reaches; the low bits of aligned objects would crowd a few cells.
    const uint64_t bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(point)) * 0x9E3779B97F4A7C15ull;
    return static_cast<int>(bits >> mIndex->shift);
}

ZevConnectionList::IndexCell* ZevConnectionList::FindCell(const ZevConnectionPoint* point) const
{
    IndexCell* cells = mIndex->Cells();
    const int mask = mIndex->capacity - 1;
    for (int i = HomeOf(point);; i = (i + 1) & mask) {
        if (cells[i].point == point)
            return cells + i;
        if (!cells[i].point)
            return nullptr;
    }
}

ZevConnectionList::IndexCell* ZevConnectionList::InsertCell(ZevConnectionPoint* point)
{
    IndexCell* cells = mIndex->Cells();
    const int mask = mIndex->capacity - 1;
    for (int i = HomeOf(point);; i = (i + 1) & mask) {
        if (cells[i].point == point)
            return cells + i;
        if (!cells[i].point) {
            // Keep at least half of the cells free so probes stay short.
            if (2 * (mIndex->count + 1) > mIndex->capacity)
                return nullptr;
            cells[i] = {point, 0, 0, mIndex->shiftCount};
            ++mIndex->count;
            return cells + i;
        }
    }
}

void ZevConnectionList::EraseCell(IndexCell* cell)
{
    // Backward-shift deletion keeps every probe chain unbroken without
    // tombstones.
    IndexCell* cells = mIndex->Cells();
    const int mask = mIndex->capacity - 1;
    int hole = static_cast<int>(cell - cells);
    // An entry moves into the hole unless its home lies after the hole and not beyond the entry
    // itself. With the hole at 2 and an entry at 5, home 4 stays and home 1 moves; past the wrap,
    // with hole 62 and an entry at 1, home 63 stays.
    for (int i = (hole + 1) & mask; cells[i].point; i = (i + 1) & mask) {
        const int home = HomeOf(cells[i].point);
        const bool homeInGap = hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
        if (!homeInGap) {
            cells[hole] = cells[i];
            hole = i;
        }
    }
    cells[hole].point = nullptr;
    --mIndex->count;
}

// At 32 entries 2 * 33 = 66 exceeds the 64 starting cells, so a first index has 128. The old index
// goes even when no new block can be had, being too narrow for count entries; the list then works
// by scanning.
void ZevConnectionList::PrepareIndex(int count)
{
    if (count < kIndexThreshold)
        return;
    if (mIndex && 2 * (count + 1) <= mIndex->capacity)
        return;
    int capacity = mIndex ? mIndex->capacity : kMinimumCells;
    while (capacity < 2LL * (count + 1) && capacity <= INT_MAX / 2)
        capacity *= 2;
    const size_t size = sizeof(Index) + sizeof(IndexCell) * static_cast<size_t>(capacity);
    const bool zeroed = size >= kZeroedFromSystem;
    void* block = zeroed ? TryZeroedBlock(size) : ZevTryMalloc(size);
    DropIndex();
    if (!block)
        return;
    mIndex = static_cast<Index*>(block);
    mIndex->capacity = capacity;
    mIndex->shift = 64;
    for (int c = capacity; c > 1; c /= 2)
        --mIndex->shift;
    if (zeroed)
        FillIndex();
    else
        RebuildIndex();
}

void ZevConnectionList::RebuildIndex()
{
    if (!mIndex)
        return;
    std::memset(static_cast<void*>(mIndex->Cells()), 0, sizeof(IndexCell) * static_cast<size_t>(mIndex->capacity));
    FillIndex();
}

void ZevConnectionList::FillIndex()
{
    mIndex->count = 0;
    mIndex->shiftCount = 0;
    mIndex->stale = false;
    for (int slot = mHead + mCount - 1; slot >= mHead; --slot) {
        IndexCell* cell = InsertCell(mSlots[slot].point);
        if (!cell) {
            DropIndex();
            return;
        }
        // Walking backwards leaves the lowest slot as the first.
        cell->firstSlot = slot;
        ++cell->occurrences;
    }
}

void ZevConnectionList::RebuildIndexIfStale()
{
    if (mIndex && mIndex->stale)
        RebuildIndex();
}

void ZevConnectionList::DropIndex()
{
    ZevFree(mIndex);
    mIndex = nullptr;
}

// Callers give the slots as they are after the move, but the log keeps them as they were before,
// because FirstSlot compares them with an old slot. Entries now in 4 to 9 after a move by +1 are
// logged as 3 to 8.
void ZevConnectionList::ReindexMoved(int fromSlot, int toSlot, int delta)
{
    if (!mIndex || fromSlot > toSlot)
        return;
    if (mIndex->stale || mIndex->shiftCount == kShiftLogCapacity) {
        // Slots and count settle only at the end of the operation.
        mIndex->stale = true;
        return;
    }
    mIndex->shifts[mIndex->shiftCount++] = {fromSlot - delta, toSlot - delta, delta};
}

int ZevConnectionList::FirstSlot(IndexCell* cell) const
{
    // Moves keep the order of what they move, so a first entry stays first;
    // only its slot changes, move by move.
    int slot = cell->firstSlot;
    // With firstSlot 5, a shift of 3 to 8 by +1 gives 6, and the next shift is compared with 6, so
    // the order of the log matters. Storing the new stamp below keeps a shift from being applied
    // twice.
    for (int i = cell->stamp; i < mIndex->shiftCount; ++i) {
        const Shift& shift = mIndex->shifts[i];
        if (slot >= shift.from && slot <= shift.to)
            slot += shift.delta;
    }
    cell->firstSlot = slot;
    cell->stamp = mIndex->shiftCount;
    return slot;
}

int ZevConnectionPointArray::Find(const ZevConnectionPoint* point) const
{
    for (int i = 0; i < mCount; ++i) {
        if (mItems[i] == point)
            return i;
    }
    return -1;
}

bool ZevConnectionPointArray::Reserve(int extra)
{
    if (extra <= mCapacity - mCount)
        return true;
    if (extra > INT_MAX - mCount)
        return false;
    int capacity = mCapacity ? mCapacity : 4;
    while (capacity < mCount + extra) {
        if (capacity > INT_MAX / 2)
            return false;
        capacity *= 2;
    }
    const size_t bytes = sizeof(ZevConnectionPoint*) * static_cast<size_t>(capacity);
    void* grown = mItems ? ZevTryRealloc(mItems, bytes) : ZevTryMalloc(bytes);
    if (!grown)
        return false;
    mItems = static_cast<ZevConnectionPoint**>(grown);
    mCapacity = capacity;
    return true;
}

bool ZevConnectionPointArray::Add(ZevConnectionPoint* point)
{
    if (!Reserve(1))
        return false;
    mItems[mCount++] = point;
    return true;
}

// Closes the gap so that the order is kept, and refuses the -1 that Find gives for an absent
// point.
bool ZevConnectionPointArray::RemoveAt(int index)
{
    if (index < 0 || index >= mCount)
        return false;
    std::memmove(mItems + index, mItems + index + 1, sizeof(ZevConnectionPoint*) * static_cast<size_t>(mCount - index - 1));
    --mCount;
    return true;
}

void ZevConnectionPointArray::Clear()
{
    ZevFree(mItems);
    mItems = nullptr;
    mCount = 0;
    mCapacity = 0;
}
