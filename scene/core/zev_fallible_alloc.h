#pragma once

// Allocation through the same hooks as ZevMalloc and ZevRealloc, except that
// exhausted memory answers null instead of ending the process. Containers
// that must refuse a change and keep what they hold use these.

#include <cstddef>

void* ZevTryMalloc(size_t size);
// A null result leaves the block as it was.
void* ZevTryRealloc(void* block, size_t size);
