#pragma once

// A big binary array value (type code, 12-byte header, elements) left in
// the file: the parser keeps only its head, and a reader that takes the
// elements in runs gets them through a small window, straight from the
// file into wherever it puts them. Only a read that wants the whole array
// in one piece loads it into memory, when it asks for it.

#include <cstddef>
#include <cstdint>

class CompressedArrayStream;
class ZevArrayRuns;
class ZevFieldStream;

class ZevStreamedArray {
public:
    // Shorter value lists are read into memory as before.
    static constexpr uint32_t kMinimumLength = 1u << 20;
    // Below the allocator's usual mapping threshold, and small enough to
    // stay in the processor's cache while its elements are used.
    static constexpr int kWindowBytes = 64 << 10;
    static constexpr int kHeadBytes = 13;

    ZevStreamedArray() = default;
    ~ZevStreamedArray();
    ZevStreamedArray(const ZevStreamedArray&) = delete;
    ZevStreamedArray& operator=(const ZevStreamedArray&) = delete;
    static void* operator new(size_t size);
    static void operator delete(void* block);

    // Reads the head of the value list of length bytes at start: true when
    // it is one array value whose stored bytes fill the list exactly.
    bool Scan(ZevFieldStream* stream, int64_t start, uint32_t length, bool bigEndian);

    // The open file's zlib streams, for inflating; null: one of its own.
    void SetArrayStreams(CompressedArrayStream* arrays) { mArrays = arrays; }

    // The type code, then the header words as the file has them.
    const uint8_t* Head() const { return mHead; }
    uint32_t GetLength() const { return mLength; }
    // The whole value list into out (GetLength() bytes).
    bool Load(uint8_t* out) const;
    // Whether the elements can be handed out in runs: in this machine's
    // byte order, elementSize bytes each, raw or deflated.
    bool CanRun(int elementSize) const;
    // Hands the elements to runs in windows of whole items of
    // itemElements elements (the last may end inside an item); deflated
    // ones are inflated a window at a time. False when a read fails, the
    // data is damaged or runs stops.
    bool ReadRuns(int elementSize, int itemElements, ZevArrayRuns& runs) const;
    // Whether the last ReadRuns failed on the data itself (a deflated
    // stream that breaks off, fails its check or gives another length),
    // not on the reader refusing a run.
    bool WasDamaged() const { return mDamaged; }

private:
    // Reads size bytes at position into out; the stream's position is
    // given back afterwards.
    bool ReadAt(int64_t position, void* out, uint64_t size) const;

    ZevFieldStream* mStream = nullptr;
    CompressedArrayStream* mArrays = nullptr;
    int64_t mStart = 0;
    uint32_t mLength = 0;
    uint32_t mElements = 0;
    uint32_t mStored = 0;
    bool mBigEndian = false;
    uint8_t mHead[kHeadBytes] = {};
    mutable bool mDamaged = false;
};
