/*
 * Checks that a binary list consists of equal-width numbers, then serves them from one fixed
 * window rather than a full copy. Scan has to succeed first: it records where the list lies and
 * walks it once through Load, which refills the window and puts the stream position back. Value
 * then calls Load again whenever an index falls outside the window.
 */
#include "scene/io/zevfile/zev_streamed_values.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_fallible_alloc.h"
#include "scene/io/zevfile/zev_field_stream.h"
#include "scene/io/zevfile/zev_field_values.h"

void* ZevStreamedValues::operator new(size_t size) { return ZevMalloc(size); }
void ZevStreamedValues::operator delete(void* block) { ZevFree(block); }

ZevStreamedValues::~ZevStreamedValues() { ZevFree(mWindow); }

bool ZevStreamedValues::Scan(ZevFieldStream* stream, int64_t start, int32_t count, uint32_t length)
{
    if (!stream || count <= 0 || length % static_cast<uint32_t>(count) != 0)
        return false;
    const uint32_t stride = length / static_cast<uint32_t>(count);
    if (stride < 2 || stride > 9)
        return false;
    mWindow = static_cast<uint8_t*>(ZevTryMalloc(kWindowBytes));
    if (!mWindow)
        return false;
    mStream = stream;
    mStart = start;
    mCount = count;
    mStride = static_cast<int>(stride);
    for (int32_t first = 0; first < count; first += mWindowCount) {
        if (!Load(first))
            return false;
        for (int32_t i = 0; i < mWindowCount; ++i) {
            if (ZevFixedPayloadWidth(static_cast<char>(mWindow[static_cast<size_t>(i) * stride])) != mStride - 1)
                return false;
        }
    }
    return true;
}

bool ZevStreamedValues::Load(int32_t first)
{
    // Only whole values are loaded: at a stride of 9 the 65536-byte window takes 7281 values, or
    // 65529 bytes.
    const int32_t fit = kWindowBytes / mStride;
    const int32_t wanted = mCount - first < fit ? mCount - first : fit;
    // Emptied before the read, so that after a failure Value finds no index inside the
    // half-overwritten window.
    mWindowCount = 0;
    const int64_t was = mStream->Tell();
    const int64_t position = mStart + static_cast<int64_t>(first) * mStride;
    const uint64_t bytes = static_cast<uint64_t>(wanted) * static_cast<uint64_t>(mStride);
    mStream->Seek(position, 0);
    const bool read = mStream->Tell() == position && mStream->Read(mWindow, bytes) == bytes;
    mStream->Seek(was, 0);
    if (!read)
        return false;
    mWindowFirst = first;
    mWindowCount = wanted;
    return true;
}
