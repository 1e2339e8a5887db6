/*
 * Implements a growable array over raw bytes, with element size, copying and destruction supplied
 * by a descriptor. Apart from PushBackPointer, single insertions go through MakeRoom, which shifts
 * the tail and raises the count. Reallocate moves elements as bytes, so their types must tolerate
 * relocation without constructor or destructor calls. Methods such as InsertAt and ResizeFill use
 * OffsetInside to see whether their source lies in this array, because growth or shifting would
 * leave the pointer stale. A failed allocation shows as null or false where there is a result, and
 * otherwise only in the count.
 */
#include "scene/processing/triangulation/zev_generic_array.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_fallible_alloc.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

void ZevNoOp(void*) {}

void ZevNoOp(void*, int) {}

// ---- birth and death

void ZevGenericArray::Init(int n, ZevGenericRangeConstructor constructor, const ZevGenericArrayDescriptor* descriptor)
{
    // Overwrites the fields without freeing, so the array must not own storage yet. If the
    // allocation fails, the array is left empty with its descriptor set.
    mDescriptor = descriptor;
    mStorage = nullptr;
    mCount = mCapacity = 0;
    if (n <= 0 || !Reallocate(n))
        return;
    mCount = n;
    if (constructor)
        constructor(mStorage, n);
}

void ZevGenericArray::InitFill(int n, const void* value, const ZevGenericArrayDescriptor* descriptor)
{
    // After a failed allocation mCount is 0 and the loop copies nothing.
    Init(n, nullptr, descriptor);
    for (int i = 0; i < mCount; ++i)
        CopyOneInto(At(i), value);
}

void ZevGenericArray::InitCopy(const ZevGenericArray& other)
{
    if (&other == this)
        return;
    mDescriptor = other.mDescriptor;
    mStorage = nullptr;
    mCount = mCapacity = 0;
    Append(other);
}

void ZevGenericArray::Destroy()
{
    if (mStorage) {
        DestroyRange(0, mCount);
        ZevFree(mStorage);
    }
    // The descriptor stays, so the array can be filled again.
    mStorage = nullptr;
    mCount = mCapacity = 0;
}

// ---- whole-array changes

void ZevGenericArray::Clear()
{
    DestroyRange(0, mCount);
    mCount = 0;
}

void ZevGenericArray::Resize(int n, ZevGenericRangeConstructor constructor)
{
    if (n < 0)
        n = 0;
    if (n == mCount)
        return;
    if (n < mCount) {
        DestroyRange(n, mCount - n);
        mCount = n;
        return;
    }
    // Grows to exactly n rather than by NextCapacity. Without a constructor the new elements count
    // as live although their bytes are unset.
    if (mCapacity < n && !Reallocate(n))
        return;
    const int first = mCount;
    mCount = n;
    if (constructor)
        constructor(At(first), n - first);
}

void ZevGenericArray::ResizeFill(int n, const void* value)
{
    if (n <= mCount) {
        Resize(n);
        return;
    }
    // Kept as an offset, since Reallocate may move the block that value points into.
    const long long inside = OffsetInside(value);
    if (mCapacity < n && !Reallocate(n))
        return;
    if (inside >= 0)
        value = static_cast<char*>(mStorage) + inside;
    const int first = mCount;
    mCount = n;
    for (int i = first; i < n; ++i)
        CopyOneInto(At(i), value);
}

void ZevGenericArray::Reserve(int n)
{
    if (mCapacity < n)
        Reallocate(n);
}

void ZevGenericArray::Append(const ZevGenericArray& other)
{
    const int otherCount = other.mCount;
    if (mCount > INT_MAX - otherCount)
        return;
    const bool self = &other == this;
    // Reallocates to the exact total, which can also shrink the capacity: Assign from a shorter
    // array trims the block to that length, and a total of 0 frees it.
    if (!Reallocate(mCount + otherCount))
        return;
    if (otherCount > 0)
        mDescriptor->mCopyN(At(mCount), self ? mStorage : other.mStorage, otherCount);
    mCount += otherCount;
}

void ZevGenericArray::Assign(const ZevGenericArray& other)
{
    if (&other == this)
        return;
    Clear();
    Append(other);
}

void ZevGenericArray::Swap(ZevGenericArray& other)
{
    // The descriptors are not exchanged, so both arrays must hold the same element type.
    std::swap(mStorage, other.mStorage);
    std::swap(mCount, other.mCount);
    std::swap(mCapacity, other.mCapacity);
}

void ZevGenericArray::AssignRange(const void* first, const void* last)
{
    const int n = mDescriptor->mDistance(last, first);
    if (OffsetInside(first) < 0) {
        Clear();
        if (n <= 0 || (mCapacity < n && !Reallocate(n)))
            return;
        mDescriptor->mCopyN(mStorage, first, n);
        mCount = n;
        return;
    }
    // The range is part of what is destroyed: copy it out first, then move
    // the copies in as bytes.
    void* copies = ZevTryMalloc(Offset(n));
    if (!copies)
        return;
    mDescriptor->mCopyN(copies, first, n);
    Clear();
    // Clear destroyed the originals but kept the block, and a range inside the array is no longer
    // than the old count, so the copies fit. They now live here, which is why their buffer is
    // freed without destroying them.
    std::memcpy(mStorage, copies, Offset(n));
    mCount = n;
    ZevFree(copies);
}

// ---- one element at the end

void* ZevGenericArray::AppendSlot()
{
    if (!MakeRoom(mCount, 1, true))
        return nullptr;
    return At(mCount - 1);
}

void* ZevGenericArray::EmplaceBack(ZevGenericElementConstructor constructor)
{
    void* slot = AppendSlot();
    if (slot && constructor)
        constructor(slot);
    return slot;
}

void* ZevGenericArray::EmplaceBackWith(void* argument, ZevGenericArgumentConstructor constructor)
{
    void* slot = AppendSlot();
    if (slot && constructor)
        constructor(slot, argument);
    return slot;
}

void* ZevGenericArray::PushBack(const void* element)
{
    return InsertAt(mCount, element);
}

void ZevGenericArray::PushBackPointer(void* pointer)
{
    if (mCount == INT_MAX)
        return;
    // The count is raised first, and GrowAndStoreLast takes it back if no memory comes. The
    // pointer's bytes are stored without the descriptor's copy, so the elements must be
    // pointer-sized.
    ++mCount;
    if (mCount > mCapacity) {
        GrowAndStoreLast(pointer);
        return;
    }
    std::memcpy(At(mCount - 1), &pointer, sizeof(pointer));
}

void ZevGenericArray::GrowAndStoreLast(void* pointer)
{
    int capacity = NextCapacity(mCapacity);
    if (capacity < mCount)
        capacity = mCount;
    if (!Reallocate(capacity)) {
        --mCount;
        return;
    }
    std::memcpy(At(mCount - 1), &pointer, sizeof(pointer));
}

void ZevGenericArray::PopBack()
{
    if (mCount <= 0)
        return;
    --mCount;
    if (mDescriptor->mDestroyOne)
        mDescriptor->mDestroyOne(At(mCount));
}

// ---- inside the array

void* ZevGenericArray::OpenSlotAt(int position)
{
    if (!MakeRoom(position, 1, true))
        return nullptr;
    return At(position);
}

void* ZevGenericArray::InsertAt(int position, ZevGenericElementConstructor constructor)
{
    void* slot = OpenSlotAt(position);
    if (slot && constructor)
        constructor(slot);
    return slot;
}

void* ZevGenericArray::InsertAt(int position, const void* value)
{
    long long inside = OffsetInside(value);
    if (!MakeRoom(position, 1, true))
        return nullptr;
    // With 16-byte elements, inserting at 1 the value from index 2 turns offset 32 into 48, its
    // place after the shift.
    if (inside >= 0) {
        // The value moved with the block and, past the position, up by one.
        if (inside >= static_cast<long long>(Offset(position)))
            inside += static_cast<long long>(ElementSize());
        value = static_cast<char*>(mStorage) + inside;
    }
    void* slot = At(position);
    CopyOneInto(slot, value);
    return slot;
}

void* ZevGenericArray::InsertAt(int position, void* argument, ZevGenericArgumentConstructor constructor)
{
    void* slot = OpenSlotAt(position);
    if (slot && constructor)
        constructor(slot, argument);
    return slot;
}

void* ZevGenericArray::InsertPointerAt(int position, void* pointer)
{
    void* slot = OpenSlotAt(position);
    if (slot)
        std::memcpy(slot, &pointer, sizeof(pointer));
    return slot;
}

void ZevGenericArray::InsertFillAt(int position, int n, const void* value)
{
    if (n <= 0)
        return;
    long long inside = OffsetInside(value);
    if (!MakeRoom(position, n, false))
        return;
    if (inside >= 0) {
        // Here the shift is n elements: with 24-byte elements, n = 2 and position 1, a value at
        // offset 24 is now at 72.
        if (inside >= static_cast<long long>(Offset(position)))
            inside += static_cast<long long>(Offset(n));
        value = static_cast<char*>(mStorage) + inside;
    }
    for (int i = position; i < position + n; ++i)
        CopyOneInto(At(i), value);
}

void ZevGenericArray::InsertRangeAt(int position, const void* first, const void* last)
{
    const int n = mDescriptor->mDistance(last, first);
    if (n <= 0)
        return;
    if (OffsetInside(first) < 0) {
        if (MakeRoom(position, n, false))
            mDescriptor->mCopyN(At(position), first, n);
        return;
    }
    // The range moves while room is made: read it from a byte image of the
    // live elements, which stay alive throughout.
    void* image = ZevTryMalloc(Offset(n));
    if (!image)
        return;
    std::memcpy(image, first, Offset(n));
    if (MakeRoom(position, n, false))
        mDescriptor->mCopyN(At(position), image, n);
    ZevFree(image);
}

void* ZevGenericArray::EraseAt(int position)
{
    if (position < 0 || position >= mCount)
        return nullptr;
    // The count drops first, so the move covers just the elements behind: of 5, erasing position 1
    // leaves mCount 4 and moves 3. They slide down as bytes over the destroyed one, with no copy
    // or destroy calls.
    --mCount;
    if (mDescriptor->mDestroyOne)
        mDescriptor->mDestroyOne(At(position));
    std::memmove(At(position), At(position + 1), Offset(mCount - position));
    return At(position);
}

void* ZevGenericArray::EraseRange(int first, int last)
{
    // The range is half open; first == last erases nothing and still returns that position.
    if (first < 0 || first > last || last > mCount)
        return nullptr;
    const int n = last - first;
    DestroyRange(first, n);
    std::memmove(At(first), At(last), Offset(mCount - last));
    mCount -= n;
    return At(first);
}

// ---- private

long long ZevGenericArray::OffsetInside(const void* address) const
{
    // Only live elements count as inside: spare capacity and the slot just past the last element
    // answer -1, as do a null address and an array without storage.
    if (!mStorage || !address)
        return -1;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(mStorage);
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    if (at < begin || at >= begin + Offset(mCount))
        return -1;
    return static_cast<long long>(at - begin);
}

int ZevGenericArray::NextCapacity(int capacity)
{
    // From 0 the steps are 8, 16, 24, 32, 64, 128. The doubling is capped at INT_MAX, and from
    // there the answer is 0; callers raise the result to what they need.
    if (capacity < 32)
        return capacity + 8;
    if (capacity > INT_MAX / 2)
        return capacity == INT_MAX ? 0 : INT_MAX;
    return capacity * 2;
}

bool ZevGenericArray::Reallocate(int capacity)
{
    if (capacity <= 0) {
        ZevFree(mStorage);
        mStorage = nullptr;
        mCapacity = 0;
        return true;
    }
    const size_t size = ElementSize();
    if (size == 0 || static_cast<size_t>(capacity) > SIZE_MAX / size)
        return false;
    // The fields change only on success, so after a failure the array still refers to its old
    // block and count.
    void* block = ZevTryRealloc(mStorage, size * static_cast<size_t>(capacity));
    if (!block)
        return false;
    mStorage = block;
    mCapacity = capacity;
    return true;
}

bool ZevGenericArray::MakeRoom(int position, int n, bool growthRule)
{
    // For n = 0 this answers true and changes nothing; a negative n or a total past INT_MAX
    // answers false.
    if (n <= 0 || mCount > INT_MAX - n)
        return n == 0;
    const int needed = mCount + n;
    if (needed > mCapacity) {
        int capacity = growthRule ? NextCapacity(mCapacity) : needed;
        if (capacity < needed)
            capacity = needed;
        if (!Reallocate(capacity))
            return false;
    }
    char* base = static_cast<char*>(mStorage);
    // The opened slots are counted at once but still hold old bytes, so they must be filled before
    // anything reads or destroys them. position must lie between 0 and the old count.
    std::memmove(base + Offset(position + n), base + Offset(position), Offset(mCount - position));
    mCount = needed;
    return true;
}

void ZevGenericArray::DestroyRange(int first, int n)
{
    // A null hook marks elements that need no cleanup; they are dropped by the count alone.
    if (n > 0 && mDescriptor && mDescriptor->mDestroyN)
        mDescriptor->mDestroyN(At(first), n);
}

void ZevGenericArray::CopyOneInto(void* destination, const void* source) const
{
    mDescriptor->mCopyOne(destination, source);
}
