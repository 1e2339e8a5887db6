#pragma once

// Installs allocation hooks that grant a fixed number of allocations and
// refuse every later one (fresh blocks and reallocations alike), restoring
// the previous hooks when it goes out of scope. Releases always work.

#include "scene/core/zev_alloc.h"

#include <cstdlib>

class FailingHooks {
public:
    explicit FailingHooks(long allowedAllocations)
        : mMalloc(ZevGetMallocHandler()), mRealloc(ZevGetReallocHandler()), mFree(ZevGetFreeHandler())
    {
        Budget() = allowedAllocations;
        RefusedCount() = 0;
        ZevSetMallocHandler(Malloc);
        ZevSetReallocHandler(Realloc);
        ZevSetFreeHandler(Free);
    }
    ~FailingHooks()
    {
        ZevSetMallocHandler(mMalloc);
        ZevSetReallocHandler(mRealloc);
        ZevSetFreeHandler(mFree);
    }
    FailingHooks(const FailingHooks&) = delete;
    FailingHooks& operator=(const FailingHooks&) = delete;

    // Allocations refused so far.
    long Refused() const { return RefusedCount(); }

private:
    static long& Budget()
    {
        static long budget = 0;
        return budget;
    }
    static long& RefusedCount()
    {
        static long refused = 0;
        return refused;
    }
    static bool Grant()
    {
        if (Budget() <= 0) {
            ++RefusedCount();
            return false;
        }
        --Budget();
        return true;
    }
    static void* Malloc(size_t size) { return Grant() ? std::malloc(size) : nullptr; }
    static void* Realloc(void* block, size_t size) { return Grant() ? std::realloc(block, size) : nullptr; }
    static void Free(void* block) { std::free(block); }

    ZevMallocHandler mMalloc;
    ZevReallocHandler mRealloc;
    ZevFreeHandler mFree;
};
