#pragma once

// Installs allocation hooks that track every live block of the toolkit, and
// restores the previous hooks when it goes out of scope.

#include "scene/core/zev_alloc.h"

#include <cstdlib>
#include <unordered_map>

class CountingHooks {
public:
    CountingHooks()
        : mMalloc(ZevGetMallocHandler()), mCalloc(ZevGetCallocHandler()), mRealloc(ZevGetReallocHandler()),
          mFree(ZevGetFreeHandler())
    {
        State() = {};
        ZevSetMallocHandler(Malloc);
        ZevSetCallocHandler(Calloc);
        ZevSetReallocHandler(Realloc);
        ZevSetFreeHandler(Free);
    }
    ~CountingHooks()
    {
        ZevSetMallocHandler(mMalloc);
        ZevSetCallocHandler(mCalloc);
        ZevSetReallocHandler(mRealloc);
        ZevSetFreeHandler(mFree);
    }
    CountingHooks(const CountingHooks&) = delete;
    CountingHooks& operator=(const CountingHooks&) = delete;

    // Fresh blocks (realloc of null included) and blocks given back.
    size_t Allocations() const { return State().allocations; }
    size_t Frees() const { return State().frees; }
    // Blocks resized in place or moved (realloc of a non-null block).
    size_t Reallocations() const { return State().reallocations; }
    size_t LiveBlocks() const { return State().live.size(); }
    // Blocks freed that these hooks never handed out.
    size_t ForeignFrees() const { return State().foreignFrees; }
    // Requested bytes of all live blocks.
    size_t LiveBytes() const
    {
        size_t total = 0;
        for (const auto& [block, size] : State().live)
            total += size;
        return total;
    }
    // Requested size of a live block, 0 when unknown.
    size_t SizeOf(const void* block) const
    {
        auto it = State().live.find(const_cast<void*>(block));
        return it == State().live.end() ? 0 : it->second;
    }

private:
    struct Log {
        std::unordered_map<void*, size_t> live;
        size_t allocations = 0;
        size_t frees = 0;
        size_t foreignFrees = 0;
        size_t reallocations = 0;
    };
    static Log& State()
    {
        static Log log;
        return log;
    }

    static void* Record(void* block, size_t size)
    {
        if (block) {
            State().live[block] = size;
            ++State().allocations;
        }
        return block;
    }
    static void* Malloc(size_t size) { return Record(std::malloc(size), size); }
    static void* Calloc(size_t count, size_t size) { return Record(std::calloc(count, size), count * size); }
    static void* Realloc(void* block, size_t size)
    {
        if (!block)
            return Record(std::malloc(size), size);
        ++State().reallocations;
        const bool known = State().live.erase(block) == 1;
        void* result = std::realloc(block, size);
        if (result)
            State().live[result] = size;
        if (!known)
            ++State().foreignFrees;
        return result;
    }
    static void Free(void* block)
    {
        if (!block)
            return;
        if (State().live.erase(block) == 1)
            ++State().frees;
        else
            ++State().foreignFrees;
        std::free(block);
    }

    ZevMallocHandler mMalloc;
    ZevCallocHandler mCalloc;
    ZevReallocHandler mRealloc;
    ZevFreeHandler mFree;
};
