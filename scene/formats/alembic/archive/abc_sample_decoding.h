#pragma once
// From stored slots to sample values: the sample-to-slot mapping, the data
// block layout (key, payload) and the array shape rules.
#include "scene/formats/alembic/archive/abc_reader_state.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zev_alembic::AbcCoreAbstract {

// The stored slot that holds sample `sampleIndex` (0 <= index < count).
index_t SampleSlot(const PropertyRecord& record, index_t sampleIndex);

// The payload of a sample data block, after its 16-byte key. An empty data
// reference gives an empty payload and sets emptyBlock; a block of 1-15
// bytes or one that does not fit the file fails.
bool ReadSamplePayload(const ogawa::ByteSource& bytes, uint64_t dataRef, std::vector<uint8_t>& payload,
    bool& emptyBlock);

// Exactly `count` strings from NUL-terminated text: surplus ones are
// dropped, missing ones are empty.
std::vector<std::string> SplitNarrowStrings(const std::vector<uint8_t>& payload, size_t count);
// The same for wide text (32-bit units, 0-terminated), as UTF-16.
std::vector<std::u16string> SplitWideStrings(const std::vector<uint8_t>& payload, size_t count);

// Where an array sample's payload lies, and its stored dimensions block.
struct ArraySampleLocation {
    uint64_t dataRef = 0;
    uint64_t payloadSize = 0;
    bool emptyBlock = false;
    std::vector<uint8_t> dimensions;
};

// Finds the data block of an array slot (payload after the 16-byte key).
bool LocateArrayPayload(const ogawa::ByteSource& bytes, uint64_t dataRef, uint64_t dimensionsRef,
    ArraySampleLocation& out);
// Reads the whole payload into `out` (payloadSize bytes).
bool ReadArrayPayload(const ogawa::ByteSource& bytes, const ArraySampleLocation& location, void* out);

// Shape of a numeric array sample: the stored dimensions when they agree
// with the payload size, else one dimension of ceil(payload / element).
bool NumericArrayShape(const DataType& dataType, const ArraySampleLocation& location, Dimensions& out);

// Shape and strings of a string array sample: the stored dimensions are
// trusted, but never name more strings than the payload has room for.
bool DecodeStringArray(const DataType& dataType, const std::vector<uint8_t>& payload,
    const ArraySampleLocation& location, Dimensions& dimensions, std::vector<std::string>& narrow,
    std::vector<std::u16string>& wide);

} // namespace zev_alembic::AbcCoreAbstract
