/*
 * Counts the bytes the toolkit asks for by putting each block's size in a header in front of it.
 * Malloc, Calloc and Realloc return the address just past the header, and Realloc and Free step
 * back to read the size. The totals are plain statics without locking, so allocations must come
 * from one thread at a time. Installing does not reset them, so a caller measures against its own
 * baseline.
 */
#pragma once

// Allocation hooks that know the live and peak number of toolkit bytes, for
// benchmarks that report memory. Install them before the toolkit allocates
// anything (before a manager exists) and remove them after the last block
// is given back.

#include "scene/core/zev_alloc.h"

#include <cstdlib>
#include <cstring>

struct ToolkitMemoryMeter {
    static inline size_t live = 0;
    static inline size_t peak = 0;
    // Sixteen bytes rather than sizeof(size_t), so the returned address keeps malloc's usual
    // 16-byte alignment on 64-bit platforms.
    static constexpr size_t kHeader = 16;

    static void* Malloc(size_t size)
    {
        auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
        if (!block)
            return nullptr;
        std::memcpy(block, &size, sizeof(size));
        Count(size);
        return block + kHeader;
    }
    static void* Calloc(size_t count, size_t size)
    {
        void* block = Malloc(count * size);
        if (block)
            std::memset(block, 0, count * size);
        return block;
    }
    static void* Realloc(void* block, size_t size)
    {
        if (!block)
            return Malloc(size);
        auto* start = static_cast<unsigned char*>(block) - kHeader;
        size_t old = 0;
        std::memcpy(&old, start, sizeof(old));
        auto* grown = static_cast<unsigned char*>(std::realloc(start, size + kHeader));
        if (!grown)
            return nullptr;
        // Done only after success, since a failed realloc leaves the old block alive and counted.
        // Growing 100 bytes to 150 adds 50 to live.
        live -= old;
        std::memcpy(grown, &size, sizeof(size));
        Count(size);
        return grown + kHeader;
    }
    static void Free(void* block)
    {
        if (!block)
            return;
        auto* start = static_cast<unsigned char*>(block) - kHeader;
        size_t size = 0;
        std::memcpy(&size, start, sizeof(size));
        live -= size;
        std::free(start);
    }
    static void Count(size_t size)
    {
        live += size;
        if (live > peak)
            peak = live;
    }
    static void Install()
    {
        ZevSetMallocHandler(Malloc);
        ZevSetCallocHandler(Calloc);
        ZevSetReallocHandler(Realloc);
        ZevSetFreeHandler(Free);
    }
    static void Uninstall()
    {
        ZevSetMallocHandler(nullptr);
        ZevSetCallocHandler(nullptr);
        ZevSetReallocHandler(nullptr);
        ZevSetFreeHandler(nullptr);
    }
};
