#pragma once

// A long binary value list of equal-width numbers (codes C, Z, Y, I, F, L,
// D) left in the file and read through a window of whole values, instead
// of being copied whole and given an offset per value: reading a big
// mesh's lists then takes a fixed amount of memory, reused from list to
// list, rather than fresh memory twice their size on every read.

#include <cstddef>
#include <cstdint>

class ZevFieldStream;

class ZevStreamedValues {
public:
    // Lists shorter than this are copied whole, as before.
    static constexpr uint32_t kMinimumLength = 1u << 20;
    // Below the allocator's usual mapping threshold, so windows come from
    // memory already in use.
    static constexpr int kWindowBytes = 64 << 10;

    ZevStreamedValues() = default;
    ~ZevStreamedValues();
    ZevStreamedValues(const ZevStreamedValues&) = delete;
    ZevStreamedValues& operator=(const ZevStreamedValues&) = delete;
    static void* operator new(size_t size);
    static void operator delete(void* block);

    // Reads the count values of length bytes at start through the window:
    // true when they are all numbers of one payload width and fill the
    // list exactly. False (nothing kept) for any other list or a failed
    // read; the caller then copies the list as usual.
    bool Scan(ZevFieldStream* stream, int64_t start, int32_t count, uint32_t length);

    int32_t GetCount() const { return mCount; }
    // The payload bytes of each value.
    int GetWidth() const { return mStride - 1; }
    // The type code of the value, its payload following; null for an index
    // outside the list or a read that fails.
    const uint8_t* Value(int32_t index)
    {
        if (index < mWindowFirst || index >= mWindowFirst + mWindowCount) {
            if (index < 0 || index >= mCount || !Load(index))
                return nullptr;
        }
        return mWindow + static_cast<size_t>(index - mWindowFirst) * static_cast<size_t>(mStride);
    }

private:
    // Fills the window with values from first on; the stream's position is
    // given back afterwards.
    bool Load(int32_t first);

    ZevFieldStream* mStream = nullptr;
    int64_t mStart = 0;
    int32_t mCount = 0;
    int mStride = 0;
    uint8_t* mWindow = nullptr;
    int32_t mWindowFirst = 0;
    int32_t mWindowCount = 0;
};
