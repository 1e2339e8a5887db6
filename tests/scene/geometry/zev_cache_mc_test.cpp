// The point-cache object over MC caches and archives, through in-memory
// back ends: opening and writing, channel queries, reads with their type
// conversions, data-file names, conversions and clean-up.

#include "tests/scene/geometry/fake_cache_backends.h"
#include "tests/scene/geometry/geometry_test_world.h"
#include "tests/support/scratch_folder.h"

#include "scene/geometry/zev_cache.h"
#include "scene/geometry/zev_cache_backends.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// What the last converter call received. The tests check how the cache turns its file names and
// rates into these arguments, without converting a real file.
struct ConversionCall {
    int calls = 0;
    std::string pc2Path, folder, name, extension;
    bool oneFilePerFrame = false;
    // Stays -1 for a PC2 to MC conversion, which has no channel argument.
    int channel = -1;
    int step = 0;
    // The result both fake converters return. A test clears it to make conversions fail.
    bool succeed = true;
};

// Global because the converters are installed as plain functions and have no other place to leave
// their record.
ConversionCall gConversion;

bool FakePC2ToMC(const char* pc2Path, const char* folder, const char* name, bool oneFilePerFrame,
                 const char* extension, int step)
{
    // The braced value is built in full before the assignment, so the old count and the succeed
    // flag can be read while the record is being replaced. Carrying succeed over keeps a failure
    // set by the test in force for later calls.
    gConversion = {gConversion.calls + 1, pc2Path, folder, name, extension, oneFilePerFrame, -1, step,
                   gConversion.succeed};
    return gConversion.succeed;
}

bool FakeMCToPC2(const char* pc2Path, const char* folder, const char* name, int channel, int step)
{
    // This direction has neither an extension nor a choice of file count, so those members get
    // neutral values instead of keeping what an earlier call left.
    gConversion = {gConversion.calls + 1, pc2Path, folder, name, "", false, channel, step, gConversion.succeed};
    return gConversion.succeed;
}

// One MC frame at 24 frames a second.
const ZevTime kFrame(ZevTime::kTicksPerSecond / 24);

// Whole multiples of one frame's ticks, so sample times compare exactly: frame 2 is 2 * 1924423250
// = 3848846500.
ZevTime Frame(int n) { return ZevTime(kFrame.Get() * n); }

// Runs a real cache object against fake files kept in memory. Each test gets a fresh store and
// scratch folder, while the back-end hooks are set globally and have to be put back after each
// test.
class CacheMCTest : public GeometryTest {
protected:
    void SetUp() override
    {
        GeometryTest::SetUp();
        folder = scratch.Path();
        description = (folder / "c.xml").string();
        // The store and the factories must be in place before a cache opens anything, since the
        // fakes find their data through the current store.
        FakeMCStore::Current() = &store;
        ZevSetCacheMCFileFactory(&FakeMCFile::Make);
        ZevSetCacheAlembicReaderFactory(&FakeAlembicReader::Make);
        ZevSetCacheConverters(&FakePC2ToMC, &FakeMCToPC2);
        // The record outlives a test, so without this reset a call count or a cleared succeed flag
        // would leak into the next one.
        gConversion = ConversionCall();
        cache = NewCache("c.xml", description.c_str());
    }
    void TearDown() override
    {
        ZevSetCacheMCFileFactory(nullptr);
        ZevSetCacheAlembicReaderFactory(nullptr);
        ZevSetCacheConverters(nullptr, nullptr);
        FakeArchive::Current() = nullptr;
        status = ZevStatus();
        GeometryTest::TearDown();
        // Cleared only after the base tear-down. Some tests end with a file still open, and a
        // cache that is destroyed while writing finishes its file, which needs the store.
        FakeMCStore::Current() = nullptr;
    }

    ZevCache* NewCache(const char* relative, const char* absolute, int format = ZevCache::FormatMC)
    {
        ZevCache* made = ZevCache::Create(manager, "cache");
        made->SetCacheFileFormat(format);
        made->SetCacheFileName(relative, absolute);
        return made;
    }

    // The description exists on disk only for the name resolution; the
    // cache itself lives in the store.
    void TouchDescription() const { std::fclose(std::fopen(description.c_str(), "wb")); }

    // Passes null for the channel name and the interpretation. The cache then names its first
    // channel after the file, "c", and marks it "Points", as the first test checks.
    bool OpenForWrite(int dataType, double rate = 24.0, int fileCount = ZevCache::MCOneFile)
    {
        return cache->OpenFileForWrite(fileCount, rate, nullptr, ZevCache::MC32, dataType, nullptr, &status);
    }

    // A closed cache of one channel of the type with two samples, frames 1
    // and 2, of points whose values count up from the frame times 100.
    void WriteTwoFrames(int dataType, unsigned points)
    {
        ASSERT_TRUE(OpenForWrite(dataType)) << status.GetErrorText();
        // Points times components: 10 points of a vector type give 30 values, which run from 200
        // to 229 in frame 2. No value occurs in both frames, so reading the wrong sample is
        // noticed.
        const unsigned values = points * unsigned(ZevCache::GetMCComponentCount(dataType));
        for (int frame = 1; frame <= 2; ++frame) {
            const ZevTime time = Frame(frame);
            std::vector<double> doubles(values);
            std::vector<int> ints(values);
            for (unsigned i = 0; i < values; ++i) {
                doubles[i] = frame * 100 + i;
                ints[i] = int(doubles[i]);
            }
            // Only the integer type is fed integers. The other four take doubles, and Write
            // narrows them when the channel stores floats.
            if (dataType == ZevCache::Int32Array)
                ASSERT_TRUE(cache->Write(0, &time, ints.data(), points, &status));
            else
                ASSERT_TRUE(cache->Write(0, &time, doubles.data(), points, &status)) << status.GetErrorText();
        }
        // The file has to be closed before a test can open it for reading. A failed assertion in
        // this helper ends only the helper, and the calling test goes on.
        ASSERT_TRUE(cache->CloseFile(&status));
        TouchDescription();
    }

    FakeMCStore store;
    test_support::ScratchFolder scratch;
    std::filesystem::path folder;
    std::string description;
    ZevCache* cache = nullptr;
    ZevStatus status;
};

} // namespace

TEST_F(CacheMCTest, WritesOneChannelAndAnswersItsQueries)
{
    WriteTwoFrames(ZevCache::FloatVectorArray, 10);
    // The store files a cache under its folder and base name, without the .xml of the description.
    const FakeMCCache& written = store.caches[(folder / "c").string()];
    EXPECT_TRUE(written.finished);
    EXPECT_EQ(written.extension, "mcc");
    // MC time is counted in steps of 1/6000 second, so 24 frames a second give 6000 / 24 = 250.
    EXPECT_EQ(written.step, 250);
    ASSERT_EQ(written.channels.size(), 1u);
    EXPECT_EQ(written.channels[0].name, "c");
    EXPECT_EQ(written.channels[0].interpretation, "Points");

    ASSERT_TRUE(cache->OpenFileForRead(&status)) << status.GetErrorText();
    EXPECT_TRUE(store.lastPrepare);
    EXPECT_TRUE(cache->IsOpen());
    EXPECT_EQ(cache->GetChannelCount(), 1);
    EXPECT_EQ(cache->GetChannelIndex("c"), 0);
    EXPECT_EQ(cache->GetChannelIndex("other"), -1);
    EXPECT_EQ(cache->GetChannelIndex(""), 0);
    ZevString text;
    EXPECT_TRUE(cache->GetChannelName(0, text));
    EXPECT_STREQ(text.Buffer(), "c");
    EXPECT_TRUE(cache->GetChannelInterpretation(0, text));
    EXPECT_STREQ(text.Buffer(), "Points");
    int value = -1;
    EXPECT_TRUE(cache->GetChannelDataType(0, value));
    EXPECT_EQ(value, ZevCache::FloatVectorArray);
    EXPECT_TRUE(cache->GetChannelSamplingType(0, value));
    EXPECT_EQ(value, ZevCache::eSamplingRegular);
    EXPECT_TRUE(cache->GetCacheType(value));
    EXPECT_EQ(value, 0);

    ZevTime time;
    EXPECT_TRUE(cache->GetChannelSamplingRate(0, time));
    // One 24th of a second in ticks, the same length as Frame(1). The regular step of 250 must
    // convert back to it without rounding.
    EXPECT_EQ(time.Get(), 1924423250);
    EXPECT_DOUBLE_EQ(cache->GetSamplingFrameRate(), 24.0);
    EXPECT_EQ(cache->GetCacheTimePerFrame().Get(), 1924423250);

    unsigned count = 0;
    EXPECT_TRUE(cache->GetChannelSampleCount(0, count));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(cache->GetDataCount(0), 2u);
    EXPECT_TRUE(cache->GetDataTime(0, 1, time));
    EXPECT_EQ(time, Frame(2));
    ZevTime start, end;
    EXPECT_TRUE(cache->GetAnimationRange(0, start, end));
    EXPECT_EQ(start, Frame(1));
    EXPECT_EQ(end, Frame(2));
    // The search is strictly forward: from frame 1 it finds frame 2, not frame 1 itself. From the
    // last sample there is nothing left to find, and the call fails.
    EXPECT_TRUE(cache->GetNextTimeWithData(Frame(1), time, -1, &status));
    EXPECT_EQ(time, Frame(2));
    EXPECT_FALSE(cache->GetNextTimeWithData(Frame(2), time, 0, &status));
    EXPECT_EQ(status.GetCode(), ZevStatus::kUnknownError);

    EXPECT_TRUE(cache->GetChannelPointCount(0, Frame(2), count));
    EXPECT_EQ(count, 10u);
    // Only frames 1 and 2 were written. A time without a sample is an error and is not answered
    // from the nearest one.
    EXPECT_FALSE(cache->GetChannelPointCount(0, Frame(3), count, &status));
    EXPECT_STREQ(status.GetErrorText(), "Specified time is out of range");

    // A float vector channel read as doubles: 30 values.
    const ZevTime second = Frame(2);
    // Filled with -1, a value the samples never contain, so an element that Read skipped would
    // show up.
    std::vector<double> doubles(30, -1.0);
    ASSERT_TRUE(cache->Read(0, &second, doubles.data(), 10, &status));
    for (unsigned i = 0; i < 30; ++i)
        EXPECT_EQ(doubles[i], 200.0 + i);
    std::vector<int> ints(10);
    // Floats are widened to doubles on request but are not turned into integers.
    EXPECT_FALSE(cache->Read(0, &second, ints.data(), 10, &status));
    EXPECT_EQ(status.GetCode(), ZevStatus::kUnknownError);
    EXPECT_FALSE(cache->Read(5, &second, doubles.data(), 10, &status));
}

TEST_F(CacheMCTest, ChannelQueriesRefuseByFormatOpenStateAndIndex)
{
    int value = 0;
    ZevString text;
    EXPECT_EQ(cache->GetChannelCount(&status), -1);
    EXPECT_STREQ(status.GetErrorText(), "Cache file not opened");
    EXPECT_EQ(cache->GetChannelIndex("c", &status), -1);
    EXPECT_STREQ(status.GetErrorText(), "Cache file not open!");
    // The error code depends on the query: a bad index gives kInvalidParameter here, but
    // kIndexOutOfRange from the interpretation query on the open cache below.
    EXPECT_FALSE(cache->GetChannelDataType(-1, value, &status));
    EXPECT_EQ(status.GetCode(), ZevStatus::kInvalidParameter);
    EXPECT_FALSE(cache->PrepareChannelData(true, &status));
    EXPECT_STREQ(status.GetErrorText(), "Cache file not opened");
    EXPECT_EQ(cache->GetDataCount(0, &status), 0u);
    EXPECT_EQ(status.GetCode(), ZevStatus::kUnknownError);
    // A fresh status with only the code set supplies that code's standard text. The comparison
    // shows that GetDataCount adds no message of its own.
    ZevStatus plain;
    plain.SetCode(ZevStatus::kUnknownError);
    EXPECT_STREQ(status.GetErrorText(), plain.GetErrorText());

    WriteTwoFrames(ZevCache::DoubleVectorArray, 2);
    ASSERT_TRUE(cache->OpenFileForRead(&status));
    // Changes the stored channel behind the open cache. The queries that follow must see it, so
    // they ask the back end each time and do not answer from values kept at opening.
    store.caches.begin()->second.channels[0].regular = false;
    store.caches.begin()->second.channels[0].interpretation.clear();
    ZevTime rate;
    EXPECT_FALSE(cache->GetChannelSamplingRate(0, rate, &status));
    EXPECT_STREQ(status.GetErrorText(), "Sampling type for this channel is irregular");
    EXPECT_FALSE(cache->GetChannelInterpretation(0, text, &status));
    EXPECT_STREQ(status.GetErrorText(), "Error retrieving channel interpretation data");
    EXPECT_TRUE(cache->GetChannelSamplingType(0, value));
    EXPECT_EQ(value, ZevCache::eSamplingIrregular);
    unsigned count = 0;
    // The cache has one channel, so 1 is the first index out of range.
    EXPECT_FALSE(cache->GetChannelSampleCount(1, count, &status));
    EXPECT_EQ(status.GetCode(), ZevStatus::kIndexOutOfRange);
    EXPECT_FALSE(cache->GetChannelInterpretation(-1, text, &status));
    EXPECT_EQ(status.GetCode(), ZevStatus::kIndexOutOfRange);
    // The PC2 header queries and the PC2 sample read are not for MC.
    EXPECT_EQ(cache->GetSampleCount(&status), 0u);
    EXPECT_STREQ(status.GetErrorText(), "Invalid/unspecified cache format");

    // Another format looks at its own (missing) file object.
    cache->SetCacheFileFormat(ZevCache::FormatPC2);
    EXPECT_FALSE(cache->GetChannelDataType(0, value, &status));
    EXPECT_STREQ(status.GetErrorText(), "Invalid/unspecified cache format");
    EXPECT_FALSE(cache->IsOpen(&status));
    // With an unknown format the two queries differ: the frame rate reports an error text, while
    // the channel count returns -1 and leaves the status code at 0.
    cache->SetCacheFileFormat(ZevCache::FormatUnknown);
    EXPECT_EQ(cache->GetSamplingFrameRate(&status), 0.0);
    EXPECT_STREQ(status.GetErrorText(), "Invalid/unspecified cache format");
    EXPECT_EQ(cache->GetChannelCount(&status), -1);
    EXPECT_EQ(status.GetCode(), 0);
    // Changing the format only selects which file object is asked. The MC file stayed open
    // throughout and answers again as soon as the format is back.
    cache->SetCacheFileFormat(ZevCache::FormatMC);
    EXPECT_TRUE(cache->IsOpen());
}

TEST_F(CacheMCTest, SlowSamplingGivesHalfAFrameAndNoTimePerFrame)
{
    ASSERT_TRUE(OpenForWrite(ZevCache::DoubleArray, 0.5));
    // Half a frame a second means one sample every two seconds, 2 * 6000 = 12000 steps.
    EXPECT_EQ(store.caches.begin()->second.step, 12000);
    EXPECT_DOUBLE_EQ(cache->GetSamplingFrameRate(), 0.5);
    EXPECT_EQ(cache->GetCacheTimePerFrame().Get(), 0);
    ASSERT_TRUE(cache->CloseFile());
    // Rates that give no whole step in 32 bits are refused.
    for (double rate : {0.0, 1e-12, 7000.0}) {
        // With 6000 steps a second, a rate of 0 has no step, 1e-12 would need 6e15 steps and
        // overflow 32 bits, and 7000 leaves less than one step per sample.
        EXPECT_FALSE(OpenForWrite(ZevCache::DoubleArray, rate)) << rate;
        EXPECT_STREQ(status.GetErrorText(), "Invalid sampling rate");
    }
}

TEST_F(CacheMCTest, TwoChannelsNeedBeginWriteAt)
{
    ASSERT_TRUE(OpenForWrite(ZevCache::DoubleVectorArray));
    int index = -1;
    EXPECT_FALSE(cache->AddChannel(nullptr, ZevCache::FloatArray, "Weights", index, &status));
    EXPECT_EQ(status.GetCode(), ZevStatus::kInvalidParameter);
    EXPECT_FALSE(cache->AddChannel("w", ZevCache::FloatArray, nullptr, index, &status));
    ASSERT_TRUE(cache->AddChannel("w", ZevCache::FloatArray, "Weights", index, &status));
    // Opening for writing already created channel 0, so the first added channel gets index 1.
    EXPECT_EQ(index, 1);

    const ZevTime time = Frame(1);
    const std::vector<float> weights = {0.25f, 0.5f};
    // With a single channel Write can run alone, as WriteTwoFrames does. With two, the caller must
    // open the time first, and the refusal has to come before the back end starts a write, so this
    // count may not change.
    const int begunBefore = store.writesBegun;
    EXPECT_FALSE(cache->Write(1, &time, weights.data(), 2, &status));
    EXPECT_STREQ(status.GetErrorText(), "BeginWriteAt not called");
    EXPECT_EQ(store.writesBegun, begunBefore);

    ASSERT_TRUE(cache->BeginWriteAt(&time, &status));
    EXPECT_TRUE(cache->Write(1, &time, weights.data(), 2, &status));
    // Doubles into a float channel are converted.
    const std::vector<double> more = {1.5, 2.5};
    // Writes the same channel at the same time again. The later values replace the earlier ones,
    // so the bytes checked below hold 1.5 and 2.5, not 0.25 and 0.5.
    EXPECT_TRUE(cache->Write(1, &time, more.data(), 2, &status));
    const std::vector<int> ints = {1, 2};
    EXPECT_FALSE(cache->Write(1, &time, ints.data(), 2, &status));
    EXPECT_EQ(status.GetCode(), ZevStatus::kUnknownError);
    // The cast selects the float overload, because a bare nullptr would fit several of them.
    EXPECT_FALSE(cache->Write(1, &time, static_cast<const float*>(nullptr), 2, &status));
    EXPECT_EQ(status.GetCode(), ZevStatus::kInvalidParameter);
    EXPECT_TRUE(cache->EndWriteAt(&status));
    // Samples are filed by MC step, and frame 1 is step 250. Two values in 8 bytes prove that the
    // doubles were stored as floats.
    const std::vector<unsigned char>& bytes = store.caches.begin()->second.channels[1].samples[250];
    ASSERT_EQ(bytes.size(), 8u);
    float stored[2];
    std::memcpy(stored, bytes.data(), 8);
    EXPECT_EQ(stored[0], 1.5f);
    EXPECT_EQ(stored[1], 2.5f);

    // A read cache refuses writing, and a write cache the PC2 forms.
    EXPECT_FALSE(cache->Write(0u, more.data(), &status));
    EXPECT_STREQ(status.GetErrorText(), "Invalid/unspecified cache format");
    EXPECT_TRUE(cache->CloseFile());
    TouchDescription();
    ASSERT_TRUE(cache->OpenFileForRead(&status));
    EXPECT_FALSE(cache->BeginWriteAt(&time, &status));
    EXPECT_STREQ(status.GetErrorText(), "Invalid open flag");
    EXPECT_FALSE(cache->Write(1, &time, weights.data(), 2, &status));
    EXPECT_STREQ(status.GetErrorText(), "Invalid open flag");
    // The cache is still open for reading, and opening it for writing on top of that is refused.
    EXPECT_FALSE(cache->OpenFileForWrite(ZevCache::MCOneFile, 24.0, nullptr, ZevCache::MC64,
                                         ZevCache::FloatArray, nullptr, &status));
}

TEST_F(CacheMCTest, GenericReadConvertsEveryReadableType)
{
    struct Case {
        int dataType;
        unsigned values;
    };
    // The expected value counts are for 4 points: one value per point for plain arrays, three for
    // vectors, so 4 or 12.
    const Case cases[] = {
        {ZevCache::DoubleArray, 4},      {ZevCache::DoubleVectorArray, 12}, {ZevCache::Int32Array, 4},
        {ZevCache::FloatArray, 4},       {ZevCache::FloatVectorArray, 12},
    };
    for (const Case& c : cases) {
        WriteTwoFrames(c.dataType, 4);
        ASSERT_TRUE(cache->OpenFileForRead(&status)) << c.dataType;
        const ZevTime time = Frame(1);
        float* data = nullptr;
        unsigned count = 0;
        // This overload returns floats whatever the channel stores, and supplies both the buffer
        // and the number of values. The count is in values, not points.
        ASSERT_TRUE(cache->Read(&data, count, &time, 0)) << c.dataType;
        ASSERT_EQ(count, c.values);
        for (unsigned i = 0; i < count; ++i)
            EXPECT_EQ(data[i], 100.0f + float(i)) << c.dataType << " " << i;
        // A time without data and a channel the cache lacks fail.
        const ZevTime none = Frame(7);
        EXPECT_FALSE(cache->Read(&data, count, &none, 0));
        // A failed read must clear the pointer, or the caller would go on using the data of the
        // previous successful read.
        EXPECT_EQ(data, nullptr);
        EXPECT_FALSE(cache->Read(&data, count, &time, 3));
        // The next pass writes through the same cache object, and an open file would make that
        // refuse.
        cache->CloseFile();
    }
}

TEST_F(CacheMCTest, DataFileNamesFollowTheRelativeFolder)
{
    // The relative name gets a folder of its own that does not match the absolute path, so the
    // test can tell which name each result was built from.
    cache->SetCacheFileName("caches/c.xml", description.c_str());
    WriteTwoFrames(ZevCache::FloatVectorArray, 1);
    // Data files are known only while the cache is open, so a closed one counts 0 files even
    // though they were written.
    EXPECT_EQ(cache->GetCacheDataFileCount(), 0);
    ZevString relative, absolute;
    EXPECT_FALSE(cache->GetCacheDataFileName(0, relative, absolute, &status));
    EXPECT_STREQ(status.GetErrorText(), "The cache file can not be opened");

    ASSERT_TRUE(cache->OpenFileForRead(&status));
    ASSERT_EQ(cache->GetCacheDataFileCount(), 1);
    ASSERT_TRUE(cache->GetCacheDataFileName(0, relative, absolute, &status));
    // Both names take the data file's own name, c.mcc, and differ in the folder: the absolute one
    // uses the description's folder, the relative one the "caches/" of the relative name.
    EXPECT_EQ(std::string(absolute.Buffer()), (folder / "c.mcc").string());
    EXPECT_STREQ(relative.Buffer(), "caches/c.mcc");
    EXPECT_FALSE(cache->GetCacheDataFileName(1, relative, absolute, &status));
    EXPECT_STREQ(status.GetErrorText(), "The file index is invalid");
    cache->CloseFile();

    ASSERT_TRUE(OpenForWrite(ZevCache::FloatArray, 24.0, ZevCache::MCOneFilePerFrame));
    EXPECT_EQ(store.caches.begin()->second.extension, "mcc");
    int type = -1;
    EXPECT_TRUE(cache->GetCacheType(type));
    // The cache type is 1 for one file per frame and 0 for a single file, as the first test sees.
    EXPECT_EQ(type, 1);
    cache->SetCacheFileFormat(ZevCache::FormatPC2);
    EXPECT_FALSE(cache->GetCacheDataFileName(0, relative, absolute, &status));
    EXPECT_STREQ(status.GetErrorText(), "Invalid/unspecified cache format");
    // Puts the format back so that the cache, which is still open for writing, reaches its MC file
    // again when it is torn down.
    cache->SetCacheFileFormat(ZevCache::FormatMC);
}

TEST_F(CacheMCTest, DestroyingACacheOpenForWritingFinishesIt)
{
    ASSERT_TRUE(OpenForWrite(ZevCache::FloatVectorArray));
    const ZevTime time = Frame(1);
    const std::vector<float> point = {1, 2, 3};
    ASSERT_TRUE(cache->Write(0, &time, point.data(), 1, &status));
    cache->Destroy();
    // The object is gone after Destroy, so the fixture must not keep the pointer. The store
    // outlives it and can still show whether the file was finished.
    cache = nullptr;
    EXPECT_TRUE(store.caches.begin()->second.finished);
}

TEST_F(CacheMCTest, RefusedCreationLeavesNothingOpen)
{
    store.refuseCreate = true;
    EXPECT_FALSE(OpenForWrite(ZevCache::FloatVectorArray));
    // Searching for the prefix from position 0 checks that the text starts with it. What follows
    // the prefix is left open.
    EXPECT_EQ(std::string(status.GetErrorText()).rfind("Cache file could not be created: ", 0), 0u);
    EXPECT_FALSE(cache->IsOpen());
    // Reading a description the library does not know fails without a file.
    TouchDescription();
    // The description exists on disk, so its name resolves, but the store has no cache for it. A
    // failed open must not leave a half-opened file object behind.
    EXPECT_FALSE(cache->OpenFileForRead(&status));
    EXPECT_FALSE(cache->IsOpen());
}

TEST_F(CacheMCTest, ConversionsWorkBesideTheCacheFile)
{
    TouchDescription();
    ASSERT_TRUE(cache->ConvertFromMCToPC2(24.0, 2, &status)) << status.GetErrorText();
    // The PC2 file takes the folder and base name of the MC description, so c.xml leads to c.pc2
    // beside it. The folder is passed with a closing slash.
    EXPECT_EQ(gConversion.pc2Path, (folder / "c.pc2").string());
    EXPECT_EQ(gConversion.folder, folder.string() + "/");
    EXPECT_EQ(gConversion.name, "c");
    EXPECT_EQ(gConversion.channel, 2);
    EXPECT_EQ(gConversion.step, 250);
    EXPECT_FALSE(cache->ConvertFromPC2ToMC(ZevCache::MCOneFile, 24.0, ZevCache::MC64, &status));
    // Still 1: the PC2 to MC conversion is turned down on an MC cache before the converter is
    // called.
    EXPECT_EQ(gConversion.calls, 1);

    const std::string pc2 = (folder / "c.pc2").string();
    // The conversion looks for its source file first, so an empty one must exist. Its content does
    // not matter to the fake converter.
    std::fclose(std::fopen(pc2.c_str(), "wb"));
    ZevCache* pc2Cache = NewCache("c.pc2", pc2.c_str(), ZevCache::FormatPC2);
    ASSERT_TRUE(pc2Cache->ConvertFromPC2ToMC(ZevCache::MCOneFilePerFrame, 30.0, ZevCache::MC64, &status));
    EXPECT_EQ(gConversion.pc2Path, pc2);
    EXPECT_EQ(gConversion.name, "c");
    EXPECT_TRUE(gConversion.oneFilePerFrame);
    // MC64 selects the extension mcx, where the MC32 caches above use mcc. At 30 frames a second
    // the step is 6000 / 30 = 200.
    EXPECT_EQ(gConversion.extension, "mcx");
    EXPECT_EQ(gConversion.step, 200);

    EXPECT_FALSE(pc2Cache->ConvertFromPC2ToMC(ZevCache::MCOneFile, 0.0, ZevCache::MC32, &status));
    EXPECT_STREQ(status.GetErrorText(), "Invalid sampling rate");
    // The flag survives each recorded call, so both failing conversions below see it.
    gConversion.succeed = false;
    EXPECT_FALSE(pc2Cache->ConvertFromPC2ToMC(ZevCache::MCOneFile, 24.0, ZevCache::MC32, &status));
    EXPECT_STREQ(status.GetErrorText(), "Conversion from PC2 to MC failed");
    EXPECT_FALSE(cache->ConvertFromMCToPC2(24.0, 0, &status));
    EXPECT_STREQ(status.GetErrorText(), "Conversion from MC to PC2 failed");

    ZevCache* missing = NewCache("gone.xml", (folder / "gone.xml").string().c_str());
    EXPECT_FALSE(missing->ConvertFromMCToPC2(24.0, 0, &status));
    // The converter would still fail here, yet the text says the file was not found, so the
    // missing file is what gets reported.
    EXPECT_EQ(std::string(status.GetErrorText()).rfind("Cache file not found: ", 0), 0u);
}

TEST_F(CacheMCTest, ArchivesReadFloatsAndConvertDoubles)
{
    FakeArchive archive;
    FakeArchive::Current() = &archive;
    const std::string path = (folder / "a.abc").string();
    std::fclose(std::fopen(path.c_str(), "wb"));
    ZevCache* abc = NewCache("a.abc", path.c_str(), ZevCache::FormatAlembic);
    EXPECT_FALSE(abc->OpenFileForWrite(0.0, 24.0, 1, 1, &status));
    EXPECT_STREQ(status.GetErrorText(), "Alembic Cache file write is not supported");
    ASSERT_TRUE(abc->OpenFileForRead(&status));
    EXPECT_EQ(abc->GetChannelCount(), 1);
    EXPECT_EQ(abc->GetChannelIndex("points"), 0);
    EXPECT_EQ(abc->GetChannelIndex("normals"), -1);
    // An archive has no fixed frame rate to offer. It answers 0 with a clean status code, so
    // callers cannot take 0 as a sign of failure.
    EXPECT_EQ(abc->GetSamplingFrameRate(&status), 0.0);
    EXPECT_EQ(status.GetCode(), 0);
    ZevTime start, end;
    EXPECT_TRUE(abc->GetAnimationRange(0, start, end));
    EXPECT_EQ(end.Get(), ZevTime::kTicksPerSecond);
    unsigned samples = 0;
    EXPECT_FALSE(abc->GetChannelSampleCount(1, samples, &status));
    EXPECT_EQ(status.GetCode(), ZevStatus::kIndexOutOfRange);

    const float floats[6] = {1, 2, 3, 4, 5, 6};
    // The archive holds raw bytes, and isFloat tells the reader how to interpret them. The two
    // must be changed together.
    archive.bytes.assign(reinterpret_cast<const unsigned char*>(floats),
                         reinterpret_cast<const unsigned char*>(floats) + sizeof floats);
    const ZevTime time(0);
    float* data = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(abc->Read(&data, count, &time, 0));
    // The count is in values: 6 floats are 2 points of 3 components.
    ASSERT_EQ(count, 6u);
    EXPECT_EQ(data[5], 6.0f);

    // Each of these values is exact as a float, so the narrowed results can be compared without a
    // tolerance.
    const double doubles[6] = {0.5, 1.5, 2.5, 3.5, 4.5, 5.5};
    archive.isFloat = false;
    archive.bytes.assign(reinterpret_cast<const unsigned char*>(doubles),
                         reinterpret_cast<const unsigned char*>(doubles) + sizeof doubles);
    ASSERT_TRUE(abc->Read(&data, count, &time, 0));
    ASSERT_EQ(count, 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(data[i], float(doubles[i]));

    std::vector<float> direct(6);
    archive.isFloat = true;
    archive.bytes.assign(reinterpret_cast<const unsigned char*>(floats),
                         reinterpret_cast<const unsigned char*>(floats) + sizeof floats);
    // The point count is 2 here, although the buffer holds 6 floats. Index 3 is therefore the
    // first component of the second point.
    EXPECT_TRUE(abc->Read(0, &time, direct.data(), 2, &status));
    EXPECT_EQ(direct[3], 4.0f);
    // Doubles never land in the float buffer as they are.
    archive.isFloat = false;
    archive.bytes.assign(reinterpret_cast<const unsigned char*>(doubles),
                         reinterpret_cast<const unsigned char*>(doubles) + sizeof doubles);
    // Copying the 48 bytes of doubles as they are would run past the 24 bytes of the buffer. Each
    // value has to be converted first, so index 3 reads 3.5.
    EXPECT_TRUE(abc->Read(0, &time, direct.data(), 2, &status));
    EXPECT_EQ(direct[3], 3.5f);
    EXPECT_EQ(direct[5], 5.5f);
    EXPECT_TRUE(abc->CloseFile());
    EXPECT_FALSE(abc->IsOpen());
}
