/*
 * Keeps a string of bytes and one position. By default a write leaves the position alone, so bytes
 * just written can be read without a seek; in update mode reads and writes share the position. The
 * open, close and error calls do nothing and report success.
 */
#pragma once

// A stream over bytes in memory for content-stream tests and fuzzing:
// writes append, reads consume from the front. A stream made to write at
// its position instead serves as a file opened for update (a write past
// the end extends the bytes).

#include "scene/core/zev_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

class GeometryMemoryStream : public ZevStream {
public:
    GeometryMemoryStream() = default;
    GeometryMemoryStream(const void* data, size_t size) : mBytes(static_cast<const char*>(data), size) {}
    static GeometryMemoryStream ForUpdate(const std::string& bytes)
    {
        GeometryMemoryStream stream(bytes.data(), bytes.size());
        stream.mWriteAtPosition = true;
        return stream;
    }

    int GetState() override { return eOpen; }
    bool Open(void*) override { return true; }
    bool Close() override { return true; }
    bool Discard() override { return true; }
    uint64_t Write(const void* data, uint64_t size) override
    {
        if (!mWriteAtPosition) {
            mBytes.append(static_cast<const char*>(data), size);
            return size;
        }
        // Grows first so that the copy has room: 4 bytes at position 6 of 8 make the size 10.
        if (mPosition + size > mBytes.size())
            mBytes.resize(mPosition + size);
        std::memcpy(&mBytes[mPosition], data, size);
        mPosition += size;
        return size;
    }
    uint64_t Read(void* buffer, uint64_t size) override
    {
        // Reads past the end come back short, and 0 at the end. The subtraction cannot wrap
        // because the position never exceeds the size.
        const uint64_t available = std::min<uint64_t>(size, mBytes.size() - mPosition);
        std::memcpy(buffer, mBytes.data() + mPosition, available);
        mPosition += available;
        return available;
    }
    int GetReaderId() override { return -1; }
    int GetWriterId() override { return -1; }
    bool Seek(int64_t offset, int origin) override
    {
        // Any origin but 0 and 1 counts from the end, so -4 on 10 bytes gives position 6.
        const int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(mPosition) : mBytes.size();
        return SetPosition(base + offset);
    }
    int64_t GetPosition() override { return static_cast<int64_t>(mPosition); }
    bool SetPosition(int64_t position) override
    {
        // The size itself is a valid position, the end; a refused one leaves the position
        // unchanged.
        if (position < 0 || position > static_cast<int64_t>(mBytes.size()))
            return false;
        mPosition = static_cast<size_t>(position);
        return true;
    }
    int GetError() override { return 0; }
    void ClearError() override {}

    const std::string& Bytes() const { return mBytes; }

private:
    std::string mBytes;
    size_t mPosition = 0;
    bool mWriteAtPosition = false;
};

inline std::string Int32Bytes(int32_t value)
{
    // Lowest byte first on any host: 258 gives 02 01 00 00.
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xff);
    return bytes;
}
