#pragma once

// An intrusive last-in first-out stack shared between threads: the first
// pointer-size bytes of every block on it hold the link to the next block,
// so pushing and popping never allocate. Blocks must be at least that big.

#include "scene/core/zev_sync.h"

class ZevConcurrentStack {
public:
    ZevConcurrentStack() = default;
    ZevConcurrentStack(const ZevConcurrentStack&) = delete;
    ZevConcurrentStack& operator=(const ZevConcurrentStack&) = delete;

    void Push(void* block);
    // Null when empty.
    void* Pop();
    bool IsEmpty() const;

private:
    ZevSpinLock mLock;
    void* mHead = nullptr;
};
