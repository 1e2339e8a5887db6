#pragma once
// Writing Ogawa archives block by block for the archive benchmarks: data
// blocks (sample payloads keyed or not), groups, and the little-endian
// fields and names of header records. No checks: the benchmarks write what
// they mean to read.
#include <cstdint>
#include <cstdio>
#include <cstring>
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

// Closes an archive whose top object group is written: the version blocks,
// the time samplings (0: one sample per second; 1: 24 per second, frames
// samples) and the root group.
inline bool FinishArchive(BenchArchiveFile& file, uint64_t top, uint32_t frames)
{
    const int32_t layoutVersion = 0;
    const int32_t libraryVersion = 10812;
    const uint64_t layout = file.data(&layoutVersion, 4, false);
    const uint64_t version = file.data(&libraryVersion, 4, false);
    std::vector<uint8_t> samplings;
    const double perCycle[2] = {1.0, 1.0 / 24.0};
    for (int record = 0; record < 2; ++record) {
        AppendField(samplings, record == 0 ? 1 : frames, 4);
        uint64_t bits;
        std::memcpy(&bits, &perCycle[record], 8);
        AppendField(samplings, bits, 8);
        AppendField(samplings, 1, 4);
        AppendField(samplings, 0, 8);
    }
    const uint64_t root = file.group({layout, version, top, kDataBit, file.data(samplings), kDataBit});
    return file.close(root);
}

} // namespace bench_ogawa
