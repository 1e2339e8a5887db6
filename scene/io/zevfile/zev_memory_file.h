#pragma once

// A caller's memory block read and written as if it were a file. Writing past
// the end grows the block with ZevRealloc, so a block that may be written
// past its end must come from ZevMalloc; the current block is handed out by
// GetMemoryBuffer, and stays the caller's. The block grows by at least half
// its size at a time (growing it to the exact size at every write made many
// small writes cost the square of the size); GetSize counts the bytes
// written, the block may be larger.

#include "scene/core/zev_file.h"

#include <cstdint>

class MemoryFile : public ZevFile {
public:
    MemoryFile() = default;
    ~MemoryFile() override;

    // Nothing but memory opens here.
    bool Open(ZevStream* stream, void* data) override;
    bool Open(const char* path, int mode, bool binary = true) override;
    // False for a null block or a negative size; otherwise the file reads
    // and writes the block from its start, open mode 4 ("w+"). The block is
    // neither copied nor owned.
    bool OpenMemory(void* buffer, int64_t size);
    // Forgets the block without freeing it.
    bool Close() override;
    // The position is kept at most at the size; a position that would fall
    // before the start (compared unsigned) also lands on the size.
    bool Seek(int64_t offset, int origin = 0) override;
    int64_t Tell() override;
    uint64_t Read(void* buffer, uint64_t size) override;
    // Up to a line feed (kept) or, with stopAtSpace, up to a space (left
    // unread), at most capacity - 1 characters; null when nothing is left.
    char* ReadString(char* buffer, int capacity, bool stopAtSpace = false) override;
    // Grows the block when needed; 0 when it cannot grow, block and size
    // unchanged.
    uint64_t Write(const void* data, uint64_t size) override;
    bool Truncate(uint64_t size) override;
    bool EndOfFile() override;
    int64_t GetSize() override;
    void GetMemoryBuffer(void** buffer) override;

private:
    // Room for needed bytes at least; false leaves the block as it was.
    bool Reserve(int64_t needed);

    unsigned char* mBuffer = nullptr;
    int64_t mSize = 0;
    // Bytes the block holds room for.
    int64_t mCapacity = 0;
    int64_t mPosition = 0;
};
