#include "scene/core/zev_large_block_advice.h"

#include <cstdint>

#include <sys/mman.h>

void ZevAdviseLargeBlock(void* block, size_t size)
{
#ifdef MADV_HUGEPAGE
    if (!block || size < kZevLargeBlockBytes)
        return;
    // Only whole huge pages inside the block: the edges may share pages
    // with other blocks.
    constexpr uintptr_t hugePage = uintptr_t(2) << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + hugePage - 1) & ~(hugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(hugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)block;
    (void)size;
#endif
}
