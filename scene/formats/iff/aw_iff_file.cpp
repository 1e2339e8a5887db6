/*
 * Implements the IFF file objects as a thin layer over the Fl stream engine: calls pass on
 * fStream, with sizes converted by DownSize going in and UpSize coming out. While the process-wide
 * buffering switch is on, Write, WriteText and the begin and end calls for chunks and groups fill
 * memory records instead. EndGroup then writes the group with its exact size up front. A group
 * that outgrows the limit is written out early, the switch goes off, and the remaining calls reach
 * the engine directly. The records, the switch and the current index are shared by all file
 * objects, so a buffered group has to be finished before another begins.
 */
#include "scene/formats/iff/aw_iff_file.h"

#include "scene/core/zev_alloc.h"
#include "scene/formats/iff/aw_iff_buffer_state.h"
#include "scene/formats/iff/iff_engine.h"

#include <cstdio>
#include <cstring>

awIffFile::~awIffFile() = default;
awIffFileExtension::~awIffFileExtension() = default;

awIffBufferState& awIffBuffering()
{
    static awIffBufferState state;
    return state;
}

int32_t awIffBuffer::fsIndex = -1;

int awIffFile::SetBuffered(bool on)
{
    awIffBuffering().on = on;
    return 0;
}

bool awIffFile::IsBuffered() { return awIffBuffering().on; }

// Chunk data goes first, since the record array holds the only pointers to it. With recordCount at
// 0, BufferWrite and FlushBuffer fail their range check rather than reach freed records.
void awIffFile::FreeBuffers()
{
    awIffBufferState& state = awIffBuffering();
    for (int32_t i = 0; i < state.recordCount; ++i)
        ZevFree(state.records[i].data);
    ZevFree(state.records);
    state.records = nullptr;
    state.recordCount = 0;
    state.total = 0;
}

awIffFileWidth::awIffFileWidth(int32_t width) : fWidth(width) {}

// A failed open leaves fStream null, so the caller learns of it through IsOpen. The call is
// qualified because a constructor does not dispatch to a derived override.
awIffFileWidth::awIffFileWidth(int32_t width, const char* name, const char* mode, int a, int b) : fWidth(width)
{
    awIffFileWidth::Open(name, mode, a, b);
}

// The result of FlClose is lost here; a caller who needs it calls Close first, which clears
// fStream so that nothing is closed twice.
awIffFileWidth::~awIffFileWidth()
{
    if (fStream)
        FlClose(fStream);
}

// Stamps the object's width on the stream, so the engine works in the same layout as this object.
// A null stream is accepted and means not open.
void awIffFileWidth::InstallStream(FlStream* stream)
{
    fStream = stream;
    if (fStream)
        fStream->width = fWidth;
}

// In the 64-bit width the bits are read as unsigned: -1 becomes 4294967295 and INT32_MIN becomes
// 2147483648. In the 32-bit width the sign is kept, so -1 stays -1.
int64_t awIffFileWidth::DownSize(int32_t size) const
{
    return fWidth == 8 ? static_cast<int64_t>(static_cast<uint32_t>(size)) : size;
}

// Keeps the low 32 bits, which undoes DownSize: 4294967295 comes back as -1. A size of 4294967301
// would be reported as 5.
int32_t awIffFileWidth::UpSize(int64_t size) const { return static_cast<int32_t>(size); }

// A reference into the shared state, so that callers can assign through it; objects of one width
// all see the same flag.
bool& awIffFileWidth::InGroup() const { return awIffBuffering().inGroup[fWidth == 8 ? 1 : 0]; }

// A broken buffering protocol is the caller's error: one line on standard
// error, and a failure instead of ending the process.
int awIffFileWidth::FailedCheck(const char* expression, int line) const
{
    std::fprintf(stderr, "%s:%d assertion failed (%s)\n", __FILE__, line, expression);
    FlSetError(kFlInvalidArguments);
    return kFlInvalidArguments;
}

bool awIffFileWidth::Open(const char* name, const char* mode, int a, int b)
{
    InstallStream(FlOpen(name, mode, a, b));
    return fStream != nullptr;
}

bool awIffFileWidth::Reopen(const char* name, const char* mode)
{
    InstallStream(FlReopen(name, mode, fStream));
    return fStream != nullptr;
}

bool awIffFileWidth::IsOpen() { return fStream != nullptr; }

// An ioError counts only on a stream that has a descriptor or lives in memory; on others it is
// ignored.
bool awIffFileWidth::HasError() { return fStream && (fStream->descriptor >= 0 || FlIsMemory(fStream)) && fStream->ioError; }

int awIffFileWidth::Close()
{
    if (!fStream)
        return -1;
    const int result = FlClose(fStream);
    fStream = nullptr;
    return result;
}

// Like Close, forgets the stream whatever the engine answers, so the destructor does not close it
// again.
int awIffFileWidth::Abandon()
{
    if (!fStream)
        return -1;
    const int result = FlAbandon(fStream);
    fStream = nullptr;
    return result;
}

// A failure is reported as the saved errno, not as one of the engine's own codes; without a stream
// the answer is 0.
int awIffFileWidth::Flush() { return fStream && FlFlushBuffer(fStream) != 0 ? FlGetSavedErrno() : 0; }
int awIffFileWidth::Seek(int64_t offset, int whence) { return FlSeek(fStream, offset, whence); }
int64_t awIffFileWidth::Tell() { return FlTell(fStream); }
int awIffFileWidth::Size() { return fStream ? static_cast<int32_t>(fStream->size) : 0; }

// The request is silently ignored for streams that are non-seekable, in memory or opened without
// decompression.
void awIffFileWidth::SetDeleteOnClose(bool on)
{
    if (!fStream || (fStream->root.flags & (kFlNonSeekable | kFlMemoryRegion | kFlNoDecompress)))
        return;
    if (on)
        fStream->root.flags |= kFlDeleteOnClose;
    else
        fStream->root.flags &= ~kFlDeleteOnClose;
}

bool awIffFileWidth::NoDecompress() { return fStream && (fStream->root.flags & kFlNoDecompress); }

// The raw calls refuse a negative count because the cast to size_t would turn it into a huge one.
int awIffFileWidth::ReadRaw(void* buffer, int n)
{
    return n < 0 ? 0 : static_cast<int>(FlRead(fStream, buffer, static_cast<size_t>(n)));
}

int awIffFileWidth::Read(void* buffer, int n) { return static_cast<int>(FlReadLimited(fStream, buffer, DownSize(n))); }
void* awIffFileWidth::ReadBytes(int n) { return FlReadBytes(fStream, DownSize(n)); }

int awIffFileWidth::UnreadRaw(const void* data, int n)
{
    return n < 0 ? 0 : static_cast<int>(FlUnread(fStream, data, static_cast<size_t>(n)));
}

int awIffFileWidth::UnreadInChunk(const void* data, int n)
{
    return static_cast<int>(FlUnreadLimited(fStream, data, DownSize(n)));
}

int awIffFileWidth::WriteRaw(const void* data, int n)
{
    return n < 0 ? 0 : static_cast<int>(FlWrite(fStream, data, static_cast<size_t>(n)));
}

// While buffering, the bytes go to the current record. WriteRaw has no such branch and reaches the
// stream at once, ahead of chunks still held in memory.
int awIffFileWidth::Write(const void* data, int n)
{
    if (awIffBuffering().on)
        return BufferWrite(data, n);
    return static_cast<int>(FlWriteLimited(fStream, data, DownSize(n)));
}

void* awIffFileWidth::ReserveOutput(int n) { return FlReserveOutput(fStream, DownSize(n)); }
int awIffFileWidth::WriteOutput(int n) { return FlWriteOutput(fStream, DownSize(n)); }
// The delta skips DownSize, so a negative one stays negative in the 64-bit width too.
void* awIffFileWidth::Resize(int delta) { return FlResize(fStream, delta); }

// The outputs are set for a plain chunk (0) and for a group header (kFlGroupHeader); with another
// status the caller's values stay as they were.
int awIffFileWidth::ReadChunkHeader(awIffTag* tag, int32_t* size)
{
    uint32_t readTag = 0;
    int64_t readSize = 0;
    const int status = FlReadChunkHeader(fStream, &readTag, &readSize);
    if (tag && (status == 0 || status == kFlGroupHeader))
        *tag = awIffTag(readTag);
    if (size && (status == 0 || status == kFlGroupHeader))
        *size = UpSize(readSize);
    return status;
}

int awIffFileWidth::SkipChunk() { return FlSkipChunk(fStream); }
void* awIffFileWidth::ReadChunkData(int n) { return FlReadChunkData(fStream, DownSize(n)); }

int awIffFileWidth::BeginChunk(awIffTag tag)
{
    if (awIffBuffering().on)
        return BeginChunk(tag, 0);
    // The minimum value of the width stands for a size not yet known, in place of a real one.
    return FlBeginChunk(fStream, tag.Value(), fWidth == 8 ? INT64_MIN : INT32_MIN);
}

// While buffering, the size is ignored: the record's own byte count is used when it is written.
// Nothing reaches the stream here.
int awIffFileWidth::BeginChunk(awIffTag tag, int32_t size)
{
    awIffBufferState& state = awIffBuffering();
    if (!state.on)
        return FlBeginChunk(fStream, tag.Value(), DownSize(size));
    ++awIffBuffer::fsIndex;
    // Records outlive their group and are reused with their data blocks, so the array grows only
    // when a group has more chunks than earlier ones had. Growing may move the array, so a
    // reference to a record must not be kept across this call.
    if (awIffBuffer::fsIndex >= state.recordCount) {
        auto* grown = static_cast<awIffBuffer*>(ZevRealloc(state.records, sizeof(awIffBuffer) * size_t(state.recordCount + 1)));
        if (!grown)
            return -1;
        state.records = grown;
        awIffBuffer& fresh = state.records[state.recordCount++];
        fresh = awIffBuffer{};
        fresh.data = static_cast<char*>(ZevMalloc(kAwIffBufferBlock));
        fresh.capacity = kAwIffBufferBlock;
    }
    state.records[awIffBuffer::fsIndex].tag = tag;
    state.records[awIffBuffer::fsIndex].used = 0;
    return 0;
}

int awIffFileWidth::EndChunk()
{
    if (!awIffBuffering().on)
        return FlEndChunk(fStream);
    // Inside a group the index stays put, so the next BeginChunk moves on to a new record and the
    // finished ones wait for EndGroup.
    if (InGroup())
        return 0;
    // Outside a group a buffered chunk sits alone in record 0 and is written as soon as it ends.
    const int result = FlushBuffer(0, false);
    --awIffBuffer::fsIndex;
    // An end without a begin would leave the index at -2; it is put back to -1 so that the next
    // BeginChunk starts at record 0 again.
    if (awIffBuffer::fsIndex < -1) {
        awIffBuffer::fsIndex = -1;
        return FailedCheck("awIffBuffer::fsIndex >= -1", __LINE__);
    }
    return result;
}

// Tag and size are stored even when null is returned, unlike in ReadChunkAlloc, which leaves them
// alone on failure.
void* awIffFileWidth::ReadChunk(awIffTag* tag, int32_t* size)
{
    uint32_t readTag = 0;
    int64_t readSize = 0;
    void* data = FlReadChunk(fStream, &readTag, &readSize);
    if (tag)
        *tag = awIffTag(readTag);
    if (size)
        *size = UpSize(readSize);
    return data;
}

void* awIffFileWidth::ReadChunkAlloc(awIffTag* tag, int32_t* size)
{
    uint32_t readTag = 0;
    int64_t readSize = 0;
    void* data = FlReadChunkAlloc(fStream, &readTag, &readSize);
    if (data && tag)
        *tag = awIffTag(readTag);
    if (data && size)
        *size = UpSize(readSize);
    return data;
}

int awIffFileWidth::WriteChunk(awIffTag tag, int32_t size, const void* data)
{
    return FlWriteChunk(fStream, tag.Value(), DownSize(size), data);
}

namespace {

// Splits the host-order prefix off a chunk's data: the data after it, or
// null (error 16) for a chunk shorter than the prefix.
char* AwIffSplitPrefix(char* data, int32_t readSize, int32_t* size, int32_t* prefix)
{
    if (readSize < 4) {
        FlSetError(kFlInvalidSize);
        return nullptr;
    }
    // Copied bytewise, so the data need not be aligned for an int32_t. A 12-byte chunk yields a
    // size of 8 and a pointer 4 bytes in.
    if (prefix)
        std::memcpy(prefix, data, 4);
    if (size)
        *size = readSize - 4;
    return data + 4;
}

} // namespace

void* awIffFileWidth::ReadPrefixedChunk(awIffTag* tag, int32_t* size, int32_t* prefix)
{
    int32_t readSize = 0;
    auto* data = static_cast<char*>(ReadChunk(tag, &readSize));
    return data ? AwIffSplitPrefix(data, readSize, size, prefix) : nullptr;
}

// The allocated block begins 4 bytes before the returned pointer, and that start is the address
// ZevFree takes. When the chunk is too short for a prefix, the block is freed here and the tag has
// already been set.
void* awIffFileWidth::ReadPrefixedChunkAlloc(awIffTag* tag, int32_t* size, int32_t* prefix)
{
    int32_t readSize = 0;
    auto* data = static_cast<char*>(ReadChunkAlloc(tag, &readSize));
    if (!data)
        return nullptr;
    char* after = AwIffSplitPrefix(data, readSize, size, prefix);
    if (!after)
        ZevFree(data);
    return after;
}

// The chunk's size includes the prefix: 8 bytes of data are announced as 12, and the prefixed
// reads report 8 again. The 4 is added after widening, so a size near INT32_MAX does not overflow.
int awIffFileWidth::WritePrefixedChunk(awIffTag tag, int32_t size, const void* data, int32_t prefix)
{
    return FlWritePrefixedChunk(fStream, tag.Value(), DownSize(size) + 4, data, prefix);
}

void* awIffFileWidth::ReserveChunk(awIffTag tag, int32_t size) { return FlReserveChunk(fStream, tag.Value(), DownSize(size)); }
int awIffFileWidth::CommitChunk(int32_t size) { return FlCommitChunk(fStream, size); }

int awIffFileWidth::EnterGroup(awIffTag* groupTag, awIffTag* type)
{
    uint32_t readGroup = 0;
    uint32_t readType = 0;
    const int status = FlEnterGroup(fStream, &readGroup, &readType);
    if (status == 0) {
        if (groupTag)
            *groupTag = awIffTag(readGroup);
        if (type)
            *type = awIffTag(readType);
    }
    return status;
}

int awIffFileWidth::LeaveGroup() { return FlLeaveGroup(fStream); }

// While buffering, only remembers the tag and type; the header is written by FlushBuffers.
// Buffered groups do not nest, and none may begin while a chunk record is in use.
int awIffFileWidth::BeginGroup(awIffTag groupTag, awIffTag type)
{
    awIffBufferState& state = awIffBuffering();
    if (!state.on)
        return FlBeginGroup(fStream, groupTag.Value(), type.Value());
    if (InGroup())
        return FailedCheck("!fInGroup", __LINE__);
    if (awIffBuffer::fsIndex != -1)
        return FailedCheck("awIffBuffer::fsIndex == -1", __LINE__);
    InGroup() = true;
    const int slot = fWidth == 8 ? 1 : 0;
    state.groupTag[slot] = groupTag;
    state.groupType[slot] = type;
    // The limit applies to each group separately.
    state.total = 0;
    return 0;
}

// If the group outgrew the buffer, the switch is already off and FlEndGroup closes the group that
// BufferWrite had FlushBuffers open.
int awIffFileWidth::EndGroup()
{
    if (!awIffBuffering().on)
        return FlEndGroup(fStream);
    if (!InGroup())
        return FailedCheck("fInGroup", __LINE__);
    InGroup() = false;
    return FlushBuffers(false);
}

int awIffFileWidth::SkipGroup() { return FlSkipGroup(fStream); }
char* awIffFileWidth::ReadLine(char* buffer, int size) { return FlGets(fStream, buffer, size); }

// The length is ignored; the text has to be null-terminated.
int awIffFileWidth::WriteText(const char* text, int)
{
    return WriteText(text);
}

int awIffFileWidth::WriteText(const char* text)
{
    if (!text)
        return 0;
    if (awIffBuffering().on) {
        // The terminator is stored as well: "abc" takes 4 bytes of the record.
        BufferWrite(text, static_cast<int>(std::strlen(text)) + 1);
        return 0;
    }
    return FlPuts(fStream, text);
}

int awIffFileWidth::MemoryStats(int* overhead)
{
    int64_t bookkeeping = 0;
    const int64_t bytes = FlMemoryStats(fStream, &bookkeeping);
    if (overhead)
        *overhead = static_cast<int>(bookkeeping);
    return static_cast<int>(bytes);
}

// Kinds other than 1 and 2 give the form tag. Kind 2 gives LIS4 or LIS8, by the width.
awIffTag awIffFileWidth::GroupTag(int kind)
{
    const char digit = fWidth == 8 ? '8' : '4';
    if (kind == 1)
        return awIffTag('C', 'A', 'T', digit);
    if (kind == 2)
        return awIffTag('L', 'I', 'S', digit);
    return awIffTag('F', 'O', 'R', digit);
}

void awIffFileWidth::SetUserFlags(int value) { fUserFlags = value; }
int awIffFileWidth::GetUserFlags() { return fUserFlags; }

// Returns n once the bytes are stored, 0 for a negative count or when memory runs out, and an
// error code when a check or an early flush fails.
int awIffFileWidth::BufferWrite(const void* data, int n)
{
    awIffBufferState& state = awIffBuffering();
    if (n < 0)
        return 0;
    // With 65000 bytes held, 536 more still fit exactly, while 600 more end the buffering. The
    // flush opens the group, writes the earlier chunks and leaves the current one open, so these
    // bytes and later writes continue it directly. The total counts chunk data only, not headers
    // or padding.
    if (state.total + n > kAwIffBufferLimit) {
        state.on = false;
        InGroup() = false;
        if (const int flushed = FlushBuffers(true))
            return flushed;
        const int64_t written = FlWriteLimited(fStream, data, DownSize(n));
        return written == n ? n : FlGetError();
    }
    if (awIffBuffer::fsIndex < 0 || awIffBuffer::fsIndex >= state.recordCount)
        return FailedCheck("awIffBuffer::fsIndex >= 0", __LINE__);
    awIffBuffer& record = state.records[awIffBuffer::fsIndex];
    // Keeps 4 spare bytes past the data. With 1000 of 1024 bytes used, 100 more need 1104, so the
    // block grows to 2048; 3000 bytes into an empty 1024-byte block grow it by 3004 to 4028. The
    // limit check above keeps n small enough that n + 4 cannot overflow.
    if (int64_t(record.used) + n + 4 > record.capacity) {
        const int32_t grow = n + 4 > kAwIffBufferBlock ? n + 4 : kAwIffBufferBlock;
        auto* grown = static_cast<char*>(ZevRealloc(record.data, size_t(record.capacity) + size_t(grow)));
        if (!grown)
            return 0;
        // The capacity changes only after the realloc has succeeded; on failure the record still
        // owns its old block.
        record.data = grown;
        record.capacity += grow;
    }
    std::memcpy(record.data + record.used, data, size_t(n));
    record.used += n;
    state.total += n;
    return n;
}

// Writes one record as a chunk. With leaveOpen the size is left unknown and the chunk is not
// ended, so that direct writes can follow until EndChunk reaches the engine.
int awIffFileWidth::FlushBuffer(int index, bool leaveOpen)
{
    awIffBufferState& state = awIffBuffering();
    if (index < 0 || index >= state.recordCount)
        return FailedCheck("awIffBuffer::fsIndex >= 0", __LINE__);
    awIffBuffer& record = state.records[index];
    const int64_t size = leaveOpen ? (fWidth == 8 ? INT64_MIN : INT32_MIN) : record.used;
    if (const int begun = FlBeginChunk(fStream, record.tag.Value(), size))
        return begun;
    // A short write must not look like success, so a generic error stands in when the engine has
    // recorded none.
    if (record.used > 0 && FlWriteLimited(fStream, record.data, record.used) != record.used)
        return FlGetError() ? FlGetError() : kFlSystemError;
    if (!leaveOpen) {
        if (const int ended = FlEndChunk(fStream))
            return ended;
        record.used = 0;
    }
    return 0;
}

// Despite its name, final is the early flush of a group that goes on: it opens the group with its
// size pending and leaves it open. EndGroup passes false, which writes the whole group, size
// first, and closes it.
int awIffFileWidth::FlushBuffers(bool final)
{
    awIffBufferState& state = awIffBuffering();
    const int slot = fWidth == 8 ? 1 : 0;
    const uint32_t groupTag = state.groupTag[slot].Value();
    const uint32_t type = state.groupType[slot].Value();
    if (final) {
        if (const int begun = FlBeginGroup(fStream, groupTag, type))
            return begun;
        for (int32_t i = 0; i < awIffBuffer::fsIndex; ++i)
            if (const int flushed = FlushBuffer(i, false))
                return flushed;
        // The current record goes last and stays open, because the caller is still writing to it.
        if (awIffBuffer::fsIndex >= 0)
            if (const int flushed = FlushBuffer(awIffBuffer::fsIndex, true))
                return flushed;
    } else {
        // Every record pads to the alignment the group will give it, so the
        // exact size written first is the size the engine checks at the end.
        if (const int checked = FlTagCheck(fStream, groupTag, 0))
            return checked;
        // The mask is one less than the alignment; adding it and clearing its bits rounds a size
        // up.
        const int64_t pad = fStream->current->alignMask;
        fStream->current->tag = 0;
        const int64_t header = fWidth == 8 ? 16 : 8;
        // Starts with the 4 bytes of the group type. In the 32-bit width with a mask of 3, records
        // of 5 and 8 bytes give 4 + (8 + 8) + (8 + 8) = 36.
        int64_t size = 4;
        for (int32_t i = 0; i <= awIffBuffer::fsIndex; ++i)
            size += header + ((state.records[i].used + pad) & ~pad);
        // Buffering lasts for one group; SetBuffered has to turn it on again for the next.
        state.on = false;
        if (const int begun = FlBeginChunk(fStream, groupTag, size))
            return begun;
        // The type is written most significant byte first, whatever the host's byte order.
        const unsigned char typeBytes[4] = {static_cast<unsigned char>(type >> 24), static_cast<unsigned char>(type >> 16),
                                            static_cast<unsigned char>(type >> 8), static_cast<unsigned char>(type)};
        if (FlWriteLimited(fStream, typeBytes, 4) != 4)
            return FlGetError();
        fStream->current->type = type;
        // The records become chunks one level below the group, so the frame pushed here has to be
        // popped on the failure path too.
        FlPushFrame(fStream);
        for (int32_t i = 0; i <= awIffBuffer::fsIndex; ++i)
            if (const int flushed = FlushBuffer(i, false)) {
                FlPopFrame(fStream);
                return flushed;
            }
        FlPopFrame(fStream);
        // The group's size is exact and, as a group of deferred size would,
        // it takes no pad bytes of its own.
        FlFrame* group = fStream->current;
        // Compared before the lines below clear both fields. They reset the group's frame by hand
        // in place of FlEndChunk.
        const bool exact = group->count == group->size;
        group->flags &= ~kFlBeingWritten;
        group->tag = 0;
        group->size = 0;
        group->count = 0;
        if (!exact) {
            FlSetError(kFlInvalidSize);
            return kFlInvalidSize;
        }
    }
    // Frees the records for reuse; BeginGroup insists on this index before it buffers another
    // group.
    awIffBuffer::fsIndex = -1;
    state.total = 0;
    return 0;
}

awIffFile4::awIffFile4() : awIffFileWidth(4) {}
awIffFile4::awIffFile4(const char* name, const char* mode, int a, int b) : awIffFileWidth(4, name, mode, a, b) {}
// The stream takes on width 4 here, whatever width it carried before.
void awIffFile4::SetStream(FlStream* stream) { InstallStream(stream); }

awIffFile8::awIffFile8() : awIffFileWidth(8) {}
awIffFile8::awIffFile8(const char* name, const char* mode, int a, int b) : awIffFileWidth(8, name, mode, a, b) {}
