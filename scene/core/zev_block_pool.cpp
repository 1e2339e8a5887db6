/*
 * Hands out equal-size blocks from a free list; Allocate turns to ZevMalloc only once that list is
 * empty. Release is the way in, also for the blocks the constructor makes, while Allocate and
 * FreeAll take blocks off and lower the count. mConcurrent picks one of two lists for the pool's
 * whole life, the locked stack or the plain chain, both linked through the blocks' own first
 * bytes.
 */
#include "scene/core/zev_block_pool.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_atomic.h"

#include <cstring>
#include <limits>

namespace {

// The free lists link blocks through their first bytes, so a block is never
// smaller than a link.
size_t StorageSize(size_t blockSize) { return blockSize < sizeof(void*) ? sizeof(void*) : blockSize; }

}  // namespace

ZevBlockPool::ZevBlockPool(size_t blockSize, int64_t count, bool resizable, bool concurrent)
    : mMaxCount(resizable ? std::numeric_limits<int64_t>::max() : count), mBlockSize(blockSize),
      mResizable(resizable), mConcurrent(concurrent)
{
    if (blockSize == 0)
        return;
    for (int64_t i = 0; i < count; ++i)
        Release(ZevMalloc(StorageSize(mBlockSize)));
}

ZevBlockPool::~ZevBlockPool() { FreeAll(); }

void* ZevBlockPool::Allocate()
{
    if (void* block = PopFree()) {
        AddToFreeCount(-1);
        return block;
    }
    if (GetFreeCount() < mMaxCount || mResizable)
        return ZevMalloc(StorageSize(mBlockSize));
    return nullptr;
}

void ZevBlockPool::Release(void* block)
{
    if (!block)
        return;
    PushFree(block);
    // List and count change in two steps, so in a concurrent pool the count can briefly disagree
    // with the list.
    AddToFreeCount(1);
}

void* ZevBlockPool::PopFreeBlock() { return PopFree(); }

void ZevBlockPool::FreeAll()
{
    while (void* block = PopFree()) {
        AddToFreeCount(-1);
        ZevFree(block);
    }
}

int64_t ZevBlockPool::GetFreeCount() const
{
    return mConcurrent ? ZevAtomicLoad(const_cast<int64_t*>(&mFreeCount)) : mFreeCount;
}

void ZevBlockPool::PushFree(void* block)
{
    if (mConcurrent) {
        mConcurrentFree.Push(block);
        return;
    }
    // The link overwrites the block's first bytes, so what they held is lost at release.
    std::memcpy(block, &mPlainFree, sizeof(mPlainFree));
    mPlainFree = block;
}

void* ZevBlockPool::PopFree()
{
    if (mConcurrent)
        return mConcurrentFree.Pop();
    void* block = mPlainFree;
    if (block)
        std::memcpy(&mPlainFree, block, sizeof(mPlainFree));
    return block;
}

void ZevBlockPool::AddToFreeCount(int64_t delta)
{
    if (mConcurrent)
        ZevAtomicAdd(&mFreeCount, delta);
    else
        mFreeCount += delta;
}
