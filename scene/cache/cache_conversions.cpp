/*
 * Copies point positions between a PC2 file and one channel of an MC cache, one sample at a time
 * through temporary buffers. PC2 times are float frames and cache times are integer ticks, so each
 * direction scales by ticks per frame. A failed conversion to PC2 abandons the output, while the
 * other direction still finishes the cache before reporting failure.
 */
#include "scene/cache/cache_conversions.h"

#include "scene/cache/mc_cache_file.h"
#include "scene/cache/point_cache_file.h"
#include "scene/core/zev_alloc.h"
#include "scene/formats/cache/cache_path.h"

#include <cmath>
#include <cstdint>

namespace {

// Truncated toward zero, saturating instead of overflowing.
int32_t ConversionTicks(float value)
{
    // Only NaN differs from itself, and converting it to an integer is undefined.
    if (!(value == value))
        return 0;
    // This is the largest float below 2^31; it also saturates, ending up 127 higher.
    if (value >= 2147483520.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}

} // namespace

bool ConvertPC2ToMCCache(const char* pc2Path, const char* directory, const char* baseName, int layout,
                           const char* format, int ticksPerFrame)
{
    PointCacheFile pc2;
    if (!pc2Path || !pc2.Open(pc2Path, false))
        return false;
    MCCacheFile cache;
    if (!cache.OpenForWrite(directory, baseName, layout, format, ticksPerFrame))
        return false;
    CacheWideString channelName = CachePath(pc2Path, u'/').GetBaseName();
    int channel = 0;
    if (!cache.AddChannel(CacheWideString(channelName).Utf8Text(), "Points", CacheChannel::kDoubleVectorArray,
                          channel))
        return false;
    const int points = pc2.GetPointCount();
    const size_t values = size_t(points) * 3u;
    auto* floats = static_cast<float*>(ZevMalloc(values * sizeof(float)));
    auto* doubles = static_cast<double*>(ZevMalloc(values * sizeof(double)));
    bool complete = true;
    for (int i = 0; i < pc2.GetSampleCount(); ++i) {
        int count = points;
        if (!pc2.ReadSample(i, floats, count)) {
            complete = false;
            break;
        }
        for (size_t v = 0; v < values; ++v)
            doubles[v] = floats[v];
        // With start frame 1, rate 0.5 and 250 ticks per frame, sample 3 lands on (1.5 + 1) * 250
        // = 625.
        const int32_t time =
            ConversionTicks((float(i) * pc2.GetSampleRate() + pc2.GetStartFrame()) * float(ticksPerFrame));
        cache.BeginWrite(time);
        cache.Write(channel, time, doubles, unsigned(points));
        cache.EndWrite();
    }
    ZevFree(floats);
    ZevFree(doubles);
    // Runs after a failed read as well, but the result is then still false.
    const bool described = cache.Finish();
    return complete && described;
}

bool ConvertMCCacheToPC2(const char* pc2Path, const char* directory, const char* baseName, int channel,
                           int ticksPerSample)
{
    if (!pc2Path || !*pc2Path)
        return false;
    MCCacheFile cache;
    int type = 0;
    if (!cache.OpenForRead(baseName, directory) || channel < 0 || channel >= cache.GetChannelCount() ||
        !cache.GetChannelDataType(channel, type) ||
        (type != CacheChannel::kDoubleVectorArray && type != CacheChannel::kFloatVectorArray))
        return false;
    const bool regular = cache.IsChannelSamplingRegular(channel);
    // The caller's step counts only for irregular channels; a regular one replaces it with its
    // own.
    int step = ticksPerSample;
    if (regular && !cache.GetChannelSamplingStep(channel, step))
        return false;
    int start = 0;
    int end = 0;
    if (!cache.GetChannelStartTime(channel, start) || !cache.GetChannelEndTime(channel, end))
        return false;
    // A step of 0 would never reach the end.
    if (step <= 0 || end < start)
        return false;
    // Both ends count: 0 to 1000 by 250 gives 5 samples, and so does 0 to 1100. The 64-bit
    // difference cannot overflow.
    const int64_t sampleCount =
        regular ? int64_t(cache.GetChannelSampleCount(channel)) : (int64_t(end) - start) / step + 1;
    unsigned points = 0;
    // The header stores the sample count as an int, and a point takes 12 bytes, three floats.
    if (sampleCount <= 0 || sampleCount > INT32_MAX || !cache.GetChannelPointCount(channel, start, points) ||
        points == 0 || uint64_t(points) * 12u > PointCacheFile::kMaxSampleBytes)
        return false;
    const float timePerFrame = float(cache.GetSamplingStep());
    PointCacheFile pc2;
    if (!pc2.Open(pc2Path, true) ||
        !pc2.WriteHeader(int(points), int(sampleCount), float(start) / timePerFrame, float(step) / timePerFrame)) {
        pc2.Abandon();
        return false;
    }
    const size_t values = size_t(points) * 3u;
    auto* floats = static_cast<float*>(ZevMalloc(values * sizeof(float)));
    // Stays null for float channels, which are read straight into the float buffer.
    double* doubles =
        type == CacheChannel::kDoubleVectorArray ? static_cast<double*>(ZevMalloc(values * sizeof(double))) : nullptr;
    bool ok = true;
    int64_t j = 0;
    // A 64-bit t can step past the largest int without overflow, and t <= end keeps the cast below
    // in range.
    for (int64_t t = start; ok && t <= end && j < sampleCount; t += step, ++j) {
        unsigned read = points;
        // The header gives one point count for the whole file, so a sample with another count
        // fails the conversion.
        ok = cache.ReadChannel(channel, int(t), doubles ? static_cast<void*>(doubles) : floats, read) &&
             read == points;
        if (ok && doubles) {
            for (size_t v = 0; v < values; ++v)
                floats[v] = float(doubles[v]);
        }
        ok = ok && pc2.WriteSample(int(j), floats);
    }
    ZevFree(floats);
    ZevFree(doubles);
    // A regular channel's count may reach past its end time; the loop then stops short of the
    // count already in the header.
    if (!ok || j != sampleCount) {
        pc2.Abandon();
        return false;
    }
    return pc2.Close();
}
