#pragma once
// The Ogawa container: a read-only byte source and the two block kinds
// (groups of references, sized data blocks). Every offset and size taken
// from the bytes is checked against the source's length before use.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zev_alembic::ogawa {

inline constexpr uint64_t kDataBit = uint64_t(1) << 63;
inline constexpr uint64_t kEmptyGroupRef = 0;
inline constexpr uint64_t kEmptyDataRef = kDataBit;

inline bool IsDataRef(uint64_t ref) { return (ref & kDataBit) != 0; }
inline uint64_t RefOffset(uint64_t ref) { return ref & ~kDataBit; }

// The bytes of one archive: a file read with positioned reads, or a copy in
// memory. Reads never reach past the length taken when it was opened.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    uint64_t size() const { return m_size; }
    // False when [offset, offset + count) is not inside the source or the
    // read fails.
    bool read(uint64_t offset, void* out, uint64_t count) const;

    static std::shared_ptr<ByteSource> OpenFile(const std::string& path);
    static std::shared_ptr<ByteSource> FromBytes(std::vector<uint8_t> bytes);

protected:
    virtual bool readInside(uint64_t offset, void* out, uint64_t count) const = 0;
    uint64_t m_size = 0;
};

// A group's child references, in order. A self-reference reads as the empty
// group, so that child indices stay in place.
struct Group {
    uint64_t offset = 0;
    std::vector<uint64_t> children;
};

// Reads the group a group reference names. The empty-group reference, a
// child count of 0 or a count above the file's size / 8 give a group without
// children (true); a data reference or a list running past the end: false.
bool ReadGroup(const ByteSource& source, uint64_t ref, Group& out);

// The payload size of the data block a data reference names (0 for empty
// data). False for a group reference or a block that does not fit.
bool ReadDataSize(const ByteSource& source, uint64_t ref, uint64_t& size);

// The whole payload of a data block, refused (false) above maxSize.
bool ReadData(const ByteSource& source, uint64_t ref, std::vector<uint8_t>& out, uint64_t maxSize = UINT64_MAX);

// Part of a payload: count bytes from `start` into out.
bool ReadDataRange(const ByteSource& source, uint64_t ref, uint64_t start, void* out, uint64_t count);

} // namespace zev_alembic::ogawa
