/*
 * Keeps fixed-size values as raw bytes in one block, behind a header with the count and the
 * capacity in quads. Appending, inserting, resizing and trimming all work out a quad number and
 * leave the allocation to Reallocate, which may move the block, so pointers into the values must
 * be fetched again afterwards. The new count is stored after the allocation has succeeded, which
 * leaves the old count standing on failure.
 */
#include "scene/geometry/zev_layer_element_array_storage.h"

#include "scene/core/zev_alloc.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace {

int QuadsFor(int64_t count)
{
    // Rounds up, with a minimum of one quad: 0 gives 1, 4 gives 1, 5 gives 2.
    const int64_t quads = (count + 3) / 4;
    return quads < 1 ? 1 : static_cast<int>(quads);
}

} // namespace

ZevLayerElementArrayStorage::ZevLayerElementArrayStorage(int elementSize) : mElementSize(elementSize) {}

ZevLayerElementArrayStorage::~ZevLayerElementArrayStorage() { Free(); }

void ZevLayerElementArrayStorage::Free()
{
    ZevFree(mBlock);
    mBlock = nullptr;
}

bool ZevLayerElementArrayStorage::Reallocate(int quads)
{
    const uint64_t bytes = sizeof(Header) + static_cast<uint64_t>(quads) * 4u * static_cast<uint64_t>(mElementSize);
    if (quads < 0 || bytes > static_cast<uint64_t>(SIZE_MAX / 2))
        return false;
    // Read before the block may move; a fresh block has no valid header until both fields are set
    // below.
    const int oldCount = GetCount();
    void* block = ZevRealloc(mBlock, static_cast<size_t>(bytes));
    if (!block)
        return false;
    const bool fresh = mBlock == nullptr;
    mBlock = static_cast<Header*>(block);
    mBlock->count = fresh ? 0 : oldCount;
    mBlock->capacity = quads;
    return true;
}

bool ZevLayerElementArrayStorage::Append(int n, bool zeroed)
{
    if (n <= 0)
        return n == 0;
    const int64_t wanted = static_cast<int64_t>(GetCount()) + n;
    if (wanted > INT_MAX / 2)
        return false;
    const int quads = QuadsFor(wanted);
    if (GetCapacity() < quads) {
        // At least double: arrays lengthened value by value (a polygon's
        // index at a time) would otherwise be copied once per quad.
        const int doubled = GetCapacity() > INT_MAX / 8 ? quads : 2 * GetCapacity();
        // When memory for the doubled capacity is refused, the exact need is tried before giving
        // up.
        if (!Reallocate(doubled > quads ? doubled : quads) && !Reallocate(quads))
            return false;
    }
    // Clearing stops at the last needed quad, not at the capacity. With count 5, capacity 2 and 4
    // more values, 3 quads are needed and 4 allocated: zeroed clears slots 5 to 11, otherwise 9 to
    // 11, and 12 to 15 stay unset.
    const int from = zeroed ? mBlock->count : static_cast<int>(wanted);
    std::memset(At(from), 0, (static_cast<size_t>(quads) * 4 - from) * mElementSize);
    mBlock->count = static_cast<int>(wanted);
    return true;
}

bool ZevLayerElementArrayStorage::AddZeroed(int n) { return Append(n, true); }

bool ZevLayerElementArrayStorage::AddForOverwrite(int n) { return Append(n, false); }

int ZevLayerElementArrayStorage::InsertAt(int index, const void* value)
{
    // The value may lie in the block that is about to move.
    unsigned char copy[64];
    unsigned char* saved = mElementSize <= static_cast<int>(sizeof(copy)) ? copy : nullptr;
    if (!saved)
        return -1;
    std::memcpy(saved, value, mElementSize);
    const int count = GetCount();
    // Also true without a block, where both sides are 0, so the first insert allocates one quad.
    if (count == GetCapacity() * 4) {
        if (count > INT_MAX / 4)
            return -1;
        const int quads = GetCapacity() == 0 ? 1 : GetCapacity() * 2;
        if (!Reallocate(quads))
            return -1;
    }
    // A negative index appends too.
    if (index < 0 || index > count)
        index = count;
    std::memmove(At(index + 1), At(index), static_cast<size_t>(count - index) * mElementSize);
    std::memcpy(At(index), saved, mElementSize);
    ++mBlock->count;
    return index;
}

void ZevLayerElementArrayStorage::RemoveAt(int index)
{
    const int count = GetCount();
    if (index < 0 || index >= count)
        return;
    std::memmove(At(index), At(index + 1), static_cast<size_t>(count - index - 1) * mElementSize);
    --mBlock->count;
}

bool ZevLayerElementArrayStorage::Resize(int n)
{
    if (n < 0)
        n = 0;
    // Capacity becomes exact in both directions. Going from 3 values to 6 gives 2 quads, keeps
    // slots 0 to 2 and clears 3 to 7.
    const int quads = QuadsFor(n);
    const int oldCount = GetCount();
    if (!Reallocate(quads))
        return false;
    const int kept = oldCount < n ? oldCount : n;
    std::memset(At(kept), 0, (static_cast<size_t>(quads) * 4 - kept) * mElementSize);
    mBlock->count = n;
    return true;
}

bool ZevLayerElementArrayStorage::Trim()
{
    if (!mBlock)
        return true;
    // Values added one at a time, removed or shrunk away leave whatever
    // was there past the count: the kept last quad is cleared beyond it.
    const int quads = QuadsFor(mBlock->count);
    std::memset(At(mBlock->count), 0, (static_cast<size_t>(quads) * 4 - mBlock->count) * mElementSize);
    return quads >= mBlock->capacity || Reallocate(quads);
}

void ZevLayerElementArrayStorage::Shrink(int n)
{
    // Capacity stays, so later appends can reuse the room.
    if (mBlock && n >= 0 && n < mBlock->count)
        mBlock->count = n;
}
