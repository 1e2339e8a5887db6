/*
 * Calls the installed allocation handler, or the C library without one, and passes its answer on,
 * null included.
 */
#include "scene/core/zev_fallible_alloc.h"

#include "scene/core/zev_alloc.h"

#include <cstdlib>

void* ZevTryMalloc(size_t size)
{
    if (size == 0)
        size = 1;
    ZevMallocHandler handler = ZevGetMallocHandler();
    return handler ? handler(size) : std::malloc(size);
}

void* ZevTryRealloc(void* block, size_t size)
{
    // realloc with size 0 may free the block and return null, which would look like a refusal.
    if (size == 0)
        size = 1;
    ZevReallocHandler handler = ZevGetReallocHandler();
    return handler ? handler(block, size) : std::realloc(block, size);
}
