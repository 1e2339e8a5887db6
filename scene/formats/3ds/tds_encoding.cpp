/*
 * Encodes and decodes the basic values of 3DS chunks at the current file's position. Numbers,
 * texts and the compound records are built from two checked byte transfers, which push an error
 * when fewer bytes move than asked. Reads are served from the toolkit's in-memory window when it
 * holds the whole value or text, and fall back to ordinary reads otherwise. The typed functions
 * return no status, so multi-field code asks ThreeDsErrorsPending between fields and stops at the
 * first failure. Matching read and write functions must keep the same field order and widths.
 */
#include "scene/formats/3ds/tds_encoding.h"

#include "scene/formats/3ds/tds_toolkit.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_file.h"

#include <cstring>

namespace {

// Values go through memcpy: the host is little-endian, so the conversion
// steps are plain copies.
bool WriteValueBytes(const void* data, uint32_t size)
{
    // A short count is a failure even if some bytes went out; the position is not moved back.
    if (ThreeDsWriteCurrent(data, size) != size) {
        ThreeDsPushError(ERR_WRITING_FILE);
        return false;
    }
    return true;
}

bool ReadValueBytes(void* data, uint32_t size)
{
    // The buffer is cleared so that a partial read never shows: if 2 of 4 bytes arrive, the value
    // is 0 and not half a number.
    if (ThreeDsReadCurrent(data, size) != size) {
        memset(data, 0, size);
        ThreeDsPushError(ERR_READING_FILE);
        return false;
    }
    return true;
}

// The success flag is dropped here, so callers learn of a failure only from the error list. The
// type of the argument alone decides how many bytes are written.
template <typename T>
void WriteValue(T value)
{
    WriteValueBytes(&value, sizeof(T));
}

template <typename T>
T ReadValue()
{
    T value;
    // Straight out of the window when it holds the value: a fixed-size copy.
    if (const uint8_t* held = ThreeDsTakeWindowBytes(sizeof(T))) {
        memcpy(&value, held, sizeof(T));
        return value;
    }
    ReadValueBytes(&value, sizeof(T));
    return value;
}

// The length of the text at the position when the reading window holds it
// and its NUL within size bytes; -1 otherwise (or with an error pending),
// and the text is read byte by byte. text: where it stands in the window.
int64_t WindowTextLength(uint32_t size, const char** text)
{
    // Peeking does not move the position; a caller that uses the text must then take length + 1
    // bytes to step over it and its NUL.
    uint64_t held = 0;
    const uint8_t* bytes = ThreeDsPeekWindowBytes(&held);
    if (!bytes || ThreeDsErrorsPending())
        return -1;
    // The search stops at the smaller of size and the bytes held, so a NUL beyond the caller's
    // limit counts as not found and the slow path reports the error.
    const void* end = memchr(bytes, 0, size < held ? size : held);
    if (!end)
        return -1;
    *text = reinterpret_cast<const char*>(bytes);
    return static_cast<const uint8_t*>(end) - bytes;
}

// Reads a text one byte at a time; false when size bytes came without NUL
// (or a read failed).
bool ReadTextBytes(char* buffer, uint32_t size)
{
    if (size == 0)
        return true;
    const char* text = nullptr;
    if (const int64_t length = WindowTextLength(size, &text); length >= 0) {
        // The length leaves out the NUL, hence the + 1 in both steps. The result fits the buffer,
        // as the NUL was found within size bytes.
        memcpy(buffer, text, size_t(length) + 1);
        ThreeDsTakeWindowBytes(uint64_t(length) + 1);
        return true;
    }
    // Gives the buffer a terminator before the first read, though a text that fills all size bytes
    // without a NUL overwrites it.
    buffer[0] = '\0';
    for (uint32_t i = 0; i < size; ++i) {
        buffer[i] = char(ThreeDsReadU8());
        if (ThreeDsErrorsPending())
            return false;
        if (buffer[i] == '\0')
            return true;
    }
    ThreeDsPushError(ERR_READING_FILE);
    return false;
}

}  // namespace

void ThreeDsWriteU8(uint8_t value) { WriteValue(value); }
// Returns the number of bytes written, 1 or 0, for callers that keep a running total.
int ThreeDsWriteU8Counted(uint8_t value) { return WriteValueBytes(&value, 1) ? 1 : 0; }
uint8_t ThreeDsReadU8() { return ReadValue<uint8_t>(); }
int8_t ThreeDsReadI8() { return ReadValue<int8_t>(); }
void ThreeDsWriteI16(int16_t value) { WriteValue(value); }
void ThreeDsWriteU16(uint16_t value) { WriteValue(value); }
int16_t ThreeDsReadI16() { return ReadValue<int16_t>(); }
uint16_t ThreeDsReadU16() { return ReadValue<uint16_t>(); }
void ThreeDsWriteI32(int32_t value) { WriteValue(value); }
void ThreeDsWriteU32(uint32_t value) { WriteValue(value); }
int32_t ThreeDsReadI32() { return ReadValue<int32_t>(); }
uint32_t ThreeDsReadU32() { return ReadValue<uint32_t>(); }
void ThreeDsWriteF32(float value) { WriteValue(value); }
float ThreeDsReadF32() { return ReadValue<float>(); }
void ThreeDsWriteF64(double value) { WriteValue(value); }
double ThreeDsReadF64() { return ReadValue<double>(); }

void ThreeDsWriteBytes(uint32_t count, const void* data)
{
    // A zero count or a pending error makes this do nothing, and on the reading side the caller's
    // buffer is then left unchanged.
    if (count && !ThreeDsErrorsPending())
        WriteValueBytes(data, count);
}

void ThreeDsReadBytes(uint32_t count, void* data)
{
    if (count && !ThreeDsErrorsPending())
        ReadValueBytes(data, count);
}

void ThreeDsSkipBytes(uint32_t count)
{
    // Read through, so that skipping past the end fails as reading does.
    uint8_t scratch[4096];
    while (count && !ThreeDsErrorsPending()) {
        // The last step is the remainder: 10000 bytes go as 4096, 4096 and 1808. A failed step
        // ends the loop through the error check.
        const uint32_t step = count < sizeof(scratch) ? count : uint32_t(sizeof(scratch));
        ReadValueBytes(scratch, step);
        count -= step;
    }
}

void ThreeDsWriteString(const char* text)
{
    // A null text is written like an empty one, as a single NUL.
    if (text)
        for (const char* c = text; *c; ++c)
            ThreeDsWriteU8(uint8_t(*c));
    ThreeDsWriteU8(0);
}

void ThreeDsWriteFixedString(const char* text, uint32_t size)
{
    if (size == 0)
        return;
    uint32_t written = 0;
    // Stopping at size - 1 leaves room for the NUL. With size 5, "abcdef" gives "abcd" and one
    // NUL, while "ab" is followed by three NULs.
    if (text)
        for (const char* c = text; *c && written < size - 1; ++c, ++written)
            ThreeDsWriteU8(uint8_t(*c));
    for (; written < size; ++written) {
        ThreeDsWriteU8(0);
        if (ThreeDsErrorsPending())
            return;
    }
}

void ThreeDsReadString(char* buffer, uint32_t size)
{
    if (!buffer || size == 0)
        return;
    ReadTextBytes(buffer, size);
}

// On success the caller owns the new block, and whatever *out held before is overwritten without
// being freed. On failure *out is left as it was, so callers should set it beforehand.
void ThreeDsReadStringCopy(char** out, uint32_t limit)
{
    if (!out) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    const char* text = nullptr;
    if (const int64_t length = WindowTextLength(limit + 1, &text); length >= 0) {
        // Copied straight from the window, as the buffer would hold it.
        *out = ThreeDsStrDup(text);
        // The text points into the window, so it is copied before the position moves past it.
        ThreeDsTakeWindowBytes(uint64_t(length) + 1);
        return;
    }
    char* buffer = static_cast<char*>(ZevMalloc(size_t(limit) + 1));
    // One byte more than limit is allowed for the NUL. With limit 10, a text of 10 characters
    // passes, and 11 bytes without a NUL fail.
    if (!ReadTextBytes(buffer, limit + 1)) {
        ZevFree(buffer);
        return;
    }
    *out = ThreeDsStrDup(buffer);
    ZevFree(buffer);
}

void ThreeDsReadFixedString(char* buffer, uint32_t size)
{
    if (!buffer || size == 0)
        return;
    if (!ReadTextBytes(buffer, size))
        return;
    // The rest of the field must be read to leave the position at its end. With size 10 and the
    // text "abc", 4 bytes are used and 6 more follow, which are kept in the buffer behind the NUL.
    uint32_t used = uint32_t(strlen(buffer)) + 1;
    for (uint32_t i = used; i < size && !ThreeDsErrorsPending(); ++i)
        buffer[i] = char(ThreeDsReadU8());
}

void ThreeDsReadFixedStringCopy(char** out, uint32_t limit)
{
    if (!out) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    char* buffer = static_cast<char*>(ZevMalloc(size_t(limit) + 1));
    ThreeDsReadFixedString(buffer, limit + 1);
    // The buffer holds a complete text only if the whole field was read, so an error leaves *out
    // unchanged.
    if (!ThreeDsErrorsPending())
        *out = ThreeDsStrDup(buffer);
    ZevFree(buffer);
}

// Six bytes in all: the low 16 bits of the id, then a 32-bit length that counts these six bytes
// too.
void ThreeDsWriteChunkHeader(uint32_t id, uint32_t length)
{
    ThreeDsWriteU16(uint16_t(id));
    if (!ThreeDsErrorsPending())
        ThreeDsWriteU32(length);
}

void ThreeDsReadChunkHeader(ThreeDsChunk* chunk, uint32_t* length)
{
    if (!chunk || !length) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    // If the id can't be read, the length keeps the caller's value, so it is meaningful only when
    // no error is pending.
    chunk->id = ThreeDsReadU16();
    if (!ThreeDsErrorsPending())
        *length = ThreeDsReadU32();
}

void ThreeDsPatchChunkLength(uint32_t start, uint32_t end)
{
    // The length stands after the 2-byte id. For a chunk from 100 to 130 this stores 30 at
    // position 102 and returns to 130, where the next chunk begins.
    ThreeDsSeek(int64_t(start) + 2);
    ThreeDsWriteU32(end - start);
    ThreeDsSeek(end);
}

void ThreeDsWritePoint(const ThreeDsPoint* point)
{
    const float values[3] = {point->x, point->y, point->z};
    for (float value : values) {
        ThreeDsWriteF32(value);
        if (ThreeDsErrorsPending())
            return;
    }
}

void ThreeDsReadPoint(ThreeDsPoint* point)
{
    float* values[3] = {&point->x, &point->y, &point->z};
    // The coordinate whose read fails becomes 0, and those after it keep what they held.
    for (float* value : values) {
        *value = ThreeDsReadF32();
        if (ThreeDsErrorsPending())
            return;
    }
}

void ThreeDsWriteTexVert(const ThreeDsTexVert* texVert)
{
    ThreeDsWriteF32(texVert->u);
    if (!ThreeDsErrorsPending())
        ThreeDsWriteF32(texVert->v);
}

void ThreeDsReadTexVert(ThreeDsTexVert* texVert)
{
    texVert->u = ThreeDsReadF32();
    // After a failure on u, v is not touched.
    if (!ThreeDsErrorsPending())
        texVert->v = ThreeDsReadF32();
}

void ThreeDsWriteFace(const ThreeDsFace* face)
{
    // A face takes 8 bytes: three vertex numbers and then the flags, 16 bits each.
    const uint16_t values[4] = {face->v1, face->v2, face->v3, face->flags};
    for (uint16_t value : values) {
        ThreeDsWriteU16(value);
        if (ThreeDsErrorsPending())
            return;
    }
}

void ThreeDsReadFace(ThreeDsFace* face)
{
    uint16_t* values[4] = {&face->v1, &face->v2, &face->v3, &face->flags};
    for (uint16_t* value : values) {
        *value = ThreeDsReadU16();
        if (ThreeDsErrorsPending())
            return;
    }
}

void ThreeDsWriteTrackHeader(const ThreeDsTrackHeader* header)
{
    // The header takes 14 bytes in the file, 2 for the flags and 4 for each other field; the
    // reserved values are written back as they were read.
    ThreeDsWriteU16(header->flags);
    if (!ThreeDsErrorsPending())
        ThreeDsWriteU32(header->reserved1);
    if (!ThreeDsErrorsPending())
        ThreeDsWriteU32(header->reserved2);
    if (!ThreeDsErrorsPending())
        ThreeDsWriteU32(header->keyCount);
}

void ThreeDsReadTrackHeader(ThreeDsTrackHeader* header)
{
    header->flags = ThreeDsReadU16();
    if (!ThreeDsErrorsPending())
        header->reserved1 = ThreeDsReadU32();
    if (!ThreeDsErrorsPending())
        header->reserved2 = ThreeDsReadU32();
    if (!ThreeDsErrorsPending())
        header->keyCount = ThreeDsReadU32();
}

namespace {

// The position in this array is the bit number in splineFlags: bit 0 is tension and bit 4 is
// easeFrom. Reader and writer both follow it, so reordering it would change the file layout.
float ThreeDsKeyHeader::*const kSplineValues[5] = {
    &ThreeDsKeyHeader::tension, &ThreeDsKeyHeader::continuity, &ThreeDsKeyHeader::bias,
    &ThreeDsKeyHeader::easeTo, &ThreeDsKeyHeader::easeFrom,
};

}  // namespace

void ThreeDsWriteKeyHeader(const ThreeDsKeyHeader* key)
{
    ThreeDsWriteU32(key->frame);
    if (!ThreeDsErrorsPending())
        ThreeDsWriteU16(key->splineFlags);
    // Values whose bit is clear are not written at all. Flags 0x05 put out tension and then bias,
    // with nothing between them.
    for (int bit = 0; bit < 5 && !ThreeDsErrorsPending(); ++bit)
        if (key->splineFlags & (1u << bit))
            ThreeDsWriteF32(key->*kSplineValues[bit]);
}

// The key is reset first, so values whose bits are clear hold their defaults and nothing from a
// key read earlier into the same record.
void ThreeDsReadKeyHeader(ThreeDsKeyHeader* key)
{
    *key = ThreeDsKeyHeader{};
    key->frame = ThreeDsReadU32();
    if (!ThreeDsErrorsPending())
        key->splineFlags = ThreeDsReadU16();
    for (int bit = 0; bit < 5 && !ThreeDsErrorsPending(); ++bit)
        if (key->splineFlags & (1u << bit))
            key->*kSplineValues[bit] = ThreeDsReadF32();
}

uint32_t ThreeDsKeyHeaderSize(uint16_t splineFlags)
{
    // The fixed part is 4 bytes of frame and 2 of flags. Flags 0x05 add two floats, giving 6 + 8 =
    // 14; bits above the fifth add nothing.
    uint32_t size = 6;
    for (int bit = 0; bit < 5; ++bit)
        if (splineFlags & (1u << bit))
            size += 4;
    return size;
}

char* ThreeDsStrDup(const char* text)
{
    return text ? ZevStrDup(text) : nullptr;
}

uint32_t ThreeDsCheckStringLength(const char* text, uint32_t limit)
{
    if (!text) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return 0;
    }
    uint32_t count = 0;
    // The count can reach limit + 1, and the byte there is the last one looked at, so a long text
    // is never scanned to its end. With limit 2, "abc" gives 3, while "abcd" is refused.
    while (count <= limit && text[count] != '\0')
        ++count;
    if (text[count] == '\0')
        return count;
    ThreeDsPushError(ERR_STRING_TOO_LONG);
    return 0;
}
