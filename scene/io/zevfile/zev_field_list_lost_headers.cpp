// A null record that does not stand where its block ends is a record whose
// header was written as zeros: the records after it are still there. Its
// bytes are read back when exactly one record fits them; otherwise the
// block cannot be read past it and the parse fails, naming the place.
#include "scene/io/zevfile/zev_field_list.h"

#include "scene/io/zevfile/zev_field_stream.h"
#include "scene/io/zevfile/zev_field_values.h"
#include "scene/io/zevfile/zev_file_format.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// Values a rebuild may step over in all its readings: a damaged block of
// repeated value codes cannot make it walk the block once per name length.
constexpr int64_t kMostValueSteps = int64_t{1} << 22;
// Readings that fit a lost header; past them it is no one record.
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
    int64_t footer = end + zevformat::kFooterCodeSize;
    footer += 16 - footer % 16;
    uint8_t magic[zevformat::kFooterMagicSize];
    return footer + zevformat::kFooterBlockSize + zevformat::kFooterMagicSize <= mStreamSize &&
           ReadAt(footer + zevformat::kFooterBlockSize, magic, sizeof(magic)) &&
           std::memcmp(magic, zevformat::kFooterMagic, sizeof(magic)) == 0;
}

int64_t ZevFieldList::LostRecordEnd(int64_t valuesEnd, int64_t limit)
{
    const int64_t null = ChainEnd(valuesEnd, limit);
    if (null < 0)
        return -1;
    // Records from the values on lead to the block's end: the record has no
    // block of its own.
    if (EndsBlock(null))
        return valuesEnd;
    // Its own block ended there; its siblings must lead on to the block's end.
    const int64_t after = null + HeaderSize();
    const int64_t last = ChainEnd(after, limit);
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

bool IsPrintable(const uint8_t* bytes, int64_t size)
{
    for (int64_t i = 0; i < size; ++i)
        if (bytes[i] < 0x20 || bytes[i] > 0x7E)
            return false;
    return true;
}

} // namespace

bool ZevFieldList::IsNameLikeValueRun(int64_t from, int64_t to)
{
    while (from < to) {
        uint8_t value[9];
        if (!ReadAt(from, value, 1))
            return false;
        const char code = static_cast<char>(value[0]);
        const int64_t size = 1 + ((code == 'I' || code == 'F') ? 4 : (code == 'L' || code == 'D') ? 8 : -1);
        if (size < 5 || from + size > to || !ReadAt(from, value, size) || !IsPrintable(value, size))
            return false;
        from += size;
    }
    return from == to;
}

int ZevFieldList::RebuildLostHeader(int64_t position, int64_t limit, RecordHeader& header, char* name)
{
    const int64_t nameStart = position + HeaderSize();
    uint8_t nameBytes[255];
    const int64_t longest = std::min<int64_t>(sizeof(nameBytes), limit - nameStart);
    if (longest <= 0 || !ReadAt(nameStart, nameBytes, longest))
        return 0;
    LostReading readings[kMostLostReadings];
    int found = 0;
    int64_t steps = 0;
    for (int length = 1; length <= longest && IsPrintable(nameBytes + length - 1, 1); ++length) {
        const int64_t valuesStart = nameStart + length;
        int64_t at = valuesStart;
        uint64_t count = 0;
        while (true) {
            const int64_t end = LostRecordEnd(at, limit);
            if (end >= 0) {
                if (found == kMostLostReadings)
                    return 2;
                readings[found++] = {length, count, valuesStart, at, end};
            }
            if (++steps > kMostValueSteps)
                return -1;
            // The next value: its code and the length word it may have.
            uint8_t head[13];
            const int64_t available = std::min<int64_t>(sizeof(head), limit - at);
            if (available < 2 || !ReadAt(at, head, available))
                break;
            const int64_t size = ZevBinaryPayloadSize(head + 1, static_cast<uint32_t>(available - 1),
                                                      static_cast<char>(head[0]), mBigEndian);
            if (size < 0 || size > limit - at - 1 || at + 1 + size - valuesStart > INT64_C(0xFFFFFFFF) ||
                count >= 0x7FFFFFFF)
                break;
            at += 1 + size;
            ++count;
        }
    }
    if (found == 0)
        return 0;
    // Readings of one record and one value list may differ in where the
    // name stops: "PolygonVertexIndex" reads as "PolygonVertex" and the
    // int "Index" too. Letters read as numbers are the name's; a character
    // value ("Shading" and 'Y') stays a value.
    int chosen = 0;
    for (int i = 1; i < found; ++i) {
        if (readings[i].end != readings[0].end || readings[i].valuesEnd != readings[0].valuesEnd)
            return 2;
        if (IsNameLikeValueRun(readings[chosen].valuesStart, readings[i].valuesStart))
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
         readings > 1    ? "fit more than one record"
         : readings == 0 ? "are no record leading to the block's end"
                         : "hold more values than are tried");
    return false;
}
