/*
 * Presents a caller's memory block as a file that can be read, overwritten and extended.
 * OpenMemory attaches the block, and the other operations then move one shared position, keeping
 * position <= size <= capacity. A Write past the capacity goes through Reserve, which may move the
 * block, so a pointer from GetMemoryBuffer holds only until the next such write. Close forgets the
 * block without freeing it, so the caller must fetch the final pointer before closing.
 */
#include "scene/io/zevfile/zev_memory_file.h"

#include "scene/core/zev_fallible_alloc.h"

#include <cstdint>
#include <cstring>

MemoryFile::~MemoryFile() { MemoryFile::Close(); }

bool MemoryFile::Open(ZevStream* /*stream*/, void* /*data*/) { return false; }

bool MemoryFile::Open(const char* /*path*/, int /*mode*/, bool /*binary*/) { return false; }

// The whole block counts as content, so the first write past size has to grow it. Growth hands the
// pointer to ZevTryRealloc, so the block must come from the matching allocator. A refused call
// leaves the current state alone.
bool MemoryFile::OpenMemory(void* buffer, int64_t size)
{
    if (!buffer || size < 0)
        return false;
    mBuffer = static_cast<unsigned char*>(buffer);
    mSize = size;
    mCapacity = size;
    mPosition = 0;
    mOpen = true;
    mMode = eWriteRead;
    return true;
}

bool MemoryFile::Close()
{
    if (mOpen) {
        mBuffer = nullptr;
        mSize = 0;
        mCapacity = 0;
        mPosition = 0;
        mOpen = false;
        mMode = eClosed;
    }
    return true;
}

bool MemoryFile::Seek(int64_t offset, int origin)
{
    if (!mOpen)
        return false;
    // Unsigned arithmetic makes a result below zero wrap to a huge value, which the clamp turns
    // into the end of the data: offset -20 from position 10 in 100 bytes lands on 100. An unknown
    // origin keeps the position.
    uint64_t position = static_cast<uint64_t>(mPosition);
    switch (origin) {
    case 0:
        position = static_cast<uint64_t>(offset);
        break;
    case 1:
        position += static_cast<uint64_t>(offset);
        break;
    case 2:
        position = static_cast<uint64_t>(mSize) + static_cast<uint64_t>(offset);
        break;
    default:
        break;
    }
    if (position > static_cast<uint64_t>(mSize))
        position = static_cast<uint64_t>(mSize);
    mPosition = static_cast<int64_t>(position);
    return true;
}

int64_t MemoryFile::Tell() { return mOpen ? mPosition : 0; }

uint64_t MemoryFile::Read(void* buffer, uint64_t size)
{
    if (!mOpen || !buffer)
        return 0;
    const uint64_t left = static_cast<uint64_t>(mSize - mPosition);
    const uint64_t count = size < left ? size : left;
    if (count > 0)
        std::memcpy(buffer, mBuffer + mPosition, count);
    mPosition += static_cast<int64_t>(count);
    return count;
}

char* MemoryFile::ReadString(char* buffer, int capacity, bool stopAtSpace)
{
    if (!mOpen || !buffer || capacity < 1)
        return nullptr;
    const int64_t left = mSize - mPosition;
    const int64_t limit = capacity - 1 < left ? capacity - 1 : left;
    // Null means the end of the data, or a capacity with room for the terminator alone.
    if (limit == 0)
        return nullptr;
    const unsigned char* from = mBuffer + mPosition;
    int64_t consumed = 0;
    while (consumed < limit) {
        const unsigned char c = from[consumed];
        // The space stays unread: "ab cd" gives "ab" and position 2. The caller must step over it,
        // or the next such call returns an empty string.
        if (stopAtSpace && c == ' ')
            break;
        buffer[consumed++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    buffer[consumed] = '\0';
    mPosition += consumed;
    return buffer;
}

uint64_t MemoryFile::Write(const void* data, uint64_t size)
{
    if (!mOpen || !data)
        return 0;
    const uint64_t left = static_cast<uint64_t>(mSize - mPosition);
    if (size > left) {
        // Checked before the addition below, which could otherwise overflow. Every refusal comes
        // before size, position or content changes, so a write is done whole or not at all.
        if (size > static_cast<uint64_t>(INT64_MAX - mPosition))
            return 0;
        const int64_t needed = mPosition + static_cast<int64_t>(size);
        if (needed > mCapacity && !Reserve(needed))
            return 0;
        mSize = needed;
    }
    if (size > 0)
        std::memcpy(mBuffer + mPosition, data, size);
    mPosition += static_cast<int64_t>(size);
    return size;
}

// Grows by half to make repeated small writes cheap: from 100 bytes, a need of 120 reserves 150,
// while a need of 400 reserves exactly 400. If the larger request fails, the exact one is still
// tried. The members change only after a block is obtained.
bool MemoryFile::Reserve(int64_t needed)
{
    const int64_t half = mCapacity / 2;
    const int64_t generous = mCapacity > INT64_MAX - half ? INT64_MAX : mCapacity + half;
    if (generous > needed) {
        if (void* block = ZevTryRealloc(mBuffer, static_cast<size_t>(generous))) {
            mBuffer = static_cast<unsigned char*>(block);
            mCapacity = generous;
            return true;
        }
    }
    void* block = ZevTryRealloc(mBuffer, static_cast<size_t>(needed));
    if (!block)
        return false;
    mBuffer = static_cast<unsigned char*>(block);
    mCapacity = needed;
    return true;
}

bool MemoryFile::Truncate(uint64_t /*size*/) { return false; }

// True as soon as the position reaches the size, without a failed read first; a closed file
// reports false.
bool MemoryFile::EndOfFile() { return mOpen && mPosition >= mSize; }

int64_t MemoryFile::GetSize() { return mOpen ? mSize : 0; }

void MemoryFile::GetMemoryBuffer(void** buffer)
{
    if (buffer)
        *buffer = mBuffer;
}
