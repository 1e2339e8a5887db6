/*
 * Walks a file level by level and hands its chunks and groups to a handler object or to plain
 * callbacks, copies chunks and groups from one file to another, and decodes single values from
 * chunk data. The walk reads a header, reports it, skips what was left unread, and calls itself
 * for a nested group. A handler takes precedence over the callbacks, and the kind set on it
 * chooses which of its callbacks are used.
 */
#include "scene/formats/iff/aw_iff_file.h"

#include "scene/formats/iff/iff_engine.h"

#include <cstdio>

awIffHandler::~awIffHandler() = default;
// The defaults answer 0, which lets Parse go on; a chunk left unread is then skipped.
int awIffHandler::Callback1(awIffFile*, awIffTag, awIffTag) { return 0; }
int awIffHandler::Callback2(awIffFile*, awIffTag, awIffTag) { return 0; }
int awIffHandler::Callback3(awIffFile*, awIffTag, int32_t) { return 0; }
int awIffHandler::Callback4(awIffFile*, awIffTag, awIffTag) { return 0; }
int awIffHandler::Callback5(awIffFile*, awIffTag, awIffTag) { return 0; }
int awIffHandler::Callback6(awIffFile*, awIffTag, int32_t) { return 0; }
int awIffHandler::Callback7(awIffFile*, awIffTag, awIffTag) { return 0; }
int awIffHandler::Callback8(awIffFile*, awIffTag, awIffTag) { return 0; }
int awIffHandler::Callback9(awIffFile*, awIffTag, int32_t) { return 0; }
int awIffHandler::Callback10(awIffFile*, awIffTag, awIffTag) { return 0; }
int awIffHandler::Callback11(awIffFile*, awIffTag, awIffTag) { return 0; }
int awIffHandler::Callback12(awIffFile*, awIffTag, int32_t) { return 0; }

// Accepts 1 to 4 and answers the kind less one, so 3 gives 2. A value outside the range leaves the
// old kind in place, stores an error and answers -1.
int awIffHandler::SetKind(int kind)
{
    if (!(kind > 0 && kind < 5)) {
        std::fprintf(stderr, "%s:%d assertion failed (%s)\n", __FILE__, __LINE__, "i>0 && i<5");
        FlSetError(kFlInvalidArguments);
        return -1;
    }
    fKind = kind;
    return kind - 1;
}

int awIffHandler::ListOrCatalogue(awIffFile* file, awIffTag groupTag, awIffTag type)
{
    // The kinds take the callbacks in threes, in the order list, form, chunk: kind 1 uses 1 to 3,
    // kind 2 uses 4 to 6, kind 3 uses 7 to 9 and kind 4 uses 10 to 12. FormOrProperty and Chunk
    // follow the same scheme.
    switch (fKind) {
    case 2: return Callback4(file, groupTag, type);
    case 3: return Callback7(file, groupTag, type);
    case 4: return Callback10(file, groupTag, type);
    default: return Callback1(file, groupTag, type);
    }
}

int awIffHandler::FormOrProperty(awIffFile* file, awIffTag groupTag, awIffTag type)
{
    switch (fKind) {
    case 2: return Callback5(file, groupTag, type);
    case 3: return Callback8(file, groupTag, type);
    case 4: return Callback11(file, groupTag, type);
    default: return Callback2(file, groupTag, type);
    }
}

int awIffHandler::Chunk(awIffFile* file, awIffTag tag, int32_t size)
{
    switch (fKind) {
    case 2: return Callback6(file, tag, size);
    case 3: return Callback9(file, tag, size);
    case 4: return Callback12(file, tag, size);
    default: return Callback3(file, tag, size);
    }
}

namespace {

bool AwIffIsFormOrProperty(awIffTag tag)
{
    // The fourth character is shifted out, so FORM, FOR4 and FOR8 compare equal here.
    const uint32_t prefix = tag.Value() >> 8;
    return prefix == (awIffTag('F', 'O', 'R', ' ').Value() >> 8) || prefix == (awIffTag('P', 'R', 'O', ' ').Value() >> 8);
}

} // namespace

// Handles one level and recurses for the groups in it. kFlEndOfLevel is the normal result; another
// value stops the outer levels too, and the stream then stays inside the group where the walk
// ended.
int awIffFileWidth::Parse()
{
    int result = 0;
    for (;;) {
        awIffTag tag;
        int32_t size = 0;
        const int status = ReadChunkHeader(&tag, &size);
        if (status == kFlPlainChunk) {
            int answer = 0;
            if (fHandler)
                answer = fHandler->Chunk(this, tag, size);
            else if (fChunkCallback)
                answer = fChunkCallback(this, tag, size);
            // A nonzero answer ends the walk before the chunk is skipped, so the chunk is still
            // the current one for the caller.
            if (answer != 0) {
                result = answer;
                break;
            }
            if (const int skipped = SkipChunk()) {
                result = skipped;
                break;
            }
            continue;
        }
        if (status == kFlEndOfLevel) {
            // The end of a level is reported as a chunk GEND of size 0, whether or not the file
            // holds such a record. The answer is not looked at.
            const awIffTag end('G', 'E', 'N', 'D');
            if (fHandler)
                fHandler->Chunk(this, end, 0);
            else if (fChunkCallback)
                fChunkCallback(this, end, 0);
            result = kFlEndOfLevel;
            break;
        }
        // An empty read at the outermost level is the end of the file rather than a failure, so
        // the stored error is cleared.
        if (status == kFlNothingRead && !fStream->current->outer) {
            FlSetError(0);
            result = kFlEndOfLevel;
            break;
        }
        if (status != kFlGroupHeader) {
            result = status;
            break;
        }
        awIffTag groupTag;
        awIffTag type;
        if (const int entered = EnterGroup(&groupTag, &type)) {
            result = entered;
            break;
        }
        const bool form = AwIffIsFormOrProperty(groupTag);
        if (fHandler) {
            if (form)
                fHandler->FormOrProperty(this, groupTag, type);
            else
                fHandler->ListOrCatalogue(this, groupTag, type);
        } else {
            // A missing callback counts as answering 0.
            awIffGroupCallback callback = form ? fFormCallback : fListCallback;
            const int answer = callback ? callback(this, groupTag, type) : 0;
            if (answer != 0) {
                result = answer;
                break;
            }
        }
        const int inner = Parse();
        if (inner != kFlEndOfLevel) {
            result = inner;
            break;
        }
        // The inner walk stops at the end of its level but stays in it; leaving the group makes
        // the next header read belong to this level again.
        if (const int left = LeaveGroup()) {
            result = left;
            break;
        }
    }
    // A nonzero answer from a callback becomes the stored error, except for the two codes that
    // mean an orderly end.
    if (result != kFlEndOfLevel && result != kFlQuietStop)
        FlSetError(result);
    return result;
}

// Copies one item, a plain chunk or a whole group, and answers 0 for it, so the caller repeats the
// call until kFlEndOfLevel. An error inside a group is returned at once, with the groups on both
// sides still entered.
int awIffFile4::Copy(awIffFile4* source, awIffFile4* destination)
{
    awIffTag tag;
    int32_t size = 0;
    if (const void* data = source->ReadChunk(&tag, &size))
        return destination->WriteChunk(tag, size, data);
    awIffTag groupTag;
    awIffTag type;
    const int entered = source->EnterGroup(&groupTag, &type);
    if (entered == kFlEndOfLevel || entered == kFlNotAGroup)
        return kFlEndOfLevel;
    if (entered != 0)
        return entered;
    if (const int begun = destination->BeginGroup(groupTag, type))
        return begun;
    int copied = 0;
    // The recursive call copies one member of the group at a time; the empty body is enough
    // because the condition does the work.
    while ((copied = Copy(source, destination)) == 0) {
    }
    if (copied != kFlEndOfLevel)
        return copied;
    if (const int ended = destination->EndGroup())
        return ended;
    return source->LeaveGroup();
}

// The decoders return the advanced cursor, or null when too few bytes remain, without changing the
// count. Null is accepted as a cursor and gives null again, so calls can be chained and checked
// once at the end. A null value pointer steps over the field.
const unsigned char* awIffDecodeBool(const unsigned char* cursor, int* remaining, bool* value)
{
    if (!cursor || !remaining || *remaining < 1)
        return nullptr;
    // Only the byte 1 counts as true; 2 or 255 gives false.
    if (value)
        *value = cursor[0] == 1;
    *remaining -= 1;
    return cursor + 1;
}

const unsigned char* awIffDecodeInt32(const unsigned char* cursor, int* remaining, int32_t* value)
{
    if (!cursor || !remaining || *remaining < 4)
        return nullptr;
    // The most significant byte comes first: 00 00 01 02 gives 258.
    if (value)
        *value = static_cast<int32_t>((uint32_t(cursor[0]) << 24) | (uint32_t(cursor[1]) << 16) |
                                      (uint32_t(cursor[2]) << 8) | uint32_t(cursor[3]));
    *remaining -= 4;
    return cursor + 4;
}

const unsigned char* awIffDecodeByte(const unsigned char* cursor, int* remaining, unsigned char* value)
{
    if (!cursor || !remaining || *remaining < 1)
        return nullptr;
    if (value)
        *value = cursor[0];
    *remaining -= 1;
    return cursor + 1;
}
