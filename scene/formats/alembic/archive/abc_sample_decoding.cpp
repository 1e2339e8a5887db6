/*
 * Decodes stored samples into payload bytes, array shapes and strings. For arrays,
 * LocateArrayPayload comes first and fetches only the sizes and dimensions; its result then feeds
 * the shape, read and string functions, so a caller can size its buffer before loading data.
 * Scalars go through ReadSamplePayload. Sizes taken from the file are checked against the bytes
 * present before strings are allocated.
 */
#include "scene/formats/alembic/archive/abc_sample_decoding.h"

#include <cstring>

namespace zev_alembic::AbcCoreAbstract {

namespace {

// A non-empty sample block begins with this many key bytes, which are skipped and not verified.
constexpr uint64_t kSampleKeyBytes = 16;

size_t CountNarrowStrings(const std::vector<uint8_t>& payload)
{
    size_t count = 0;
    for (uint8_t byte : payload)
        count += byte == 0 ? 1 : 0;
    return count;
}

size_t CountWideStrings(const std::vector<uint8_t>& payload)
{
    size_t count = 0;
    // Wide strings are stored as 4-byte units, so a terminator is a whole zero unit; leftover
    // bytes at the end are ignored.
    for (size_t i = 0; i + 4 <= payload.size(); i += 4)
        count += (payload[i] | payload[i + 1] | payload[i + 2] | payload[i + 3]) == 0 ? 1 : 0;
    return count;
}

void AppendUtf16(std::u16string& text, uint32_t unit)
{
    if (unit <= 0xFFFF) {
        text.push_back(char16_t(unit));
    } else if (unit <= 0x10FFFF) {
        // Values above 0xFFFF need a surrogate pair: 0x1F600 leaves 0xF600, whose upper bits give
        // 0xD83D and lower ten bits 0xDE00.
        unit -= 0x10000;
        text.push_back(char16_t(0xD800 + (unit >> 10)));
        text.push_back(char16_t(0xDC00 + (unit & 0x3FF)));
    } else {
        text.push_back(u'\uFFFD');
    }
}

bool ReadDimensions(const std::vector<uint8_t>& block, std::vector<uint64_t>& sizes)
{
    if (block.size() % 8 != 0)
        return false;
    sizes.resize(block.size() / 8);
    // An empty block is valid and means no stored dimensions; the copy is skipped because data()
    // may then be null.
    if (!block.empty())
        std::memcpy(sizes.data(), block.data(), block.size());
    return true;
}

} // namespace

// Maps a sample index to its stored slot, as repeats at either end are stored once. With first 2
// and last 5, samples 0 and 1 use slot 0, samples 2, 3 and 4 use slots 1, 2 and 3, and sample 5
// onwards uses slot 4.
index_t SampleSlot(const PropertyRecord& record, index_t sampleIndex)
{
    const index_t first = record.firstChanged;
    const index_t last = record.lastChanged;
    if (sampleIndex < first || (first == 0 && last == 0))
        return 0;
    if (sampleIndex >= last)
        return last - first + 1;
    return sampleIndex - first + 1;
}

bool ReadSamplePayload(const ogawa::ByteSource& bytes, uint64_t dataRef, std::vector<uint8_t>& payload,
    bool& emptyBlock)
{
    payload.clear();
    emptyBlock = false;
    uint64_t size = 0;
    if (!ogawa::ReadDataSize(bytes, dataRef, size))
        return false;
    // A block of size zero succeeds and is flagged, which tells it apart from one that holds a key
    // but no payload; sizes 1 to 15 cannot hold the key and fail.
    if (size == 0) {
        emptyBlock = true;
        return true;
    }
    if (size < kSampleKeyBytes)
        return false;
    payload.resize(size_t(size - kSampleKeyBytes));
    return ogawa::ReadDataRange(bytes, dataRef, kSampleKeyBytes, payload.data(), payload.size());
}

std::vector<std::string> SplitNarrowStrings(const std::vector<uint8_t>& payload, size_t count)
{
    // The result has exactly count entries whatever the payload holds: "ab", 0, "c", 0 with count
    // 3 gives "ab", "c" and an empty string. A last string without terminator runs to the end of
    // the payload.
    std::vector<std::string> strings(count);
    size_t start = 0;
    for (size_t i = 0; i < count && start < payload.size(); ++i) {
        size_t end = start;
        while (end < payload.size() && payload[end] != 0)
            ++end;
        strings[i].assign(reinterpret_cast<const char*>(payload.data() + start), end - start);
        start = end + 1;
    }
    return strings;
}

std::vector<std::u16string> SplitWideStrings(const std::vector<uint8_t>& payload, size_t count)
{
    std::vector<std::u16string> strings(count);
    const size_t units = payload.size() / 4;
    size_t unit = 0;
    for (size_t i = 0; i < count && unit < units; ++i) {
        for (; unit < units; ++unit) {
            uint32_t value;
            std::memcpy(&value, payload.data() + unit * 4, 4);
            if (value == 0)
                break;
            AppendUtf16(strings[i], value);
        }
        // Steps over the terminator, so two zero units in a row yield an empty string.
        ++unit;
    }
    return strings;
}

bool LocateArrayPayload(const ogawa::ByteSource& bytes, uint64_t dataRef, uint64_t dimensionsRef,
    ArraySampleLocation& out)
{
    out = ArraySampleLocation();
    uint64_t size = 0;
    if (!ogawa::ReadDataSize(bytes, dataRef, size) || (size > 0 && size < kSampleKeyBytes))
        return false;
    out.dataRef = dataRef;
    out.emptyBlock = size == 0;
    out.payloadSize = size == 0 ? 0 : size - kSampleKeyBytes;
    return ogawa::ReadData(bytes, dimensionsRef, out.dimensions) && out.dimensions.size() % 8 == 0;
}

bool ReadArrayPayload(const ogawa::ByteSource& bytes, const ArraySampleLocation& location, void* out)
{
    // With nothing to read, out is not touched and may be null.
    if (location.payloadSize == 0)
        return true;
    return ogawa::ReadDataRange(bytes, location.dataRef, kSampleKeyBytes, out, location.payloadSize);
}

bool NumericArrayShape(const DataType& dataType, const ArraySampleLocation& location, Dimensions& out)
{
    const uint64_t elementBytes = PODNumBytesOnDisk(dataType.getPod()) * dataType.getExtent();
    std::vector<uint64_t> sizes;
    if (elementBytes == 0 || !ReadDimensions(location.dimensions, sizes))
        return false;
    const uint64_t payload = location.payloadSize;
    const Dimensions stored(sizes);
    const uint64_t storedCount = stored.numPoints();
    // Stored dimensions count only if they account for the payload exactly. Comparing the count
    // alone first rejects huge values before the multiplication could wrap.
    if (!sizes.empty() && storedCount <= payload && storedCount * elementBytes == payload)
        out = stored;
    else
        out = Dimensions((payload + elementBytes - 1) / elementBytes);
    return true;
}

bool DecodeStringArray(const DataType& dataType, const std::vector<uint8_t>& payload,
    const ArraySampleLocation& location, Dimensions& dimensions, std::vector<std::string>& narrow,
    std::vector<std::u16string>& wide)
{
    const uint64_t extent = dataType.getExtent();
    const bool isWide = dataType.getPod() == kWstringPOD;
    std::vector<uint64_t> sizes;
    if (extent == 0 || !ReadDimensions(location.dimensions, sizes))
        return false;
    if (sizes.empty()) {
        // Without dimensions the terminators are counted and rounded up to whole elements: 5
        // strings of extent 2 make 3 elements.
        const size_t stored = isWide ? CountWideStrings(payload) : CountNarrowStrings(payload);
        sizes.push_back((stored + extent - 1) / extent);
    }
    dimensions = Dimensions(sizes);
    const uint64_t elements = dimensions.numPoints();
    // Every stored string needs at least its terminator.
    const uint64_t room = payload.size() / (isWide ? 4 : 1);
    // Bounds the allocation below by the payload: 6 narrow bytes with extent 3 allow at most 2
    // elements.
    if (elements > room || elements * extent > room) {
        if (elements != 0)
            return false;
    }
    // Only the vector matching the string kind is assigned; the other keeps what the caller had in
    // it.
    if (isWide)
        wide = SplitWideStrings(payload, size_t(elements * extent));
    else
        narrow = SplitNarrowStrings(payload, size_t(elements * extent));
    return true;
}

} // namespace zev_alembic::AbcCoreAbstract
