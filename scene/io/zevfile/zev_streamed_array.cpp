#include "scene/io/zevfile/zev_streamed_array.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_fallible_alloc.h"
#include "scene/io/zevfile/zev_array_runs.h"
#include "scene/io/zevfile/zev_field_stream.h"
#include "scene/io/zevfile/zev_field_values.h"
#include "scene/io/zevfile/zev_file_format.h"

void* ZevStreamedArray::operator new(size_t size) { return ZevMalloc(size); }
void ZevStreamedArray::operator delete(void* block) { ZevFree(block); }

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
    return static_cast<uint64_t>(mStored) + kHeadBytes == length;
}

bool ZevStreamedArray::ReadAt(int64_t position, void* out, uint64_t size) const
{
    const int64_t was = mStream->Tell();
    mStream->Seek(position, 0);
    const bool read = mStream->Tell() == position && mStream->Read(out, size) == size;
    mStream->Seek(was, 0);
    return read;
}

bool ZevStreamedArray::Load(uint8_t* out) const { return ReadAt(mStart, out, mLength); }

bool ZevStreamedArray::CanRun(int elementSize) const
{
    // Encoding 0: raw elements.
    return elementSize > 0 && mHead[5] == 0 && (!mBigEndian || elementSize == 1) && mElements > 0 &&
           mElements <= static_cast<uint64_t>(zevformat::kMaxArrayElements) &&
           static_cast<uint64_t>(mElements) * static_cast<uint64_t>(elementSize) == mStored;
}

bool ZevStreamedArray::ReadRuns(int elementSize, int itemElements, ZevArrayRuns& runs) const
{
    if (!CanRun(elementSize) || itemElements < 1 || !runs.Begin(mElements))
        return false;
    const int64_t itemBytes = static_cast<int64_t>(elementSize) * itemElements;
    const int64_t windowElements =
        (kWindowBytes >= itemBytes ? kWindowBytes / itemBytes : 1) * static_cast<int64_t>(itemElements);
    // Aligned for any element type.
    auto* window = static_cast<uint8_t*>(ZevTryMalloc(static_cast<size_t>(windowElements * elementSize)));
    if (!window)
        return false;
    const int64_t was = mStream->Tell();
    const int64_t position = mStart + kHeadBytes;
    mStream->Seek(position, 0);
    bool ok = mStream->Tell() == position;
    for (int64_t first = 0; ok && first < mElements; first += windowElements) {
        const int64_t count = mElements - first < windowElements ? mElements - first : windowElements;
        const uint64_t bytes = static_cast<uint64_t>(count * elementSize);
        ok = mStream->Read(window, bytes) == bytes && runs.Take(window, first, count);
    }
    mStream->Seek(was, 0);
    ZevFree(window);
    return ok;
}
