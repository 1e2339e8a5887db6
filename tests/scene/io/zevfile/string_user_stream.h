/*
 * Keeps a stream's whole content in one string and moves a single position through it, shared by
 * reads, writes and seeks. Opening and closing only set a flag and count the opens: neither clears
 * the bytes nor rewinds, so a caller must seek back to read what it has just written.
 */
#pragma once

// A user stream over a string, as an application would hand one over.

#include "scene/core/zev_stream.h"

#include <cstring>
#include <string>

class StringUserStream : public ZevStream {
public:
    std::string bytes;
    int64_t position = 0;
    bool open = false;
    int opens = 0;

    int GetState() override { return open ? eOpen : eClosed; }
    bool Open(void* /*data*/) override
    {
        open = true;
        ++opens;
        return true;
    }
    bool Close() override
    {
        open = false;
        return true;
    }
    bool Discard() override { return true; }
    uint64_t Write(const void* data, uint64_t size) override
    {
        // A write beyond the end fills the gap with zeros: 2 bytes at 5 in a 3-byte string make it
        // 7 long.
        if (bytes.size() < position + size)
            bytes.resize(position + size, '\0');
        std::memcpy(bytes.data() + position, data, size);
        position += static_cast<int64_t>(size);
        return size;
    }
    uint64_t Read(void* buffer, uint64_t size) override
    {
        const uint64_t left = position < static_cast<int64_t>(bytes.size()) ? bytes.size() - position : 0;
        const uint64_t count = size < left ? size : left;
        std::memcpy(buffer, bytes.data() + position, count);
        position += static_cast<int64_t>(count);
        return count;
    }
    int GetReaderId() override { return -1; }
    int GetWriterId() override { return -1; }
    bool Seek(int64_t offset, int origin) override
    {
        const int64_t base = origin == 1 ? position : origin == 2 ? static_cast<int64_t>(bytes.size()) : 0;
        // A target before the start is refused with the position unchanged; one past the end is
        // accepted.
        if (base + offset < 0)
            return false;
        position = base + offset;
        return true;
    }
    int64_t GetPosition() override { return position; }
    bool SetPosition(int64_t at) override { return Seek(at, 0); }
    int GetError() override { return 0; }
    void ClearError() override {}
};
