// A null record that does not stand where its block ends is a record whose
// header was written as zeros: the records after it are still there. Its
// bytes are read back when exactly one record fits them; otherwise the
// block cannot be read past it and the parse fails, naming the place.
#include "scene/io/zevfile/zev_field_list.h"

#include "scene/io/zevfile/zev_field_stream.h"
#include "scene/io/zevfile/zev_field_values.h"
#include "scene/io/zevfile/zev_file_format.h"
#include "scene/io/zevfile/zev_joined_walks.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// Name lengths that fit a lost header; past them it is no one record.
constexpr int kMostLostReadings = 8;

} // namespace

bool ZevFieldList::EndsBlock(int64_t position)
{
    const int64_t end = position + HeaderSize();
    if (mRegionEnd > 0)
        return end == mRegionEnd;
    if (mStreamSize <= 0)
        mStreamSize = StreamSize(mStream);
    // A file of its main section alone may stop after the null record or
    // the closing code.
    if (end <= mStreamSize && mStreamSize - end <= zevformat::kFooterCodeSize)
        return true;
    // The closing code, zeros up to a multiple of 16, the footer block and
    // its magic; the zeros tell this null record from one a few bytes
    // before it, whose padding would reach the same footer block.
    const int64_t padding = end + zevformat::kFooterCodeSize;
    const int64_t footer = padding + 16 - padding % 16;
    uint8_t bytes[16];
    uint8_t magic[zevformat::kFooterMagicSize];
    return footer + zevformat::kFooterBlockSize + zevformat::kFooterMagicSize <= mStreamSize &&
           ReadAt(padding, bytes, footer - padding) &&
           std::count(bytes, bytes + (footer - padding), 0) == footer - padding &&
           ReadAt(footer + zevformat::kFooterBlockSize, magic, sizeof(magic)) &&
           std::memcmp(magic, zevformat::kFooterMagic, sizeof(magic)) == 0;
}

int64_t ZevFieldList::LostRecordEnd(int64_t valuesEnd, int64_t limit)
{
    const int64_t null = ChainEnd(valuesEnd, limit, true);
    if (null < 0)
        return -1;
    // Records from the values on lead to the block's end: the record has no
    // block of its own.
    if (EndsBlock(null))
        return valuesEnd;
    // Its own block ended there; its siblings must lead on to the block's end.
    const int64_t after = null + HeaderSize();
    const int64_t last = ChainEnd(after, limit, true);
    return last >= 0 && EndsBlock(last) ? after : -1;
}

namespace {

struct LostReading {
    int nameLength;
    uint64_t count;
    int64_t valuesStart;
    int64_t valuesEnd;
    int64_t end;
};

// Bytes per element of an array code; 0 for any other code.
int ArrayElementSize(char code)
{
    switch (code) {
    case 'b':
    case 'c':
        return 1;
    case 'h':
        return 2;
    case 'i':
    case 'f':
        return 4;
    case 'l':
    case 'd':
        return 8;
    default:
        return 0;
    }
}

bool IsPrintable(const uint8_t* bytes, int64_t size)
{
    for (int64_t i = 0; i < size; ++i)
        if (bytes[i] < 0x20 || bytes[i] > 0x7E)
            return false;
    return true;
}

} // namespace

bool ZevFieldList::IsWholeRecord(int64_t position, const RecordHeader& header)
{
    uint8_t name[255];
    const uint64_t space = header.end - static_cast<uint64_t>(position);
    return header.nameLength > 0 && header.valueCount <= header.valueLength / 2 &&
           (header.valueCount > 0) == (header.valueLength > 0) &&
           header.valueLength <= space &&
           static_cast<uint64_t>(HeaderSize() + header.nameLength) <= space - header.valueLength &&
           ReadAt(position + HeaderSize(), name, header.nameLength) && IsPrintable(name, header.nameLength);
}

int64_t ZevFieldList::PlausibleValueSize(int64_t at, int64_t limit)
{
    // The code, an array's header and the first two bytes of its data
    // (zeros past the limit; only then copied, as a walk takes a value at
    // every step).
    uint8_t padded[15];
    const int64_t available = std::min<int64_t>(sizeof(padded), limit - at);
    if (available < 2)
        return -1;
    const uint8_t* head = BytesAt(at, available);
    if (!head || available < static_cast<int64_t>(sizeof(padded))) {
        std::memset(padded, 0, sizeof(padded));
        if (head)
            std::memcpy(padded, head, static_cast<size_t>(available));
        else if (!ReadAt(at, padded, available))
            return -1;
        head = padded;
    }
    const char code = static_cast<char>(head[0]);
    const int64_t size =
        ZevBinaryPayloadSize(head + 1, static_cast<uint32_t>(std::min<int64_t>(available - 1, 12)), code, mBigEndian);
    if (size < 0 || size > limit - at - 1)
        return -1;
    if (const int element = ArrayElementSize(code)) {
        // As written: an encoding word of 0 (raw elements, all of them) or
        // 1 (deflated: a zlib stream of some bytes, method 8, its header's
        // check multiple of 31).
        const uint64_t count = zevformat::LoadU32(head + 1, mBigEndian);
        const uint32_t encoding = zevformat::LoadU32(head + 5, mBigEndian);
        const uint64_t stored = zevformat::LoadU32(head + 9, mBigEndian);
        const bool zlib = stored >= 2 && (head[13] & 0x0F) == 8 && (head[13] >> 4) <= 7 &&
                          ((head[13] << 8) | head[14]) % 31 == 0;
        if (encoding > 1 || (encoding == 0 && stored != count * static_cast<uint64_t>(element)) ||
            (encoding == 1 && (count == 0 || !zlib)))
            return -1;
    }
    return 1 + size;
}

bool ZevFieldList::NameTailIsValues(int64_t from, int64_t to, int64_t limit)
{
    bool characters = false;
    while (from < to) {
        const int64_t size = PlausibleValueSize(from, limit);
        uint8_t value[9];
        if (size < 0)
            return false;
        // A number of 4 or 8 bytes, all printable: letters of a name.
        const bool letters = (size == 5 || size == 9) && ReadAt(from, value, size) && IsPrintable(value, size) &&
                             std::strchr("IFLD", static_cast<char>(value[0]));
        characters = characters || !letters;
        from += size;
    }
    return from == to && characters;
}

int ZevFieldList::RebuildLostHeader(int64_t position, int64_t limit, RecordHeader& header, char* name)
{
    const int64_t nameStart = position + HeaderSize();
    uint8_t nameBytes[255];
    const int64_t longest = std::min<int64_t>(sizeof(nameBytes), limit - nameStart);
    if (longest <= 0 || !ReadAt(nameStart, nameBytes, longest))
        return 0;
    // The lengths tried: a printable name. Length i + 1 is walk i, its
    // values from first + i; all of them walk the bytes together.
    int lengths = 0;
    while (lengths < longest && IsPrintable(nameBytes + lengths, 1))
        ++lengths;
    const int64_t first = nameStart + 1;
    LostReading byWalk[ZevJoinedWalks::kMostWalks];
    bool reads[ZevJoinedWalks::kMostWalks] = {};
    ZevJoinedWalks::Run(
        first, lengths, [](int) { return true; },
        [&](int64_t at, ZevJoinedWalks::Walks& walks) -> int64_t {
            // The fewest values that fit: with more, the values would take
            // in the records after them, whose headers may read as values.
            const int64_t end = LostRecordEnd(at, limit);
            if (end >= 0) {
                walks.ForEach([&](int walk) {
                    byWalk[walk] = {walk + 1, static_cast<uint64_t>(walks.StepsOf(walk)), first + walk, at, end};
                    reads[walk] = true;
                });
                return -1;
            }
            const int64_t size = PlausibleValueSize(at, limit);
            if (size < 0)
                return -1;
            // A value list's length and count are 32-bit words: walks that
            // started far enough behind end here.
            if (at + size - first > INT64_C(0xFFFFFFFF) || (at - first) / 2 >= 0x7FFFFFFF)
                walks.ForEach([&](int walk) {
                    if (at + size - (first + walk) > INT64_C(0xFFFFFFFF) || walks.StepsOf(walk) >= 0x7FFFFFFF)
                        walks.Drop(walk);
                });
            return at + size;
        });
    LostReading readings[kMostLostReadings];
    int found = 0;
    for (int walk = 0; walk < lengths; ++walk) {
        if (!reads[walk])
            continue;
        if (found == kMostLostReadings)
            return 2;
        readings[found++] = byWalk[walk];
    }
    if (found == 0)
        return 0;
    // Readings of one record and one value list may differ in where the
    // name stops: "PolygonVertexIndex" reads as "PolygonVertex" and the
    // int "ndex" too. Letters read as numbers are the name's; a character
    // value ("Shading" and 'Y') stays a value.
    int chosen = 0;
    for (int i = 1; i < found; ++i) {
        if (readings[i].end != readings[0].end || readings[i].valuesEnd != readings[0].valuesEnd)
            return 2;
        if (!NameTailIsValues(readings[chosen].valuesStart, readings[i].valuesStart, limit))
            chosen = i;
    }
    const LostReading& reading = readings[chosen];
    header.end = static_cast<uint64_t>(reading.end);
    header.valueCount = reading.count;
    header.valueLength = static_cast<uint64_t>(reading.valuesEnd - reading.valuesStart);
    header.nameLength = reading.nameLength;
    std::memcpy(name, nameBytes, static_cast<size_t>(reading.nameLength));
    name[reading.nameLength] = 0;
    return 1;
}

bool ZevFieldList::SayLostHeader(int64_t position, int readings, const RecordHeader& header, const char* name)
{
    char where[64];
    if (mRegionEnd > 0)
        std::snprintf(where, sizeof(where), "inside a block that ends at byte %" PRId64, mRegionEnd);
    else
        std::snprintf(where, sizeof(where), "where its section goes on");
    if (readings == 1) {
        Note("a null record at byte %" PRId64 " stands %s: its bytes read as \"%s\" (%" PRIu64 " value%s, to byte %" PRIu64
             ") and the records after it",
             position, where, name, header.valueCount, header.valueCount == 1 ? "" : "s", header.end);
        return true;
    }
    Fail("a null record at byte %" PRId64 " stands %s, and its bytes %s", position, where,
         readings > 1 ? "fit more than one record" : "are no record leading to the block's end");
    return false;
}
