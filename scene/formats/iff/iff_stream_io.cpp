/*
 * Moves bytes between callers and a stream's descriptor or memory image, keeping the current
 * frame's position in step. Reads are served from pushback, then from a read-ahead buffer or
 * straight from the descriptor; writes collect in a write-behind buffer that a seek can re-enter
 * to revise earlier bytes. The frame's position is the logical one, while descriptorOffset records
 * where the kernel stands, and lseek is called only when they must be brought together. A read
 * first flushes pending writes, and a write on a seekable stream discards read-ahead. Line input
 * and text output are built on these calls.
 */
#include "scene/formats/iff/iff_engine.h"
#include "scene/formats/iff/iff_names.h"
#include "scene/formats/iff/iff_stream.h"

#include "scene/core/zev_alloc.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

// The furthest position reached; a stream whose size cannot be known keeps
// saying so.
void IffRaiseHighWater(FlStream* stream, int64_t position)
{
    if (stream->highWater != kFlSizeUnknown && position > stream->highWater)
        stream->highWater = position;
}

constexpr size_t kIffReadAheadSize = 65536;
constexpr size_t kIffDiscardBlock = 512;

// Skips the system call when the descriptor already stands at the offset. A descriptorOffset of -1
// means the place is unknown; it equals no valid offset and so forces an lseek next time.
bool IffPositionDescriptor(FlStream* stream, int64_t offset)
{
    if (FlIsNonSeekable(stream) || stream->descriptorOffset == offset)
        return true;
    if (::lseek(stream->descriptor, offset, SEEK_SET) < 0) {
        FlSetSystemError(errno);
        stream->ioError = true;
        stream->descriptorOffset = -1;
        return false;
    }
    stream->descriptorOffset = offset;
    return true;
}

// Leaves descriptorOffset alone: the kernel still stands after the dropped bytes, so a seekable
// stream has to be repositioned before its next transfer.
void IffDropReadAhead(FlStream* stream)
{
    stream->readCursor = 0;
    stream->readLength = 0;
}

// The file offset of the next unread byte of the read-ahead buffer.
int64_t IffReadAheadOffset(const FlStream* stream)
{
    // With descriptorOffset 65536, readLength 65536 and readCursor 100, 65436 bytes are unread and
    // the result is 100.
    return stream->descriptorOffset - static_cast<int64_t>(stream->readLength - stream->readCursor);
}

void IffWaitForMoreData()
{
    // One million nanoseconds, that is one millisecond.
    const timespec pause{0, 1000000};
    ::nanosleep(&pause, nullptr);
}

size_t IffReadMemory(FlStream* stream, void* buffer, size_t n)
{
    int64_t& position = stream->current->position;
    // Both bounds count: size ends the valid data and imageCapacity ends the memory. With size 40,
    // capacity 100 and position 30, a request for 20 bytes yields 10; a position beyond the limit
    // yields none.
    const int64_t limit = std::min(stream->size, stream->imageCapacity);
    const uint64_t available = position < limit ? static_cast<uint64_t>(limit - position) : 0;
    n = static_cast<size_t>(std::min<uint64_t>(n, available));
    if (n)
        std::memcpy(buffer, stream->image + position, n);
    position += static_cast<int64_t>(n);
    IffRaiseHighWater(stream, position);
    return n;
}

size_t IffServePushback(FlStream* stream, char* out, size_t n)
{
    const size_t take = std::min(n, stream->pushbackCount);
    std::memcpy(out, stream->pushback, take);
    // The rest slides to the front, so the next byte to serve is at index 0. The ranges may
    // overlap, hence memmove.
    std::memmove(stream->pushback, stream->pushback + take, stream->pushbackCount - take);
    stream->pushbackCount -= take;
    stream->current->position += static_cast<int64_t>(take);
    return take;
}

} // namespace

size_t FlRead(FlStream* stream, void* buffer, size_t n)
{
    if (!stream || n == 0)
        return 0;
    // Bytes still in the write buffer must reach the file first, or this read would miss them and
    // start from a descriptor placed for writing.
    FlFlushBuffer(stream);
    if (FlIsMemory(stream))
        return IffReadMemory(stream, buffer, n);
    auto* out = static_cast<char*>(buffer);
    int64_t& position = stream->current->position;
    size_t done = 0;
    if (FlIsNonSeekable(stream) && stream->pushbackCount) {
        done = IffServePushback(stream, out, n);
        if (done == n)
            return n;
    }
    stream->root.flags = (stream->root.flags & ~kFlLastWrote) | kFlLastRead;
    if (stream->descriptor < 0)
        return done;
    // Terminal checks, retries and interrupted reads may change errno; it is put back at the end
    // unless a system error is recorded.
    const int savedErrno = errno;
    int32_t retries = FlGetRetries();
    while (done < n) {
        // On a seekable stream the buffer may be used only if its next byte is the one at the
        // logical position, which a seek may have moved. A non-seekable stream has just one order.
        const bool sequential = FlIsNonSeekable(stream) || IffReadAheadOffset(stream) == position;
        if (stream->readCursor < stream->readLength && sequential) {
            const size_t take = std::min(n - done, stream->readLength - stream->readCursor);
            std::memcpy(out + done, stream->readBuffer + stream->readCursor, take);
            stream->readCursor += take;
            done += take;
            position += static_cast<int64_t>(take);
            continue;
        }
        if (!FlIsNonSeekable(stream)) {
            const int64_t bufferStart = stream->descriptorOffset - static_cast<int64_t>(stream->readLength);
            // The position can lie inside the buffer but away from the cursor after a short seek.
            // With bytes 0 to 65535 buffered and position 10, the cursor becomes 10 and no system
            // call is needed.
            if (stream->readLength && position >= bufferStart && position < stream->descriptorOffset) {
                stream->readCursor = static_cast<size_t>(position - bufferStart);
                continue;
            }
            IffDropReadAhead(stream);
            if (!IffPositionDescriptor(stream, position))
                break;
        }
        const size_t wanted = n - done;
        // A request at least as large as the buffer goes straight to the caller's memory, which
        // saves a copy.
        const bool direct = wanted >= kIffReadAheadSize;
        if (!direct && !stream->readBuffer)
            stream->readBuffer = static_cast<char*>(FlBlockNew(&stream->blocks, kIffReadAheadSize));
        char* target = direct ? out + done : stream->readBuffer;
        const ssize_t got = ::read(stream->descriptor, target, direct ? wanted : kIffReadAheadSize);
        if (got > 0) {
            // Any progress renews the full retry allowance, so only consecutive empty reads use it
            // up.
            retries = FlGetRetries();
            stream->descriptorOffset += got;
            if (direct) {
                IffDropReadAhead(stream);
                done += static_cast<size_t>(got);
                position += got;
            } else {
                stream->readCursor = 0;
                stream->readLength = static_cast<size_t>(got);
            }
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0) {
            // End of file may be temporary while another process is still writing. An allowance of
            // 3 gives three more attempts, one pause before each; zero stops at once.
            if (retries-- > 0) {
                IffWaitForMoreData();
                continue;
            }
            break;
        }
        FlSetSystemError(errno);
        stream->ioError = true;
        break;
    }
    if (FlGetError() != kFlSystemError)
        errno = savedErrno;
    IffRaiseHighWater(stream, position);
    return done;
}

size_t FlWrite(FlStream* stream, const void* data, size_t n)
{
    if (!stream || n == 0)
        return 0;
    int64_t& position = stream->current->position;
    if (FlIsMemory(stream)) {
        // With capacity 100 and position 90, a write of 20 bytes stores 10, records kFlInvalidSize
        // and returns 10.
        const int64_t room = position < stream->imageCapacity ? stream->imageCapacity - position : 0;
        if (static_cast<uint64_t>(n) > static_cast<uint64_t>(room)) {
            // A memory stream never writes past its image.
            FlSetError(kFlInvalidSize);
            n = static_cast<size_t>(room);
        }
        if (n)
            std::memcpy(stream->image + position, data, n);
        position += static_cast<int64_t>(n);
        IffRaiseHighWater(stream, position);
        stream->size = std::max(stream->size, position);
        return n;
    }
    if (stream->descriptor < 0)
        return 0;
    // The kernel has read past the logical position, so its offset is marked unknown and the next
    // positioning seeks for certain.
    if (!FlIsNonSeekable(stream) && stream->readLength) {
        IffDropReadAhead(stream);
        stream->descriptorOffset = -1;
    }
    stream->root.flags = (stream->root.flags & ~kFlLastRead) | kFlLastWrote;
    // The test uses the cursor, not the fill, because a write may revise bytes in the middle of
    // the buffer. Data that would reach the capacity exactly takes the direct path.
    if (stream->writeBuffer && stream->writeCursor + n < stream->writeCapacity) {
        // The first bytes put in an empty buffer fix its place in the file. The descriptor is set
        // there now and must stay until the flush.
        if (stream->writeFill == 0 && !IffPositionDescriptor(stream, position))
            return 0;
        std::memcpy(stream->writeBuffer + stream->writeCursor, data, n);
        stream->writeCursor += n;
        // Revising earlier bytes must not shorten the buffer: fill 100 with 4 bytes rewritten at 0
        // stays 100.
        stream->writeFill = std::max(stream->writeFill, stream->writeCursor);
    } else {
        // Buffered bytes precede this data in the file or lie under it, so they go out first.
        if (FlFlushBuffer(stream) != 0 || !IffPositionDescriptor(stream, position))
            return 0;
        const size_t written = FlWriteAll(stream->descriptor, data, n);
        stream->descriptorOffset += static_cast<int64_t>(written);
        if (written < n) {
            stream->ioError = true;
            position += static_cast<int64_t>(written);
            return 0;
        }
    }
    position += static_cast<int64_t>(n);
    IffRaiseHighWater(stream, position);
    // The size of a non-seekable stream stays kFlSizeUnknown; taking the maximum would replace
    // that negative mark.
    if (!FlIsNonSeekable(stream))
        stream->size = std::max(stream->size, position);
    return n;
}

int FlFlushBuffer(FlStream* stream)
{
    if (!stream || stream->descriptor < 0 || !stream->writeBuffer || stream->writeFill == 0)
        return 0;
    const size_t fill = stream->writeFill;
    const size_t cursor = stream->writeCursor;
    // The buffer counts as empty from here even if the write fails, so a later flush does not send
    // the same bytes again; ioError keeps the failure.
    stream->writeFill = 0;
    stream->writeCursor = 0;
    const size_t written = FlWriteAll(stream->descriptor, stream->writeBuffer, fill);
    stream->descriptorOffset += static_cast<int64_t>(written);
    if (written < fill) {
        stream->ioError = true;
        return kFlSystemError;
    }
    // The cursor may stand before the end of the buffer after a revision. With fill 100 and cursor
    // 4, the descriptor has to go back 96 bytes to match the position.
    if (cursor != fill && !IffPositionDescriptor(stream, stream->current->position))
        return kFlSystemError;
    return 0;
}

int FlFlush(FlStream* stream)
{
    if (!stream)
        return 0;
    const int result = FlFlushBuffer(stream);
    stream->root.flags &= ~(kFlLastRead | kFlLastWrote);
    return result;
}

int FlSetWriteBuffer(FlStream* stream, size_t capacity)
{
    if (!stream)
        return kFlInvalidArguments;
    // A failed flush keeps the old buffer in place and returns its error.
    if (const int flushed = FlFlushBuffer(stream))
        return flushed;
    FlBlockFree(stream->writeBuffer);
    stream->writeBuffer = nullptr;
    stream->writeCapacity = 0;
    if (capacity) {
        // The buffer belongs to no block list and is released by hand. The slack is not counted in
        // writeCapacity.
        stream->writeBuffer = static_cast<char*>(FlBlockNew(nullptr, capacity + kFlWriteBehindSlack));
        stream->writeCapacity = capacity;
    }
    return 0;
}

int FlSeek(FlStream* stream, int64_t offset, int whence)
{
    if (!stream)
        return kFlInvalidArguments;
    const int64_t position = stream->current->position;
    int64_t target = offset;
    // A target past the largest offset is as invalid as one before the start.
    bool outside = false;
    if (whence == 1)
        outside = __builtin_add_overflow(position, offset, &target);
    else if (whence == 2) {
        // An offset from the end counts backwards from highWater: with highWater 100, an offset of
        // 10 leads to 90.
        if (stream->highWater == kFlSizeUnknown) {
            FlSetError(kFlUnknownSize);
            return kFlUnknownSize;
        }
        outside = __builtin_sub_overflow(stream->highWater, offset, &target);
    }
    if (!outside && target == position)
        return 0;
    if (outside || target < 0) {
        FlSetSystemError(EINVAL);
        return kFlSystemError;
    }
    if (FlIsNonSeekable(stream)) {
        if (target < position) {
            FlSetError(kFlSeekBackwards);
            return kFlSeekBackwards;
        }
        // Without seeking, going forward means reading and dropping bytes. A distance of 1200 is
        // asked for as 512, 512 and 176 when each read is full.
        char discard[kIffDiscardBlock];
        while (stream->current->position < target) {
            const size_t step = static_cast<size_t>(std::min<int64_t>(kIffDiscardBlock, target - stream->current->position));
            if (FlRead(stream, discard, step) == 0) {
                FlSetError(kFlTooLarge);
                return kFlTooLarge;
            }
        }
    } else if (FlIsMemory(stream)) {
        stream->current->position = target;
    } else {
        stream->root.flags &= ~(kFlLastRead | kFlLastWrote);
        // Translates the target into a buffer index. With writeCursor 300 and position 1300,
        // target 1004 gives index 4, so a size field there is patched in memory. An index equal to
        // the fill is allowed and means appending.
        const int64_t inBuffer = static_cast<int64_t>(stream->writeCursor) + target - position;
        if (stream->writeFill && inBuffer >= 0 && inBuffer <= static_cast<int64_t>(stream->writeFill)) {
            stream->writeCursor = static_cast<size_t>(inBuffer);
        } else {
            if (const int flushed = FlFlushBuffer(stream))
                return flushed;
            const int64_t bufferStart = stream->descriptorOffset - static_cast<int64_t>(stream->readLength);
            // A target within the read-ahead keeps the buffer; FlRead later works out the cursor
            // from the position.
            if (!(stream->readLength && target >= bufferStart && target < stream->descriptorOffset)) {
                IffDropReadAhead(stream);
                stream->descriptorOffset = -1;
                if (!IffPositionDescriptor(stream, target))
                    return kFlSystemError;
            }
        }
        stream->current->position = target;
    }
    // Inside an open chunk the byte count moves with the position, in either direction.
    if (stream->current->tag != 0)
        stream->current->count += target - position;
    return 0;
}

int64_t FlTell(const FlStream* stream) { return stream ? stream->current->position : 0; }

size_t FlUnread(FlStream* stream, const void* data, size_t n)
{
    if (!stream || n == 0)
        return 0;
    if (FlIsNonSeekable(stream) && !FlIsMemory(stream)) {
        const size_t pending = stream->pushbackCount;
        // New bytes go in front of the pending ones: with "cd" waiting, giving back "ab" leaves
        // "abcd". The block grows when both together do not fit.
        if (!stream->pushback || FlBlockLength(stream->pushback) < pending + n) {
            void* grown = FlBlockNew(&stream->blocks, std::max<size_t>(pending + n, 64));
            if (!grown)
                return 0;
            if (pending)
                std::memcpy(grown, stream->pushback, pending);
            FlBlockFree(stream->pushback);
            stream->pushback = static_cast<char*>(grown);
        }
        std::memmove(stream->pushback + n, stream->pushback, pending);
        std::memcpy(stream->pushback, data, n);
        stream->pushbackCount = pending + n;
        stream->current->position -= static_cast<int64_t>(n);
        return n;
    }
    // FlSeek would lower the chunk's byte count, so it is restored. Both ways of unreading
    // therefore leave the count to the caller.
    const int64_t count = stream->current->count;
    const int result = FlSeek(stream, -static_cast<int64_t>(n), 1);
    stream->current->count = count;
    return result == 0 ? n : 0;
}

// Growing replaces the block, so pointers from earlier calls become invalid. The old contents are
// carried over only when keep is set.
void* FlChunkBlock(FlStream* stream, size_t n, bool keep)
{
    if (stream->chunkBlock && FlBlockLength(stream->chunkBlock) >= n)
        return stream->chunkBlock;
    void* grown = FlBlockNew(&stream->blocks, std::max<size_t>(n, 256));
    if (!grown)
        return nullptr;
    if (keep && stream->chunkBlock)
        std::memcpy(grown, stream->chunkBlock, FlBlockLength(stream->chunkBlock));
    FlBlockFree(stream->chunkBlock);
    stream->chunkBlock = grown;
    return grown;
}

void* FlReadBytes(FlStream* stream, int64_t n)
{
    if (!stream)
        return nullptr;
    const int64_t position = stream->current->position;
    // With kFlSizeUnknown the difference is negative and turns into a huge unsigned number, so the
    // request passes and a short read is caught at the end instead.
    if (n < 0 || static_cast<uint64_t>(stream->size - position) < static_cast<uint64_t>(n)) {
        FlSetError(kFlInvalidSize);
        return nullptr;
    }
    if (FlIsMemory(stream)) {
        if (position + n > stream->imageCapacity) {
            FlSetError(kFlInvalidSize);
            return nullptr;
        }
        stream->current->position += n;
        // A memory stream hands out a pointer into its image without copying; other streams use
        // the chunk block, which the next call may overwrite.
        return stream->image + position;
    }
    void* block = FlChunkBlock(stream, static_cast<size_t>(n), false);
    if (!block)
        return nullptr;
    return FlRead(stream, block, static_cast<size_t>(n)) == static_cast<size_t>(n) ? block : nullptr;
}

char* FlGets(FlStream* stream, char* buffer, int size)
{
    if (!stream || !buffer || size < 2)
        return nullptr;
    // In a chunk being read, FlReadLimited is used so that the line ends with the chunk.
    const bool inChunk = stream->current->tag != 0 && !(stream->current->flags & kFlBeingWritten);
    int length = 0;
    bool anything = false;
    while (length < size - 1) {
        char c = 0;
        const size_t got = inChunk ? FlReadLimited(stream, &c, 1) : FlRead(stream, &c, 1);
        if (got == 0)
            break;
        // Tells end of input from an empty string: a lone zero byte gives "" and no byte at all
        // gives null.
        anything = true;
        if (c == '\0')
            break;
        buffer[length++] = c;
        if (c == '\n' || c == '\r')
            break;
    }
    if (!anything)
        return nullptr;
    buffer[length] = '\0';
    return buffer;
}

int FlPuts(FlStream* stream, const char* text)
{
    if (!stream || !text)
        return 0;
    const size_t length = std::strlen(text);
    if (stream->current->tag != 0) {
        // In a chunk the terminating zero is stored too, where FlGets stops: "ab" takes 3 bytes
        // there and 2 outside.
        const size_t total = length + 1;
        return FlWriteLimited(stream, text, static_cast<int64_t>(total)) == static_cast<int64_t>(total) ? 0 : FlGetError();
    }
    return FlWrite(stream, text, length) == length ? 0 : FlGetError();
}
