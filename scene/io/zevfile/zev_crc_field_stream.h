#pragma once

// A layer that checks, or appends, the CRC-32 that ends a protected file
// (polynomial 0x04C11DB7, most significant bit first, register starting at
// all ones). A file whose last four bytes are the complement of the CRC of
// the rest, most significant byte first, leaves the register at 0xC704DD7B.

#include "scene/io/zevfile/zev_field_stream.h"

#include <cstdint>

class ZevCrcFieldStream : public ZevFieldStream {
public:
    static constexpr uint32_t kValidRegister = 0xC704DD7B;

    ZevCrcFieldStream(int64_t startOffset = 0, ZevFieldStream* inner = nullptr, int mode = eClosed,
                      bool ownsInner = true);

    // Reading, at least four bytes, and the register over every byte ends at
    // kValidRegister.
    bool IsValid();
    // The register (not complemented) over every byte of the stream; the
    // position is kept.
    uint32_t ComputeCrc();
    // Writing: appends the complement of ComputeCrc(), most significant
    // byte first, then closes.
    void Close() override;

    // The register after more bytes.
    static uint32_t Update(uint32_t crc, const void* data, uint64_t size);
};
