// A top-level record whose name length was changed reads its name into its
// values or its block, and the reader finds no section of that name: the
// scene would read as empty without a word. Its bytes are read back at the
// one name length they fit, or the parse fails naming the record.
#include "scene/io/zevfile/zev_field_list.h"

#include "scene/io/zevfile/zev_field_values.h"
#include "scene/io/zevfile/zev_joined_walks.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

bool IsPrintableName(const char* name, int length)
{
    for (int i = 0; i < length; ++i)
        if (static_cast<unsigned char>(name[i]) < 0x20 || static_cast<unsigned char>(name[i]) > 0x7E)
            return false;
    return length > 0;
}

} // namespace

void ZevFieldList::NameInText(const char* name, int length, char* text)
{
    // Room for one escape and the cut mark after the last character kept.
    constexpr int kRoom = kNameInTextSize - 4 - 4;
    int used = 0;
    for (int i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (used >= kRoom) {
            std::memcpy(text + used, "...", 4);
            return;
        }
        if (c < 0x20 || c > 0x7E || c == '"' || c == '\\')
            used += std::snprintf(text + used, 5, "\\x%02x", c);
        else
            text[used++] = static_cast<char>(c);
    }
    text[used] = 0;
}

bool ZevFieldList::RecordFitsNameLengthWalk(int64_t position, const RecordHeader& header, const char* name,
                                            int64_t limit, char* misfit)
{
    if (header.end <= static_cast<uint64_t>(position) || header.end > static_cast<uint64_t>(limit))
        return true;
    const auto end = static_cast<int64_t>(header.end);
    const int64_t valuesStart = position + HeaderSize() + header.nameLength;
    if (valuesStart > end) {
        std::snprintf(misfit, kMisfitSize, "its name passes its end at byte %" PRId64, end);
        return false;
    }
    // A name is a string of characters, never a 0 byte: one there is the
    // header words of what follows, whatever the bytes past the name
    // happen to read as.
    if (const void* zero = std::memchr(name, 0, static_cast<size_t>(header.nameLength))) {
        std::snprintf(misfit, kMisfitSize, "its name holds a 0 byte at byte %" PRId64,
                      position + HeaderSize() + (static_cast<const char*>(zero) - name));
        return false;
    }
    if (header.valueLength > static_cast<uint64_t>(end - valuesStart)) {
        std::snprintf(misfit, kMisfitSize, "its %" PRIu64 " bytes of values from byte %" PRId64 " pass its end at byte %" PRId64,
                      header.valueLength, valuesStart, end);
        return false;
    }
    const int64_t blockStart = valuesStart + static_cast<int64_t>(header.valueLength);
    if (blockStart == end)
        return true;
    // A block ends with its null record at the record's end.
    RecordHeader last;
    if (end - blockStart < HeaderSize() || !ReadHeader(end - HeaderSize(), last) || !IsNullRecord(last)) {
        std::snprintf(misfit, kMisfitSize, "its block from byte %" PRId64 " has no null record at its end at byte %" PRId64,
                      blockStart, end);
        return false;
    }
    RecordHeader first{};
    const bool read = ReadHeader(blockStart, first);
    // A null record or an end offset of 0 at the block's head is the
    // block's own to read back when it is entered.
    if (read && (IsNullRecord(first) || first.end == 0))
        return true;
    const uint64_t room = first.end - static_cast<uint64_t>(blockStart);
    if (read && first.end > static_cast<uint64_t>(blockStart) && first.end <= static_cast<uint64_t>(end - HeaderSize()) &&
        first.valueLength <= room && static_cast<uint64_t>(HeaderSize() + first.nameLength) <= room - first.valueLength)
        return true;
    std::snprintf(misfit, kMisfitSize, "its block from byte %" PRId64 " starts with no record", blockStart);
    return false;
}

void ZevFieldList::ValuesReachFrom(int64_t first, int count, int64_t length, bool* reach)
{
    ZevJoinedWalks::Run(
        first, count, [](int) { return true; },
        [&](int64_t at, const ZevJoinedWalks::Walks& walks) -> int64_t {
            // The walk whose values end here; those that end before are over.
            const int64_t ending = at - length - first;
            if (walks.Has(ending))
                reach[ending] = true;
            if (walks.latest <= ending)
                return -1;
            // Stepped as far as the walk that goes farthest: a value that
            // passes a nearer end leaves that walk behind.
            const int64_t to = first + walks.latest + length;
            // The code and what its payload's size is read from (an array's
            // header).
            const int64_t available = std::min<int64_t>(13, to - at);
            const uint8_t* head = available < 2 ? nullptr : BytesAt(at, available);
            if (!head)
                return -1;
            const int64_t size = ZevBinaryPayloadSize(head + 1, static_cast<uint32_t>(available - 1),
                                                      static_cast<char>(head[0]), mBigEndian);
            if (size < 0 || size > to - at - 1)
                return -1;
            return at + 1 + size;
        });
}

bool ZevFieldList::StartsWithNamedRecord(int64_t position, int64_t end)
{
    RecordHeader header;
    char name[256];
    return position + HeaderSize() <= end && ReadHeader(position, header) && header.nameLength > 0 &&
           position + HeaderSize() + header.nameLength <= end &&
           ReadAt(position + HeaderSize(), name, header.nameLength) && IsPrintableName(name, header.nameLength);
}

void ZevFieldList::BlocksLeadToEnd(int64_t first, int count, int64_t end, const bool* walked, bool* leads)
{
    const int64_t last = end - HeaderSize();
    ZevJoinedWalks::Run(
        first, count, [walked](int walk) { return walked[walk]; },
        [&](int64_t position, const ZevJoinedWalks::Walks& walks) -> int64_t {
            // A block may not start with its null record or a record that
            // lost its end offset, unless it is empty: the walk that starts
            // here is no walk that came here past a record.
            const int64_t starting = position - first;
            const auto leadAll = [&](bool startingToo) {
                walks.ForEach([&](int walk) { leads[walk] = leads[walk] || startingToo || walk != starting; });
            };
            RecordHeader header;
            if (position > last || !ReadHeader(position, header))
                return -1;
            if (position == last || IsNullRecord(header)) {
                if (IsNullRecord(header))
                    leadAll(position == last);
                return -1;
            }
            if (header.end == 0) {
                // An end offset lost under a name and values inside the block.
                char name[256];
                const int64_t room = last - position - HeaderSize() - header.nameLength;
                if (header.nameLength > 0 && room >= 0 && header.valueLength <= static_cast<uint64_t>(room) &&
                    ReadAt(position + HeaderSize(), name, header.nameLength) &&
                    IsPrintableName(name, header.nameLength))
                    leadAll(false);
                return -1;
            }
            if (header.end <= static_cast<uint64_t>(position) || header.end > static_cast<uint64_t>(last) ||
                !IsWholeRecord(position, header))
                return -1;
            return static_cast<int64_t>(header.end);
        });
}

int ZevFieldList::RebuildNameLength(int64_t position, RecordHeader& header, char* name, bool& givenValuesWhole)
{
    givenValuesWhole = false;
    const int64_t nameStart = position + HeaderSize();
    const auto end = static_cast<int64_t>(header.end);
    char bytes[256];
    const int longest = static_cast<int>(std::min<int64_t>(255, end - nameStart));
    if (longest <= 0 || header.valueLength > static_cast<uint64_t>(end - nameStart) ||
        !ReadAt(nameStart, bytes, longest))
        return 0;
    const auto valueLength = static_cast<int64_t>(header.valueLength);
    // The lengths tried: a printable name, values that end inside the
    // record. Length i + 1 is walk i.
    int lengths = 0;
    while (lengths < longest && nameStart + lengths + 1 + valueLength <= end &&
           IsPrintableName(bytes + lengths, 1))
        ++lengths;
    bool reach[ZevJoinedWalks::kMostWalks] = {};
    ValuesReachFrom(nameStart + 1, lengths, valueLength, reach);
    // A printable name as given whose values end inside the record is one
    // of the lengths tried.
    if (header.nameLength >= 1 && header.nameLength <= lengths)
        givenValuesWhole = reach[header.nameLength - 1];
    bool walked[ZevJoinedWalks::kMostWalks] = {};
    for (int walk = 0; walk < lengths; ++walk)
        walked[walk] = reach[walk] && nameStart + walk + 1 + valueLength < end;
    bool leads[ZevJoinedWalks::kMostWalks] = {};
    BlocksLeadToEnd(nameStart + 1 + valueLength, lengths, end, walked, leads);
    int found = 0;
    int fits = 0;
    for (int walk = 0; walk < lengths; ++walk) {
        if (!reach[walk] || (walked[walk] && !leads[walk]))
            continue;
        fits = walk + 1;
        if (++found > 1)
            return 2;
    }
    if (found != 1)
        return found;
    header.nameLength = fits;
    std::memcpy(name, bytes, static_cast<size_t>(fits));
    name[fits] = 0;
    return 1;
}

bool ZevFieldList::SayNameLength(int64_t position, const RecordHeader& header, int givenLength, const char* given,
                                 const char* misfit, int readings, const char* name, bool givenValuesWhole)
{
    if (readings == 1) {
        Note("the record at byte %" PRId64 " gives its name length as %d (\"%s\"), where %s: its bytes fit \"%s\" and "
             "are read as it",
             position, givenLength, given, misfit, name);
        return true;
    }
    // A printable name that no other length fits either is taken as given
    // when the damage lies past it, where its place is named: values that
    // are no values (the walk names them), or a block that starts with a
    // named record (its own parse names it when a reader enters it). A
    // block that starts with no record under whole values stays unread
    // under a name no reader knows, the record's content lost unsaid.
    const int64_t valuesStart = position + HeaderSize() + givenLength;
    if (readings == 0 && IsPrintableName(name, givenLength) && header.end >= static_cast<uint64_t>(valuesStart) &&
        header.valueLength <= header.end - static_cast<uint64_t>(valuesStart)) {
        const int64_t valuesEnd = valuesStart + static_cast<int64_t>(header.valueLength);
        if (!givenValuesWhole || StartsWithNamedRecord(valuesEnd, static_cast<int64_t>(header.end)))
            return true;
    }
    Fail("the record \"%s\" at byte %" PRId64 " (name length %d): %s, and %s", given, position, givenLength, misfit,
         readings > 1 ? "its bytes fit more than one other name length" : "its bytes fit no other name length");
    return false;
}

void ZevFieldList::FailValues(const char* shown, int64_t position, int64_t valuesStart, const uint8_t* data,
                              uint32_t length, uint32_t stop, int32_t announced)
{
    if (stop < length)
        Fail("the record \"%s\" at byte %" PRId64 " holds no whole value at byte %" PRId64 " (code 0x%02x) of its values "
             "from byte %" PRId64,
             shown, position, valuesStart + stop, data[stop], valuesStart);
    else
        Fail("the record \"%s\" at byte %" PRId64 " announces %d values that its %u bytes from byte %" PRId64
             " do not hold",
             shown, position, announced, length, valuesStart);
}
