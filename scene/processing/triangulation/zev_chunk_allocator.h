#pragma once

// A pool of fixed-size elements carved out of large chunks. Elements are
// recycled through per-chunk free lists (the last freed is the first
// reused); chunk memory goes back to the heap only on Reset, Release or
// Destroy. The pool never constructs, zeroes or destroys element contents.
//
// The owner keeps the pool in an owner cell: Create stores it there and
// Destroy empties it. Chunks are recorded in a table sorted by address, so
// a free finds its chunk by binary search; allocation serves the current
// chunk and, once that is full, the lowest-addressed chunk with room. A
// pool belongs to one thread at a time.

#include "scene/processing/triangulation/zev_generic_array.h"

#include <cstddef>
#include <cstdint>

struct ZevChunkAllocatorChunk {
    char* mStart;
    // The most recently freed element of the chunk; each free element holds
    // the next one in its first 8 bytes.
    void* mFreeHead;
    // Slots handed out so far, in address order.
    int32_t mUsedSlots;
};

class ZevChunkAllocator {
public:
    // A new empty pool in the owner cell, element size at least 8. Null
    // (and an empty cell) when the pool object cannot be allocated or the
    // chunk size cannot hold one element or reaches 2 GiB.
    static ZevChunkAllocator* Create(ZevChunkAllocator** owner, size_t elementSize, size_t chunkSize);
    // Releases the pool in the cell, if any, and empties the cell.
    static void Destroy(ZevChunkAllocator** owner);
    // Forwarded to the pool in the cell.
    static void* Allocate(ZevChunkAllocator** owner) { return (*owner)->Allocate(); }
    static void Free(ZevChunkAllocator** owner, void* element) { (*owner)->Free(element); }

    // One element, contents undefined; null, with the pool unchanged, when
    // a needed chunk cannot be allocated.
    void* Allocate();
    // An element of this pool, back to its chunk's free list.
    void Free(void* element);
    // Every chunk back to the heap; the table keeps its storage. Every
    // element handed out becomes invalid.
    void Reset();
    // Every chunk and the table's storage back to the heap.
    void Release();

    size_t GetElementSize() const { return mElementSize; }
    size_t GetChunkSize() const { return mChunkSize; }
    // Elements that can be handed out without a new chunk.
    size_t GetAvailable() const { return mAvailable; }
    int GetChunkCount() const { return mChunks.GetCount(); }
    const ZevChunkAllocatorChunk& GetChunk(int index) const { return mChunks.Get<ZevChunkAllocatorChunk>(index); }

private:
    ZevChunkAllocator(size_t elementSize, size_t chunkSize);
    ~ZevChunkAllocator() = default;

    int Capacity() const { return static_cast<int>(mChunkSize / mElementSize); }
    bool HasCurrent() const { return mCurrent < mChunks.GetCount(); }
    ZevChunkAllocatorChunk& Chunk(int index) { return mChunks.Get<ZevChunkAllocatorChunk>(index); }
    // A new chunk in its sorted place, made current; false (nothing
    // changed) when it cannot be had.
    bool AddChunk();
    // The first chunk, by address, with a free element or an unused slot.
    void FindChunkWithRoom();
    // The chunk holding the element, by binary search.
    int OwningChunk(const char* element) const;
    void FreeChunks();

    uint64_t mElementSize;
    uint64_t mChunkSize;
    uint64_t mAvailable = 0;
    // A table position; the end of the table means none.
    int mCurrent = 0;
    ZevGenericArray mChunks;
};
