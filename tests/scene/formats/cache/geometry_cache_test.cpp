/*
 * Checks a geometry cache from writing to reading back: file names, descriptions, channel timing,
 * lookups by time, and copying between caches. The usual path is to define channels, bracket the
 * writes of each time with BeginWriteTime and EndWriteTime, write the description, then open a
 * second cache from it. The description comes after the samples because it records the channel
 * times that the writes set. One-file caches share a single data file, opened up front and closed
 * before it is read back.
 */
#include "geometry_cache_test_support.h"

#include "scene/formats/cache/cache_allocation.h"
#include "scene/formats/cache/cache_file_iff_io.h"
#include "scene/formats/cache/geometry_cache.h"

#include <memory>
#include <string>
#include <vector>

namespace {

struct CacheReleaser {
    void operator()(GeometryCache* cache) const { cache->Release(); }
};
using CacheHandle = std::unique_ptr<GeometryCache, CacheReleaser>;

class GeometryCacheTest : public geometry_cache_test::CacheScratchFolder {
protected:
    // A cache set up for writing, as the MC handle sets it up.
    CacheHandle NewWriteCache(const char* base, int32_t type, const char16_t* format = u"mcc")
    {
        CacheHandle cache(GeometryCache::Create());
        cache->SetDirectory(FolderText());
        cache->SetBaseName(Wide(base));
        cache->SetCacheType(type);
        cache->SetFormat(CacheWideString(format));
        cache->SetFileAccess(CacheCreate<awCacheFileIffIO>(awCacheFileIO::kWrite, CacheWideString(format)));
        // All times share the single data file, so it is opened and given its header here, once.
        // DataFilePath is built from the settings above, which is why they come first. Per-frame
        // caches skip this step and start their files time by time.
        if (type == GeometryCache::kOneFile) {
            EXPECT_TRUE(cache->GetFileAccess()->Open(cache->DataFilePath()));
            EXPECT_TRUE(cache->GetFileAccess()->WriteHeader(CacheWideString(u"0.1"), 0, 1));
        }
        return cache;
    }
    // The cache read back from its description, as the MC handle opens it.
    CacheHandle OpenReadCache(const char* base)
    {
        CacheHandle cache(GeometryCache::Create());
        EXPECT_TRUE(cache->ReadDescription(Wide(base), FolderText()));
        // The format is known only after the description has been read, so the file access cannot
        // be made earlier.
        cache->SetFileAccess(CacheCreate<awCacheFileIffIO>(awCacheFileIO::kRead, cache->GetFormat()));
        if (cache->GetCacheType() == GeometryCache::kOneFile) {
            EXPECT_TRUE(cache->GetFileAccess()->Open(cache->DataFilePath()));
        }
        return cache;
    }
    // One float-vector channel "p" of two points per time; x of the first
    // point is the time.
    static void WritePoints(GeometryCache& cache, int channel, const std::vector<int32_t>& times)
    {
        // A failed ASSERT in here leaves this helper, not the calling test, which runs on and is
        // still marked as failed.
        for (int32_t time : times) {
            ASSERT_TRUE(cache.BeginWriteTime(time));
            const float points[6] = {float(time), 1, 2, 3, 4, 5};
            ASSERT_TRUE(cache.WriteData(channel, time, points, 2));
            cache.EndWriteTime();
        }
    }
    std::string Named(const CacheWideString& path) const
    {
        const std::string text = Narrow(path);
        // Without a slash rfind gives npos, and adding 1 wraps it to 0, so the whole text is
        // returned.
        return text.substr(text.rfind('/') + 1);
    }
};

} // namespace

TEST_F(GeometryCacheTest, PerFrameFilesAreNamedByFrameAndTick)
{
    CacheHandle cache = NewWriteCache("cloth", GeometryCache::kOneFilePerFrame);
    int channel = -1;
    ASSERT_TRUE(cache->AddChannel(Wide("p"), Wide("Points"), CacheChannel::kFloatVectorArray, channel));
    WritePoints(*cache, channel, {0, 250, 500});
    ASSERT_TRUE(cache->WriteDescription());
    for (const char* name : {"clothFrame0.mc", "clothFrame1.mc", "clothFrame2.mc", "cloth.xml"})
        EXPECT_TRUE(std::filesystem::exists(PathOf(name))) << name;
    // Each frame file's header carries its own time.
    awCacheFileIffIO frame(awCacheFileIO::kRead, CacheWideString(u"mcc"));
    ASSERT_TRUE(frame.Open(Wide(PathOf("clothFrame2.mc"))));
    EXPECT_EQ(frame.GetStartTime(), 500);
    EXPECT_EQ(frame.GetEndTime(), 500);
    EXPECT_EQ(cache->GetFileCount(), 4);

    EXPECT_EQ(Named(cache->FramePath(500)), "clothFrame2.mc");
    // The frame is the time divided by 250 units per frame, and a remainder becomes a tick: 510 is
    // 2 * 250 + 10, so frame 2, tick 10.
    EXPECT_EQ(Named(cache->FramePath(510)), "clothFrame2Tick10.mc");
    EXPECT_EQ(Named(cache->FramePath(-250)), "clothFrame-1.mc");
    EXPECT_EQ(Named(cache->FramePath(-10)), "clothFrame0.mc");
    EXPECT_EQ(Named(cache->DescriptionPath()), "cloth.xml");

    CacheHandle read = OpenReadCache("cloth");
    EXPECT_EQ(read->GetCacheType(), GeometryCache::kOneFilePerFrame);
    EXPECT_EQ(read->GetTimePerFrame(), 250);
    EXPECT_EQ(read->GetFileCount(), 4);
    CacheWideString name;
    // Frame files start at index 1 in time order, so index 3 is the last of the four files and 4
    // is out of range.
    ASSERT_TRUE(read->GetFileName(3, name));
    EXPECT_EQ(Named(name), "clothFrame2.mc");
    ASSERT_TRUE(read->GetFileName(1, name));
    EXPECT_EQ(Named(name), "clothFrame0.mc");
    EXPECT_FALSE(read->GetFileName(4, name));
    uint32_t count = 0;
    ASSERT_TRUE(read->ReadSize(0, 250, count));
    EXPECT_EQ(count, 2u);
    float points[6] = {};
    uint32_t got = 0;
    ASSERT_TRUE(read->ReadExact(0, 500, 2, points, got));
    EXPECT_EQ(points[0], 500.0f);
    EXPECT_EQ(points[5], 5.0f);
    // A count other than the stored one fails.
    EXPECT_FALSE(read->ReadExact(0, 500, 1, points, got));
    // The stored count is reported even on this failure, so a caller can size its block from it
    // and read again.
    EXPECT_EQ(got, 2u);
    EXPECT_FALSE(read->ReadExact(0, 750, 2, points, got));
    EXPECT_TRUE(read->HasDataAt(0, 250));
    // 260 falls within frame 1, but presence needs the exact sample time.
    EXPECT_FALSE(read->HasDataAt(0, 260));
}

TEST_F(GeometryCacheTest, FrameListingKeepsOwnFilesInRange)
{
    CacheHandle cache = NewWriteCache("cloth", GeometryCache::kOneFilePerFrame);
    int channel = -1;
    ASSERT_TRUE(cache->AddChannel(Wide("p"), Wide("Points"), CacheChannel::kFloatVectorArray, channel));
    WritePoints(*cache, channel, {0, 250, 510});
    // The strays probe the filter one part at a time: a longer name that merely ends in the
    // pattern, a frame that is no number, a frame at 9 * 250 = 2250, past the last sample at 510,
    // and another extension.
    for (const char* stray : {"otherclothFrame1.mc", "clothFrameX.mc", "clothFrame9.mc", "cloth.txt"})
        WriteBytes(PathOf(stray), "x");
    ZevArray<int32_t> listed;
    ASSERT_TRUE(cache->ListFrameFiles(listed));
    std::vector<int32_t> times(listed.begin(), listed.end());
    // Folder order is not fixed, hence the sort. The 510 is rebuilt from clothFrame2Tick10.mc as 2
    // * 250 + 10.
    std::sort(times.begin(), times.end());
    // clothFrameX reads as frame 0; frame 9 lies beyond the channels' range.
    EXPECT_EQ(times, (std::vector<int32_t>{0, 0, 250, 510}));
    cache->SetDirectory(Wide(PathOf("missing") + "/"));
    // A folder that does not exist is a failure, not an empty list.
    EXPECT_FALSE(cache->ListFrameFiles(listed));
}

TEST_F(GeometryCacheTest, IrregularPerFrameTimesLoadFromTheFiles)
{
    CacheHandle cache = NewWriteCache("c", GeometryCache::kOneFilePerFrame);
    int channel = -1;
    ASSERT_TRUE(cache->AddChannel(Wide("p"), Wide("Points"), CacheChannel::kFloatVectorArray, channel));
    WritePoints(*cache, channel, {0, 250, 1000});
    // The gaps are 250 and 750, so no single sampling rate can describe the channel.
    ASSERT_FALSE(cache->IsChannelRegular(channel));
    ASSERT_TRUE(cache->WriteDescription());

    CacheHandle read = OpenReadCache("c");
    EXPECT_EQ(read->GetChannelSampleCount(0), 3u);
    int32_t time = 0;
    ASSERT_TRUE(read->GetChannelSampleTime(0, 2, time));
    EXPECT_EQ(time, 1000);
    // Between two samples the earlier one answers; before the first, the start.
    uint32_t count = 0;
    ASSERT_TRUE(read->ReadSize(0, 600, count));
    EXPECT_EQ(count, 2u);
    ASSERT_TRUE(read->ReadSize(0, -100, count));
    EXPECT_EQ(read->GetFileCount(), 4);
    // Both searches are strict: starting from a stored time they skip it, so 250 leads to 1000 and
    // to 0, not to itself.
    ASSERT_TRUE(read->NextTimeAfter(250, time));
    EXPECT_EQ(time, 1000);
    ASSERT_TRUE(read->PreviousTimeBefore(250, time));
    EXPECT_EQ(time, 0);
}

TEST_F(GeometryCacheTest, OneFileCachesSeekTheirBlocks)
{
    CacheHandle cache = NewWriteCache("one", GeometryCache::kOneFile, u"mcx");
    int points = -1;
    int ints = -1;
    ASSERT_TRUE(cache->AddChannel(Wide("p"), Wide("Points"), CacheChannel::kFloatVectorArray, points));
    ASSERT_TRUE(cache->AddChannel(Wide("n"), Wide("Counts"), CacheChannel::kInt32Array, ints));
    int again = -1;
    // A taken name is refused even with another type. The index argument is written all the same,
    // here 2 while the cache holds channels 0 and 1, so callers must go by the return value.
    EXPECT_FALSE(cache->AddChannel(Wide("p"), Wide("x"), 2, again));
    EXPECT_EQ(again, 2);
    for (int32_t time : {100, 200, 300}) {
        ASSERT_TRUE(cache->BeginWriteTime(time));
        const float values[3] = {float(time), 0, 0};
        const int32_t counts[2] = {time, -time};
        ASSERT_TRUE(cache->WriteData(points, time, values, 1));
        // Leaving out 200 gives this channel the times 100 and 300: still evenly spaced, so it
        // stays regular, with a rate of 200 and two samples.
        if (time != 200) {
            ASSERT_TRUE(cache->WriteData(ints, time, counts, 2));
        }
        cache->EndWriteTime();
    }
    cache->GetFileAccess()->Close();
    ASSERT_TRUE(cache->WriteDescription());
    EXPECT_EQ(cache->GetFileCount(), 2);
    EXPECT_TRUE(std::filesystem::exists(PathOf("one.mcx")));

    CacheHandle read = OpenReadCache("one");
    ASSERT_EQ(read->GetChannelCount(), 2);
    EXPECT_EQ(read->GetFileCount(), 2);
    CacheWideString name;
    ASSERT_TRUE(read->GetFileName(1, name));
    EXPECT_EQ(Named(name), "one.mcx");
    EXPECT_FALSE(read->GetFileName(2, name));
    // The second channel skipped a time: its grid is twice as wide.
    int32_t rate = 0;
    ASSERT_TRUE(read->GetChannelSamplingRate(1, rate));
    EXPECT_EQ(rate, 200);
    EXPECT_EQ(read->GetChannelSampleCount(1), 2u);
    int32_t counts[2] = {};
    uint32_t got = 0;
    ASSERT_TRUE(read->ReadExact(1, 300, 2, counts, got));
    EXPECT_EQ(counts[1], -300);
    float values[3] = {};
    ASSERT_TRUE(read->ReadExact(0, 100, 1, values, got));
    EXPECT_EQ(values[0], 100.0f);
    // Presence is judged per channel: time 200 was written to the file, but only for the first
    // channel.
    EXPECT_FALSE(read->HasDataAt(1, 200));
    EXPECT_TRUE(read->HasDataAt(0, 200));
}

TEST_F(GeometryCacheTest, DescriptionRoundTripDropsRepeatedChannelNames)
{
    // The text is written by hand because AddChannel refuses a repeated name, so a cache could not
    // be made to write this description.
    WriteBytes(PathOf("dup.xml"), R"(<Raviziru_Cache_File>
  <cacheType Type="OneFilePerFrame" Format="mcc"/>
  <cacheTimePerFrame TimePerFrame="100"/>
  <extra>note</extra>
  <Channels>
    <a ChannelName="p" ChannelType="DoubleArray" ChannelInterpretation="one" SamplingType="Regular"
       SamplingRate="100" StartTime="0" EndTime="200"/>
    <b ChannelName="p" ChannelType="FloatVectorArray" ChannelInterpretation="two" SamplingType="Regular"
       SamplingRate="1" StartTime="0" EndTime="1"/>
  </Channels>
</Raviziru_Cache_File>)");
    CacheHandle read = OpenReadCache("dup");
    ASSERT_EQ(read->GetChannelCount(), 1);
    CacheWideString text;
    ASSERT_TRUE(read->GetChannelInterpretation(0, text));
    EXPECT_EQ(Narrow(text), "one");
    // The first p wins with its own attributes: 0 to 200 at a rate of 100 gives 200 / 100 + 1 = 3
    // samples, where the second p would have given 2.
    EXPECT_EQ(read->GetChannelSampleCount(0), 3u);
    int32_t rate = 0;
    EXPECT_TRUE(read->GetChannelSamplingRate(0, rate));
    EXPECT_EQ(rate, 100);
    EXPECT_EQ(read->GetExtraCount(), 1);

    // Base names are one path component.
    CacheHandle escaping(GeometryCache::Create());
    for (const char* base : {"../dup", "a/dup", "..", ""})
        EXPECT_FALSE(escaping->ReadDescription(Wide(base), FolderText())) << base;
}

TEST_F(GeometryCacheTest, WritesWithoutACacheTypeOnlyRecordTimes)
{
    CacheHandle cache(GeometryCache::Create());
    int channel = -1;
    ASSERT_TRUE(cache->AddChannel(Wide("p"), Wide("x"), CacheChannel::kDoubleArray, channel));
    const double value = 1.0;
    // With no cache type set there is no file to write to, so the call succeeds after just
    // recording the time. A channel that does not exist still fails.
    EXPECT_TRUE(cache->WriteData(channel, 40, &value, 1));
    EXPECT_FALSE(cache->WriteData(5, 40, &value, 1));
    int32_t start = 0;
    EXPECT_TRUE(cache->GetChannelStartTime(channel, start));
    EXPECT_EQ(start, 40);
    EXPECT_EQ(cache->GetFileCount(), 0);
    EXPECT_FALSE(cache->BeginWriteTime(40));
    EXPECT_FALSE(cache->HasDataAt(channel, 40));
    // 4294967295 doubles of 8 bytes are 34359738360 bytes. The answer to such a request is null,
    // so callers must check before writing.
    EXPECT_EQ(cache->AllocateSampleBuffer(channel, 0xffffffffu), nullptr);
}

TEST_F(GeometryCacheTest, ReadingThroughAWriterNeverEmptiesItsFiles)
{
    CacheHandle cache = NewWriteCache("w", GeometryCache::kOneFilePerFrame);
    int channel = -1;
    ASSERT_TRUE(cache->AddChannel(Wide("p"), Wide("Points"), CacheChannel::kFloatVectorArray, channel));
    WritePoints(*cache, channel, {0, 250});
    const std::string before = ReadBytes(PathOf("wFrame1.mc"));
    uint32_t count = 0;
    // The file access here was made for writing, and opening an existing frame file that way would
    // empty it. The reads therefore have to refuse, and the byte comparison below confirms that
    // the file was left alone.
    EXPECT_FALSE(cache->ReadSize(channel, 250, count));
    EXPECT_FALSE(cache->HasDataAt(channel, 250));
    EXPECT_EQ(ReadBytes(PathOf("wFrame1.mc")), before);
}

TEST_F(GeometryCacheTest, ChannelsAndSamplesCopyBetweenCaches)
{
    CacheHandle source = NewWriteCache("src", GeometryCache::kOneFilePerFrame);
    int channel = -1;
    ASSERT_TRUE(source->AddChannel(Wide("p"), Wide("Points"), CacheChannel::kFloatVectorArray, channel));
    source->AddExtra(Wide("from source"));
    WritePoints(*source, channel, {0, 250});
    ASSERT_TRUE(source->WriteDescription());
    CacheHandle read = OpenReadCache("src");

    CacheHandle target = NewWriteCache("dst", GeometryCache::kOneFilePerFrame);
    // This copies channel definitions and extras, not samples; those are copied time by time
    // below.
    ASSERT_TRUE(read->CopyChannelsTo(*target));
    // The second copy stops at the first name taken, before the extras.
    EXPECT_FALSE(read->CopyChannelsTo(*target));
    EXPECT_EQ(target->GetExtraCount(), 1);
    // A copied sample is written like any other, so the target needs this time begun first.
    ASSERT_TRUE(target->BeginWriteTime(250));
    EXPECT_TRUE(GeometryCache::CopySampleByName(*read, Wide("p"), *target, Wide("p"), 250, false));
    EXPECT_FALSE(GeometryCache::CopySampleByName(*read, Wide("q"), *target, Wide("p"), 250, false));
    // The source has samples at 0 and 250; a copy at 100 fails and does not pick a neighbour.
    EXPECT_FALSE(GeometryCache::CopySample(*read, 0, *target, 0, 100, false));
    target->EndWriteTime();
    ASSERT_TRUE(target->WriteDescription());
    CacheHandle copied = OpenReadCache("dst");
    float points[6] = {};
    uint32_t got = 0;
    ASSERT_TRUE(copied->ReadExact(0, 250, 2, points, got));
    EXPECT_EQ(points[0], 250.0f);
}
