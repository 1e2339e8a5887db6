/*
 * Writes MC caches in both layouts, reads them back and checks what the reader reports about
 * channels, times, points and file names. A writer is opened, given its channels, fed one time
 * after another and finished; only then is a reader opened on the same base name. Further tests
 * cover settings that must be refused without leaving a file, and copying a sample straight from
 * one cache to another.
 */
#include "cache_file_test_folder.h"

#include "scene/cache/mc_cache_file.h"

#include <string>
#include <vector>

namespace {

using MCCacheFileTest = cache_backend_test::CacheFileFolder;

} // namespace

TEST_F(MCCacheFileTest, WritesAndReadsBothLayouts)
{
    for (int layout : {MCCacheFile::kLayoutOneFile, MCCacheFile::kLayoutOneFilePerFrame}) {
        // Each layout gets its own base name, because both rounds share one folder.
        const std::string base = layout == MCCacheFile::kLayoutOneFile ? "one" : "frames";
        {
            MCCacheFile writer;
            ASSERT_TRUE(writer.OpenForWrite(FolderWithSlash().c_str(), base.c_str(), layout, "mcx", 250));
            int channel = -1;
            ASSERT_TRUE(writer.AddChannel("skin", "Points", CacheChannel::kDoubleVectorArray, channel));
            // A second channel of the same name is refused, and the reader below must find just
            // one channel.
            EXPECT_FALSE(writer.AddChannel("skin", "Points", CacheChannel::kDoubleVectorArray, channel));
            for (int time : {250, 500, 750}) {
                ASSERT_TRUE(writer.BeginWrite(time));
                // The x coordinate is the time, so each value read back tells which time it
                // belongs to.
                const double point[3] = {double(time), 1.0, 2.0};
                ASSERT_TRUE(writer.Write(0, time, point, 1));
                writer.EndWrite();
            }
            ASSERT_TRUE(writer.Finish());
            EXPECT_EQ(writer.IsOneFilePerFrame(), layout == MCCacheFile::kLayoutOneFilePerFrame);
        }
        MCCacheFile reader;
        // Reading is opened in two steps here: first the description, then the channel data. The
        // other tests use OpenForRead for the same purpose.
        ASSERT_TRUE(reader.OpenDescription(base.c_str(), FolderWithSlash().c_str())) << base;
        EXPECT_TRUE(reader.PrepareChannelData(true));
        EXPECT_EQ(reader.GetSamplingStep(), 250);
        ASSERT_EQ(reader.GetChannelCount(), 1);
        ZevString text;
        ASSERT_TRUE(reader.GetChannelName(0, text));
        EXPECT_STREQ(text.Buffer(), "skin");
        ASSERT_TRUE(reader.GetChannelInterpretation(0, text));
        EXPECT_STREQ(text.Buffer(), "Points");
        // The only channel has index 0, so index 1 lies just past the end and is refused.
        EXPECT_FALSE(reader.GetChannelName(1, text));
        int value = 0;
        ASSERT_TRUE(reader.GetChannelIndex("skin", value));
        EXPECT_EQ(value, 0);
        EXPECT_TRUE(reader.IsChannelSamplingRegular(0));
        ASSERT_TRUE(reader.GetChannelSamplingStep(0, value));
        EXPECT_EQ(value, 250);
        EXPECT_EQ(reader.GetChannelSampleCount(0), 3);
        ASSERT_TRUE(reader.GetChannelDataTime(0, 2, value));
        EXPECT_EQ(value, 750);
        // The search goes strictly forward: from 250, which has data itself, the answer is 500.
        ASSERT_TRUE(reader.GetNextTimeWithData(250, value));
        EXPECT_EQ(value, 500);
        unsigned points = 0;
        ASSERT_TRUE(reader.GetChannelPointCount(0, 500, points));
        EXPECT_EQ(points, 1u);
        double read[3] = {};
        ASSERT_TRUE(reader.ReadChannel(0, 500, read, points));
        EXPECT_EQ(read[0], 500.0);
        // Between samples the read blends.
        ASSERT_TRUE(reader.ReadChannel(0, 625, read, points));
        // 625 lies halfway between the samples at 500 and 750, and half of each gives 625 again.
        EXPECT_DOUBLE_EQ(read[0], 625.0);
        // This count includes the description: one plus a single data file, or one plus three
        // frames.
        EXPECT_EQ(reader.GetFileCount(), layout == MCCacheFile::kLayoutOneFile ? 2 : 4);
        ASSERT_TRUE(reader.GetFileName(1, text));
        // Index 1 is the first data file. In the per-frame layout its number is the frame, 250 /
        // 250 = 1.
        const std::string expected = layout == MCCacheFile::kLayoutOneFile ? "one.mcx" : "framesFrame1.mcx";
        EXPECT_EQ(std::string(text.Buffer()), FolderWithSlash() + expected);
        EXPECT_STREQ(reader.GetBaseName().Buffer(), base.c_str());
    }
}

TEST_F(MCCacheFileTest, RefusedLayoutsAndNamesKeepTheirSettings)
{
    MCCacheFile cache;
    // Layout 2 is neither of the two known ones. The call fails, yet the directory and base name
    // passed to it can still be read from the object.
    EXPECT_FALSE(cache.OpenForWrite(FolderWithSlash().c_str(), "c", 2, "mcc", 250));
    EXPECT_STREQ(cache.GetDirectory().Buffer(), FolderWithSlash().c_str());
    EXPECT_STREQ(cache.GetBaseName().Buffer(), "c");
    // A base name must be a plain file name: one with a folder part, the parent folder itself and
    // an empty name are each refused.
    for (const char* base : {"../c", "sub/c", "..", ""})
        EXPECT_FALSE(cache.OpenForWrite(FolderWithSlash().c_str(), base, 0, "mcc", 250)) << base;
    // Zero ticks per frame is refused, since times could not be turned into frames.
    EXPECT_FALSE(cache.OpenForWrite(FolderWithSlash().c_str(), "c", 1, "mcc", 0));
    EXPECT_FALSE(cache.OpenForRead("missing", FolderWithSlash().c_str()));
    // None of the refused calls, the failed read included, may have created anything in the
    // folder.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(MCCacheFileTest, PerFrameAccessAndSampleCopies)
{
    {
        // The writer lives in its own block, so it is gone before the source is opened for
        // reading.
        MCCacheFile writer;
        ASSERT_TRUE(writer.OpenForWrite(FolderWithSlash().c_str(), "src", 1, "mcc", 250));
        int channel = -1;
        ASSERT_TRUE(writer.AddChannel("p", "Points", CacheChannel::kFloatVectorArray, channel));
        ASSERT_TRUE(writer.BeginWrite(0));
        const float point[3] = {1, 2, 3};
        ASSERT_TRUE(writer.Write(channel, 0, point, 1));
        writer.EndWrite();
        ASSERT_TRUE(writer.Finish());
    }
    MCCacheFile source;
    ASSERT_TRUE(source.OpenForRead("src", FolderWithSlash().c_str()));
    MCCacheFile target;
    ASSERT_TRUE(target.OpenForWrite(FolderWithSlash().c_str(), "dst", 1, "mcc", 250));
    EXPECT_TRUE(target.UsePerFrameFileAccess());
    int channel = -1;
    ASSERT_TRUE(target.AddChannel("p", "Points", CacheChannel::kFloatVectorArray, channel));
    ASSERT_TRUE(target.BeginWrite(0));
    // The copy counts as the write for this time, so it has to stand between BeginWrite and
    // EndWrite. The target's channel must already exist with a type that suits the sample.
    EXPECT_TRUE(MCCacheFile::CopySample(source, 0, target, channel, 0));
    target.EndWrite();
    ASSERT_TRUE(target.Finish());
    MCCacheFile oneFile;
    ASSERT_TRUE(oneFile.OpenForWrite(FolderWithSlash().c_str(), "single", 0, "mcc", 250));
    // Access by frame is available only where each frame has its own file, so the single-file
    // layout answers false.
    EXPECT_FALSE(oneFile.UsePerFrameFileAccess());

    MCCacheFile copied;
    ASSERT_TRUE(copied.OpenForRead("dst", FolderWithSlash().c_str()));
    float read[3] = {};
    unsigned points = 1;
    ASSERT_TRUE(copied.ReadChannel(0, 0, read, points));
    // The last coordinate is checked, which shows that the copy reached the end of the point.
    EXPECT_EQ(read[2], 3.0f);
}
