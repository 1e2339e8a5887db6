#pragma once

// Ordered lists behind a connection point. Entries keep the order they were
// inserted in; lookups of a point are by identity. The first two entries
// are held in the list itself: most lists never hold more, and a link then
// takes no block of its own. Large lists keep a hash
// index of each point's first entry and free space at both ends, so that
// connecting and disconnecting many points at either end stays linear
// overall. Memory comes from the allocation hooks and running out of it is
// reported, never fatal.

class ZevConnectionPoint;

struct ZevConnectionEntry {
    ZevConnectionPoint* point;
    int type;
};

class ZevConnectionList {
public:
    ZevConnectionList() = default;
    ~ZevConnectionList() { Clear(); }
    ZevConnectionList(const ZevConnectionList&) = delete;
    ZevConnectionList& operator=(const ZevConnectionList&) = delete;

    int GetCount() const { return mCount; }
    // Unchecked.
    const ZevConnectionEntry& operator[](int index) const { return mSlots[mHead + index]; }
    // Null outside 0..count-1.
    const ZevConnectionEntry* GetAt(int index) const
    {
        return index >= 0 && index < mCount ? mSlots + mHead + index : nullptr;
    }
    // First index holding the point, -1 when absent.
    int Find(const ZevConnectionPoint* point) const;
    // How many entries hold the point.
    int CountOf(const ZevConnectionPoint* point) const;

    // Room for extra more entries; false, with the list unchanged, when
    // memory runs out.
    bool Reserve(int extra)
    {
        // Asked several times for every link made: room already there, and
        // an index wide enough where one is needed, is answered here.
        if (extra >= 0 && extra <= mCapacity - mCount &&
            (mCount + extra < kIndexThreshold || (mIndex && 2 * (mCount + extra + 1) <= mIndex->capacity)))
            return true;
        return Grow(extra);
    }
    // Inserts before index (past the end appends); the position used, or -1
    // for a negative index, a null point or when memory runs out.
    int InsertAt(int index, ZevConnectionPoint* point, int type);
    int Add(ZevConnectionPoint* point, int type) { return InsertAt(mCount, point, type); }
    bool RemoveAt(int index);
    // Frees all storage.
    void Clear();

    // Unchanged while the list only grows at its end: what was worked out of
    // its first entries still holds. Any other edit gives it a new value,
    // never one an earlier list at this address had within one epoch.
    unsigned GetOrderStamp() const;
    // Changes when stamps run out and start again.
    static unsigned GetStampEpoch();

private:
    // Below this many entries a scan is cheaper than keeping an index.
    static constexpr int kIndexThreshold = 32;
    static constexpr int kInlineCapacity = 2;

    struct IndexCell {
        ZevConnectionPoint* point; // null marks a free cell
        int firstSlot;             // as of the shift log's first stamp entries
        int occurrences;
        int stamp;                 // shifts already applied to firstSlot
    };
    // Entries of slots from..to (inclusive, before the move) moved by delta.
    struct Shift {
        int from;
        int to;
        int delta;
    };

    // Reserve when the room or the index must grow.
    bool Grow(int extra);
    bool Resize(int capacity);
    // A free slot just before the first entry or just after the last one.
    // Needs at least one free slot in all.
    void MakeRoom(bool atFront);
    void MoveTo(int head);
    IndexCell* FindCell(const ZevConnectionPoint* point) const;
    IndexCell* InsertCell(ZevConnectionPoint* point);
    void EraseCell(IndexCell* cell);
    int HomeOf(const ZevConnectionPoint* point) const;
    // Builds or widens the index for count entries; drops it when memory
    // runs out (lookups then scan).
    void PrepareIndex(int count);
    void RebuildIndex();
    // RebuildIndex on cells already empty.
    void FillIndex();
    // After an insertion or removal whose move found the log full.
    void RebuildIndexIfStale();
    void DropIndex();
    // Entries from..to (slots, inclusive, after the move) moved by delta;
    // logged, and applied to a cell when it is next read (see FirstSlot).
    void ReindexMoved(int fromSlot, int toSlot, int delta);
    // The cell's first slot with the logged shifts applied.
    int FirstSlot(IndexCell* cell) const;

    ZevConnectionEntry* mSlots = nullptr;
    int mHead = 0;
    int mCount = 0;
    int mCapacity = 0;
    // Zero until asked for after an edit that was not an append.
    mutable unsigned mOrderStamp = 0;

    // One block: this header, then the cells. Kept apart so that the many
    // small lists carry only a pointer.
    // Moving entries logs the move instead of rewriting every moved entry's
    // cell; a full log rebuilds the index.
    static constexpr int kShiftLogCapacity = 512;
    // Aligned for the cells that follow it.
    struct alignas(IndexCell) Index {
        int capacity; // a power of two
        int shift;    // 64 - log2(capacity)
        int count;
        int shiftCount;
        // A move found the log full: rebuilt when the operation ends.
        bool stale;
        Shift shifts[kShiftLogCapacity];
        IndexCell* Cells() { return reinterpret_cast<IndexCell*>(this + 1); }
    };

    Index* mIndex = nullptr;
    // The slots while there are at most kInlineCapacity of them.
    ZevConnectionEntry mInline[kInlineCapacity] = {};
};

// Small ordered array of points whose growth may fail without harm.
class ZevConnectionPointArray {
public:
    ZevConnectionPointArray() = default;
    ~ZevConnectionPointArray() { Clear(); }
    ZevConnectionPointArray(const ZevConnectionPointArray&) = delete;
    ZevConnectionPointArray& operator=(const ZevConnectionPointArray&) = delete;

    int GetCount() const { return mCount; }
    ZevConnectionPoint* operator[](int index) const { return mItems[index]; }
    int Find(const ZevConnectionPoint* point) const;
    // Room for extra more points; false, with the array unchanged, when
    // memory runs out.
    bool Reserve(int extra);
    bool Add(ZevConnectionPoint* point);
    bool RemoveAt(int index);
    void Clear();

private:
    ZevConnectionPoint** mItems = nullptr;
    int mCount = 0;
    int mCapacity = 0;
    // Zero until asked for after an edit that was not an append.
    mutable unsigned mOrderStamp = 0;
};
