/*
 * Puts one buffer in front of the base file and keeps a logical position that can differ from
 * where the file itself stands. When reading, mFilePosition is the file offset just after the
 * buffered bytes; when writing, it is the offset where the buffered bytes will begin. In both,
 * mFill counts the bytes held and mCursor is the place among them. Calls that go around the buffer
 * must first write out or drop what it holds, and a null mBuffer on an open file means that
 * everything passes to the base.
 */
#include "scene/io/zevfile/zev_buffered_file.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_fallible_alloc.h"
#include "scene/core/zev_file_utils.h"

#include <cstring>

namespace {

// 0 or less gives 8192, 20000 stays 20000, and 32769 already jumps to 33554432.
int64_t EffectiveBufferSize(int64_t asked)
{
    if (asked <= 0)
        return BufferedFile::kDefaultBufferSize;
    return asked > BufferedFile::kLargestExactBufferSize ? BufferedFile::kLargeBufferSize : asked;
}

} // namespace

// Has to happen here: the buffer belongs to this class and is out of reach once the base
// destructor runs.
BufferedFile::~BufferedFile() { BufferedFile::Close(); }

bool BufferedFile::Open(ZevStream* stream, void* data) { return ZevFile::Open(stream, data); }

bool BufferedFile::Open(const char* path, int mode, bool /*binary*/)
{
    if (mOpen || !path || mode < eRead || mode > eWriteRead)
        return false;
    if (mode == eRead && !ZevFileUtils::Exist(path))
        return false;
    // From here on mode 2 is plain reading, so IsReading holds for it and Write returns 0.
    if (mode == eReadWrite)
        mode = eRead;
    const int64_t size = EffectiveBufferSize(mBufferSize);
    // Had before the file is opened, so that a failed allocation leaves the file on disk
    // untouched.
    auto* buffer = static_cast<unsigned char*>(ZevTryMalloc(static_cast<size_t>(size)));
    if (!buffer)
        return false;
    if (!ZevFile::Open(path, mode, true)) {
        ZevFree(buffer);
        return false;
    }
    std::memset(buffer, 0, static_cast<size_t>(size));
    mBufferSize = size;
    mBuffer = buffer;
    mReadValid = false;
    mCursor = 0;
    mFill = 0;
    mFilePosition = 0;
    return true;
}

// Sends mFill bytes, not mCursor, since a seek back may have left the cursor before the end of the
// data. It resets nothing: the caller must clear mFill or the same bytes go out again.
bool BufferedFile::WritePending()
{
    if (IsReading() || mFill == 0)
        return true;
    const uint64_t written = ZevFile::Write(mBuffer, static_cast<uint64_t>(mFill));
    return written == static_cast<uint64_t>(mFill);
}

bool BufferedFile::Close()
{
    if (!mBuffer)
        return ZevFile::Close();
    // The result is kept while the buffer is freed and the file closed, so a failed write still
    // releases both.
    const bool pendingWritten = WritePending();
    ZevFree(mBuffer);
    mBuffer = nullptr;
    mReadValid = false;
    mCursor = 0;
    mFill = 0;
    mFilePosition = 0;
    const bool closed = ZevFile::Close();
    return pendingWritten && closed;
}

bool BufferedFile::MoveFile(int64_t offset, int origin)
{
    if (IsReading())
        mReadValid = false;
    else
        WritePending();
    mFill = 0;
    mCursor = 0;
    const bool moved = ZevFile::Seek(offset, origin);
    // Asked of the file, because an offset counted from the end does not tell the new position.
    mFilePosition = ZevFile::Tell();
    return moved;
}

// Tell is worked out before MoveFile empties the buffer. With nothing buffered the file already
// stands at the logical position, and no seek is made.
void BufferedFile::Settle()
{
    const bool buffered = IsReading() ? mReadValid : mFill > 0;
    if (buffered)
        MoveFile(Tell(), 0);
}

bool BufferedFile::Seek(int64_t offset, int origin)
{
    if (!mOpen)
        return false;
    if (!mBuffer)
        return ZevFile::Seek(offset, origin);
    // A relative move is turned into an absolute one, because the file itself stands elsewhere
    // than the caller's position while bytes are buffered.
    if (origin == 1) {
        offset += Tell();
        origin = 0;
    }
    // MoveFile writes pending bytes before it seeks, so the end is counted with them in the file.
    if (origin == 2)
        return MoveFile(offset, 2);
    // A failed seek leaves the position where it was.
    if (origin != 0 || offset < 0)
        return false;
    // With mFilePosition 8192 and mFill 8192 the buffer covers 0 to 8191: offset 100 sets the
    // cursor to 100, while 8192 moves the file.
    if (IsReading() && mReadValid && mFilePosition - mFill <= offset && offset < mFilePosition) {
        mCursor = offset - (mFilePosition - mFill);
        return true;
    }
    // Here the end is included, as that is where the next byte is appended: with mFilePosition
    // 4096 and mFill 10, offset 4106 stays in the buffer and 4107 does not.
    if (!IsReading() && mFilePosition <= offset && offset <= mFilePosition + mFill) {
        mCursor = offset - mFilePosition;
        return true;
    }
    return MoveFile(offset, 0);
}

int64_t BufferedFile::Tell()
{
    if (!mOpen)
        return 0;
    if (!mBuffer)
        return ZevFile::Tell();
    if (IsReading())
        return mReadValid ? mFilePosition - mFill + mCursor : mFilePosition;
    return mFilePosition + mCursor;
}

uint64_t BufferedFile::Read(void* buffer, uint64_t size)
{
    if (!mOpen || !buffer)
        return 0;
    if (!mBuffer)
        return ZevFile::Read(buffer, size);
    if (!IsReading()) {
        // Gathered bytes go out first, so that what is read is what was written.
        Settle();
        const uint64_t got = ZevFile::Read(buffer, size);
        mFilePosition += static_cast<int64_t>(got);
        return got;
    }
    auto* out = static_cast<unsigned char*>(buffer);
    uint64_t copied = 0;
    while (copied < size) {
        if (mReadValid && mCursor < mFill) {
            const uint64_t available = static_cast<uint64_t>(mFill - mCursor);
            const uint64_t wanted = size - copied;
            const uint64_t piece = available < wanted ? available : wanted;
            std::memcpy(out + copied, mBuffer + mCursor, piece);
            mCursor += static_cast<int64_t>(piece);
            copied += piece;
            if (copied == size)
                return size;
            // The buffer is used up, so the logical position is now mFilePosition, where the file
            // stands.
            mReadValid = false;
        }
        if (ZevFile::EndOfFile())
            return copied;
        const uint64_t rest = size - copied;
        // With a buffer of 8192 and 100 bytes left in it, a read of 10000 copies 100 and takes
        // 9900 straight from the file; a read of 300 copies 100, refills, and copies 200.
        if (rest >= static_cast<uint64_t>(mBufferSize)) {
            const uint64_t got = ZevFile::Read(out + copied, rest);
            mFilePosition += static_cast<int64_t>(got);
            mReadValid = false;
            return copied + got;
        }
        const uint64_t got = ZevFile::Read(mBuffer, static_cast<uint64_t>(mBufferSize));
        mFill = static_cast<int64_t>(got);
        mCursor = 0;
        mFilePosition += mFill;
        mReadValid = got > 0;
        if (got == 0)
            return copied;
    }
    return copied;
}

char* BufferedFile::ReadString(char* buffer, int size, bool stopAtWhitespace)
{
    if (!mOpen || !buffer)
        return nullptr;
    if (!mBuffer)
        return ZevFile::ReadString(buffer, size, stopAtWhitespace);
    Settle();
    char* line = ZevFile::ReadString(buffer, size, stopAtWhitespace);
    // The base returns no count of the bytes it consumed, so the position is fetched again.
    mFilePosition = ZevFile::Tell();
    return line;
}

uint64_t BufferedFile::Write(const void* data, uint64_t size)
{
    if (!mOpen || !data)
        return 0;
    if (!mBuffer)
        return ZevFile::Write(data, size);
    if (IsReading())
        return 0;
    const auto* in = static_cast<const unsigned char*>(data);
    const uint64_t capacity = static_cast<uint64_t>(mBufferSize);
    uint64_t copied = 0;
    // A large write skips the buffer only when that is empty; otherwise the pending bytes have to
    // be topped up and sent first to keep the order.
    if (size < capacity || mFill > 0) {
        const uint64_t room = capacity - static_cast<uint64_t>(mCursor);
        copied = size < room ? size : room;
        std::memcpy(mBuffer + mCursor, in, copied);
        mCursor += static_cast<int64_t>(copied);
        // Overwriting after a seek back must not shorten the data, so mFill grows only when the
        // cursor passes it.
        if (mFill < mCursor)
            mFill = mCursor;
    }
    // The bytes may still be only in memory, even when they fill the buffer exactly, so a refusal
    // by the disk can come up in a later call.
    if (copied == size)
        return size;
    // Bytes the disk refused make the write short, so that the caller sees
    // the failure while errno still says why.
    bool refused = false;
    // With a buffer of 8192 and the cursor at 8000, a write of 500 puts in 192, sends the full
    // buffer and starts the next one with 308.
    if (mCursor == mBufferSize) {
        refused = !WritePending();
        mFilePosition += mFill;
        mCursor = 0;
        mFill = 0;
    }
    const uint64_t rest = size - copied;
    if (rest < capacity) {
        std::memcpy(mBuffer, in + copied, rest);
        mCursor = static_cast<int64_t>(rest);
        mFill = mCursor;
    } else {
        refused = ZevFile::Write(in + copied, rest) != rest || refused;
        mFilePosition += static_cast<int64_t>(rest);
    }
    return refused ? 0 : size;
}

bool BufferedFile::Truncate(uint64_t /*size*/) { return false; }

bool BufferedFile::EndOfFile()
{
    if (!mOpen)
        return false;
    // The file can stand at its end while buffered bytes are still unread, so both must be used
    // up.
    if (mBuffer && mReadValid)
        return mCursor == mFill && ZevFile::EndOfFile();
    return ZevFile::EndOfFile();
}

int64_t BufferedFile::GetSize()
{
    if (!mOpen)
        return 0;
    const int64_t onDisk = ZevFile::GetSize();
    if (!mBuffer || IsReading())
        return onDisk;
    // Pending bytes may overwrite the middle of the file: 100 bytes at 4096 in a file of 10000
    // leave the size at 10000, while at 10000 they make it 10100.
    const int64_t pendingEnd = mFilePosition + mFill;
    return pendingEnd > onDisk ? pendingEnd : onDisk;
}
