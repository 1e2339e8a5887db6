// The chunk allocator: element and chunk sizes, the sorted chunk table
// whatever order the heap hands chunks out in, last-freed-first-reused,
// the current-chunk rule, Reset, refused chunks and refused sizes.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/processing/triangulation/zev_chunk_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Chunks come from the top of an arena downwards, so each new chunk lies
// below the ones before it; everything else goes to the C library.
struct DescendingArena {
    alignas(16) char bytes[8192];
    size_t used = 0;
    size_t chunkSize = 0;
    int chunksTaken = 0;
    bool refuseChunks = false;
};

DescendingArena& ChunkArena()
{
    static DescendingArena arena;
    return arena;
}

bool InChunkArena(const void* block)
{
    const char* address = static_cast<const char*>(block);
    return address >= ChunkArena().bytes && address < ChunkArena().bytes + sizeof(ChunkArena().bytes);
}

void* DescendingChunkMalloc(size_t size)
{
    DescendingArena& arena = ChunkArena();
    if (size != arena.chunkSize)
        return std::malloc(size);
    if (arena.refuseChunks || arena.used + size > sizeof(arena.bytes))
        return nullptr;
    arena.used += size;
    ++arena.chunksTaken;
    return arena.bytes + sizeof(arena.bytes) - arena.used;
}

void ArenaAwareFree(void* block)
{
    if (!InChunkArena(block))
        std::free(block);
}

class DescendingChunkHooks : public ScopedHooks {
public:
    explicit DescendingChunkHooks(size_t chunkSize)
        : ScopedHooks(DescendingChunkMalloc, std::calloc, std::realloc, ArenaAwareFree)
    {
        ChunkArena().used = 0;
        ChunkArena().chunkSize = chunkSize;
        ChunkArena().chunksTaken = 0;
        ChunkArena().refuseChunks = false;
    }
};

// 48-byte elements in 256-byte chunks: five to a chunk.
constexpr size_t kPoolElementSize = 48;
constexpr size_t kPoolChunkSize = 256;
constexpr int kPoolCapacity = 5;

} // namespace

TEST(ChunkAllocatorTest, CreationSizesAndTheOwnerCell)
{
    ZevChunkAllocator* pool = nullptr;
    ASSERT_NE(nullptr, ZevChunkAllocator::Create(&pool, 1, 64));
    ASSERT_NE(nullptr, pool);
    EXPECT_EQ(8u, pool->GetElementSize());
    EXPECT_EQ(0, pool->GetChunkCount());
    void* element = ZevChunkAllocator::Allocate(&pool);
    EXPECT_EQ(1, pool->GetChunkCount());
    EXPECT_EQ(7u, pool->GetAvailable()); // capacity 8, one handed out
    ZevChunkAllocator::Free(&pool, element);
    EXPECT_EQ(element, pool->Allocate()); // the freed element comes back
    ZevChunkAllocator::Destroy(&pool);
    EXPECT_EQ(nullptr, pool);
    ZevChunkAllocator::Destroy(&pool); // an empty cell stays empty

    // Refused sizes: 2 GiB or more, or a chunk too small for one element.
    const size_t refusedChunks[] = {size_t(1) << 31, (size_t(1) << 32) + 64, 4};
    for (size_t chunkSize : refusedChunks) {
        pool = reinterpret_cast<ZevChunkAllocator*>(uintptr_t(1));
        EXPECT_EQ(nullptr, ZevChunkAllocator::Create(&pool, 8, chunkSize)) << chunkSize;
        EXPECT_EQ(nullptr, pool);
    }
    ASSERT_NE(nullptr, ZevChunkAllocator::Create(&pool, 8, (size_t(1) << 31) - 1));
    ZevChunkAllocator::Destroy(&pool);
}

TEST(ChunkAllocatorTest, ChunkTableStaysSortedWhenChunksComeInDescendingOrder)
{
    DescendingChunkHooks hooks(kPoolChunkSize);
    ZevChunkAllocator* pool = nullptr;
    ASSERT_NE(nullptr, ZevChunkAllocator::Create(&pool, kPoolElementSize, kPoolChunkSize));
    std::vector<void*> elements;
    for (int i = 0; i < kPoolCapacity + 1; ++i)
        elements.push_back(pool->Allocate());
    ASSERT_EQ(2, pool->GetChunkCount());
    EXPECT_EQ(2, ChunkArena().chunksTaken);
    EXPECT_LT(reinterpret_cast<uintptr_t>(pool->GetChunk(0).mStart),
              reinterpret_cast<uintptr_t>(pool->GetChunk(1).mStart));
    // The newer chunk sits first in the table and holds the last element.
    EXPECT_EQ(pool->GetChunk(0).mStart, elements.back());
    EXPECT_EQ(pool->GetChunk(1).mStart + kPoolElementSize, elements[1]);
    EXPECT_EQ(size_t(kPoolCapacity - 1), pool->GetAvailable());

    // A third chunk below both still lands in order, and frees find their
    // chunk through the table.
    for (int i = 0; i < kPoolCapacity; ++i)
        elements.push_back(pool->Allocate());
    ASSERT_EQ(3, pool->GetChunkCount());
    EXPECT_LT(reinterpret_cast<uintptr_t>(pool->GetChunk(0).mStart),
              reinterpret_cast<uintptr_t>(pool->GetChunk(1).mStart));
    for (void* element : elements)
        pool->Free(element);
    EXPECT_EQ(size_t(3 * kPoolCapacity), pool->GetAvailable());
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(nullptr, pool->GetChunk(i).mFreeHead);
    ZevChunkAllocator::Destroy(&pool);
}

TEST(ChunkAllocatorTest, LastFreedIsFirstReusedAndTheCurrentChunkRule)
{
    DescendingChunkHooks hooks(kPoolChunkSize);
    ZevChunkAllocator* pool = nullptr;
    ASSERT_NE(nullptr, ZevChunkAllocator::Create(&pool, kPoolElementSize, kPoolChunkSize));
    void* a = pool->Allocate();
    void* b = pool->Allocate();
    void* c = pool->Allocate();
    pool->Free(a);
    pool->Free(b);
    pool->Free(c);
    EXPECT_EQ(c, pool->Allocate());
    EXPECT_EQ(b, pool->Allocate());
    EXPECT_EQ(a, pool->Allocate());

    // Fill the first chunk and start a second (current) one; an element
    // freed in the full first chunk waits until the current chunk fills.
    std::vector<void*> firstChunk = {a, b, c, pool->Allocate(), pool->Allocate()};
    void* inSecond = pool->Allocate();
    ASSERT_EQ(2, pool->GetChunkCount());
    pool->Free(firstChunk[1]);
    std::vector<void*> rest;
    for (int i = 1; i < kPoolCapacity; ++i)
        rest.push_back(pool->Allocate());
    for (void* element : rest)
        EXPECT_NE(firstChunk[1], element);
    EXPECT_EQ(firstChunk[1], pool->Allocate()); // second chunk full: the scan finds it
    EXPECT_EQ(0u, pool->GetAvailable());
    EXPECT_NE(nullptr, inSecond);

    // Nothing current: a freed element makes its chunk current and comes
    // straight back.
    pool->Free(rest[2]);
    EXPECT_EQ(rest[2], pool->Allocate());

    pool->Reset();
    EXPECT_EQ(0, pool->GetChunkCount());
    EXPECT_EQ(0u, pool->GetAvailable());
    const int taken = ChunkArena().chunksTaken;
    EXPECT_NE(nullptr, pool->Allocate());
    EXPECT_EQ(taken + 1, ChunkArena().chunksTaken);
    ZevChunkAllocator::Destroy(&pool);
}

TEST(ChunkAllocatorTest, RefusedChunkLeavesThePoolUnchanged)
{
    DescendingChunkHooks hooks(kPoolChunkSize);
    ZevChunkAllocator* pool = nullptr;
    ASSERT_NE(nullptr, ZevChunkAllocator::Create(&pool, kPoolElementSize, kPoolChunkSize));
    ChunkArena().refuseChunks = true;
    EXPECT_EQ(nullptr, pool->Allocate());
    EXPECT_EQ(0, pool->GetChunkCount());
    EXPECT_EQ(0u, pool->GetAvailable());
    ChunkArena().refuseChunks = false;
    for (int i = 0; i < kPoolCapacity; ++i)
        ASSERT_NE(nullptr, pool->Allocate());
    ChunkArena().refuseChunks = true;
    EXPECT_EQ(nullptr, pool->Allocate());
    EXPECT_EQ(1, pool->GetChunkCount());
    ChunkArena().refuseChunks = false;
    EXPECT_NE(nullptr, pool->Allocate());
    EXPECT_EQ(2, pool->GetChunkCount());
    ZevChunkAllocator::Destroy(&pool);
}

TEST(ChunkAllocatorTest, ElementSizesThatAreNotMultiplesOfEight)
{
    ZevChunkAllocator* pool = nullptr;
    ASSERT_NE(nullptr, ZevChunkAllocator::Create(&pool, 12, 100));
    std::vector<void*> elements;
    for (int i = 0; i < 20; ++i)
        elements.push_back(pool->Allocate());
    EXPECT_EQ(3, pool->GetChunkCount()); // eight to a chunk
    for (void* element : elements)
        pool->Free(element);
    for (int i = 0; i < 20; ++i)
        EXPECT_NE(nullptr, pool->Allocate());
    EXPECT_EQ(3, pool->GetChunkCount());
    ZevChunkAllocator::Destroy(&pool);
}
