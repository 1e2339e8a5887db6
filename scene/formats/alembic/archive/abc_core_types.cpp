/*
 * Implements the basic value types of the archive layer: element sizes and names, point counts,
 * and the metadata text format. Type queries go through one table guarded by a range check.
 * Metadata is kept as key and value entries, parsed from and written back to text of the form
 * "a=1;b=2".
 */
#include "scene/formats/alembic/archive/abc_core_types.h"

#include <limits>

namespace zev_alembic::AbcCoreAbstract {

namespace {

struct PodDescription {
    const char* name;
    // 0 for the two string types, which have no fixed size on disk.
    size_t diskBytes;
    size_t memoryBytes;
};

// Indexed directly by the PlainOldDataType value, so the rows must stay in the order of that
// enumeration.
constexpr PodDescription kPodDescriptions[kNumPlainOldDataTypes] = {
    {"bool_t", 1, 1},    {"uint8_t", 1, 1},   {"int8_t", 1, 1},     {"uint16_t", 2, 2}, {"int16_t", 2, 2},
    {"uint32_t", 4, 4},  {"int32_t", 4, 4},   {"uint64_t", 8, 8},   {"int64_t", 8, 8},  {"float16_t", 2, 2},
    {"float32_t", 4, 4}, {"float64_t", 8, 8}, {"string", 0, 32},    {"wstring", 0, 32},
};

// Must hold before the table is indexed; values on either side of the range get size 0 or the name
// "UNKNOWN".
bool IsKnownPod(PlainOldDataType pod) { return pod >= kBooleanPOD && pod < kNumPlainOldDataTypes; }

} // namespace

size_t PODNumBytes(PlainOldDataType pod) { return IsKnownPod(pod) ? kPodDescriptions[pod].memoryBytes : 0; }

size_t PODNumBytesOnDisk(PlainOldDataType pod) { return IsKnownPod(pod) ? kPodDescriptions[pod].diskBytes : 0; }

const char* PODName(PlainOldDataType pod) { return IsKnownPod(pod) ? kPodDescriptions[pod].name : "UNKNOWN"; }

bool PODIsFloat(PlainOldDataType pod) { return pod == kFloat16POD || pod == kFloat32POD || pod == kFloat64POD; }

uint64_t Dimensions::numPoints() const
{
    if (m_sizes.empty())
        return 0;
    uint64_t product = 1;
    for (uint64_t size : m_sizes) {
        // Tests by division before multiplying, so an overflowing product is returned as the
        // largest value instead of wrapping to a small one. The zero test avoids dividing by 0.
        // Sizes 4 and 3 give 12.
        if (size != 0 && product > std::numeric_limits<uint64_t>::max() / size)
            return std::numeric_limits<uint64_t>::max();
        product *= size;
    }
    return product;
}

void MetaData::deserialize(std::string_view text)
{
    m_entries.clear();
    size_t position = 0;
    for (;;) {
        const size_t semicolon = text.find(';', position);
        const size_t equals = text.find('=', position);
        if (equals == std::string_view::npos)
            return;
        // The next piece has no '=' of its own, which ends the parsing: "a=1;b;c=3" yields only a.
        if (semicolon != std::string_view::npos && equals > semicolon)
            return;
        std::string key(text.substr(position, equals - position));
        const size_t valueEnd = semicolon == std::string_view::npos ? text.size() : semicolon;
        // The value runs to the semicolon, so it may contain '=' itself: "a=b=c" gives key a with
        // value "b=c".
        std::string value(text.substr(equals + 1, valueEnd - equals - 1));
        // emplace does not overwrite, so the first of several equal keys wins.
        m_entries.emplace(std::move(key), std::move(value));
        if (semicolon == std::string_view::npos)
            return;
        position = semicolon + 1;
    }
}

std::string MetaData::serialize() const
{
    std::string text;
    for (const auto& [key, value] : m_entries) {
        // Parsing "a=;b=1" stores an empty value for a, which is left out here, so the text
        // becomes "b=1".
        if (value.empty())
            continue;
        if (!text.empty())
            text += ';';
        text += key;
        text += '=';
        text += value;
    }
    return text;
}

std::string MetaData::get(const std::string& key) const
{
    auto found = m_entries.find(key);
    return found == m_entries.end() ? std::string() : found->second;
}

void MetaData::set(const std::string& key, const std::string& value)
{
    // An empty value removes the key; get answers the same for a missing key as for an empty
    // value.
    if (value.empty())
        m_entries.erase(key);
    else
        m_entries[key] = value;
}

} // namespace zev_alembic::AbcCoreAbstract
