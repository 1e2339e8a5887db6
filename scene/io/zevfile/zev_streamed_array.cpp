/*
 * Serves an array value straight from an open file instead of holding it in memory. Scan has to
 * succeed first: it notes the stream and the byte range and takes the head apart, and the other
 * calls work from that. CanRun checks the head's sizes against an element size, and ReadRuns then
 * passes the elements through one window, reading raw data directly and sending deflated data
 * through ZevInflatedRuns. Load copies the whole range instead. The stream is shared, so reads put
 * its position back afterwards.
 */
#include "scene/io/zevfile/zev_streamed_array.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_fallible_alloc.h"
#include "scene/io/zevfile/zev_array_runs.h"
#include "scene/io/zevfile/zev_compressed_array_stream.h"
#include "scene/io/zevfile/zev_field_stream.h"
#include "scene/io/zevfile/zev_field_values.h"
#include "scene/io/zevfile/zev_file_format.h"

#include <cstring>

void* ZevStreamedArray::operator new(size_t size) { return ZevMalloc(size); }
void ZevStreamedArray::operator delete(void* block) { ZevFree(block); }

// The stream and the inflater are borrowed, so nothing is released here; both must outlive the
// reads.
ZevStreamedArray::~ZevStreamedArray() = default;

bool ZevStreamedArray::Scan(ZevFieldStream* stream, int64_t start, uint32_t length, bool bigEndian)
{
    if (!stream || length < kHeadBytes)
        return false;
    mStream = stream;
    mStart = start;
    mLength = length;
    mBigEndian = bigEndian;
    if (!ReadAt(start, mHead, kHeadBytes) || !ZevIsArrayCode(static_cast<char>(mHead[0])))
        return false;
    mElements = zevformat::LoadU32(mHead + 1, bigEndian);
    mStored = zevformat::LoadU32(mHead + 9, bigEndian);
    // Added in 64 bits, so a huge stored size cannot wrap round to a match. A million raw floats
    // store 4000000 bytes and need a length of 4000013.
    return static_cast<uint64_t>(mStored) + kHeadBytes == length;
}

bool ZevStreamedArray::ReadAt(int64_t position, void* out, uint64_t size) const
{
    const int64_t was = mStream->Tell();
    mStream->Seek(position, 0);
    // Comparing Tell with the target is how a failed seek is noticed.
    const bool read = mStream->Tell() == position && mStream->Read(out, size) == size;
    mStream->Seek(was, 0);
    return read;
}

// The bytes arrive as the file has them, head included, neither swapped nor inflated.
bool ZevStreamedArray::Load(uint8_t* out) const { return ReadAt(mStart, out, mLength); }

namespace {

// What deflate can shrink its input to at best is about 1/1032.
constexpr uint64_t kStreamedMaxInflateRatio = 1032;

// Inflated bytes gathered into a window of whole items and handed on as
// runs; more bytes than announced are refused.
class ZevInflatedRuns : public CompressedArrayStream::Sink {
public:
    ZevInflatedRuns(ZevArrayRuns& runs, uint8_t* window, int64_t windowElements, int elementSize, int64_t elements)
        : mRuns(runs), mWindow(window), mWindowBytes(windowElements * elementSize), mElementSize(elementSize),
          mTotalBytes(elements * elementSize)
    {
    }

    int64_t Write(const void* bytes, int64_t n) override
    {
        const auto* from = static_cast<const uint8_t*>(bytes);
        int64_t taken = 0;
        while (taken < n) {
            if (mDone + mFilled >= mTotalBytes)
                return taken;
            int64_t piece = n - taken;
            // The piece is the least of the input left, the room in the window and the announced
            // bytes to come. With 100000 announced and 80000 already taken, a Write of 30000 takes
            // 20000 and returns that short count.
            piece = piece < mWindowBytes - mFilled ? piece : mWindowBytes - mFilled;
            piece = piece < mTotalBytes - mDone - mFilled ? piece : mTotalBytes - mDone - mFilled;
            std::memcpy(mWindow + mFilled, from + taken, static_cast<size_t>(piece));
            mFilled += piece;
            taken += piece;
            // The refused window may have used up the input, so one less is returned to keep the
            // count short of n and stop the inflating.
            if (mFilled == mWindowBytes && !Hand())
                return taken - 1;
        }
        return taken;
    }

    // The last, partial window; true when every announced byte came.
    bool Finish() { return (mFilled == 0 || Hand()) && mDone == mTotalBytes; }

private:
    bool Hand()
    {
        const int64_t first = mDone / mElementSize;
        const int64_t count = mFilled / mElementSize;
        mDone += mFilled;
        mFilled = 0;
        if (mRuns.Take(mWindow, first, count))
            return true;
        mRefused = true;
        return false;
    }

public:
    bool Refused() const { return mRefused; }

private:
    bool mRefused = false;

    ZevArrayRuns& mRuns;
    uint8_t* mWindow;
    int64_t mWindowBytes;
    int mElementSize;
    int64_t mTotalBytes;
    int64_t mDone = 0;
    int64_t mFilled = 0;
};

} // namespace

bool ZevStreamedArray::CanRun(int elementSize) const
{
    // Elements are handed on without swapping, so big-endian data passes only for single bytes. An
    // empty array is turned down too.
    if (elementSize <= 0 || (mBigEndian && elementSize != 1) || mElements == 0 ||
        mElements > static_cast<uint64_t>(zevformat::kMaxArrayElements))
        return false;
    const uint64_t bytes = static_cast<uint64_t>(mElements) * static_cast<uint64_t>(elementSize);
    // Encoding 0: raw elements; 1: deflated, within what deflate can reach.
    if (mHead[5] == 0)
        return bytes == mStored;
    return mHead[5] == 1 && mStored > 0 && bytes <= static_cast<uint64_t>(mStored) * kStreamedMaxInflateRatio + 64;
}

bool ZevStreamedArray::ReadRuns(int elementSize, int itemElements, ZevArrayRuns& runs) const
{
    mDamaged = false;
    if (!CanRun(elementSize) || itemElements < 1 || !runs.Begin(mElements))
        return false;
    const int64_t itemBytes = static_cast<int64_t>(elementSize) * itemElements;
    // The window holds whole items: three doubles take 24 bytes, so 2730 items or 8190 elements
    // fit. An item larger than the window gets a window of its own size.
    const int64_t windowElements =
        (kWindowBytes >= itemBytes ? kWindowBytes / itemBytes : 1) * static_cast<int64_t>(itemElements);
    // Aligned for any element type.
    auto* window = static_cast<uint8_t*>(ZevTryMalloc(static_cast<size_t>(windowElements * elementSize)));
    if (!window)
        return false;
    bool ok = false;
    if (mHead[5] == 1) {
        // The deflated bytes whole (they are what the file holds), the
        // inflated ones a window at a time.
        auto* stored = static_cast<uint8_t*>(ZevTryMalloc(mStored));
        if (stored && ReadAt(mStart + kHeadBytes, stored, mStored)) {
            ZevInflatedRuns inflated(runs, window, windowElements, elementSize, mElements);
            CompressedArrayStream own;
            CompressedArrayStream& inflater = mArrays ? *mArrays : own;
            ok = inflater.Inflate(inflated, stored, mStored) == static_cast<int64_t>(mStored) && inflated.Finish();
            // A refusal by runs also ends the inflating early, so it is told apart here from bad
            // data.
            mDamaged = !ok && !inflated.Refused();
        }
        ZevFree(stored);
        ZevFree(window);
        return ok;
    }
    const int64_t was = mStream->Tell();
    const int64_t position = mStart + kHeadBytes;
    mStream->Seek(position, 0);
    ok = mStream->Tell() == position;
    // Each read goes on where the last one ended, so Take must not move the stream.
    for (int64_t first = 0; ok && first < mElements; first += windowElements) {
        const int64_t count = mElements - first < windowElements ? mElements - first : windowElements;
        const uint64_t bytes = static_cast<uint64_t>(count * elementSize);
        ok = mStream->Read(window, bytes) == bytes && runs.Take(window, first, count);
    }
    mStream->Seek(was, 0);
    ZevFree(window);
    return ok;
}
