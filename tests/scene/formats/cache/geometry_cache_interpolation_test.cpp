/*
 * Checks how a geometry cache answers for times between, outside and missing from its samples, and
 * how its read-ahead window fills the in-memory buffer. Tests on stored samples write a small
 * per-frame cache, release the writer, then open a second cache from the written description.
 * Channels hold one number per time, so expected values can be worked out by hand. For read-ahead
 * the order matters: an anchor and a reader are set before times are fetched, and buffered reads
 * then see just what was fetched.
 */
#include "geometry_cache_test_support.h"

#include "scene/formats/cache/cache_allocation.h"
#include "scene/formats/cache/cache_file_iff_io.h"
#include "scene/formats/cache/geometry_cache.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The cache is given back through Release, not delete, and the smart pointer does so on early
// returns from failed assertions too.
struct InterpolationCacheReleaser {
    void operator()(GeometryCache* cache) const { cache->Release(); }
};
using InterpolationCache = std::unique_ptr<GeometryCache, InterpolationCacheReleaser>;

class CacheInterpolationTest : public geometry_cache_test::CacheScratchFolder {
protected:
    // A per-frame cache "s" of one channel with one scalar per time, read
    // back from its files.
    template <typename Value>
    InterpolationCache WriteScalars(int32_t type, const std::vector<std::pair<int32_t, Value>>& samples)
    {
        {
            // The inner block releases the writer before the reader opens the same files. The
            // checks are EXPECT because googletest's ASSERT returns without a value, which a
            // function returning a cache cannot do.
            InterpolationCache writer(GeometryCache::Create());
            writer->SetDirectory(FolderText());
            writer->SetBaseName(Wide("s"));
            writer->SetCacheType(GeometryCache::kOneFilePerFrame);
            // Ten units per frame turns time 10 into frame 1, stored as sFrame1.mc.
            writer->SetTimePerFrame(10);
            writer->SetFileAccess(CacheCreate<awCacheFileIffIO>(awCacheFileIO::kWrite, CacheWideString(u"mcc")));
            int channel = -1;
            EXPECT_TRUE(writer->AddChannel(Wide("v"), Wide("x"), type, channel));
            for (const auto& [time, value] : samples) {
                EXPECT_TRUE(writer->BeginWriteTime(time));
                EXPECT_TRUE(writer->WriteData(channel, time, &value, 1));
                writer->EndWriteTime();
            }
            EXPECT_TRUE(writer->WriteDescription());
        }
        InterpolationCache reader(GeometryCache::Create());
        EXPECT_TRUE(reader->ReadDescription(Wide("s"), FolderText()));
        reader->SetFileAccess(CacheCreate<awCacheFileIffIO>(awCacheFileIO::kRead, CacheWideString(u"mcc")));
        return reader;
    }
};

template <typename Value>
Value ReadScalarAt(GeometryCache& cache, int32_t time)
{
    Value value{};
    uint32_t read = 0;
    EXPECT_TRUE(cache.ReadData(0, time, 1, &value, read)) << time;
    EXPECT_EQ(read, 1u);
    return value;
}

} // namespace

TEST_F(CacheInterpolationTest, ModesBlendOrHoldFloats)
{
    // Float arrays have no name in descriptions: kept in memory here.
    InterpolationCache cache(GeometryCache::Create());
    cache->SetBuffered(true);
    int channel = -1;
    ASSERT_TRUE(cache->AddChannel(Wide("v"), Wide("x"), CacheChannel::kFloatArray, channel));
    for (const auto& [time, sample] : {std::pair<int32_t, float>{0, 0.0f}, {10, 1.0f}})
        ASSERT_TRUE(cache->WriteData(channel, time, &sample, 1));
    // No mode has been set, and the read already blends: 5 lies halfway between 0 and 10, giving
    // 0.5.
    EXPECT_FLOAT_EQ(ReadScalarAt<float>(*cache, 5), 0.5f);
    ASSERT_TRUE(cache->SetChannelInterpolation(0, CacheChannel::kPrevious));
    EXPECT_EQ(ReadScalarAt<float>(*cache, 5), 0.0f);
    ASSERT_TRUE(cache->SetChannelInterpolation(0, CacheChannel::kNext));
    EXPECT_EQ(ReadScalarAt<float>(*cache, 5), 1.0f);
    // Outside the samples: the first or the last.
    EXPECT_EQ(ReadScalarAt<float>(*cache, -100), 0.0f);
    EXPECT_EQ(ReadScalarAt<float>(*cache, 100), 1.0f);
    ASSERT_TRUE(cache->SetChannelInterpolation(0, CacheChannel::kNone));
    float value = 0;
    uint32_t read = 0;
    EXPECT_FALSE(cache->ReadData(0, 5, 1, &value, read));
    // The setter accepts an unknown mode; the refusal comes from Interpolate, which also rejects a
    // zero count, a null block and a channel that does not exist.
    ASSERT_TRUE(cache->SetChannelInterpolation(0, 9));
    EXPECT_FALSE(cache->Interpolate(0, 5, 1, &value, read));
    ASSERT_TRUE(cache->SetChannelInterpolation(0, CacheChannel::kLinear));
    EXPECT_FALSE(cache->Interpolate(0, 5, 0, &value, read));
    EXPECT_FALSE(cache->Interpolate(0, 5, 1, nullptr, read));
    EXPECT_FALSE(cache->Interpolate(3, 5, 1, &value, read));
}

TEST_F(CacheInterpolationTest, IntegersTruncateTowardZero)
{
    InterpolationCache cache = WriteScalars<int32_t>(CacheChannel::kInt32Array, {{0, 0}, {10, 3}});
    ASSERT_TRUE(cache->SetChannelInterpolation(0, CacheChannel::kLinear));
    // Halfway between 0 and 3 is 1.5. The cubic formula, with the end samples repeated as outer
    // points (0, 0, 3, 3), also gives 1.5, and both come back as 1, not rounded to 2.
    EXPECT_EQ(ReadScalarAt<int32_t>(*cache, 5), 1);
    ASSERT_TRUE(cache->SetChannelInterpolation(0, CacheChannel::kCubic));
    EXPECT_EQ(ReadScalarAt<int32_t>(*cache, 5), 1);
}

TEST_F(CacheInterpolationTest, CubicUsesTheEndSamplesAsOuterPoints)
{
    InterpolationCache cache =
        WriteScalars<double>(CacheChannel::kDoubleArray, {{0, 0.0}, {10, 1.0}, {20, 4.0}, {30, 9.0}});
    // With neighbours P0 to P3 and w the position within the span, the value is half of 2*P1 +
    // (P2-P0)*w + (2*P0-5*P1+4*P2-P3)*w^2 + (3*P1-P0-3*P2+P3)*w^3, the Catmull-Rom curve. The
    // three checks come to 2.25, 0.3125 and 6.6875.
    ASSERT_TRUE(cache->SetChannelInterpolation(0, CacheChannel::kCubic));
    // Inner span: P0..P3 = 0, 1, 4, 9 at w = 0.5.
    EXPECT_DOUBLE_EQ(ReadScalarAt<double>(*cache, 15), 0.5 * (2 * 1 + (4 - 0) * 0.5 + (0 - 5 + 16 - 9) * 0.25 +
                                                              (0 + 3 - 12 + 9) * 0.125));
    // First span: P0 is the first sample itself.
    EXPECT_DOUBLE_EQ(ReadScalarAt<double>(*cache, 5),
                     0.5 * (0 + (1 - 0) * 0.5 + (0 - 0 + 4 - 4) * 0.25 + (0 + 0 - 3 + 4) * 0.125));
    // Last span: P3 is the last sample itself.
    EXPECT_DOUBLE_EQ(ReadScalarAt<double>(*cache, 25),
                     0.5 * (8 + (9 - 1) * 0.5 + (2 - 20 + 36 - 9) * 0.25 + (-1 + 12 - 27 + 9) * 0.125));
}

TEST_F(CacheInterpolationTest, AMissingGridSampleTurnsTheChannelIrregular)
{
    InterpolationCache cache = WriteScalars<double>(CacheChannel::kDoubleArray, {{0, 0.0}, {10, 1.0}, {20, 2.0}});
    // The description was read while all three files were there, so the reader starts from a
    // regular grid of 0, 10 and 20.
    std::filesystem::remove(PathOf("sFrame1.mc"));
    // Blended between 0 and 20, the real neighbours.
    EXPECT_DOUBLE_EQ(ReadScalarAt<double>(*cache, 15), 1.5);
    EXPECT_FALSE(cache->IsChannelRegular(0));
    EXPECT_EQ(cache->GetChannelSampleCount(0), 2u);
}

TEST_F(CacheInterpolationTest, ReadAheadSettings)
{
    InterpolationCache cache(GeometryCache::Create());
    EXPECT_EQ(cache->GetReadAheadSize(), 3u);
    cache->SetReadAheadSize(2);
    // Three is the floor both for setting and for shrinking; from 20 a shrink gives 18.
    EXPECT_EQ(cache->GetReadAheadSize(), 3u);
    cache->ShrinkReadAhead();
    EXPECT_EQ(cache->GetReadAheadSize(), 3u);
    cache->SetReadAheadSize(20);
    cache->ShrinkReadAhead();
    EXPECT_EQ(cache->GetReadAheadSize(), 18u);
    uint32_t anchor = 1;
    EXPECT_FALSE(cache->GetReadAheadAnchor(anchor));
    cache->SetReadAheadAnchor(250);
    EXPECT_TRUE(cache->GetReadAheadAnchor(anchor));
    EXPECT_EQ(anchor, 250u);
    // An installed reader goes with the cache (the leak check sees it).
    cache->SetReadAheadReader(CacheCreate<awCacheFileIffIO>(awCacheFileIO::kRead, CacheWideString(u"mcc")));
}

TEST_F(CacheInterpolationTest, TheWindowFillsTheBufferAndBufferedReadsCopy)
{
    std::vector<std::pair<int32_t, double>> samples;
    for (int32_t time = 0; time <= 1000; time += 250)
        samples.push_back({time, time / 250.0});
    InterpolationCache cache = WriteScalars<double>(CacheChannel::kDoubleArray, samples);
    ZevArray<int32_t> window;
    cache->ReadAheadWindow(250, window);
    // A size of 3 gives the anchor, then the sample after it, then the one before it.
    EXPECT_EQ(std::vector<int32_t>(window.begin(), window.end()), (std::vector<int32_t>{250, 500, 0}));

    int32_t next = 0;
    EXPECT_FALSE(cache->NextTimeToFetch(next));
    cache->SetReadAheadAnchor(250);
    cache->SetReadAheadReader(CacheCreate<awCacheFileIffIO>(awCacheFileIO::kRead, CacheWideString(u"mcc")));
    cache->SetVerbose(true);
    ::testing::internal::CaptureStdout();
    int fetched = 0;
    // Each Prefetch adds one time of the window to the buffer, and NextTimeToFetch answers false
    // once all three are in. The cap of ten keeps a window that never fills from hanging the test.
    while (cache->NextTimeToFetch(next) && fetched < 10) {
        ASSERT_TRUE(cache->Prefetch(next));
        ++fetched;
    }
    const std::string messages = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(fetched, 3);
    // The share is printed before each fetch and cut to whole percent: 0, 1 and 2 of 3 samples
    // give 0, 33 and 66.
    EXPECT_EQ(messages, "cacheBuffer 0% full\ncacheBuffer 33% full\ncacheBuffer 66% full\n");
    EXPECT_EQ(cache->GetChannel(0)->BufferedCount(), 3);

    // Buffered reads answer from memory, copied into the caller's block.
    cache->SetBuffered(true);
    double value = 0;
    uint32_t read = 0;
    ASSERT_TRUE(cache->ReadExact(0, 500, 1, &value, read));
    EXPECT_EQ(value, 2.0);
    // 750 is stored in the files but lies outside the fetched window; with buffering on, the read
    // does not fall back to disk.
    EXPECT_FALSE(cache->ReadExact(0, 750, 1, &value, read));
    uint32_t count = 0;
    ASSERT_TRUE(cache->ReadSize(0, 0, count));
    EXPECT_EQ(count, 1u);
    // CopySample frees its block after a buffered read: no double free.
    InterpolationCache target(GeometryCache::Create());
    int copy = -1;
    ASSERT_TRUE(target->AddChannel(Wide("v"), Wide("x"), CacheChannel::kDoubleArray, copy));
    EXPECT_TRUE(GeometryCache::CopySample(*cache, 0, *target, copy, 500, false));

    EXPECT_TRUE(cache->SetValue(0, 2000, 7.5));
    EXPECT_TRUE(cache->GetValue(0, 2000, value));
    EXPECT_EQ(value, 7.5);
    cache->SetBuffered(false);
    // SetValue depends on buffering, so the same call that worked above fails once it is off.
    EXPECT_FALSE(cache->SetValue(0, 2000, 1.0));
    EXPECT_FALSE(cache->Fetch(0, window, nullptr));
    cache->CloseReadAheadReader();
    EXPECT_FALSE(cache->Prefetch(0));
}
