#pragma once
// Writing Ogawa archives block by block for the archive benchmarks: data
// blocks (sample payloads keyed or not), groups, and the little-endian
// fields and names of header records. No checks: the benchmarks write what
// they mean to read.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bench_ogawa {

inline constexpr uint64_t kDataBit = uint64_t(1) << 63;
inline constexpr size_t kSampleKeyBytes = 16;

// An archive file being written: the 16-byte header first, the root group's
// offset written at close.
class BenchArchiveFile {
public:
    explicit BenchArchiveFile(const std::string& path) : m_file(std::fopen(path.c_str(), "wb"))
    {
        const uint8_t header[16] = {'O', 'g', 'a', 'w', 'a', 0xFF, 0x00, 0x01};
        write(header, sizeof header);
    }

    uint64_t data(const void* payload, uint64_t size, bool keyed)
    {
        if (size == 0)
            return kDataBit;
        const uint64_t offset = m_offset;
        const uint64_t stored = size + (keyed ? kSampleKeyBytes : 0);
        write(&stored, 8);
        if (keyed) {
            const uint8_t key[kSampleKeyBytes] = {};
            write(key, sizeof key);
        }
        write(payload, size);
        return offset | kDataBit;
    }
    uint64_t data(const std::vector<uint8_t>& bytes) { return data(bytes.data(), bytes.size(), false); }

    uint64_t group(const std::vector<uint64_t>& children)
    {
        const uint64_t offset = m_offset;
        const uint64_t count = children.size();
        write(&count, 8);
        write(children.data(), count * 8);
        return offset;
    }

    bool close(uint64_t root)
    {
        std::fseek(m_file, 8, SEEK_SET);
        std::fwrite(&root, 8, 1, m_file);
        return std::fclose(m_file) == 0;
    }

    uint64_t offset() const { return m_offset; }

private:
    void write(const void* bytes, uint64_t size)
    {
        std::fwrite(bytes, 1, size, m_file);
        m_offset += size;
    }

    std::FILE* m_file;
    uint64_t m_offset = 0;
};

inline void AppendField(std::vector<uint8_t>& out, uint64_t value, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

inline void AppendRecordName(std::vector<uint8_t>& out, const std::string& name)
{
    out.push_back(uint8_t(name.size()));
    out.insert(out.end(), name.begin(), name.end());
}

} // namespace bench_ogawa
