#pragma once

// Installs allocation hooks that fill every byte the toolkit gets without
// a value (fresh blocks, the grown part of reallocated ones) with a
// recognisable pattern, so a value that was never written reads as garbage
// rather than as a lucky zero. Blocks come from the hooks that were in place
// (a fixture's counting hooks keep counting); those return when it goes out
// of scope.

#include "scene/core/zev_alloc.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

class PoisonedAllocHooks {
public:
    static constexpr unsigned char kPattern = 0xA5;

    PoisonedAllocHooks()
    {
        Saved& saved = Previous();
        saved = {ZevGetMallocHandler(), ZevGetCallocHandler(), ZevGetReallocHandler(), ZevGetFreeHandler()};
        Sizes().clear();
        ZevSetMallocHandler(Malloc);
        ZevSetCallocHandler(Calloc);
        ZevSetReallocHandler(Realloc);
        ZevSetFreeHandler(Free);
    }
    ~PoisonedAllocHooks()
    {
        const Saved& saved = Previous();
        ZevSetMallocHandler(saved.malloc);
        ZevSetCallocHandler(saved.calloc);
        ZevSetReallocHandler(saved.realloc);
        ZevSetFreeHandler(saved.free);
        Sizes().clear();
    }
    PoisonedAllocHooks(const PoisonedAllocHooks&) = delete;
    PoisonedAllocHooks& operator=(const PoisonedAllocHooks&) = delete;

private:
    // An empty slot stands for the C library.
    struct Saved {
        ZevMallocHandler malloc;
        ZevCallocHandler calloc;
        ZevReallocHandler realloc;
        ZevFreeHandler free;
    };
    static Saved& Previous()
    {
        static Saved saved{};
        return saved;
    }
    // Sizes of the blocks handed out since; a block from before has no
    // entry, and its grown part is left as it comes.
    static std::unordered_map<void*, size_t>& Sizes()
    {
        static std::unordered_map<void*, size_t> sizes;
        return sizes;
    }

    static void* Malloc(size_t size)
    {
        void* block = Previous().malloc ? Previous().malloc(size) : std::malloc(size);
        if (block) {
            std::memset(block, kPattern, size);
            Sizes()[block] = size;
        }
        return block;
    }
    static void* Calloc(size_t count, size_t size)
    {
        void* block = Previous().calloc ? Previous().calloc(count, size) : std::calloc(count, size);
        if (block)
            Sizes()[block] = count * size;
        return block;
    }
    static void* Realloc(void* block, size_t size)
    {
        if (!block)
            return Malloc(size);
        auto known = Sizes().find(block);
        const size_t old = known == Sizes().end() ? size : known->second;
        void* result = Previous().realloc ? Previous().realloc(block, size) : std::realloc(block, size);
        if (!result)
            return nullptr;
        Sizes().erase(block);
        if (size > old)
            std::memset(static_cast<unsigned char*>(result) + old, kPattern, size - old);
        Sizes()[result] = size;
        return result;
    }
    static void Free(void* block)
    {
        Sizes().erase(block);
        if (Previous().free)
            Previous().free(block);
        else
            std::free(block);
    }
};
