#pragma once

// Growable array of bits with searches for set bits. Bit i lives in byte
// i / 8 at bit i % 8 (least significant first). The bytes come from the
// allocation hooks; when they cannot grow, the bits already held stay.

#include <cstdint>

class ZevBitArray {
public:
    // Room for bitCount bits (none for 0).
    explicit ZevBitArray(uint32_t bitCount = 0);
    virtual ~ZevBitArray();
    ZevBitArray(const ZevBitArray&) = delete;
    ZevBitArray& operator=(const ZevBitArray&) = delete;

    // Both grow the array to hold the bit first; false, with nothing
    // changed, when it cannot grow.
    bool SetBit(uint32_t index);
    bool UnsetBit(uint32_t index);
    // False beyond the array.
    bool GetBit(uint32_t index) const;
    void SetAll(bool value);

    // Bit indices, or -1 when there is none.
    int64_t GetFirstSetBit() const;
    int64_t GetLastSetBit() const;
    // Lowest set bit above index; -1 for index 0xFFFFFFFF.
    int64_t GetNextSetBit(uint32_t index) const;
    // Highest set bit below index (an index beyond the array starts from the
    // last bit); -1 for index 0.
    int64_t GetPrevSetBit(uint32_t index) const;

    void Clear();
    int GetSizeInBytes() const { return mSize; }

private:
    bool GrowToHold(uint32_t index);
    bool Grow(int64_t bytes);
    int64_t HighestSetBitFrom(int64_t bit) const;

    uint8_t* mBytes = nullptr;
    int mSize = 0;
};
