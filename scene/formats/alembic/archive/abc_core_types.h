#pragma once
// Basic value types of the archive reader: plain data types, dimensions,
// metadata dictionaries and the error-policy setting objects carry.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zev_alembic {
namespace AbcCoreAbstract {

using index_t = int64_t;
using chrono_t = double;

// Codes 0-13 are the on-disk codes; kUnknownPOD never appears in files.
enum PlainOldDataType {
    kBooleanPOD,
    kUint8POD,
    kInt8POD,
    kUint16POD,
    kInt16POD,
    kUint32POD,
    kInt32POD,
    kUint64POD,
    kInt64POD,
    kFloat16POD,
    kFloat32POD,
    kFloat64POD,
    kStringPOD,
    kWstringPOD,
    kNumPlainOldDataTypes,
    kUnknownPOD = 127
};

// Bytes per value in memory; the string types report the size of a string
// object (32), which no on-disk quantity depends on.
size_t PODNumBytes(PlainOldDataType pod);
// Bytes per value on disk; 0 for the string types and unknown codes.
size_t PODNumBytesOnDisk(PlainOldDataType pod);
// The POD names GeomParam metadata uses ("float32_t", "string", ...).
const char* PODName(PlainOldDataType pod);
bool PODIsFloat(PlainOldDataType pod);

class DataType {
public:
    DataType() = default;
    DataType(PlainOldDataType pod, uint8_t extent = 1) : m_pod(pod), m_extent(extent) {}
    PlainOldDataType getPod() const { return m_pod; }
    uint8_t getExtent() const { return m_extent; }
    size_t getNumBytes() const { return PODNumBytes(m_pod) * m_extent; }
    bool operator==(const DataType& other) const = default;

private:
    PlainOldDataType m_pod = kUnknownPOD;
    uint8_t m_extent = 0;
};

enum PropertyType { kCompoundProperty = 0, kScalarProperty = 1, kArrayProperty = 2 };

// Shape of an array sample; the element count is the product of the sizes.
class Dimensions {
public:
    Dimensions() = default;
    explicit Dimensions(uint64_t count) : m_sizes{count} {}
    explicit Dimensions(std::vector<uint64_t> sizes) : m_sizes(std::move(sizes)) {}
    size_t rank() const { return m_sizes.size(); }
    uint64_t operator[](size_t i) const { return m_sizes[i]; }
    // 0 for a shape without dimensions.
    uint64_t numPoints() const;
    bool operator==(const Dimensions& other) const = default;

private:
    std::vector<uint64_t> m_sizes;
};

// A small string dictionary serialised as "key=value;key=value".
class MetaData {
public:
    using const_iterator = std::map<std::string, std::string>::const_iterator;

    MetaData() = default;
    // Parses the stored text; the first occurrence of a key wins and a
    // segment without '=' ends the parse.
    void deserialize(std::string_view text);
    // Pairs sorted by key; empty values are left out.
    std::string serialize() const;
    // The empty string for a missing key.
    std::string get(const std::string& key) const;
    void set(const std::string& key, const std::string& value);
    size_t size() const { return m_entries.size(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }

private:
    std::map<std::string, std::string> m_entries;
};

} // namespace AbcCoreAbstract

namespace Abc {

// Every policy behaves quietly here: failures give invalid objects or empty
// samples, never exceptions. The setting is kept so that what callers pass
// along stays visible.
class ErrorHandler {
public:
    enum Policy { kQuietNoopPolicy, kNoisyNoopPolicy, kThrowPolicy };
};

using AbcCoreAbstract::chrono_t;
using AbcCoreAbstract::DataType;
using AbcCoreAbstract::Dimensions;
using AbcCoreAbstract::index_t;
using AbcCoreAbstract::MetaData;
using AbcCoreAbstract::PlainOldDataType;
using AbcCoreAbstract::PODNumBytes;
using AbcCoreAbstract::PropertyType;

enum SchemaInterpMatching { kStrictMatching, kNoMatching, kSchemaTitleMatching };

} // namespace Abc
} // namespace zev_alembic
