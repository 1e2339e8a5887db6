/*
 * Sends allocation, zeroed allocation, reallocation and release through four process-wide handler
 * slots, which start at the defaults and fall back to the C library when null. The wrappers add
 * the failure policy: ZevMalloc and ZevCalloc retry a zero-byte request with one byte, and a
 * request for real memory that gets none ends the process. The string copies and the scoped
 * pointer build on these wrappers, so they follow whatever handlers are installed.
 */
#include "scene/core/zev_alloc.h"

#include "scene/core/zev_large_block_advice.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Plain variables by design: set before the toolkit is used, read unlocked.
ZevMallocHandler gMallocHandler = ZevMallocDefault;
ZevCallocHandler gCallocHandler = ZevCallocDefault;
ZevReallocHandler gReallocHandler = ZevReallocDefault;
ZevFreeHandler gFreeHandler = ZevFreeDefault;

// Ends in abort, so no destructors or atexit functions run, and the wrappers need no path for the
// failed case after calling it.
[[noreturn]] void OutOfMemory(const char* operation, size_t bytes)
{
    std::fprintf(stderr, "scene toolkit: %s of %zu bytes failed, out of memory\n", operation, bytes);
    std::abort();
}

}  // namespace

// Blocks carry no record of the handler that made them, so a switch while blocks are still out
// hands those blocks to the new release handler.
void ZevSetMallocHandler(ZevMallocHandler handler) { gMallocHandler = handler; }
void ZevSetCallocHandler(ZevCallocHandler handler) { gCallocHandler = handler; }
void ZevSetReallocHandler(ZevReallocHandler handler) { gReallocHandler = handler; }
void ZevSetFreeHandler(ZevFreeHandler handler) { gFreeHandler = handler; }

ZevMallocHandler ZevGetMallocHandler() { return gMallocHandler; }
ZevCallocHandler ZevGetCallocHandler() { return gCallocHandler; }
ZevReallocHandler ZevGetReallocHandler() { return gReallocHandler; }
ZevFreeHandler ZevGetFreeHandler() { return gFreeHandler; }

// Gives the default function itself, not the slot's content, so a host can restore it or chain to
// it after installing its own.
ZevMallocHandler ZevGetDefaultMallocHandler() { return ZevMallocDefault; }
ZevCallocHandler ZevGetDefaultCallocHandler() { return ZevCallocDefault; }
ZevReallocHandler ZevGetDefaultReallocHandler() { return ZevReallocDefault; }
ZevFreeHandler ZevGetDefaultFreeHandler() { return ZevFreeDefault; }

// The defaults ask for huge pages on large blocks; a host's own handlers
// decide that for themselves.
void* ZevMallocDefault(size_t size)
{
    void* block = std::malloc(size);
    ZevAdviseLargeBlock(block, size);
    return block;
}

void* ZevCallocDefault(size_t count, size_t size)
{
    void* block = std::calloc(count, size);
    // The product is formed only when it fits in size_t: the zero test guards the division, and
    // factors that would overflow skip the advice.
    if (count != 0 && size <= SIZE_MAX / count)
        ZevAdviseLargeBlock(block, count * size);
    return block;
}

void* ZevReallocDefault(void* block, size_t size)
{
    void* result = std::realloc(block, size);
    ZevAdviseLargeBlock(result, size);
    return result;
}
void ZevFreeDefault(void* block) { std::free(block); }

void* ZevMalloc(size_t size)
{
    // An empty slot also bypasses ZevMallocDefault, so blocks taken this way get no large-block
    // advice.
    void* block = gMallocHandler ? gMallocHandler(size) : std::malloc(size);
    // A zero-byte request may legitimately come back null; callers still
    // expect a block they can free.
    if (!block && size == 0)
        block = gMallocHandler ? gMallocHandler(1) : std::malloc(1);
    if (!block)
        OutOfMemory("allocation", size);
    return block;
}

void* ZevCalloc(size_t count, size_t size)
{
    void* block = gCallocHandler ? gCallocHandler(count, size) : std::calloc(count, size);
    // Either factor being zero makes this a zero-byte request, so the second try asks for a single
    // zeroed byte.
    if (!block && (count == 0 || size == 0))
        block = gCallocHandler ? gCallocHandler(1, 1) : std::calloc(1, 1);
    if (!block)
        OutOfMemory("zeroed allocation", count * size);
    return block;
}

void* ZevRealloc(void* block, size_t size)
{
    void* result = gReallocHandler ? gReallocHandler(block, size) : std::realloc(block, size);
    // Shrinking to zero may free the block and answer null; that is not a failure.
    if (!result && size != 0)
        OutOfMemory("reallocation", size);
    return result;
}

void ZevFree(void* block)
{
    if (gFreeHandler)
        gFreeHandler(block);
    else
        std::free(block);
}

char* ZevStrDup(const char* text)
{
    if (!text)
        return nullptr;
    // Counts the terminator, so "abc" takes 4 bytes and the copy below brings the terminator
    // along.
    const size_t bytes = std::strlen(text) + 1;
    char* copy = static_cast<char*>(ZevMalloc(bytes));
    std::memcpy(copy, text, bytes);
    return copy;
}

char16_t* ZevWideStrDup(const char16_t* text)
{
    if (!text)
        return nullptr;
    // The length is in 16-bit units, not bytes: two units plus the terminator take 6 bytes.
    const size_t bytes = sizeof(char16_t) * (std::char_traits<char16_t>::length(text) + 1);
    char16_t* copy = static_cast<char16_t*>(ZevMalloc(bytes));
    std::memcpy(copy, text, bytes);
    return copy;
}

void ZevScopedFreePointer::Reset(void* block)
{
    // Resetting to the block already held must not free it, or the pointer would go on holding a
    // dead block.
    if (mBlock && mBlock != block)
        ZevFree(mBlock);
    mBlock = block;
}

void* ZevScopedFreePointer::Release()
{
    // Ownership passes to the caller, who must give the block to ZevFree; the destructor then
    // finds null and frees nothing.
    void* block = mBlock;
    mBlock = nullptr;
    return block;
}
