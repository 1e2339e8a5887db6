#pragma once

// A pool of same-size blocks for very frequent allocations: a released block
// is handed out again (last released first) before new memory is asked for,
// and no block goes back to the allocator before the pool is destroyed.

#include "scene/core/zev_concurrent_stack.h"

#include <cstddef>
#include <cstdint>

class ZevBlockPool {
public:
    // count blocks are made at once (none for a block size of 0). A
    // resizable pool has no maximum count; a concurrent one may be shared
    // between threads, any other must stay on one thread.
    ZevBlockPool(size_t blockSize, int64_t count, bool resizable, bool concurrent);
    ~ZevBlockPool();
    ZevBlockPool(const ZevBlockPool&) = delete;
    ZevBlockPool& operator=(const ZevBlockPool&) = delete;

    // A block from the free list, or a new one when the free count is below
    // the maximum count or the pool is resizable; null otherwise.
    void* Allocate();
    void Release(void* block);
    // Takes a block off the free list without counting it.
    void* PopFreeBlock();
    // Frees every block on the free list; blocks handed out stay with their users.
    void FreeAll();

    size_t GetBlockSize() const { return mBlockSize; }
    int64_t GetFreeCount() const;
    int64_t GetMaxCount() const { return mMaxCount; }

private:
    void PushFree(void* block);
    void* PopFree();
    void AddToFreeCount(int64_t delta);

    int64_t mMaxCount;
    int64_t mFreeCount = 0;
    ZevConcurrentStack mConcurrentFree;
    void* mPlainFree = nullptr;
    size_t mBlockSize;
    bool mResizable;
    bool mConcurrent;
};
