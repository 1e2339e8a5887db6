#pragma once

// A file on disk behind one buffer used in one direction: opened with mode 1
// (or 2, which reads only) it reads ahead, opened with mode 3 or 4 it
// gathers writes. Small transfers are served from the buffer, transfers of
// at least the buffer size go straight to the file, and a seek inside the
// buffered range touches no file. The file is always opened binary.
//
// Opened on a user stream it holds no buffer and passes everything on.

#include "scene/core/zev_file.h"

#include <cstdint>

class BufferedFile : public ZevFile {
public:
    static constexpr int64_t kDefaultBufferSize = 8192;
    // Sizes up to this are kept as asked.
    static constexpr int64_t kLargestExactBufferSize = 32768;
    // What any larger size becomes.
    static constexpr int64_t kLargeBufferSize = 33554432;

    BufferedFile() = default;
    // Writes what is pending, as Close does.
    ~BufferedFile() override;

    // Takes effect at the next open (ignored while open): 0 gives 8192,
    // sizes above 32768 give 33554432.
    void SetBufferSize(int64_t size)
    {
        if (!mBuffer)
            mBufferSize = size;
    }
    int64_t GetBufferSize() const { return mBufferSize; }

    bool Open(ZevStream* stream, void* data) override;
    // False for a mode outside 1..4 (appending is not buffered), a missing
    // file in mode 1, or when the buffer cannot be had.
    bool Open(const char* path, int mode, bool binary = true) override;
    // Writes the pending bytes first; false when they or the file's own
    // close failed.
    bool Close() override;
    bool Seek(int64_t offset, int origin = 0) override;
    int64_t Tell() override;
    uint64_t Read(void* buffer, uint64_t size) override;
    // Read straight from the file at the current position.
    char* ReadString(char* buffer, int size, bool stopAtWhitespace = false) override;
    // The count asked for; failures of the file's writes show in GetError.
    uint64_t Write(const void* data, uint64_t size) override;
    bool Truncate(uint64_t size) override;
    bool EndOfFile() override;
    // Bytes in the file, pending ones included.
    int64_t GetSize() override;

private:
    bool IsReading() const { return mMode == eRead; }
    // Sends the gathered bytes to the file; true when all went.
    bool WritePending();
    // Drops the read-ahead or writes the gathered bytes, then moves the file
    // itself; the buffer is empty afterwards.
    bool MoveFile(int64_t offset, int origin);
    // Leaves the file standing at the logical position with nothing
    // buffered, for an access that goes around the buffer.
    void Settle();

    int64_t mBufferSize = kDefaultBufferSize;
    unsigned char* mBuffer = nullptr;
    bool mReadValid = false;
    int64_t mCursor = 0;
    int64_t mFill = 0;
    int64_t mFilePosition = 0;
};
