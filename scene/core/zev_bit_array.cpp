/*
 * Keeps bits in a byte block that grows when SetBit or UnsetBit reaches past its end; reads and
 * searches look only at the bytes held. The searches skip zero bytes whole and test single bits
 * only in a partial byte or in the byte that holds the answer. They cover every held bit,
 * including those added by the rounding in Grow.
 */
#include "scene/core/zev_bit_array.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_fallible_alloc.h"

#include <climits>
#include <cstring>

namespace {

// The byte must not be 0, or the loop finds no bit to stop at. 0x28 gives 3 here and 5 from
// HighestBit.
int LowestBit(uint8_t byte)
{
    int bit = 0;
    while (!(byte & (1u << bit)))
        ++bit;
    return bit;
}

int HighestBit(uint8_t byte)
{
    int bit = 7;
    while (!(byte & (1u << bit)))
        --bit;
    return bit;
}

}  // namespace

ZevBitArray::ZevBitArray(uint32_t bitCount)
{
    if (bitCount != 0)
        Grow(static_cast<int64_t>(bitCount / 8) + 1);
}

ZevBitArray::~ZevBitArray() { Clear(); }

bool ZevBitArray::Grow(int64_t bytes)
{
    // Sizes round up by the remainder modulo 4, never below 4 bytes.
    int64_t size = bytes + bytes % 4;
    // 1 byte becomes 4, 3 become 6, 5 become 6 and 8 stay 8.
    if (size < 5)
        size = 4;
    if (size > INT_MAX)
        return false;
    void* grown = ZevTryRealloc(mBytes, static_cast<size_t>(size));
    if (!grown)
        return false;
    mBytes = static_cast<uint8_t*>(grown);
    // Only the added tail is cleared, so new bits read 0 and old ones keep their values.
    if (size > mSize)
        std::memset(mBytes + mSize, 0, static_cast<size_t>(size - mSize));
    mSize = static_cast<int>(size);
    return true;
}

bool ZevBitArray::GrowToHold(uint32_t index)
{
    const int64_t byte = index / 8;
    return byte < mSize || Grow(byte + 1);
}

bool ZevBitArray::SetBit(uint32_t index)
{
    if (!GrowToHold(index))
        return false;
    mBytes[index / 8] |= static_cast<uint8_t>(1u << (index % 8));
    return true;
}

bool ZevBitArray::UnsetBit(uint32_t index)
{
    if (!GrowToHold(index))
        return false;
    mBytes[index / 8] &= static_cast<uint8_t>(~(1u << (index % 8)));
    return true;
}

bool ZevBitArray::GetBit(uint32_t index) const
{
    const int64_t byte = index / 8;
    return byte < mSize && (mBytes[byte] & (1u << (index % 8))) != 0;
}

void ZevBitArray::SetAll(bool value)
{
    // Rounding bits are set too: an array made for 10 bits holds 4 bytes, so GetLastSetBit then
    // gives 31.
    if (mBytes)
        std::memset(mBytes, value ? 0xFF : 0, static_cast<size_t>(mSize));
}

int64_t ZevBitArray::GetFirstSetBit() const
{
    for (int byte = 0; byte < mSize; ++byte) {
        if (mBytes[byte])
            return int64_t{byte} * 8 + LowestBit(mBytes[byte]);
    }
    return -1;
}

int64_t ZevBitArray::GetLastSetBit() const { return HighestSetBitFrom(int64_t{mSize} * 8 - 1); }

int64_t ZevBitArray::GetNextSetBit(uint32_t index) const
{
    if (index == 0xFFFFFFFFu)
        return -1;
    int64_t bit = int64_t{index} + 1;
    const int64_t end = int64_t{mSize} * 8;
    // Finish the partial byte, then skip whole zero bytes.
    for (; bit < end && bit % 8 != 0; ++bit) {
        if (mBytes[bit / 8] & (1u << (bit % 8)))
            return bit;
    }
    // From index 9 with bit 20 set next, bits 10 to 15 are tested above, then byte 2 gives 16 + 4.
    for (int64_t byte = bit / 8; byte < mSize; ++byte) {
        if (mBytes[byte])
            return byte * 8 + LowestBit(mBytes[byte]);
    }
    return -1;
}

int64_t ZevBitArray::GetPrevSetBit(uint32_t index) const
{
    if (index == 0)
        return -1;
    const int64_t last = int64_t{mSize} * 8 - 1;
    const int64_t below = int64_t{index} - 1;
    return HighestSetBitFrom(below < last ? below : last);
}

int64_t ZevBitArray::HighestSetBitFrom(int64_t bit) const
{
    for (; bit >= 0 && bit % 8 != 7; --bit) {
        if (mBytes[bit / 8] & (1u << (bit % 8)))
            return bit;
    }
    // -1 / 8 is 0, so without this test byte 0 would be searched again and a bit above the start
    // could come back.
    if (bit < 0)
        return -1;
    for (int64_t byte = bit / 8; byte >= 0; --byte) {
        if (mBytes[byte])
            return byte * 8 + HighestBit(mBytes[byte]);
    }
    return -1;
}

void ZevBitArray::Clear()
{
    ZevFree(mBytes);
    mBytes = nullptr;
    mSize = 0;
}
