/*
 * Keeps a linked list of blocks whose head and links change only under mLock. The head is still
 * stored atomically, because PeekHead reads it without the lock.
 */
#include "scene/core/zev_concurrent_stack.h"

#include <atomic>
#include <cstring>

namespace {

// The head is read once without the lock as an early exit.
void* PeekHead(void* const& head) { return std::atomic_ref<void*>(const_cast<void*&>(head)).load(); }

void SetHead(void*& head, void* value) { std::atomic_ref<void*>(head).store(value); }

void* NextOf(void* block)
{
    void* next;
    std::memcpy(&next, block, sizeof(next));
    return next;
}

void SetNext(void* block, void* next) { std::memcpy(block, &next, sizeof(next)); }

}  // namespace

void ZevConcurrentStack::Push(void* block)
{
    if (!block)
        return;
    ZevSpinLockGuard guard(mLock);
    SetNext(block, mHead);
    SetHead(mHead, block);
}

void* ZevConcurrentStack::Pop()
{
    if (!PeekHead(mHead))
        return nullptr;
    ZevSpinLockGuard guard(mLock);
    void* block = mHead;
    // Another thread may have taken the last block between the peek and the lock.
    if (block)
        SetHead(mHead, NextOf(block));
    return block;
}

bool ZevConcurrentStack::IsEmpty() const { return PeekHead(mHead) == nullptr; }
