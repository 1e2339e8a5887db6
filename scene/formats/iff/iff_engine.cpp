/*
 * Reads and writes nested, tagged chunks on an FlStream with 32-bit or 64-bit headers. The stream
 * holds a chain of frames, one for a nesting level; a frame knows its position, the open chunk's
 * tag and size, and how many of its bytes are used. Entering or beginning a group pushes a frame,
 * and popping it adds the bytes used inside to the outer frame. Reading goes from header to data
 * to skip, writing from begin to limited writes to end, where a deferred size is settled. A frame
 * tag of 0 means that no chunk is open, and failures are usually both stored and returned.
 */
#include "scene/formats/iff/iff_engine.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_static_tables.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr uint32_t kIffGend = ZevPackChunkTag("GEND");
constexpr uint32_t kIffPath = ZevPackChunkTag("PATH");
constexpr uint32_t kIffIncl = ZevPackChunkTag("INCL");
constexpr uint32_t kIffEovc = ZevPackChunkTag("EOVC");
constexpr uint32_t kIffFram = ZevPackChunkTag("FRAM");
constexpr uint32_t kIffGrup = ZevPackChunkTag("GRUP");
constexpr uint32_t kIffShap = ZevPackChunkTag("SHAP");
// The limit on nested groups also bounds the recursion of FlLeaveGroup, which goes one call deeper
// for a nested group.
constexpr int32_t kIffMaxDepth = 64;
constexpr int64_t kIffSizeLookAhead = 4096;

// One row of the tag table: the group tags of a class in their 2-, 4- and
// 8-byte alignments.
struct IffGroupRow {
    char prefix[4];
    uint32_t classFlags;
};

// PRO lacks the top-level flag, and LIS carries the flag for holding properties; IffCheckPlacement
// refuses a property whose direct outer group is not a list.
constexpr IffGroupRow kIffGroupRows[] = {
    {"FOR", kFlClassGroup | kFlClassForm | kFlClassTopLevel},
    {"CAT", kFlClassGroup | kFlClassCatalogue | kFlClassTopLevel},
    {"LIS", kFlClassGroup | kFlClassList | kFlClassHoldsProperties | kFlClassTopLevel},
    {"PRO", kFlClassGroup | kFlClassProperty},
};

// Drops the fourth character, so the alignment variants of a group tag share one prefix.
uint32_t IffPrefixOf(uint32_t tag) { return tag >> 8; }
uint32_t IffPrefixOf(const char* prefix)
{
    return (uint32_t(uint8_t(prefix[0])) << 16) | (uint32_t(uint8_t(prefix[1])) << 8) | uint32_t(uint8_t(prefix[2]));
}

// The row's tag for an alignment mask: "FORM"/"CAT "/"LIST"/"PROP" for 2,
// the digit 4 or 8 otherwise.
int32_t IffGroupAlignMask(const IffGroupRow& row, uint32_t tag)
{
    // A mask is the alignment less one: FOR4 gives 3, FOR8 gives 7 and FORM gives 1. A tag such as
    // FORX shares the prefix but gives -1, and the caller decides what that means.
    const char fourth = char(tag & 0xff);
    if (fourth == '4')
        return 3;
    if (fourth == '8')
        return 7;
    const uint32_t twoByte = row.prefix[0] == 'F'   ? ZevPackChunkTag("FORM")
                             : row.prefix[0] == 'C' ? ZevPackChunkTag("CAT ")
                             : row.prefix[0] == 'L' ? ZevPackChunkTag("LIST")
                                                    : ZevPackChunkTag("PROP");
    return tag == twoByte ? 1 : -1;
}

bool IffWide(const FlStream* stream) { return stream->width == 8; }
int64_t IffHeaderLength(const FlStream* stream) { return IffWide(stream) ? 16 : 8; }
int IffSizeBytes(const FlStream* stream) { return IffWide(stream) ? 8 : 4; }

// Sizes, counts and positions wrap in the width.
int64_t IffWrap(const FlStream* stream, uint64_t value)
{
    // In the 32-bit width the value is cut to 32 bits and read as signed, so 0x80000000 becomes
    // -2147483648. The arithmetic is done unsigned because signed overflow would be undefined.
    return IffWide(stream) ? static_cast<int64_t>(value) : static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(value)));
}
int64_t IffAdd(const FlStream* stream, int64_t a, int64_t b)
{
    return IffWrap(stream, static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t IffSub(const FlStream* stream, int64_t a, int64_t b)
{
    return IffWrap(stream, static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
// a - b read as an unsigned number of the width.
uint64_t IffUnsignedRoom(const FlStream* stream, int64_t a, int64_t b)
{
    // A deferred size turns into a huge room by this reading. With size 0x80000001 and 10 bytes
    // used, the 32-bit room is 2147483639, so callers need no separate test for it.
    const uint64_t difference = static_cast<uint64_t>(a) - static_cast<uint64_t>(b);
    return IffWide(stream) ? difference : static_cast<uint32_t>(difference);
}

// The deferred-size sentinels: k = 0 end record, 1 seekable, 2 non-seekable.
int64_t IffSentinel(const FlStream* stream, int k) { return (IffWide(stream) ? INT64_MIN : INT32_MIN) + k; }

// The mask must be a power of two less one. With mask 3, 5 goes to 8 and 8 stays 8.
int64_t IffAlignUp(int64_t value, int64_t mask) { return (value + mask) & ~mask; }

// The largest pad a chunk can take (8-byte alignment).
constexpr int64_t kIffLargestPad = 7;

// A chunk of that size whose data starts at the position ends, padded, at
// an offset a stream can have. A size past it would wrap the skip and seek
// arithmetic; it is refused before any of it runs.
bool IffEndIsAnOffset(int64_t position, int64_t size)
{
    int64_t end = 0;
    return position >= 0 && size >= 0 && !__builtin_add_overflow(position, size, &end) &&
           end <= INT64_MAX - kIffLargestPad;
}

// Storing and returning the code in one call keeps the stored error and the status equal at the
// many early exits.
int IffStore(int code)
{
    FlSetError(code);
    return code;
}

void* IffStoreNull(int code)
{
    FlSetError(code);
    return nullptr;
}

uint32_t IffBig32(const unsigned char* at)
{
    return (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | uint32_t(at[3]);
}

void IffPutBig32(unsigned char* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

void IffPutBig64(unsigned char* at, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<unsigned char>(value >> (56 - 8 * i));
}

void IffPutSize(const FlStream* stream, unsigned char* at, int64_t size)
{
    if (IffWide(stream))
        IffPutBig64(at, static_cast<uint64_t>(size));
    else
        IffPutBig32(at, static_cast<uint32_t>(size));
}

// A header: tag, in the 64-bit width 4 reserved zero bytes, the size.
int64_t IffEncodeHeader(const FlStream* stream, unsigned char* at, uint32_t tag, int64_t size)
{
    // All 16 bytes are cleared even where the header takes 8, so the target must have room for 16.
    // FlReserveChunk relies on the 8 spare bytes of FlReserveOutput for this when the chunk is
    // empty.
    std::memset(at, 0, 16);
    IffPutBig32(at, tag);
    IffPutSize(stream, at + (IffWide(stream) ? 8 : 4), size);
    return IffHeaderLength(stream);
}

int64_t IffDecodeSize(const FlStream* stream, const unsigned char* header)
{
    // The 32-bit size is read as signed so that the deferred-size sentinels come out negative, as
    // they do in the 64-bit width.
    if (!IffWide(stream))
        return static_cast<int32_t>(IffBig32(header + 4));
    return static_cast<int64_t>((uint64_t(IffBig32(header + 8)) << 32) | IffBig32(header + 12));
}

bool IffWriteZeros(FlStream* stream, int64_t n)
{
    static const char zeros[16] = {};
    while (n > 0) {
        const size_t step = static_cast<size_t>(std::min<int64_t>(n, sizeof zeros));
        if (FlWrite(stream, zeros, step) != step)
            return false;
        n -= static_cast<int64_t>(step);
    }
    return true;
}

bool IffIsGroup(const FlFrame* frame) { return (frame->flags & kFlClassGroup) != 0; }

// The data start of the frame's chunk: its position less what it moved.
int64_t IffDataStart(const FlFrame* frame) { return frame->position - frame->count; }

// Bytes still free in the group held by the outer frame, counting what the
// inner level has consumed; unlimited (as unsigned) for a deferred size.
bool IffOuterRoomAllows(const FlStream* stream, const FlFrame* outer, int64_t needed)
{
    if (!outer)
        return true;
    // The outer count stands still while the inner level is in use, so the distance moved inside
    // is added. With size 100, count 4 and 20 bytes moved inside, 24 are used and 76 are free.
    const int64_t used = IffAdd(stream, outer->count, IffSub(stream, stream->current->position, outer->position));
    return static_cast<uint64_t>(needed) <= IffUnsignedRoom(stream, outer->size, used);
}

// The bytes a chunk of n bytes needs are there (never allocate beyond the
// file); non-seekable streams cannot tell and are read step by step.
bool IffBytesPresent(const FlStream* stream, int64_t n)
{
    if (FlIsNonSeekable(stream))
        return true;
    const int64_t limit = FlIsMemory(stream) ? std::min(stream->size, stream->imageCapacity) : stream->size;
    return n <= limit - stream->current->position;
}

// Reads n bytes of the open chunk into a block grown as the data arrives
// (grow keeps the contents). Gives the block, complete or not.
template <typename Grow>
void* IffReadGrowing(FlStream* stream, int64_t n, Grow grow, bool& complete)
{
    // A non-seekable stream cannot prove a claimed size, so the block grows by at most 1 MiB ahead
    // of the data: 2.5 MiB arrives in blocks of 1, 2 and 2.5 MiB. Other streams take the full size
    // in one step.
    constexpr int64_t kStep = int64_t(1) << 20;
    int64_t have = 0;
    // At least one byte is asked for, so that an empty chunk still gives a block and is not
    // mistaken for a failure.
    void* block = grow(nullptr, static_cast<size_t>(std::max<int64_t>(1, std::min(n, kStep))));
    complete = false;
    while (block && have < n) {
        const int64_t target = FlIsNonSeekable(stream) ? std::min(n, have + kStep) : n;
        block = grow(block, static_cast<size_t>(target));
        if (!block)
            return nullptr;
        const int64_t got = FlReadLimited(stream, static_cast<char*>(block) + have, target - have);
        // On a short read the partial block goes back with complete still false, so the caller can
        // dispose of it.
        if (got < target - have)
            return block;
        have = target;
    }
    complete = block != nullptr;
    return block;
}

// Works on the class flags of the current frame, so FlTagCheck must have run for the same tag
// first.
int IffCheckPlacement(FlStream* stream)
{
    FlFrame* frame = stream->current;
    FlFrame* outer = frame->outer;
    if (!outer && !(frame->flags & kFlClassTopLevel))
        return IffStore(kFlNotAtTopLevel);
    if ((frame->flags & kFlClassProperty) && !(outer && (outer->flags & kFlClassList)))
        return IffStore(kFlPropertyOutsideList);
    return 0;
}

// Recomputes the size of the old "FRAM", "GRUP" and "SHAP" chunks from
// where the next of them starts.
void IffRecomputeLegacySize(FlStream* stream, FlFrame* frame)
{
    // Reads up to 4096 bytes ahead and pushes them back, so the stream position ends where it was.
    // If the next such tag starts at byte 120, the size becomes 120; if none is found, the size is
    // the number of bytes read ahead.
    char* ahead = static_cast<char*>(ZevMalloc(kIffSizeLookAhead));
    const int64_t got = static_cast<int64_t>(FlRead(stream, ahead, kIffSizeLookAhead));
    if (got > 0)
        FlUnread(stream, ahead, static_cast<size_t>(got));
    frame->size = got;
    const int64_t last = (got - 1) & ~int64_t(1);
    // Steps by two bytes, since a chunk can start at an even offset. The second condition keeps
    // the four-byte word inside the data read.
    for (int64_t at = 0; at < last && at + 4 <= got; at += 2) {
        const uint32_t word = IffBig32(reinterpret_cast<unsigned char*>(ahead) + at);
        if (word == kIffFram || word == kIffGrup || word == kIffShap) {
            frame->size = at;
            break;
        }
    }
    ZevFree(ahead);
}

} // namespace

// Classifies a tag and sets the current frame's tag, size, class flags and alignment, for reading
// as well as writing. The tag and size are stored even when the check fails, so the caller has to
// clear the tag again. The stored error is reset on the way.
int FlTagCheck(FlStream* stream, uint32_t tag, int64_t size)
{
    FlFrame* frame = stream->current;
    FlFrame* outer = frame->outer;
    frame->tag = tag;
    frame->size = size;
    FlSetError(0);
    // The class bits of the previous chunk are dropped, while the flags of the stream and the
    // writing state stay.
    frame->flags &= ~kFlClassMask;
    frame->alignMask = outer ? outer->alignMask : 1;
    const IffGroupRow* row = nullptr;
    for (const IffGroupRow& candidate : kIffGroupRows)
        if (IffPrefixOf(tag) == IffPrefixOf(candidate.prefix))
            row = &candidate;
    // A property cannot start a file, so outside a group its tag is treated as unknown and refused
    // just below.
    if (row && (row->classFlags & kFlClassProperty) && !outer)
        row = nullptr;
    if (!row && !outer)
        return IffStore(kFlNotAtTopLevel);
    if (row) {
        const int32_t mask = IffGroupAlignMask(*row, tag);
        if (mask >= 0) {
            // Alignment can only grow inwards: a FORM inside a FOR8 keeps the mask 7.
            frame->alignMask = std::max(frame->alignMask, mask);
            frame->flags |= row->classFlags;
            // A group holds at least its four-byte type, so the size 0 is taken as deferred.
            if (size == 0)
                frame->size = IffSentinel(stream, 1);
            return 0;
        }
        // A digit other than 4 or 8, as in FOR5, is refused as an alignment that is not supported.
        // FORX inside a group goes on as a plain chunk.
        const char fourth = char(tag & 0xff);
        if (fourth >= '0' && fourth <= '9')
            return IffStore(kFlUnsupportedDigit);
        if (!outer)
            return IffStore(kFlNotAtTopLevel);
    }
    if (tag == kIffGend || tag == kIffPath) {
        frame->alignMask = std::max(frame->alignMask, 3);
        frame->flags |= kFlClassSpecial;
        return 0;
    }
    if (tag == kIffIncl)
        frame->alignMask = std::max(frame->alignMask, 3);
    frame->flags |= kFlClassPlain;
    // The size is worked out by reading ahead, which makes sense only for a chunk being read; on a
    // stream open both ways the writing flag keeps FlBeginChunk out of here.
    if ((tag == kIffFram || tag == kIffGrup || tag == kIffShap) && (stream->root.flags & kFlOpenRead) &&
        !(frame->flags & kFlBeingWritten))
        IffRecomputeLegacySize(stream, frame);
    return 0;
}

// Opens a level inside the current group. The frame must stand just behind the group's type,
// because the inner position and the end are taken from there.
FlFrame* FlPushFrame(FlStream* stream)
{
    FlFrame* frame = stream->current;
    auto* inner = static_cast<FlFrame*>(ZevCalloc(1, sizeof(FlFrame)));
    inner->outer = frame;
    frame->inner = inner;
    inner->depth = frame->depth + 1;
    inner->alignMask = frame->alignMask;
    inner->position = frame->position;
    inner->flags = frame->flags & kFlStreamFlagMask;
    // The buffer is shared with the outer frame, which is why FlPopFrame frees it only when the
    // two pointers differ.
    inner->buffer = frame->buffer;
    // The type's four bytes are part of the size but already behind the position, hence the -4. A
    // group whose data starts at 8 with size 100 has its position at 12 and its end at 108.
    frame->end = IffAdd(stream, IffAdd(stream, frame->size, frame->position), -4);
    stream->current = inner;
    return inner;
}

void FlPopFrame(FlStream* stream)
{
    FlFrame* inner = stream->current;
    FlFrame* outer = inner->outer;
    if (!outer)
        return;
    if (inner->buffer != outer->buffer)
        ZevFree(inner->buffer);
    // The count must be updated before the position, since the bytes used inside are the
    // difference between the inner and the old outer position.
    outer->count = IffAdd(stream, outer->count, IffSub(stream, inner->position, outer->position));
    outer->position = inner->position;
    outer->inner = nullptr;
    ZevFree(inner);
    stream->current = outer;
}

int FlReadChunkHeader(FlStream* stream, uint32_t* tag, int64_t* size)
{
    FlFrame* frame = stream->current;
    FlFrame* outer = frame->outer;
    // A header already read stays pending until it is skipped or entered, so repeated calls answer
    // the same without touching the stream. This lets FlEnterGroup follow a FlReadChunk that met a
    // group. A pending GEND keeps reporting the end of the level.
    if (frame->tag != 0 && !(frame->flags & kFlBeingWritten)) {
        if (frame->tag == kIffGend)
            return kFlEndOfLevel;
        if (tag)
            *tag = frame->tag;
        if (size)
            *size = frame->size;
        return IffIsGroup(frame) ? kFlGroupHeader : kFlPlainChunk;
    }
    const int64_t headerLength = IffHeaderLength(stream);
    // At the top level there is no group to limit the chunk, so the room is close to the largest
    // size of the width.
    int64_t room = IffWide(stream) ? 0x7ffffffffffffff0 : 0x7ffffff0;
    if (outer) {
        // A room of exactly 0 ends the level without an end record. Fewer bytes than a header, for
        // example 5, cannot be a chunk and are an error. For a group of deferred size the
        // subtraction wraps to a very large room.
        room = IffSub(stream, outer->end, frame->position);
        if (room == 0)
            return kFlEndOfLevel;
        if (room > 0 && room < headerLength)
            return IffStore(kFlShortGroupRoom);
    }
    unsigned char header[16];
    if (FlRead(stream, header, static_cast<size_t>(headerLength)) < static_cast<size_t>(headerLength))
        return kFlEndOfLevel;
    frame->count = 0;
    frame->flags &= ~kFlBeingWritten;
    const uint32_t readTag = IffBig32(header);
    int64_t readSize = IffDecodeSize(stream, header);
    if (readSize < 0) {
        // Of the negative sizes only the four from the smallest value upwards are accepted: in the
        // 32-bit width 0x80000000 to 0x80000003. A size of -1 is refused.
        if (static_cast<uint64_t>(readSize - IffSentinel(stream, 0)) > 3)
            return IffStore(outer ? kFlInvalidSize : kFlNotAtTopLevel);
    } else if ((room >= 0 && readSize > room - headerLength) || !IffEndIsAnOffset(frame->position, readSize)) {
        return IffStore(kFlInvalidSize);
    }
    if (const int checked = FlTagCheck(stream, readTag, readSize)) {
        // FlTagCheck has stored the tag already; left there, it would make the next call report a
        // refused chunk as a pending header.
        frame->tag = 0;
        return checked;
    }
    // FlTagCheck may have replaced the size, by a deferred one for an empty group or a recomputed
    // one for the old chunks, so the room is checked a second time.
    readSize = frame->size;
    if (readSize >= 0 && room >= 0 && readSize > room - headerLength) {
        frame->tag = 0;
        return IffStore(kFlInvalidSize);
    }
    if (const int placement = IffCheckPlacement(stream)) {
        frame->tag = 0;
        return placement;
    }
    if (IffIsGroup(frame)) {
        unsigned char type[4];
        // The type is read as the first four data bytes of the group, which puts them into the
        // frame's count.
        if (FlReadLimited(stream, type, 4) < 4) {
            frame->tag = 0;
            return FlGetError() ? FlGetError() : IffStore(kFlNothingRead);
        }
        frame->type = IffBig32(type);
    }
    if (frame->flags & kFlClassSpecial) {
        if (readTag == kIffPath) {
            frame->tag = 0;
            return IffStore(kFlUnsupported);
        }
        // The group's size as its end record shows it: bytes from behind the type to behind the
        // record, plus 4 for the type. With the outer position at 12 and the record ending at 60
        // this is 52. The outer frame exists, because FlTagCheck refuses GEND at the top level.
        const int64_t length = IffAdd(stream, IffSub(stream, frame->position, outer->position), 4);
        if (outer->size < 0) {
            // A group that was deferred on a seekable stream gets its true size here, while one
            // with a known size must match it.
            if (outer->size == IffSentinel(stream, 1))
                outer->size = length;
            return kFlEndOfLevel;
        }
        if (outer->size != length)
            return IffStore(kFlGroupEndMismatch);
        return kFlEndOfLevel;
    }
    if (tag)
        *tag = readTag;
    if (size)
        *size = readSize;
    return IffIsGroup(frame) ? kFlGroupHeader : kFlPlainChunk;
}

// Moves past the rest of the current plain chunk, its padding included, and closes it. Without an
// open chunk it does nothing. The tag is cleared on the failing paths too, so the next header read
// starts afresh.
int FlSkipChunk(FlStream* stream)
{
    FlFrame* frame = stream->current;
    if (frame->tag == 0)
        return 0;
    // For a group or an end record only the pending header is forgotten; the position does not
    // move.
    if (!(frame->flags & kFlClassPlain)) {
        frame->tag = 0;
        return 0;
    }
    int64_t size = frame->size;
    const bool endRecord = size == IffSentinel(stream, 2);
    if (endRecord) {
        // A chunk closed by an end record has no length in its header, so what was read so far
        // stands in for it and the search below finds the real end.
        size = frame->count;
    } else if (size < 0) {
        frame->tag = 0;
        return IffStore(FlIsNonSeekable(stream) ? kFlInvalidSize : kFlDeferredSkip);
    }
    if (!IffEndIsAnOffset(IffDataStart(frame), size)) {
        frame->tag = 0;
        return IffStore(kFlInvalidSize);
    }
    // With size 5, mask 1 and 2 bytes already read, 4 bytes remain: three of data and one of
    // padding.
    const int64_t distance = IffAlignUp(size, frame->alignMask) - frame->count;
    if (distance != 0) {
        if (const int moved = FlSeek(stream, distance, 1)) {
            frame->tag = 0;
            return moved;
        }
    }
    if (endRecord) {
        const size_t tailLength = IffWide(stream) ? 12 : 4;
        unsigned char word[4];
        unsigned char tail[12];
        // Data may contain the letters EOVC by chance, so the word counts as the end record only
        // when the size field behind it holds the smallest negative value. In the 64-bit width
        // four reserved bytes come before that field.
        for (;;) {
            if (FlRead(stream, word, 4) < 4) {
                frame->tag = 0;
                return IffStore(kFlMissingEndRecord);
            }
            if (IffBig32(word) != kIffEovc)
                continue;
            if (FlRead(stream, tail, tailLength) < tailLength) {
                frame->tag = 0;
                return IffStore(kFlMissingEndRecord);
            }
            const unsigned char* sizeField = tail + (IffWide(stream) ? 4 : 0);
            const bool marker = IffWide(stream) ? IffBig32(sizeField) == 0x80000000u && IffBig32(sizeField + 4) == 0
                                                : IffBig32(sizeField) == 0x80000000u;
            if (marker)
                break;
        }
    }
    frame->tag = 0;
    return 0;
}

// Reads at most what the open chunk still holds. With size 10, 6 bytes used and 8 asked for, it
// stores kFlTooLarge, reads 4 and returns 4, so callers compare the result with what they asked
// for.
int64_t FlReadLimited(FlStream* stream, void* buffer, int64_t n)
{
    FlFrame* frame = stream->current;
    if (n < 0) {
        FlSetError(kFlInvalidSize);
        return 0;
    }
    const uint64_t available = IffUnsignedRoom(stream, frame->size, frame->count);
    if (static_cast<uint64_t>(n) > available) {
        FlSetError(kFlTooLarge);
        n = static_cast<int64_t>(available);
    }
    const int64_t got = static_cast<int64_t>(FlRead(stream, buffer, static_cast<size_t>(n)));
    frame->count = IffAdd(stream, frame->count, got);
    // An error that is already stored, such as the one for a cut request, is kept rather than
    // replaced by the short-read code.
    if (got < n && FlGetError() == 0)
        FlSetError(got == 0 ? kFlNothingRead : FlIsNonSeekable(stream) ? kFlShortReadPipe : kFlShortReadFile);
    return got;
}

int64_t FlUnreadLimited(FlStream* stream, const void* data, int64_t n)
{
    FlFrame* frame = stream->current;
    // Bytes can be pushed back only as far as the start of the chunk's data.
    if (n < 0 || n > frame->count) {
        FlSetError(kFlTooLarge);
        return 0;
    }
    const int64_t back = static_cast<int64_t>(FlUnread(stream, data, static_cast<size_t>(n)));
    frame->count -= back;
    return back;
}

// Gives the chunk's data without handing over ownership. A memory stream answers with a pointer
// into its image and does not move; other streams fill the block that belongs to the stream, which
// later calls can reuse.
void* FlReadChunkData(FlStream* stream, int64_t n)
{
    FlFrame* frame = stream->current;
    if (n < 0 || static_cast<uint64_t>(n) > IffUnsignedRoom(stream, frame->size, frame->count) ||
        !IffBytesPresent(stream, n))
        return IffStoreNull(kFlInvalidSize);
    if (FlIsMemory(stream))
        return stream->image + frame->position;
    bool complete = false;
    void* block =
        IffReadGrowing(stream, n, [stream](void*, size_t length) { return FlChunkBlock(stream, length, true); }, complete);
    return complete ? block : nullptr;
}

void* FlReadChunk(FlStream* stream, uint32_t* tag, int64_t* size)
{
    if (!stream->current->outer)
        return IffStoreNull(kFlChunkAtTopLevel);
    uint32_t readTag = 0;
    int64_t readSize = 0;
    // When a group is met, its header stays pending, so the caller can go on with FlEnterGroup.
    if (FlReadChunkHeader(stream, &readTag, &readSize) != kFlPlainChunk)
        return nullptr;
    void* data = FlReadChunkData(stream, readSize);
    if (tag)
        *tag = readTag;
    if (size)
        *size = readSize;
    // Skipping the rest of the chunk can store an error of its own; the reason for missing data is
    // put back afterwards.
    const int32_t error = FlGetError();
    FlSkipChunk(stream);
    if (!data && error)
        FlSetError(error);
    return data;
}

// Unlike FlReadChunk, this copies the data even from a memory stream, into a block the caller owns
// and frees with ZevFree. The tag and size are set only on success.
void* FlReadChunkAlloc(FlStream* stream, uint32_t* tag, int64_t* size)
{
    if (!stream->current->outer)
        return IffStoreNull(kFlChunkAtTopLevel);
    uint32_t readTag = 0;
    int64_t readSize = 0;
    if (FlReadChunkHeader(stream, &readTag, &readSize) != kFlPlainChunk)
        return nullptr;
    if (readSize < 0 || !IffBytesPresent(stream, readSize)) {
        FlSkipChunk(stream);
        return IffStoreNull(kFlInvalidSize);
    }
    bool complete = false;
    void* block = IffReadGrowing(
        stream, readSize, [](void* old, size_t length) { return ZevRealloc(old, length); }, complete);
    if (!complete) {
        ZevFree(block);
        const int32_t error = FlGetError();
        FlSkipChunk(stream);
        FlSetError(error);
        return nullptr;
    }
    if (tag)
        *tag = readTag;
    if (size)
        *size = readSize;
    FlSkipChunk(stream);
    return block;
}

int FlEnterGroup(FlStream* stream, uint32_t* groupTag, uint32_t* type)
{
    FlFrame* frame = stream->current;
    // Reading a group header here would mix with the chunk still being written.
    if (frame->tag != 0 && (frame->flags & kFlBeingWritten))
        return IffStore(kFlChunkOpen);
    const int status = FlReadChunkHeader(stream, nullptr, nullptr);
    if (status == kFlPlainChunk)
        return kFlNotAGroup;
    if (status == kFlNothingRead && !frame->outer) {
        FlSetError(0);
        return kFlEndOfLevel;
    }
    if (status != kFlGroupHeader)
        return status;
    // The limit is tested before the push, so the frames stay as they were when a group is nested
    // too deeply.
    if (frame->depth >= kIffMaxDepth)
        return IffStore(kFlUnsupported);
    // The group's tag and type stay in the old frame, which is now the outer one; FlLeaveGroup and
    // FlEndGroup look for them there.
    FlPushFrame(stream);
    if (groupTag)
        *groupTag = frame->tag;
    if (type)
        *type = frame->type;
    return 0;
}

// Closes the level being read and puts the stream behind the group, however much of it was read.
int FlLeaveGroup(FlStream* stream)
{
    FlFrame* frame = stream->current;
    FlFrame* outer = frame->outer;
    if (!outer) {
        frame->tag = 0;
        return 0;
    }
    if (outer->tag == 0) {
        FlPopFrame(stream);
        stream->current->tag = 0;
        return 0;
    }
    if (outer->size >= 0) {
        // The outer position still stands behind the type, so position 12 and size 100 lead to
        // 108. The seek comes before the pop, because FlPopFrame takes over the position of the
        // inner frame.
        const int64_t target = IffAdd(stream, outer->position, outer->size - 4);
        frame->tag = 0;
        const int moved = FlSeek(stream, target, 0);
        FlPopFrame(stream);
        stream->current->tag = 0;
        return moved;
    }
    // Without a known size the end has to be found by walking the chunks. Nested groups are
    // entered and left by recursion, and the pending header tells FlEnterGroup which group is
    // meant.
    int status = 0;
    while (status == 0) {
        status = FlReadChunkHeader(stream, nullptr, nullptr);
        if (status == kFlPlainChunk)
            status = FlSkipChunk(stream);
        else if (status == kFlGroupHeader) {
            status = FlEnterGroup(stream, nullptr, nullptr);
            if (status == 0)
                status = FlLeaveGroup(stream);
        }
    }
    if (status == kFlEndOfLevel) {
        // An EOVC record may follow a group of deferred size and is swallowed with it. Bytes that
        // are something else go back, since they begin the next chunk.
        unsigned char after[16];
        const size_t length = static_cast<size_t>(IffHeaderLength(stream));
        const size_t got = FlRead(stream, after, length);
        if (got > 0 && !(got >= 4 && IffBig32(after) == kIffEovc))
            FlUnread(stream, after, got);
    }
    FlPopFrame(stream);
    stream->current->tag = 0;
    return status == kFlEndOfLevel ? 0 : status;
}

int FlSkipGroup(FlStream* stream)
{
    if (FlEnterGroup(stream, nullptr, nullptr) != 0)
        return FlGetError();
    return FlLeaveGroup(stream);
}

int FlBeginChunk(FlStream* stream, uint32_t tag, int64_t size)
{
    FlFrame* frame = stream->current;
    // Set before FlTagCheck, which uses it to tell a chunk being written from one being read.
    frame->flags |= kFlBeingWritten;
    if (const int checked = FlTagCheck(stream, tag, size)) {
        frame->tag = 0;
        return checked;
    }
    // The tag stays 0 until the header is written, so a failure in between leaves no open chunk
    // behind.
    frame->tag = 0;
    if (const int placement = IffCheckPlacement(stream))
        return placement;
    const int64_t headerLength = IffHeaderLength(stream);
    int64_t declared = frame->size;
    if (declared < 0) {
        // A negative size asks for a deferred one: seekable streams have the size field patched at
        // the end, and non-seekable ones mark the end with a record.
        declared = IffSentinel(stream, FlIsNonSeekable(stream) ? 2 : 1);
    } else if (!IffOuterRoomAllows(stream, frame->outer, declared + headerLength)) {
        return IffStore(kFlTooLarge);
    }
    frame->size = declared;
    frame->count = 0;
    unsigned char header[16];
    const int64_t length = IffEncodeHeader(stream, header, tag, declared);
    if (FlWrite(stream, header, static_cast<size_t>(length)) != static_cast<size_t>(length))
        return FlGetError() ? FlGetError() : IffStore(kFlSystemError);
    frame->tag = tag;
    return 0;
}

int64_t FlWriteLimited(FlStream* stream, const void* data, int64_t n)
{
    FlFrame* frame = stream->current;
    // A write that does not fit is refused as a whole, not cut short like a read, so nothing of it
    // reaches the stream.
    if (n < 0 || frame->tag == 0 || static_cast<uint64_t>(n) > IffUnsignedRoom(stream, frame->size, frame->count)) {
        FlSetError(kFlTooLarge);
        return 0;
    }
    const int64_t written = static_cast<int64_t>(FlWrite(stream, data, static_cast<size_t>(n)));
    frame->count = IffAdd(stream, frame->count, written);
    return written;
}

// Closes the open chunk. One being read is skipped; one being written is padded, and its deferred
// size is settled. The frame is reset even when this fails.
int FlEndChunk(FlStream* stream)
{
    FlFrame* frame = stream->current;
    if (frame->tag == 0)
        return 0;
    if (!(frame->flags & kFlBeingWritten))
        return FlSkipChunk(stream);
    int result = 0;
    const int64_t count = frame->count;
    if (frame->size < 0) {
        // Deferred chunks are padded to the alignment and then to 4 or 8 bytes. In the 32-bit
        // width 5 bytes with mask 1 go to 6 and then to 8, while the size field gets the unpadded
        // 5.
        const int64_t multiple = IffWide(stream) ? 7 : 3;
        int64_t padded = IffAlignUp(IffAlignUp(count, frame->alignMask), multiple);
        if (IffWide(stream) && IffIsGroup(frame))
            padded = count;
        if (!IffWriteZeros(stream, padded - count)) {
            result = FlGetError() ? FlGetError() : IffStore(kFlSystemError);
        } else if (frame->size == IffSentinel(stream, 1)) {
            const int sizeBytes = IffSizeBytes(stream);
            unsigned char field[8];
            IffPutSize(stream, field, count);
            if (FlIsMemory(stream)) {
                // Counts back from the end over the padded data and the size field. A 32-bit
                // header at 0 with data padded to 16 gives 16 - 8 - 4 = 4, just behind the tag.
                const int64_t at = frame->position - padded - sizeBytes;
                if (at >= 0 && at + sizeBytes <= stream->imageCapacity)
                    std::memcpy(stream->image + at, field, static_cast<size_t>(sizeBytes));
                else
                    result = IffStore(kFlSystemError);
            } else {
                // Going back over the padded data and the field, writing the field and going
                // forward again ends at the starting position; the count is put back because the
                // detour is not chunk data.
                const int64_t keepCount = frame->count;
                const bool patched = FlSeek(stream, -(padded + sizeBytes), 1) == 0 &&
                                     FlWrite(stream, field, static_cast<size_t>(sizeBytes)) ==
                                         static_cast<size_t>(sizeBytes) &&
                                     FlSeek(stream, padded, 1) == 0;
                frame->count = keepCount;
                if (!patched)
                    result = IffStore(kFlSystemError);
            }
        } else if (frame->size == IffSentinel(stream, 2) && !IffIsGroup(frame)) {
            unsigned char record[16];
            const int64_t length = IffEncodeHeader(stream, record, kIffEovc, IffSentinel(stream, 0));
            if (FlWrite(stream, record, static_cast<size_t>(length)) != static_cast<size_t>(length))
                result = FlGetError() ? FlGetError() : IffStore(kFlSystemError);
        }
    } else if (count != frame->size) {
        result = IffStore(kFlInvalidSize);
    } else if (!IffWriteZeros(stream, IffAlignUp(frame->size, frame->alignMask) - count)) {
        result = FlGetError() ? FlGetError() : IffStore(kFlSystemError);
    }
    frame->flags &= ~kFlBeingWritten;
    frame->tag = 0;
    frame->size = 0;
    frame->count = 0;
    return result;
}

int FlWriteChunk(FlStream* stream, uint32_t tag, int64_t size, const void* data)
{
    // FlBeginChunk would read a negative size as deferred, so it is refused before that.
    if (size < 0)
        return IffStore(kFlInvalidSize);
    if (const int begun = FlBeginChunk(stream, tag, size))
        return begun;
    if (size > 0 && FlWriteLimited(stream, data, size) != size)
        return FlGetError() ? FlGetError() : IffStore(kFlSystemError);
    return FlEndChunk(stream);
}

int FlWritePrefixedChunk(FlStream* stream, uint32_t tag, int64_t size, const void* data, int32_t prefix)
{
    // The size includes the prefix: with size 12 the four prefix bytes are followed by 8 bytes of
    // data.
    if (size < 4)
        return IffStore(kFlInvalidSize);
    if (const int begun = FlBeginChunk(stream, tag, size))
        return begun;
    // The prefix is the one field stored in host byte order.
    if (FlWriteLimited(stream, &prefix, 4) != 4 || (size > 4 && FlWriteLimited(stream, data, size - 4) != size - 4))
        return FlGetError() ? FlGetError() : IffStore(kFlSystemError);
    return FlEndChunk(stream);
}

int FlBeginGroup(FlStream* stream, uint32_t groupTag, uint32_t type)
{
    // The first character of a type must be 7-bit; with its top bit set the value would be
    // negative.
    if (static_cast<int32_t>(type) < 0)
        return IffStore(kFlNegativeType);
    if (stream->current->depth >= kIffMaxDepth)
        return IffStore(kFlUnsupported);
    // The length of a group is unknown until its members are written, so its size is deferred and
    // settled by FlEndGroup.
    if (const int begun = FlBeginChunk(stream, groupTag, -1))
        return begun;
    if (!IffIsGroup(stream->current)) {
        // A plain tag has opened an ordinary chunk by now. It is closed first, and the error is
        // stored afterwards so that closing cannot overwrite it.
        FlEndChunk(stream);
        return IffStore(kFlInvalidArguments);
    }
    unsigned char typeBytes[4];
    IffPutBig32(typeBytes, type);
    if (FlWriteLimited(stream, typeBytes, 4) != 4)
        return FlGetError() ? FlGetError() : IffStore(kFlSystemError);
    stream->current->type = type;
    // The level is pushed after the type is written, because FlPushFrame expects the position
    // behind the type.
    FlPushFrame(stream);
    return 0;
}

int FlEndGroup(FlStream* stream)
{
    FlFrame* frame = stream->current;
    FlFrame* outer = frame->outer;
    if (!outer) {
        frame->tag = 0;
        return 0;
    }
    if (outer->tag != 0 && (outer->flags & kFlBeingWritten)) {
        // The size field cannot be patched on such a stream, so a GEND record inside the group
        // marks its end.
        if (outer->size < 0 && FlIsNonSeekable(stream)) {
            unsigned char record[16];
            const int64_t length = IffEncodeHeader(stream, record, kIffGend, 0);
            if (FlWrite(stream, record, static_cast<size_t>(length)) != static_cast<size_t>(length)) {
                FlPopFrame(stream);
                return FlGetError() ? FlGetError() : IffStore(kFlSystemError);
            }
        }
        // The pop adds the bytes written inside to the group's count and makes its frame current,
        // which FlEndChunk needs to pad the group and fill in its size.
        FlPopFrame(stream);
        return FlEndChunk(stream);
    }
    return FlLeaveGroup(stream);
}

// Gives the caller a place to fill directly, in the image or in the stream's block, and moves
// nothing until FlWriteOutput. The 8 bytes beyond the request leave room for padding.
void* FlReserveOutput(FlStream* stream, int64_t n)
{
    if (n < 0)
        return IffStoreNull(kFlInvalidSize);
    stream->reserved = n;
    if (FlIsMemory(stream)) {
        const int64_t position = stream->current->position;
        if (position + n + 8 > stream->imageCapacity) {
            stream->reserved = 0;
            return IffStoreNull(kFlInvalidSize);
        }
        return stream->image + position;
    }
    void* block = FlChunkBlock(stream, static_cast<size_t>(n) + 8, false);
    if (!block)
        stream->reserved = 0;
    return block;
}

int FlWriteOutput(FlStream* stream, int64_t n)
{
    stream->highWater = 0;
    if (n < 0)
        return 0;
    // Up to 8 bytes more than reserved are allowed, as the padding added by FlCommitChunk lies in
    // the spare room. A count of 0 stands for the full reservation, and a negative one writes
    // nothing.
    if (n > stream->reserved + 8)
        return IffStore(kFlInvalidSize);
    if (n == 0)
        n = stream->reserved;
    if (FlIsMemory(stream)) {
        int64_t& position = stream->current->position;
        position += n;
        stream->highWater = std::max(stream->highWater, position);
        stream->size = std::max(stream->size, position);
        return 0;
    }
    if (FlWrite(stream, stream->chunkBlock, static_cast<size_t>(n)) != static_cast<size_t>(n))
        return FlGetError() ? FlGetError() : IffStore(kFlSystemError);
    return 0;
}

// Prepares a chunk in place: it writes the header and returns the address behind it for the caller
// to fill, after which FlCommitChunk sends it out. The check by FlTagCheck sets the alignment that
// the commit uses.
void* FlReserveChunk(FlStream* stream, uint32_t tag, int64_t size)
{
    FlFrame* frame = stream->current;
    if (frame->tag != 0)
        return IffStoreNull(kFlChunkOpen);
    if (size < 0)
        return IffStoreNull(kFlInvalidSize);
    const int checked = FlTagCheck(stream, tag, size);
    // The tag is cleared because the chunk does not count as open while it is only reserved.
    frame->tag = 0;
    frame->size = 0;
    if (checked || IffCheckPlacement(stream))
        return nullptr;
    const int64_t headerLength = IffHeaderLength(stream);
    // As when beginning a chunk, a group of deferred size does not limit.
    if (!IffOuterRoomAllows(stream, frame->outer, IffAlignUp(size, frame->alignMask) + headerLength))
        return IffStoreNull(kFlTooLarge);
    auto* block = static_cast<unsigned char*>(FlReserveOutput(stream, size + headerLength));
    if (!block)
        return nullptr;
    IffEncodeHeader(stream, block, tag, size);
    return block + headerLength;
}

// Sends the reserved chunk with the number of bytes really used, at most the reserved size. 0
// means the full size, and a negative number gives the chunk up.
int FlCommitChunk(FlStream* stream, int64_t actual)
{
    if (actual < 0)
        return 0;
    const int64_t headerLength = IffHeaderLength(stream);
    if (actual + headerLength > stream->reserved)
        return IffStore(kFlInvalidSize);
    const int64_t reservedSize = stream->reserved - headerLength;
    if (actual == 0)
        actual = reservedSize;
    auto* block = static_cast<unsigned char*>(FlIsMemory(stream) ? stream->image + stream->current->position
                                                                  : stream->chunkBlock);
    // The header holds the reserved size, so it needs changing only when fewer bytes are used.
    if (actual != reservedSize)
        IffPutSize(stream, block + (IffWide(stream) ? 8 : 4), actual);
    // With 10 bytes reserved, 5 used and mask 1, the 32-bit total is 6 + 8 = 14, and the one byte
    // of padding is cleared.
    const int64_t total = IffAlignUp(actual, stream->current->alignMask) + headerLength;
    std::memset(block + headerLength + actual, 0, static_cast<size_t>(total - headerLength - actual));
    stream->current->count += total;
    return FlWriteOutput(stream, total);
}

// Opens a gap at the current position of a memory image, or removes bytes there, and corrects the
// sizes of the open chunks around it. The returned address is that of the current position.
void* FlResize(FlStream* stream, int64_t delta)
{
    if (!FlIsMemory(stream))
        return IffStoreNull(kFlInvalidArguments);
    FlFrame* frame = stream->current;
    if (frame->tag != 0 && delta != 0) {
        // Inside a chunk the amount is rounded away from zero to the alignment, so -3 with mask 1
        // removes 4 bytes.
        const int64_t magnitude = IffAlignUp(delta < 0 ? -delta : delta, frame->alignMask);
        delta = delta < 0 ? -magnitude : magnitude;
    }
    const int64_t position = frame->position;
    const int64_t highWater = std::max(stream->highWater, position);
    // The image never grows: a gap must fit the room past the data.
    if (delta > 0 && highWater + delta > stream->imageCapacity)
        return IffStoreNull(kFlInvalidSize);
    if (delta < 0 && position - delta > highWater)
        return IffStoreNull(kFlInvalidSize);
    // Source and target overlap, hence memmove. With position 20 and data up to 50, a delta of 4
    // moves 30 bytes to 24, and a delta of -4 moves the 26 bytes from 24 down to 20.
    if (delta > 0)
        std::memmove(stream->image + position + delta, stream->image + position, static_cast<size_t>(highWater - position));
    else if (delta < 0)
        std::memmove(stream->image + position, stream->image + position - delta,
                     static_cast<size_t>(highWater - position + delta));
    stream->highWater = highWater + delta;
    if (stream->size != 134217728)
        stream->size = stream->highWater;
    const int sizeBytes = IffSizeBytes(stream);
    // The enclosing chunks grow or shrink by the same amount, so their sizes and their size fields
    // in the image change together. Deferred sizes are passed over, as FlEndChunk fills them in
    // later.
    for (FlFrame* level = frame; level; level = level->outer) {
        if (level->tag == 0 || level->size < 0)
            continue;
        level->size += delta;
        level->end += delta;
        const int64_t field = IffDataStart(level) - sizeBytes;
        if (field >= 0 && field + sizeBytes <= stream->imageCapacity)
            IffPutSize(stream, reinterpret_cast<unsigned char*>(stream->image) + field, level->size);
    }
    return stream->image + position;
}

// Closes what is still open from the innermost level outwards and returns the first error. Without
// finish, the frames are only released. The top frame stays in both cases.
int FlFinishAndPopFrames(FlStream* stream, bool finish)
{
    int first = 0;
    while (finish) {
        FlFrame* frame = stream->current;
        // The open chunk has to end before its group, because FlEndGroup drops the frame that
        // knows about it.
        if (frame->tag != 0 && (frame->flags & kFlBeingWritten)) {
            if (const int ended = FlEndChunk(stream)) {
                first = ended;
                break;
            }
        }
        if (!stream->current->outer)
            break;
        if (const int ended = FlEndGroup(stream)) {
            first = ended;
            break;
        }
    }
    // Frees the levels left over when closing stopped early or was not asked for.
    while (stream->current->outer)
        FlPopFrame(stream);
    return first;
}
