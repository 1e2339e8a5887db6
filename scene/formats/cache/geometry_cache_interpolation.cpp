// Reads between samples (previous, next, linear, cubic) and the buffered
// mode's read-ahead window of the geometry cache.
#include "scene/formats/cache/geometry_cache.h"

#include "scene/formats/cache/cache_allocation.h"

#include <cstdio>

namespace {

uint32_t InterpolationScalars(int32_t type, uint32_t count)
{
    // A vector counts as one element but holds three scalars, so 100 vectors blend as 300 numbers.
    return type == CacheChannel::kDoubleVectorArray || type == CacheChannel::kFloatVectorArray ? count * 3u : count;
}

// Mixes in double precision for all types; w is 0 at a and 1 at b. An unknown type leaves out
// untouched.
void LinearBlend(int32_t type, uint32_t scalars, const void* a, const void* b, double w, void* out)
{
    for (uint32_t i = 0; i < scalars; ++i) {
        switch (type) {
        case CacheChannel::kDoubleArray:
        case CacheChannel::kDoubleVectorArray: {
            const double x = static_cast<const double*>(a)[i];
            const double y = static_cast<const double*>(b)[i];
            static_cast<double*>(out)[i] = x * (1.0 - w) + y * w;
            break;
        }
        case CacheChannel::kFloatArray:
        case CacheChannel::kFloatVectorArray: {
            const double x = static_cast<const float*>(a)[i];
            const double y = static_cast<const float*>(b)[i];
            static_cast<float*>(out)[i] = float(x * (1.0 - w) + y * w);
            break;
        }
        case CacheChannel::kInt32Array: {
            const double x = static_cast<const int32_t*>(a)[i];
            const double y = static_cast<const int32_t*>(b)[i];
            const double blended = x * (1.0 - w) + y * w;
            // The cast drops the fraction toward zero: 3 and 4 at w = 0.75 give 3.75, stored as 3.
            // With w between 0 and 1 the result lies between two 32-bit values, so it fits.
            static_cast<int32_t*>(out)[i] = int32_t(blended);
            break;
        }
        default:
            return;
        }
    }
}

// Passes through p1 at w = 0 and p2 at w = 1, with p0 and p3 shaping the slopes. The curve can
// leave the range of its inputs: 0, 10, 10, 0 at w = 0.5 gives 11.25.
template <typename Real>
Real CatmullRom(Real p0, Real p1, Real p2, Real p3, Real w)
{
    return Real(0.5) * (Real(2) * p1 + (p2 - p0) * w + (Real(2) * p0 - Real(5) * p1 + Real(4) * p2 - p3) * w * w +
                        (-p0 + Real(3) * p1 - Real(3) * p2 + p3) * w * w * w);
}

// Blends between q1 and q2, with q0 and q3 as the outer neighbours. Float and integer channels are
// computed in single precision, double channels in double.
void CubicBlend(int32_t type, uint32_t scalars, const void* q0, const void* q1, const void* q2, const void* q3,
                double w, void* out)
{
    const float wf = float(w);
    for (uint32_t i = 0; i < scalars; ++i) {
        switch (type) {
        case CacheChannel::kDoubleArray:
        case CacheChannel::kDoubleVectorArray: {
            const auto at = [i](const void* p) { return static_cast<const double*>(p)[i]; };
            static_cast<double*>(out)[i] = CatmullRom(at(q0), at(q1), at(q2), at(q3), w);
            break;
        }
        case CacheChannel::kFloatArray:
        case CacheChannel::kFloatVectorArray: {
            const auto at = [i](const void* p) { return static_cast<const float*>(p)[i]; };
            static_cast<float*>(out)[i] = CatmullRom(at(q0), at(q1), at(q2), at(q3), wf);
            break;
        }
        case CacheChannel::kInt32Array: {
            const auto at = [i](const void* p) { return float(static_cast<const int32_t*>(p)[i]); };
            const float value = CatmullRom(at(q0), at(q1), at(q2), at(q3), wf);
            // Values beyond 32 bits saturate rather than overflow.
            static_cast<int32_t*>(out)[i] =
                value >= 2147483520.0f ? INT32_MAX : value <= -2147483648.0f ? INT32_MIN : int32_t(value);
            break;
        }
        default:
            return;
        }
    }
}

} // namespace

// Gives both samples or neither. On success the caller frees a and b; on failure both are released
// here and set to null. A sample whose stored count differs from the requested one is a failure
// too.
bool GeometryCache::ReadTwoSamples(int index, int32_t previous, int32_t next, uint32_t count, void*& a, void*& b)
{
    a = AllocateSampleBuffer(index, count);
    b = AllocateSampleBuffer(index, count);
    uint32_t read = 0;
    const bool ok = a && b && ReadExact(index, previous, count, a, read) && ReadExact(index, next, count, b, read);
    if (!ok) {
        ZevFree(a);
        ZevFree(b);
        a = b = nullptr;
    }
    return ok;
}

bool GeometryCache::InterpolateAgain(int index, int32_t time, uint32_t count, void* buffer, uint32_t& read)
{
    // A regular channel whose files miss a grid time learns its real times.
    CacheChannel* channel = mChannels[index];
    if (!channel->IsRegular())
        return false;
    // The switch stays in force for later reads. It also bounds the recursion, because a second
    // failure finds an irregular channel and stops above.
    channel->SetSamplingType(CacheChannel::kIrregular);
    return Interpolate(index, time, count, buffer, read);
}

// Resolves a time that has no exact sample, following the channel's interpolation mode. Times at
// or beyond either end take the first or last sample unchanged, so blending happens strictly
// inside the range.
bool GeometryCache::Interpolate(int index, int32_t time, uint32_t count, void* buffer, uint32_t& read)
{
    CacheChannel* channel = GetChannel(index);
    if (!channel || channel->GetInterpolation() == CacheChannel::kNone)
        return false;
    // Loaded first because the neighbour searches below depend on the channel's times.
    LoadTimes(index);
    if (channel->IsEmpty())
        return false;
    if (time <= channel->GetStartTime())
        return ReadExact(index, channel->GetStartTime(), count, buffer, read);
    if (time >= channel->GetEndTime())
        return ReadExact(index, channel->GetEndTime(), count, buffer, read);
    int32_t previous = 0;
    int32_t next = 0;
    if (!channel->PreviousTime(time, previous) || !channel->NextTime(time, next))
        return false;
    const int32_t mode = channel->GetInterpolation();
    if (mode == CacheChannel::kPrevious)
        return ReadExact(index, previous, count, buffer, read);
    if (mode == CacheChannel::kNext)
        return ReadExact(index, next, count, buffer, read);
    if (mode != CacheChannel::kLinear && mode != CacheChannel::kCubic)
        return false;
    if (count == 0 || !buffer)
        return false;
    void* a = nullptr;
    void* b = nullptr;
    if (!ReadTwoSamples(index, previous, next, count, a, b))
        return InterpolateAgain(index, time, count, buffer, read);
    const int32_t type = channel->GetType();
    const uint32_t scalars = InterpolationScalars(type, count);
    // Widened to 64 bits so that two times far apart, one negative and one positive, cannot
    // overflow when subtracted. Time 15 between 10 and 20 gives w = 0.5.
    const double w = double(int64_t(time) - previous) / double(int64_t(next) - previous);
    if (mode == CacheChannel::kLinear) {
        LinearBlend(type, scalars, a, b, w, buffer);
    } else {
        // Receives the counts of the outer samples, which are optional, so that their reads do not
        // disturb the caller's read.
        uint32_t got = 0;
        int32_t outer = 0;
        void* before = nullptr;
        void* after = nullptr;
        if (channel->PreviousTime(previous, outer)) {
            before = AllocateSampleBuffer(index, count);
            if (before && !ReadExact(index, outer, count, before, got)) {
                ZevFree(before);
                before = nullptr;
            }
        }
        if (channel->NextTime(next, outer)) {
            after = AllocateSampleBuffer(index, count);
            if (after && !ReadExact(index, outer, count, after, got)) {
                ZevFree(after);
                after = nullptr;
            }
        }
        // At the ends of the channel, or when an outer sample cannot be read with the same count,
        // the nearer sample is used twice.
        CubicBlend(type, scalars, before ? before : a, a, b, after ? after : b, w, buffer);
        ZevFree(before);
        ZevFree(after);
    }
    ZevFree(a);
    ZevFree(b);
    read = count;
    return true;
}

bool GeometryCache::GetValue(int index, int32_t time, double& value) const
{
    const CacheChannel* channel = GetChannel(index);
    return mBuffered && channel && channel->BufferedValue(time, value);
}

// Changes the buffered value only; nothing is written to a file.
bool GeometryCache::SetValue(int index, int32_t time, double value)
{
    CacheChannel* channel = GetChannel(index);
    if (!mBuffered || !channel)
        return false;
    channel->StoreValue(value, time);
    return true;
}

void GeometryCache::SetReadAheadSize(uint32_t size)
{
    // Smaller sizes are ignored, because a window needs room for the anchor, one later time and
    // one earlier time.
    if (size >= 3)
        mReadAheadSize = size;
}

// Gives up a tenth of the window, at least one entry, without going under 3: 25 becomes 23, 5
// becomes 4, and 3 stays 3.
void GeometryCache::ShrinkReadAhead()
{
    uint32_t step = mReadAheadSize / 10;
    if (step < 1)
        step = 1;
    const uint32_t size = mReadAheadSize - step;
    if (size >= 3)
        mReadAheadSize = size;
}

void GeometryCache::SetReadAheadAnchor(uint32_t time)
{
    mAnchor = time;
    mAnchorSet = true;
}

// The result tells whether an anchor was set; time is written in both cases.
bool GeometryCache::GetReadAheadAnchor(uint32_t& time) const
{
    time = mAnchor;
    return mAnchorSet;
}

// Takes ownership of the reader. Passing the current one again must not close it, or the destroyed
// object would be stored, hence the comparison.
void GeometryCache::SetReadAheadReader(awCacheFileIO* reader)
{
    if (reader != mReadAhead)
        CloseReadAheadReader();
    mReadAhead = reader;
}

void GeometryCache::CloseReadAheadReader()
{
    if (!mReadAhead)
        return;
    if (mReadAhead->IsOpen())
        mReadAhead->Close();
    CacheDestroy(mReadAhead);
    mReadAhead = nullptr;
}

// Lists the times worth buffering, most urgent first: the anchor, the times after it, then the one
// before it. Near the end of the data the list comes out shorter.
void GeometryCache::ReadAheadWindow(int32_t anchor, ZevArray<int32_t>& times)
{
    times.Clear();
    if (mReadAheadSize < 3)
        return;
    times.Add(anchor);
    int32_t time = anchor;
    // Two places are kept for the anchor and the earlier time. A size of 5 gives three later
    // times, 1 + 3 + 1 in all.
    for (uint32_t step = 0; step + 2 < mReadAheadSize; ++step) {
        if (!NextTimeAfter(time, time))
            break;
        times.Add(time);
    }
    int32_t previous = 0;
    if (PreviousTimeBefore(anchor, previous))
        times.Add(previous);
}

// Finds the first window time that some channel has but has not buffered. False means that no
// anchor is set or that nothing is left to load.
bool GeometryCache::NextTimeToFetch(int32_t& time)
{
    if (!mAnchorSet)
        return false;
    ZevArray<int32_t> window;
    ReadAheadWindow(int32_t(mAnchor), window);
    for (int i = 0; i < window.GetCount(); ++i) {
        for (const CacheChannel* channel : mChannels) {
            int position = 0;
            if (channel->HasTime(window[i]) && !channel->FindBuffered(window[i], position)) {
                // The share is the position in the window: stopping at entry 1 of 4 prints 25%.
                if (mVerbose)
                    std::printf("cacheBuffer %d%% full\n", int(float(i) / float(window.GetCount()) * 100.0f));
                time = window[i];
                return true;
            }
        }
    }
    return false;
}

// Reads through mReadAhead rather than mFileAccess, so the two keep separate positions.
bool GeometryCache::Prefetch(int32_t time)
{
    ZevArray<int32_t> window;
    ReadAheadWindow(int32_t(mAnchor), window);
    return Fetch(time, window, mReadAhead);
}

// Loads one time for all known channels. If a channel fails, the loop ends, and channels stored
// before it keep their new samples.
bool GeometryCache::Fetch(int32_t time, const ZevArray<int32_t>& window, awCacheFileIO* reader)
{
    for (CacheChannel* channel : mChannels) {
        // Each call drops at most one sample per channel, before loading. With a size of 5, a
        // channel holding 6 goes back to 5 and may then grow to 6 again.
        if (uint32_t(channel->BufferedCount()) > mReadAheadSize)
            channel->EvictOneNotIn(window);
    }
    if (!reader)
        return false;
    const bool perFrame = mCacheType == kOneFilePerFrame;
    if (perFrame && !reader->Open(FramePath(time)))
        return false;
    if (!reader->IsOpen())
        return false;
    int32_t found = 0;
    // A frame file holds its time in the first block, while the single file has to be searched for
    // it.
    if (!(perFrame ? reader->FindNextBlock() : reader->SeekBlock(time, found))) {
        if (perFrame)
            reader->Close();
        return false;
    }
    bool ok = true;
    CacheWideString name;
    while (ok && reader->ReadChannelName(name)) {
        const uint32_t count = reader->ReadSize();
        int index = 0;
        if (!FindChannel(name, index))
            continue;
        CacheChannel& channel = *mChannels[index];
        void* block = AllocateSampleBuffer(index, count);
        ok = block && ReadChannelData(*reader, channel.GetType(), count, block) &&
             channel.StoreSample(block, count, true, time, false);
        ZevFree(block);
    }
    reader->EndBlockRead();
    if (perFrame)
        reader->Close();
    return ok;
}
