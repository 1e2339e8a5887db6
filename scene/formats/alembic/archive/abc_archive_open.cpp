/*
 * Turns a byte source into an ArchiveState, checking the file from the outside in: signature,
 * container header, root group, then the blocks the root refers to. Each step relies on the
 * offsets and references accepted by the one before. The state is handed out only after the last
 * check, so a caller never receives a half-filled one. Objects are not read here; just the
 * reference to the top one is kept.
 */
#include "scene/formats/alembic/archive/abc_archive_open.h"

#include <cstring>

namespace zev_alembic::AbcCoreAbstract {

namespace {

constexpr uint8_t kHdf5Signature[8] = {0x89, 0x48, 0x44, 0x46, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint8_t kOgawaMagic[5] = {'O', 'g', 'a', 'w', 'a'};
constexpr size_t kRootChildren = 6;
// The test uses less-than, so 9999 itself passes. Library version 1.0.0 is encoded as 10000 and
// passes too.
constexpr int32_t kLowestLibraryVersion = 9999;
constexpr uint64_t kLargestMetaDataTable = 65536;

// Copies instead of casting the pointer because the fields need not be aligned; timePerCycle, for
// instance, starts 4 bytes into its record. The bytes are not swapped, so the host must be
// little-endian.
template <class T> T LoadLittleEndian(const uint8_t* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Accepts only a block of exactly 4 bytes and leaves `value` untouched on failure.
bool ReadI32Block(const ogawa::ByteSource& bytes, uint64_t ref, int32_t& value)
{
    uint64_t size = 0;
    uint8_t raw[4];
    if (!ogawa::ReadDataSize(bytes, ref, size) || size != 4 || !ogawa::ReadDataRange(bytes, ref, 0, raw, 4))
        return false;
    value = LoadLittleEndian<int32_t>(raw);
    return true;
}

// Each record is a 4-byte sample maximum, an 8-byte cycle time, a 4-byte count and then that many
// 8-byte times, so a record with two times takes 16 + 16 = 32 bytes. An empty block succeeds with
// no samplings. On failure the records already parsed stay in `state`, which the caller then
// drops.
bool ParseTimeSamplings(const std::vector<uint8_t>& block, ArchiveState& state)
{
    size_t position = 0;
    while (position < block.size()) {
        if (block.size() - position < 16)
            return false;
        const uint32_t maxSamples = LoadLittleEndian<uint32_t>(block.data() + position);
        const double timePerCycle = LoadLittleEndian<double>(block.data() + position + 4);
        const uint32_t storedCount = LoadLittleEndian<uint32_t>(block.data() + position + 12);
        position += 16;
        // Dividing the remaining bytes avoids overflow in count * 8 and bounds the allocation
        // below: with 20 bytes left, at most 2 times are accepted.
        if (storedCount == 0 || storedCount > (block.size() - position) / 8)
            return false;
        std::vector<chrono_t> times(storedCount);
        for (uint32_t i = 0; i < storedCount; ++i)
            times[i] = LoadLittleEndian<double>(block.data() + position + size_t(i) * 8);
        position += size_t(storedCount) * 8;
        // Both tables grow together so that one index serves a sampling and its sample maximum.
        state.timeSamplings.push_back(std::make_shared<TimeSampling>(timePerCycle, std::move(times)));
        state.maxSamples.push_back(index_t(maxSamples));
    }
    return true;
}

bool ParseIndexedMetaData(const std::vector<uint8_t>& block, ArchiveState& state)
{
    // Entry 0 is the empty metadata and is not stored in the file; the first stored entry gets
    // index 1.
    state.metaDataTable.assign(1, MetaData());
    size_t position = 0;
    while (position < block.size()) {
        // The length is a single byte, so an entry holds at most 255 bytes of text. After the
        // increment, position is at most block.size(), which keeps the subtraction below from
        // wrapping.
        const size_t length = block[position++];
        if (length > block.size() - position)
            return false;
        MetaData entry;
        entry.deserialize(std::string_view(reinterpret_cast<const char*>(block.data() + position), length));
        state.metaDataTable.push_back(std::move(entry));
        position += length;
    }
    // Index 255 means inline text, so at most 254 entries are addressable.
    return state.metaDataTable.size() <= 255;
}

} // namespace

const char* ArchiveOpenFailureText(ArchiveOpenResult result)
{
    switch (result) {
    case ArchiveOpenResult::kOpened:
        return "";
    case ArchiveOpenResult::kHdf5:
        return kHdf5NotSupportedText;
    case ArchiveOpenResult::kNotAlembic:
        return kNotAlembicText;
    case ArchiveOpenResult::kDamaged:
        return kDamagedArchiveText;
    }
    // Reached only by a value that is none of the enumerators.
    return kDamagedArchiveText;
}

ArchiveOpenResult OpenArchiveState(std::shared_ptr<ogawa::ByteSource> bytes, std::string name,
    std::shared_ptr<ArchiveState>& out)
{
    // Cleared first, so every failure leaves the caller with a null state.
    out.reset();
    if (!bytes)
        return ArchiveOpenResult::kNotAlembic;
    uint8_t header[16] = {};
    const bool fullHeader = bytes->read(0, header, 16);
    // A file of 8 to 15 bytes cannot fill the whole header, so its first 8 bytes are read again to
    // let the HDF5 test still work. Testing this before the Ogawa magic gives such files their own
    // result.
    if (bytes->size() >= 8 && (fullHeader || bytes->read(0, header, 8)) &&
        std::memcmp(header, kHdf5Signature, 8) == 0)
        return ArchiveOpenResult::kHdf5;
    if (!fullHeader || std::memcmp(header, kOgawaMagic, 5) != 0)
        return ArchiveOpenResult::kNotAlembic;
    // An unfrozen file was never finished; only container version 1 exists.
    if (header[5] != 0xFF || header[6] != 0 || header[7] != 1)
        return ArchiveOpenResult::kDamaged;

    const uint64_t rootRef = LoadLittleEndian<uint64_t>(header + 8);
    ogawa::Group root;
    // The root must be a group; a data reference here cannot hold the children needed below.
    if (ogawa::IsDataRef(rootRef) || !ogawa::ReadGroup(*bytes, rootRef, root))
        return ArchiveOpenResult::kDamaged;
    // Extra children are accepted; only the first six are used.
    if (root.children.size() < kRootChildren)
        return ArchiveOpenResult::kNotAlembic;
    const auto& child = root.children;
    // Child 2 is the top object and the only group among the six; the others must be data blocks.
    if (!ogawa::IsDataRef(child[0]) || !ogawa::IsDataRef(child[1]) || ogawa::IsDataRef(child[2]) ||
        !ogawa::IsDataRef(child[3]) || !ogawa::IsDataRef(child[4]) || !ogawa::IsDataRef(child[5]))
        return ArchiveOpenResult::kNotAlembic;

    auto state = std::make_shared<ArchiveState>();
    state->bytes = bytes;
    state->name = std::move(name);
    int32_t layoutVersion = -1;
    // The order matters, since archiveVersion is compared only after it has been read. A failure
    // here still counts as not being an Alembic archive, while unreadable tables further down
    // count as damage.
    if (!ReadI32Block(*bytes, child[0], layoutVersion) || layoutVersion != 0 ||
        !ReadI32Block(*bytes, child[1], state->archiveVersion) || state->archiveVersion < kLowestLibraryVersion)
        return ArchiveOpenResult::kNotAlembic;

    std::vector<uint8_t> block;
    if (!ogawa::ReadData(*bytes, child[3], block))
        return ArchiveOpenResult::kDamaged;
    state->metaData.deserialize(std::string_view(reinterpret_cast<const char*>(block.data()), block.size()));
    if (!ogawa::ReadData(*bytes, child[4], block) || !ParseTimeSamplings(block, *state))
        return ArchiveOpenResult::kDamaged;
    if (!ogawa::ReadData(*bytes, child[5], block, kLargestMetaDataTable) || !ParseIndexedMetaData(block, *state))
        return ArchiveOpenResult::kDamaged;
    // Only the reference is stored; IArchive::getTop builds the reader from it on demand.
    state->topRef = child[2];
    out = std::move(state);
    return ArchiveOpenResult::kOpened;
}

} // namespace zev_alembic::AbcCoreAbstract
