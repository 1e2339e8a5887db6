/*
 * Gives bounds-checked access to the blocks of an archive held in a file or in memory.
 * ByteSource::read checks each range before the concrete source fetches it. On top of that, a ref
 * leads either to a group, a count followed by child refs, or to data, a size followed by the
 * payload. Counts and sizes are stored as 8-byte integers and are checked against the source size
 * before buffers are allocated from them.
 */
#include "scene/formats/alembic/archive/ogawa_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zev_alembic::ogawa {

namespace {

// Owns the descriptor and closes it on destruction.
class FileByteSource final : public ByteSource {
public:
    FileByteSource(int descriptor, uint64_t size) : m_descriptor(descriptor) { m_size = size; }
    ~FileByteSource() override { ::close(m_descriptor); }

protected:
    bool readInside(uint64_t offset, void* out, uint64_t count) const override
    {
        auto* bytes = static_cast<uint8_t*>(out);
        while (count > 0) {
            // pread takes an explicit offset and leaves the file position alone, so const reads do
            // not disturb each other. It may return fewer bytes than asked, hence the loop.
            const ssize_t got = ::pread(m_descriptor, bytes, size_t(count), off_t(offset));
            if (got < 0 && errno == EINTR)
                continue;
            // A result of 0 means the file ended early, for example because it shrank after its
            // size was recorded.
            if (got <= 0)
                return false;
            bytes += got;
            offset += uint64_t(got);
            count -= uint64_t(got);
        }
        return true;
    }

private:
    int m_descriptor;
};

class MemoryByteSource final : public ByteSource {
public:
    // The size comes from the member, as the parameter has already been moved from.
    explicit MemoryByteSource(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) { m_size = m_bytes.size(); }

protected:
    bool readInside(uint64_t offset, void* out, uint64_t count) const override
    {
        if (count > 0)
            std::memcpy(out, m_bytes.data() + offset, size_t(count));
        return true;
    }

private:
    std::vector<uint8_t> m_bytes;
};

uint64_t LoadU64(const uint8_t* bytes)
{
    uint64_t value = 0;
    // Little-endian whatever the host: bytes 01 02 followed by zeros give 0x0201, or 513.
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

bool ReadU64(const ByteSource& source, uint64_t offset, uint64_t& value)
{
    uint8_t bytes[8];
    if (!source.read(offset, bytes, 8))
        return false;
    value = LoadU64(bytes);
    return true;
}

} // namespace

bool ByteSource::read(uint64_t offset, void* out, uint64_t count) const
{
    // Written with a subtraction because offset + count could wrap around. With size 100 and
    // offset 90, a count of 20 fails against the remaining 10.
    if (offset > m_size || count > m_size - offset)
        return false;
    return readInside(offset, out, count);
}

std::shared_ptr<ByteSource> ByteSource::OpenFile(const std::string& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    struct stat status {};
    // Only a regular file has a dependable size and can be read at arbitrary offsets.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return nullptr;
    }
    return std::make_shared<FileByteSource>(descriptor, uint64_t(status.st_size));
}

std::shared_ptr<ByteSource> ByteSource::FromBytes(std::vector<uint8_t> bytes)
{
    return std::make_shared<MemoryByteSource>(std::move(bytes));
}

bool ReadGroup(const ByteSource& source, uint64_t ref, Group& out)
{
    out.offset = 0;
    out.children.clear();
    if (IsDataRef(ref))
        return false;
    if (ref == kEmptyGroupRef)
        return true;
    // The header occupies the first 16 bytes, so no block starts before it.
    if (ref < 16)
        return false;
    uint64_t count = 0;
    if (!ReadU64(source, ref, count))
        return false;
    out.offset = ref;
    // A count the source could not hold at 8 bytes per ref is treated like 0: the call succeeds
    // without children, and nothing is allocated.
    if (count == 0 || count > source.size() / 8)
        return true;
    std::vector<uint8_t> bytes(size_t(count) * 8);
    if (!source.read(ref + 8, bytes.data(), bytes.size()))
        return false;
    out.children.resize(size_t(count));
    for (size_t i = 0; i < out.children.size(); ++i) {
        const uint64_t child = LoadU64(bytes.data() + i * 8);
        // A group listing itself as a child would send a recursive walk round forever, so that
        // child becomes the empty group.
        out.children[i] = child == ref ? kEmptyGroupRef : child;
    }
    return true;
}

bool ReadDataSize(const ByteSource& source, uint64_t ref, uint64_t& size)
{
    size = 0;
    if (!IsDataRef(ref))
        return false;
    const uint64_t offset = RefOffset(ref);
    // Offset 0 stands for empty data and has no block behind it.
    if (offset == 0)
        return true;
    if (offset < 16 || !ReadU64(source, offset, size))
        return false;
    // The payload must lie inside the source.
    const uint64_t payloadStart = offset + 8;
    // Cannot wrap, because reading the size field proved that payloadStart lies within the source.
    return size <= source.size() - payloadStart;
}

bool ReadDataRange(const ByteSource& source, uint64_t ref, uint64_t start, void* out, uint64_t count)
{
    uint64_t size = 0;
    if (!ReadDataSize(source, ref, size) || start > size || count > size - start)
        return false;
    if (count == 0)
        return true;
    return source.read(RefOffset(ref) + 8 + start, out, count);
}

bool ReadData(const ByteSource& source, uint64_t ref, std::vector<uint8_t>& out, uint64_t maxSize)
{
    out.clear();
    uint64_t size = 0;
    // The limit is applied before the resize, so an oversized block costs no memory.
    if (!ReadDataSize(source, ref, size) || size > maxSize)
        return false;
    if (size == 0)
        return true;
    out.resize(size_t(size));
    return source.read(RefOffset(ref) + 8, out.data(), size);
}

} // namespace zev_alembic::ogawa
