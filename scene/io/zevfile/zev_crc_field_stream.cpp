/*
 * Computes a CRC-32 over a whole stream, to check a file being read or to seal one being written.
 * Update advances the register a byte at a time through a table built at compile time; ComputeCrc
 * runs it over the stream in blocks, and IsValid and Close both rest on that.
 */
#include "scene/io/zevfile/zev_crc_field_stream.h"

#include "scene/core/zev_alloc.h"

#include <array>

namespace {

constexpr uint32_t kPolynomial = 0x04C11DB7;
// The stream is read in blocks of this size.
constexpr uint64_t kReadBlockSize = 65536;

constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        // Each entry is what a top byte of i turns into after eight shifts. For i = 1, seven
        // shifts reach 0x80000000 and the eighth drops that bit and leaves 0x04C11DB7.
        uint32_t word = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            word = (word & 0x80000000u) ? (word << 1) ^ kPolynomial : word << 1;
        table[i] = word;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

} // namespace

ZevCrcFieldStream::ZevCrcFieldStream(int64_t startOffset, ZevFieldStream* inner, int mode, bool ownsInner)
    : ZevFieldStream(startOffset, inner, mode, ownsInner)
{
}

uint32_t ZevCrcFieldStream::Update(uint32_t crc, const void* data, uint64_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (uint64_t i = 0; i < size; ++i)
        crc = (crc << 8) ^ kCrcTable[bytes[i] ^ (crc >> 24)];
    return crc;
}

uint32_t ZevCrcFieldStream::ComputeCrc()
{
    const int64_t position = Tell();
    Seek(0, 2);
    const int64_t size = Tell();
    Seek(0, 0);
    uint32_t crc = 0xFFFFFFFFu;
    void* block = ZevMalloc(kReadBlockSize);
    uint64_t left = size > 0 ? static_cast<uint64_t>(size) : 0;
    while (left > 0) {
        const uint64_t wanted = left < kReadBlockSize ? left : kReadBlockSize;
        const uint64_t got = Read(block, wanted);
        // A read that gives nothing ends the loop, which would otherwise never finish.
        if (got == 0)
            break;
        crc = Update(crc, block, got);
        left -= got;
    }
    ZevFree(block);
    Seek(position, 0);
    return crc;
}

bool ZevCrcFieldStream::IsValid()
{
    if (mMode != eRead)
        return false;
    const int64_t position = Tell();
    Seek(0, 2);
    const int64_t size = Tell();
    Seek(position, 0);
    return size >= 4 && ComputeCrc() == kValidRegister;
}

void ZevCrcFieldStream::Close()
{
    if (mMode == eWriteFile) {
        // Taken before the four bytes are appended, as they must not count in their own check.
        // ComputeCrc puts the position back, hence the seek to the end below.
        const uint32_t check = ~ComputeCrc();
        const unsigned char bytes[4] = {
            static_cast<unsigned char>(check >> 24),
            static_cast<unsigned char>(check >> 16),
            static_cast<unsigned char>(check >> 8),
            static_cast<unsigned char>(check),
        };
        Seek(0, 2);
        Write(bytes, sizeof(bytes));
    }
    ZevFieldStream::Close();
}
