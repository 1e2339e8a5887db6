/*
 * Decodes packed header blocks into object headers and property records. A cursor walks the block
 * and remembers any overrun, so the parsers read several fields and test for failure once before
 * using them. Metadata is resolved last in each record, because inline text follows the other
 * fields. One bad record empties the output and refuses the whole block.
 */
#include "scene/formats/alembic/archive/abc_header_parsing.h"

#include <cstring>

namespace zev_alembic::AbcCoreAbstract {

namespace {

constexpr size_t kDigestBytes = 32;
constexpr uint8_t kInlineMetaData = 255;

// Reads little-endian fields from a block; any read past its end sets the
// cursor failed and yields zeros.
class HeaderCursor {
public:
    HeaderCursor(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_left(size) {}

    bool failed() const { return m_failed; }
    size_t left() const { return m_left; }

    uint64_t unsignedField(size_t width)
    {
        // Failure is sticky: after one overrun every later read also fails, so a check made after
        // several reads still catches the first.
        if (m_failed || width > m_left) {
            m_failed = true;
            return 0;
        }
        uint64_t value = 0;
        // Goes from the highest byte down, so the bytes 02 01 give 0x0102, or 258. Widths above 8
        // would shift leading bytes out of the value.
        for (size_t i = width; i-- > 0;)
            value = (value << 8) | m_bytes[i];
        advance(width);
        return value;
    }

    std::string text(uint64_t length)
    {
        if (m_failed || length > m_left) {
            m_failed = true;
            return {};
        }
        std::string value(reinterpret_cast<const char*>(m_bytes), size_t(length));
        advance(size_t(length));
        return value;
    }

private:
    void advance(size_t count)
    {
        m_bytes += count;
        m_left -= count;
    }

    const uint8_t* m_bytes;
    size_t m_left;
    bool m_failed = false;
};

// The metadata a header names: a table entry, or text stored inline.
bool ResolveMetaData(const ArchiveState& archive, uint8_t index, HeaderCursor& cursor, size_t lengthWidth,
    MetaData& out)
{
    // Tested before the table lookup, so 255 cannot name a table entry even if the table is that
    // long.
    if (index == kInlineMetaData) {
        const uint64_t length = cursor.unsignedField(lengthWidth);
        // If the length itself could not be read it is 0 and the cursor has already failed, so the
        // single check below covers both reads.
        const std::string text = cursor.text(length);
        if (cursor.failed())
            return false;
        out.deserialize(text);
        return true;
    }
    if (index >= archive.metaDataTable.size())
        return false;
    out = archive.metaDataTable[index];
    return true;
}

// Maps the two-bit width code to a byte count; code 3 gives 0, which the caller treats as a bad
// record.
size_t FieldWidth(uint32_t code)
{
    switch (code) {
    case 0:
        return 1;
    case 1:
        return 2;
    case 2:
        return 4;
    default:
        return 0;
    }
}

bool ParseOnePropertyHeader(const ArchiveState& archive, HeaderCursor& cursor, PropertyRecord& record)
{
    const uint32_t info = uint32_t(cursor.unsignedField(4));
    if (cursor.failed())
        return false;
    // The first word packs the layout of the rest. For example 0x31A6 gives kind 2 (array), width
    // code 1 (2-byte fields), type code 10 (kFloat32POD), a stored time sampling index and extent
    // 3.
    const uint32_t kind = info & 0x3u;
    const size_t width = FieldWidth((info >> 2) & 0x3u);
    const uint32_t podCode = (info >> 4) & 0xFu;
    const bool hasTimeSampling = (info & 0x100u) != 0;
    const bool hasChangedIndices = (info & 0x200u) != 0;
    const bool allSame = (info & 0x800u) != 0;
    const uint32_t extent = (info >> 12) & 0xFFu;
    const uint8_t metaIndex = uint8_t((info >> 20) & 0xFFu);
    if (width == 0)
        return false;

    if (kind == 0) {
        const std::string name = cursor.text(cursor.unsignedField(width));
        MetaData metaData;
        if (cursor.failed() || name.empty() || !ResolveMetaData(archive, metaIndex, cursor, width, metaData))
            return false;
        record.header = PropertyHeader(name, kCompoundProperty, std::move(metaData), DataType(), nullptr);
        return true;
    }

    if (podCode >= kNumPlainOldDataTypes || extent == 0)
        return false;
    const uint64_t numSamples = cursor.unsignedField(width);
    uint64_t firstChanged = 0;
    uint64_t lastChanged = 0;
    if (hasChangedIndices) {
        firstChanged = cursor.unsignedField(width);
        lastChanged = cursor.unsignedField(width);
    } else if (!allSame && numSamples > 0) {
        // Without stored indices, every sample after the first counts as changed: 10 samples give
        // the range 1 to 9. With allSame set both stay 0, which marks the property constant.
        firstChanged = 1;
        lastChanged = numSamples - 1;
    }
    // A property without a stored index uses entry 0, so an archive with an empty time sampling
    // table has all its simple properties refused below.
    const uint64_t timeSamplingIndex = hasTimeSampling ? cursor.unsignedField(width) : 0;
    const std::string name = cursor.text(cursor.unsignedField(width));
    MetaData metaData;
    if (cursor.failed() || name.empty() || timeSamplingIndex >= archive.timeSamplings.size() ||
        !ResolveMetaData(archive, metaIndex, cursor, width, metaData))
        return false;

    // One sample, or a first change at 0, is a constant property.
    if (numSamples <= 1 || firstChanged == 0) {
        firstChanged = 0;
        lastChanged = 0;
    } else if (firstChanged > lastChanged || lastChanged >= numSamples) {
        // The change range must lie within the samples: with 10 samples, 3 to 9 passes and 3 to 10
        // is refused.
        return false;
    }
    // Fields are at most 4 bytes wide, so the counts fit the signed index type.
    record.numSamples = index_t(numSamples);
    record.firstChanged = index_t(firstChanged);
    record.lastChanged = index_t(lastChanged);
    record.header = PropertyHeader(name, kind == 1 ? kScalarProperty : kArrayProperty, std::move(metaData),
        DataType(PlainOldDataType(podCode), uint8_t(extent)), archive.timeSamplings[size_t(timeSamplingIndex)]);
    return true;
}

} // namespace

std::string JoinObjectPath(const std::string& parentPath, const std::string& name)
{
    // The top path already ends in a slash: "a" under "/" becomes "/a", and "b" under "/a" becomes
    // "/a/b".
    if (parentPath.empty() || parentPath == "/")
        return "/" + name;
    return parentPath + "/" + name;
}

bool ParseChildObjectHeaders(const std::vector<uint8_t>& block, const ArchiveState& archive,
    const std::string& parentPath, std::vector<ObjectHeader>& out)
{
    out.clear();
    if (block.size() <= kDigestBytes)
        return true;
    // The size check above keeps this unsigned subtraction from wrapping.
    HeaderCursor cursor(block.data(), block.size() - kDigestBytes);
    while (cursor.left() > 0) {
        const std::string name = cursor.text(cursor.unsignedField(4));
        const uint8_t metaIndex = uint8_t(cursor.unsignedField(1));
        MetaData metaData;
        if (cursor.failed() || name.empty() || !ResolveMetaData(archive, metaIndex, cursor, 4, metaData)) {
            out.clear();
            return false;
        }
        std::string fullName = JoinObjectPath(parentPath, name);
        out.emplace_back(name, std::move(fullName), std::move(metaData));
    }
    return true;
}

bool ParsePropertyHeaders(const std::vector<uint8_t>& block, const ArchiveState& archive,
    std::vector<PropertyRecord>& out)
{
    out.clear();
    HeaderCursor cursor(block.data(), block.size());
    // Each pass consumes at least the 4-byte info word or fails, so the loop ends; stray bytes
    // after the last record refuse the block.
    while (cursor.left() > 0) {
        PropertyRecord record;
        if (!ParseOnePropertyHeader(archive, cursor, record)) {
            out.clear();
            return false;
        }
        out.push_back(std::move(record));
    }
    return true;
}

} // namespace zev_alembic::AbcCoreAbstract
