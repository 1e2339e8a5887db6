/*
 * Hands out equal-sized slots from large heap blocks and takes them back for reuse. Allocate
 * serves the block at mCurrent and turns to FindChunkWithRoom or AddChunk when there is none; Free
 * finds the owning block by address and puts the slot on that block's list. Both keep mAvailable
 * equal to the listed slots plus the unused ones of all blocks, and that count alone decides
 * whether a new block is needed. mCurrent is an index into the sorted table, so an insertion
 * shifts what it refers to and AddChunk sets it afresh.
 */
#include "scene/processing/triangulation/zev_chunk_allocator.h"

#include "scene/processing/triangulation/zev_plain_array_element.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_fallible_alloc.h"

#include <cstring>
#include <new>

namespace {

using ChunkEntryElement = ZevPlainArrayElement<ZevChunkAllocatorChunk>;

// The two nulls are the destroy hooks: dropping a table entry does not free its chunk, so
// FreeChunks must run before the table is emptied.
const ZevGenericArrayDescriptor kChunkTableDescriptor = {ChunkEntryElement::CopyOne,
                                                         ChunkEntryElement::CopyEach,
                                                         nullptr,
                                                         nullptr,
                                                         ChunkEntryElement::Distance,
                                                         sizeof(ZevChunkAllocatorChunk)};

// Chunk sizes are handed to the heap as signed 32-bit counts.
constexpr size_t kChunkSizeLimit = size_t(1) << 31;
constexpr size_t kMinimumElementSize = 8;

uintptr_t ChunkAddress(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

// Free elements are linked through their first 8 bytes, which need not be
// aligned for a pointer.
void* ReadFreeLink(const void* element)
{
    void* next = nullptr;
    std::memcpy(&next, element, sizeof(next));
    return next;
}

void WriteFreeLink(void* element, void* next) { std::memcpy(element, &next, sizeof(next)); }

} // namespace

ZevChunkAllocator::ZevChunkAllocator(size_t elementSize, size_t chunkSize)
    : mElementSize(elementSize), mChunkSize(chunkSize), mChunks(&kChunkTableDescriptor)
{
}

ZevChunkAllocator* ZevChunkAllocator::Create(ZevChunkAllocator** owner, size_t elementSize, size_t chunkSize)
{
    if (owner)
        *owner = nullptr;
    if (elementSize < kMinimumElementSize)
        elementSize = kMinimumElementSize;
    // A chunk must hold at least one element and stay below 2 GiB.
    if (chunkSize >= kChunkSizeLimit || chunkSize < elementSize)
        return nullptr;
    void* memory = ZevTryMalloc(sizeof(ZevChunkAllocator));
    if (!memory)
        return nullptr;
    ZevChunkAllocator* pool = new (memory) ZevChunkAllocator(elementSize, chunkSize);
    if (owner)
        *owner = pool;
    return pool;
}

void ZevChunkAllocator::Destroy(ZevChunkAllocator** owner)
{
    if (!owner)
        return;
    if (ZevChunkAllocator* pool = *owner) {
        pool->Release();
        pool->~ZevChunkAllocator();
        ZevFree(pool);
    }
    *owner = nullptr;
}

void* ZevChunkAllocator::Allocate()
{
    // Zero means every chunk is full, and only then is a new one taken. With slots left but no
    // current chunk, the search is bound to find one.
    if (mAvailable == 0) {
        if (!AddChunk())
            return nullptr;
    } else if (!HasCurrent()) {
        FindChunkWithRoom();
    }
    ZevChunkAllocatorChunk& chunk = Chunk(mCurrent);
    void* element = nullptr;
    if (chunk.mFreeHead) {
        element = chunk.mFreeHead;
        chunk.mFreeHead = ReadFreeLink(element);
    } else {
        element = chunk.mStart + static_cast<size_t>(chunk.mUsedSlots) * mElementSize;
        ++chunk.mUsedSlots;
    }
    --mAvailable;
    // A full chunk stops being current. The table's count is the mark for none and sends the next
    // call to the search or to a new chunk.
    if (chunk.mUsedSlots == Capacity() && !chunk.mFreeHead)
        mCurrent = mChunks.GetCount();
    return element;
}

void ZevChunkAllocator::Free(void* element)
{
    const char* address = static_cast<const char*>(element);
    int owner = mCurrent;
    // The current chunk is tested first, which spares the binary search when it holds the element.
    if (!HasCurrent() || ChunkAddress(address) < ChunkAddress(Chunk(mCurrent).mStart) ||
        ChunkAddress(address) >= ChunkAddress(Chunk(mCurrent).mStart) + mChunkSize)
        owner = OwningChunk(address);
    if (owner >= mChunks.GetCount())
        return;
    ZevChunkAllocatorChunk& chunk = Chunk(owner);
    WriteFreeLink(element, chunk.mFreeHead);
    chunk.mFreeHead = element;
    ++mAvailable;
    if (!HasCurrent())
        mCurrent = owner;
}

void ZevChunkAllocator::Reset()
{
    FreeChunks();
    mChunks.Clear();
    mCurrent = 0;
    mAvailable = 0;
}

void ZevChunkAllocator::Release()
{
    FreeChunks();
    mChunks.Destroy();
    mCurrent = 0;
    mAvailable = 0;
}

bool ZevChunkAllocator::AddChunk()
{
    char* start = static_cast<char*>(ZevTryMalloc(mChunkSize));
    if (!start)
        return false;
    // The table stays sorted by address: the new entry goes where the
    // first higher address is.
    int low = 0;
    int high = mChunks.GetCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (ChunkAddress(Chunk(middle).mStart) < ChunkAddress(start))
            low = middle + 1;
        else
            high = middle;
    }
    const ZevChunkAllocatorChunk entry = {start, nullptr, 0};
    if (!mChunks.InsertAt(low, &entry)) {
        ZevFree(start);
        return false;
    }
    // Capacity rounds down: a 100-byte chunk of 24-byte elements adds 4 slots and leaves 4 bytes
    // unused.
    mAvailable += static_cast<uint64_t>(Capacity());
    mCurrent = low;
    return true;
}

void ZevChunkAllocator::FindChunkWithRoom()
{
    const int capacity = Capacity();
    for (mCurrent = 0; mCurrent < mChunks.GetCount(); ++mCurrent) {
        const ZevChunkAllocatorChunk& chunk = Chunk(mCurrent);
        if (chunk.mFreeHead || chunk.mUsedSlots < capacity)
            return;
    }
}

int ZevChunkAllocator::OwningChunk(const char* element) const
{
    int low = 0;
    int high = mChunks.GetCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        // Finds the first chunk whose end lies above the address. With 1000-byte chunks at 1000
        // and 5000, address 5200 gives 1 and 6500 gives 2, the table's count. Only ends are
        // compared, so the address must come from this pool.
        if (ChunkAddress(GetChunk(middle).mStart) + mChunkSize > ChunkAddress(element))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

void ZevChunkAllocator::FreeChunks()
{
    // The entries still hold the freed addresses afterwards, so the caller must empty the table at
    // once.
    for (int i = 0; i < mChunks.GetCount(); ++i)
        ZevFree(Chunk(i).mStart);
}
