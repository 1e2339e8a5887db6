#include "scene/core/zev_alloc.h"
#include "scene/core/zev_property_table.h"

#include <cstddef>

namespace {

constexpr size_t kAlign = alignof(std::max_align_t);
// Blocks double from kSmallestBlock until the pool holds kDoublingLimit
// records, then grow by an eighth of the total.
constexpr size_t kSmallestBlock = 2;
constexpr size_t kDoublingLimit = 32;

size_t RoundUp(size_t size) { return (size + kAlign - 1) / kAlign * kAlign; }

}  // namespace

struct ZevPropertyNodePool::Block {
    Block* older;
    size_t records;
    size_t used;
};

// The first block comes with the first record: most object tables never
// hold an entry of their own, and most of the others hold one or two.
ZevPropertyNodePool::ZevPropertyNodePool(size_t recordSize) : mRecordSize(RoundUp(recordSize)) {}

ZevPropertyNodePool::~ZevPropertyNodePool()
{
    while (mNewest) {
        Block* older = mNewest->older;
        ZevFree(mNewest);
        mNewest = older;
    }
}

bool ZevPropertyNodePool::AddBlock(size_t records)
{
    auto* block = static_cast<Block*>(ZevMalloc(RoundUp(sizeof(Block)) + records * mRecordSize));
    if (!block)
        return false;
    block->older = mNewest;
    block->records = records;
    block->used = 0;
    mNewest = block;
    mTotalRecords += records;
    return true;
}

void* ZevPropertyNodePool::Allocate()
{
    // Reusing removed nodes keeps a table that is written back and forth
    // from growing without bound.
    if (mFreeList) {
        void* record = mFreeList;
        mFreeList = *static_cast<void**>(record);
        return record;
    }
    Block* block = mNewest;
    while (block && block->used == block->records)
        block = block->older;
    if (!block) {
        size_t records = mTotalRecords / 8;
        if (mTotalRecords < kDoublingLimit)
            records = mTotalRecords == 0 ? kSmallestBlock : mTotalRecords;
        else if (records == 0)
            records = 2;
        if (!AddBlock(records))
            return nullptr;
        block = mNewest;
    }
    char* base = reinterpret_cast<char*>(block) + RoundUp(sizeof(Block));
    return base + mRecordSize * block->used++;
}

void ZevPropertyNodePool::Release(void* record)
{
    if (!record)
        return;
    *static_cast<void**>(record) = mFreeList;
    mFreeList = record;
}
