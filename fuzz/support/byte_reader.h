#pragma once

// Fuzz input read as a stream of values; missing bytes read as 0, so every
// input, however short, decodes to something.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzz {

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    bool More() const { return mAt < mSize; }
    bool Empty() const { return !More(); }
    uint8_t Byte() { return mAt < mSize ? mData[mAt++] : 0; }
    // A little-endian word of 1 to 8 bytes.
    uint64_t Word(int bytes)
    {
        uint64_t word = 0;
        for (int i = 0; i < bytes; ++i)
            word |= static_cast<uint64_t>(Byte()) << (8 * i);
        return word;
    }
    // Four bytes, most significant first.
    int32_t Int()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | Byte();
        return static_cast<int32_t>(value);
    }
    // Eight bytes as the machine stores a double: any bit pattern, so
    // non-finite values too.
    double Double()
    {
        uint8_t bytes[8] = {};
        for (uint8_t& b : bytes)
            b = Byte();
        double value = 0.0;
        std::memcpy(&value, bytes, sizeof(value));
        return value;
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;
};

// The field-tree targets' name for it.
using LittleEndianBytes = ByteReader;

} // namespace fuzz
