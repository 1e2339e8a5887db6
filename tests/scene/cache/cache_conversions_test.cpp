/*
 * Converts small point caches to MC caches and back, then reopens the results to check their
 * times, names, sample counts and values. Each test writes its source in the scratch folder, where
 * the coordinates carry the sample number or the time, so a value read back shows which sample it
 * came from. The refusal tests check the files as well as the return value: a failed conversion
 * must leave no new cache and must not alter an old one.
 */
#include "cache_file_test_folder.h"

#include "scene/cache/cache_conversions.h"
#include "scene/cache/mc_cache_file.h"

#include <string>
#include <vector>

namespace {

using CacheConversionsTest = cache_backend_test::CacheFileFolder;

// A per-frame MC cache "mc" with one channel of the type holding one
// point per time.
void WriteOnePointChannel(const std::string& folder, int type, const std::vector<int>& times, int ticksPerFrame = 250)
{
    // The writer needs this order: open, add the channel, then begin, write and end for each time,
    // and finish last. An assertion that fails in here leaves only this helper, and the calling
    // test runs on.
    MCCacheFile writer;
    ASSERT_TRUE(writer.OpenForWrite(folder.c_str(), "mc", 1, "mcc", ticksPerFrame));
    int channel = -1;
    ASSERT_TRUE(writer.AddChannel("p", "Points", type, channel));
    for (int time : times) {
        ASSERT_TRUE(writer.BeginWrite(time));
        // The x coordinate is the time itself, so blending between samples gives the time asked
        // for.
        const double doubles[3] = {double(time), 1, 2};
        const float floats[3] = {float(time), 1, 2};
        // The data goes in as an untyped pointer, so the buffer has to match the channel's type.
        // Any type other than the float vectors gets the doubles.
        ASSERT_TRUE(writer.Write(channel, time, type == CacheChannel::kFloatVectorArray
                                                    ? static_cast<const void*>(floats)
                                                    : static_cast<const void*>(doubles),
                                 1));
        writer.EndWrite();
    }
    ASSERT_TRUE(writer.Finish());
}

} // namespace

TEST_F(CacheConversionsTest, PointCacheToMCTimesAndChannelName)
{
    WritePointCache("cloth.pc2", 2, 3, 1.0f, 1.0f);
    ASSERT_TRUE(ConvertPC2ToMCCache(PathOf("cloth.pc2").c_str(), FolderWithSlash().c_str(), "cloth",
                                      MCCacheFile::kLayoutOneFilePerFrame, "mcc", 250));
    MCCacheFile cache;
    ASSERT_TRUE(cache.OpenForRead("cloth", FolderWithSlash().c_str()));
    ASSERT_EQ(cache.GetChannelCount(), 1);
    ZevString name;
    ASSERT_TRUE(cache.GetChannelName(0, name));
    EXPECT_STREQ(name.Buffer(), "cloth");
    int type = 0;
    ASSERT_TRUE(cache.GetChannelDataType(0, type));
    EXPECT_EQ(type, CacheChannel::kDoubleVectorArray);
    std::vector<int> times;
    for (int i = 0; i < cache.GetChannelSampleCount(0); ++i) {
        int time = 0;
        ASSERT_TRUE(cache.GetChannelDataTime(0, i, time));
        times.push_back(time);
    }
    // The start frame of 1 and the rate of 1 give frames 1, 2 and 3, and each is multiplied by 250
    // ticks.
    EXPECT_EQ(times, (std::vector<int>{250, 500, 750}));
    double read[6] = {};
    unsigned points = 2;
    ASSERT_TRUE(cache.ReadChannel(0, 750, read, points));
    // Time 750 is the third sample, number 2, which its x shows. Entry 4 is the y of the second
    // point, which holds its index 1.
    EXPECT_EQ(read[0], 2.0);
    EXPECT_EQ(read[4], 1.0);
    // The data file is named after the frame and not the time: 750 / 250 = 3.
    EXPECT_TRUE(std::filesystem::exists(PathOf("clothFrame3.mc")));
}

TEST_F(CacheConversionsTest, AnUnreadablePointCacheWritesNoMCCache)
{
    WritePointCache("bad.pc2", 1, 1, 0.0f, 1.0f);
    std::string bytes = BytesOf("bad.pc2");
    // Changing this one byte of a valid file is enough for the conversion to refuse it.
    bytes[12] = 2;
    std::ofstream(PathOf("bad.pc2"), std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_FALSE(ConvertPC2ToMCCache(PathOf("bad.pc2").c_str(), FolderWithSlash().c_str(), "bad", 0, "mcc", 250));
    // Neither a description nor a data file may be left behind, so the refusal must not leave half
    // a cache.
    EXPECT_FALSE(std::filesystem::exists(PathOf("bad.xml")));
    EXPECT_FALSE(std::filesystem::exists(PathOf("bad.mc")));
}

TEST_F(CacheConversionsTest, RegularChannelGivesFramesAndRate)
{
    WriteOnePointChannel(FolderWithSlash(), CacheChannel::kFloatVectorArray, {250, 500, 750});
    // The times are evenly spaced, so the step of 999 is not used: the rate comes from the
    // channel, 250 / 250 = 1, and so does the start frame.
    ASSERT_TRUE(ConvertMCCacheToPC2(PathOf("mc.pc2").c_str(), FolderWithSlash().c_str(), "mc", 0, 999));
    PointCacheFile pc2;
    ASSERT_TRUE(pc2.Open(PathOf("mc.pc2").c_str(), false));
    EXPECT_EQ(pc2.GetStartFrame(), 1.0f);
    EXPECT_EQ(pc2.GetSampleRate(), 1.0f);
    EXPECT_EQ(pc2.GetSampleCount(), 3);
    EXPECT_EQ(pc2.GetPointCount(), 1);
    float point[3] = {};
    int points = 1;
    ASSERT_TRUE(pc2.ReadSample(2, point, points));
    EXPECT_EQ(point[0], 750.0f);
}

TEST_F(CacheConversionsTest, IrregularChannelIsSampledAtTheGivenStep)
{
    // Gaps of 100 and 900 make the channel irregular, so here the step passed to the conversion
    // sets the sampling.
    WriteOnePointChannel(FolderWithSlash(), CacheChannel::kDoubleVectorArray, {0, 100, 1000});
    ASSERT_TRUE(ConvertMCCacheToPC2(PathOf("mc.pc2").c_str(), FolderWithSlash().c_str(), "mc", 0, 250));
    PointCacheFile pc2;
    ASSERT_TRUE(pc2.Open(PathOf("mc.pc2").c_str(), false));
    // From 0 to 1000 in steps of 250 there are 1000 / 250 + 1 = 5 samples, with both ends
    // included.
    ASSERT_EQ(pc2.GetSampleCount(), 5);
    std::vector<float> xs;
    for (int s = 0; s < 5; ++s) {
        float point[3] = {};
        int points = 1;
        ASSERT_TRUE(pc2.ReadSample(s, point, points));
        xs.push_back(point[0]);
    }
    // Blended between the stored samples 100 and 1000.
    EXPECT_EQ(xs, (std::vector<float>{0, 250, 500, 750, 1000}));
}

TEST_F(CacheConversionsTest, RefusalsLeaveAnExistingPointCacheWhole)
{
    WriteOnePointChannel(FolderWithSlash(), CacheChannel::kDoubleArray, {0, 250});
    WritePointCache("mc.pc2", 1, 1, 0.0f, 1.0f);
    // The old file is kept as raw bytes, so even a rewrite with equal contents but a changed
    // header would show.
    const std::string before = BytesOf("mc.pc2");
    const std::string pc2 = PathOf("mc.pc2");
    // A double-array channel, an index out of range, a missing cache, a
    // step of 0 for an irregular channel.
    EXPECT_FALSE(ConvertMCCacheToPC2(pc2.c_str(), FolderWithSlash().c_str(), "mc", 0, 250));
    EXPECT_FALSE(ConvertMCCacheToPC2(pc2.c_str(), FolderWithSlash().c_str(), "mc", 1, 250));
    EXPECT_FALSE(ConvertMCCacheToPC2(pc2.c_str(), FolderWithSlash().c_str(), "gone", 0, 250));
    EXPECT_EQ(BytesOf("mc.pc2"), before);

    // A sample that cannot be read half-way (its neighbour has another
    // point count): the conversion fails after writing has begun, and the
    // old file stays.
    {
        MCCacheFile writer;
        ASSERT_TRUE(writer.OpenForWrite(FolderWithSlash().c_str(), "mixed", 1, "mcc", 250));
        int channel = -1;
        ASSERT_TRUE(writer.AddChannel("p", "Points", CacheChannel::kDoubleVectorArray, channel));
        // Room for two points, so the same buffer serves the samples of one point and of two.
        const double points[6] = {0, 0, 0, 1, 1, 1};
        // At a step of 250 the sample at 0 can be read, but 250 lies between time 100 with one
        // point and time 1000 with two, which cannot be blended.
        for (const auto& [time, count] : {std::pair<int, unsigned>{0, 1}, {100, 1}, {1000, 2}}) {
            ASSERT_TRUE(writer.BeginWrite(time));
            ASSERT_TRUE(writer.Write(channel, time, points, count));
            writer.EndWrite();
        }
        ASSERT_TRUE(writer.Finish());
    }
    EXPECT_FALSE(ConvertMCCacheToPC2(pc2.c_str(), FolderWithSlash().c_str(), "mixed", 0, 250));
    EXPECT_EQ(BytesOf("mc.pc2"), before);
    // The temporary file of the failed conversion must be gone too. The whole path is searched, so
    // the scratch folder's own path must not contain .tmp either.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
}
