/*
 * Runs a cache through writing PC2 samples, reading them back by sample index or by time, and
 * refusing bad calls with a message. The fixture sets up a closed cache that points into a scratch
 * folder, and the round trips start with WriteThreeSamples, which closes the file so that it can
 * be reopened for reading. One status object is shared by the calls, so its text is checked before
 * a later call can change it. The last two tests connect caches to a deformer and an effect
 * without opening a file.
 */
#include "tests/scene/geometry/geometry_test_world.h"
#include "tests/support/scratch_folder.h"

#include "scene/core/zev_path.h"
#include "scene/geometry/zev_cache.h"
#include "scene/geometry/zev_vertex_cache_deformer.h"
#include "scene/model/zev_node_attribute.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// googletest builds a new fixture for each test, so a file name, format or open state does not
// reach the next test. Settings outside the fixture, such as the current folder and the back-end
// factories, must be put back by the test that changes them.
class CacheTest : public GeometryTest {
protected:
    void SetUp() override
    {
        GeometryTest::SetUp();
        folder = scratch.Path();
        path = (folder / "c.pc2").string();
        cache = ZevCache::Create(manager, "cache");
        cache->SetCacheFileFormat(ZevCache::FormatPC2);
        cache->SetCacheFileName("c.pc2", path.c_str());
    }
    void TearDown() override
    {
        // The message is a toolkit block the manager's leak check counts.
        status = ZevStatus();
        GeometryTest::TearDown();
    }

    // Value i of sample n is n * 10 + i * 0.5, so sample 2 runs from 20 to 25.5. Steps of 0.5 are
    // exact in a 32-bit float, so the values can pass through the file and still compare equal as
    // doubles.
    static std::vector<double> Sample(int index)
    {
        std::vector<double> values(12);
        for (int i = 0; i < 12; ++i)
            values[size_t(i)] = index * 10 + i * 0.5;
        return values;
    }

    // Writes samples 0, 1 and 2 in order, each with 4 points of 3 values, starting at frame 5. The
    // first failing step returns false without closing the cache, and the result of the final
    // close counts too.
    bool WriteThreeSamples(double rate = 24.0)
    {
        if (!cache->OpenFileForWrite(5.0, rate, 3, 4, &status))
            return false;
        for (int i = 0; i < 3; ++i) {
            if (!cache->Write(unsigned(i), Sample(i).data(), &status))
                return false;
        }
        return cache->CloseFile(&status);
    }

    test_support::ScratchFolder scratch;

    std::filesystem::path folder;
    std::string path;
    ZevCache* cache = nullptr;
    ZevStatus status;
};

TEST_F(CacheTest, WritesAndReadsBackAPC2File)
{
    ASSERT_TRUE(WriteThreeSamples());
    // A PC2 file has a 32-byte header followed by 32-bit floats: 32 + 3 samples * 12 values * 4
    // bytes = 176.
    EXPECT_EQ(std::filesystem::file_size(path), 176u);
    ASSERT_TRUE(cache->OpenFileForRead(&status));
    EXPECT_TRUE(cache->IsOpen());
    EXPECT_EQ(cache->GetSampleCount(), 3u);
    EXPECT_EQ(cache->GetValuesPerSample(), 12u);
    EXPECT_DOUBLE_EQ(cache->GetStartFrame(), 5.0);
    EXPECT_DOUBLE_EQ(cache->GetSamplingFrameRate(), 24.0);
    EXPECT_EQ(cache->GetChannelCount(), 1);
    EXPECT_EQ(cache->GetChannelIndex("anything"), 0);
    for (int i = 0; i < 3; ++i) {
        std::vector<double> values(12);
        ASSERT_TRUE(cache->Read(unsigned(i), values.data(), 4, &status));
        EXPECT_EQ(values, Sample(i));
    }
    // Five points do not match the 4 in the file. The buffer still has room for 5 * 3 = 15 values,
    // so a too small buffer plays no part in the refusal.
    std::vector<double> values(15);
    EXPECT_FALSE(cache->Read(0, values.data(), 5, &status));
    EXPECT_STREQ(status.GetErrorText(), "Error reading sample data");
    // Reopening for reading while already open for reading succeeds, but switching to writing is
    // refused until the cache is closed.
    EXPECT_TRUE(cache->OpenFileForRead(&status));
    EXPECT_FALSE(cache->OpenFileForWrite(0.0, 24.0, 3, 4, &status));
    EXPECT_TRUE(cache->CloseFile(&status));
    EXPECT_FALSE(cache->IsOpen());
}

TEST_F(CacheTest, RefusalsCarryTheirMessages)
{
    ASSERT_TRUE(cache->OpenFileForWrite(0.0, 24.0, 3, 4, &status));
    EXPECT_FALSE(cache->Write(1, Sample(1).data(), &status));
    EXPECT_STREQ(status.GetErrorText(), "Error writing sample data");
    // A file opened for writing gives 0 and an error here, not the 3 samples passed to the open
    // call.
    EXPECT_EQ(cache->GetSampleCount(&status), 0u);
    EXPECT_STREQ(status.GetErrorText(), "Invalid open flag");
    EXPECT_TRUE(cache->CloseFile());
    EXPECT_TRUE(cache->CloseFile());

    EXPECT_FALSE(cache->OpenFileForWrite(0.0, 0.0, 3, 4, &status));
    EXPECT_STREQ(status.GetErrorText(), "Invalid sampling rate");

    cache->SetCacheFileFormat(ZevCache::FormatUnknown);
    EXPECT_FALSE(cache->OpenFileForRead(&status));
    EXPECT_STREQ(status.GetErrorText(), "Invalid/unspecified cache format");

    cache->SetCacheFileFormat(ZevCache::FormatAlembic);
    EXPECT_FALSE(cache->OpenFileForWrite(0.0, 24.0, 3, 4, &status));
    EXPECT_STREQ(status.GetErrorText(), "Alembic Cache file write is not supported");

    cache->SetCacheFileFormat(ZevCache::FormatPC2);
    // The format is valid again, so what is refused here is the lookup on a closed cache, which
    // answers with a negative index.
    EXPECT_FALSE(cache->GetChannelIndex("x", &status) >= 0);
    EXPECT_STREQ(status.GetErrorText(), "Cache file not open!");
}

TEST_F(CacheTest, MissingAbsoluteNameFallsBackOnTheRelativeOne)
{
    ASSERT_TRUE(WriteThreeSamples());
    // The current folder belongs to the whole process. The checks after the change use EXPECT,
    // which does not leave the test, so the last line restores the folder even after a failed
    // check.
    const ZevString before = ZevPathUtils::GetCurrentFolder();
    ASSERT_TRUE(ZevPathUtils::SetCurrentFolder(folder.string().c_str()));
    cache->SetCacheFileName("c.pc2", "/nowhere/at/all/c.pc2");
    EXPECT_TRUE(cache->OpenFileForRead(&status)) << status.GetErrorText();
    cache->CloseFile();
    cache->SetCacheFileName("gone.pc2", "/nowhere/at/all/c.pc2");
    EXPECT_FALSE(cache->OpenFileForRead(&status));
    // rfind from position 0 can match only at the start, so this is a prefix test: the message
    // must begin with the absolute name, and the text after the comma is left open.
    EXPECT_EQ(std::string(status.GetErrorText()).rfind("Cache file not found: /nowhere/at/all/c.pc2, ", 0), 0u);
    ZevPathUtils::SetCurrentFolder(before.Buffer());
}

TEST_F(CacheTest, PipeNamesAndFormatsWithoutBackEndFailCleanly)
{
    cache->SetCacheFileName("x.pc2", "pipe:cat /etc/passwd");
    EXPECT_FALSE(cache->OpenFileForWrite(0.0, 24.0, 1, 1, &status));
    EXPECT_FALSE(cache->IsOpen());

    // The start-up table installs the MC back end: take it away here.
    const ZevCacheMCFileFactory installed = ZevGetCacheMCFileFactory();
    // The factory is a global setting, so the installed one is put back right after the call,
    // before the checks.
    ZevSetCacheMCFileFactory(nullptr);
    cache->SetCacheFileName("c.xml", (folder / "c.xml").string().c_str());
    cache->SetCacheFileFormat(ZevCache::FormatMC);
    EXPECT_FALSE(cache->OpenFileForWrite(ZevCache::MCOneFile, 24.0, nullptr, ZevCache::MC64,
                                         ZevCache::FloatVectorArray, nullptr, &status));
    ZevSetCacheMCFileFactory(installed);
    EXPECT_STREQ(status.GetErrorText(), "The cache file can not be opened");
    EXPECT_FALSE(cache->IsOpen());

    // An empty file at this path keeps a missing file from being the reason for the refusal.
    const std::string archive = (folder / "c.abc").string();
    std::fclose(std::fopen(archive.c_str(), "wb"));
    cache->SetCacheFileName("c.abc", archive.c_str());
    cache->SetCacheFileFormat(ZevCache::FormatAlembic);
    // The start-up table installs the Alembic reader too.
    const ZevCacheAlembicReaderFactory alembic = ZevGetCacheAlembicReaderFactory();
    ZevSetCacheAlembicReaderFactory(nullptr);
    EXPECT_FALSE(cache->OpenFileForRead(&status));
    ZevSetCacheAlembicReaderFactory(alembic);
    EXPECT_STREQ(status.GetErrorText(), "The cache file can not be opened");
}

// Sample 0 holds the start frame (5 here): a time in frame 7 reads sample 2.
TEST_F(CacheTest, GenericReadCountsFramesFromTheStartFrame)
{
    ASSERT_TRUE(WriteThreeSamples());
    const ZevTime frame(ZevTime::GetTicksPerFrame(0));
    ASSERT_GT(frame.Get(), 0);
    float* data = nullptr;
    unsigned count = 99;
    const ZevTime beforeOpen(frame.Get() * 5);
    EXPECT_FALSE(cache->Read(&data, count, &beforeOpen));
    EXPECT_EQ(count, 0u);
    ASSERT_TRUE(cache->OpenFileForRead(&status));

    // The extra half frame shows that a time counts for the frame it falls in: 7.5 - 5 = 2.5 gives
    // sample 2.
    const ZevTime inFrame7(frame.Get() * 7 + frame.Get() / 2);
    ASSERT_TRUE(cache->Read(&data, count, &inFrame7));
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(count, 12u);
    const std::vector<double> expected = Sample(2);
    for (size_t i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(data[i], float(expected[i])) << i;

    // Only the count, and outside the samples.
    EXPECT_TRUE(cache->Read(nullptr, count, &inFrame7));
    EXPECT_EQ(count, 12u);
    // Samples 0 to 2 exist. Frame 4 would be index 4 - 5 = -1 and frame 8 would be 8 - 5 = 3, the
    // nearest misses on either side.
    for (int64_t frameNumber : {4, 8, -100}) {
        const ZevTime outside(frame.Get() * frameNumber);
        // Any non-null address will do here, as it only shows that a failed read sets the pointer
        // to null.
        data = reinterpret_cast<float*>(&count);
        EXPECT_FALSE(cache->Read(&data, count, &outside)) << frameNumber;
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(count, 0u);
    }
    EXPECT_FALSE(cache->Read(&data, count, nullptr));
}

// The deformer keeps one cache at a time: a second SetCache replaces the connection, while a null
// cache, or a copy from a deformer without one, leaves it alone.
TEST_F(CacheTest, VertexCacheDeformerSharesOneCache)
{
    ZevVertexCacheDeformer* deformer = ZevVertexCacheDeformer::Create(manager, "d");
    EXPECT_TRUE(deformer->Active.Get());
    EXPECT_STREQ(deformer->CacheSet.Get().Buffer(), "ZevCacheExport");
    EXPECT_STREQ(deformer->ChannelName.Get().Buffer(), "");
    EXPECT_EQ(deformer->ChannelType.Get(), 0);
    EXPECT_EQ(deformer->ChannelType.GetEnumCount(), 4);
    EXPECT_EQ(deformer->GetDeformerType(), 3);
    EXPECT_EQ(deformer->GetCache(), nullptr);

    ZevCache* other = ZevCache::Create(manager, "other");
    deformer->SetCache(cache);
    deformer->SetCache(other);
    deformer->SetCache(nullptr);
    EXPECT_EQ(deformer->GetCache(), other);
    EXPECT_EQ(deformer->GetSrcObjectCount<ZevCache>(), 1);

    ZevVertexCacheDeformer* bare = ZevVertexCacheDeformer::Create(manager, "bare");
    deformer->Copy(*bare);
    EXPECT_EQ(deformer->GetCache(), other);
    auto* clone = static_cast<ZevVertexCacheDeformer*>(deformer->Clone(0));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetCache(), other);
}

TEST_F(CacheTest, CachedEffectHoldsOneCacheAndACategory)
{
    ZevCachedEffect* effect = ZevCachedEffect::Create(manager, "effect");
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetCategory(), 3);
    EXPECT_EQ(effect->GetAttributeType(), 20);
    EXPECT_STREQ(effect->GetTypeName(), "CachedEffect");
    EXPECT_STREQ(effect->GetTypeFlags().GetStringAt(0), "Cached_Effect");
    EXPECT_EQ(effect->GetCache(), nullptr);

    ZevCache* other = ZevCache::Create(manager, "other");
    EXPECT_TRUE(effect->SetCache(cache, 2));
    EXPECT_TRUE(effect->SetCache(other, 2));
    EXPECT_EQ(effect->GetCache(), other);
    EXPECT_EQ(effect->GetSrcObjectCount<ZevCache>(), 1);
    // A null cache keeps the connected one, but the category is still taken: 2 becomes 1.
    effect->SetCache(nullptr, 1);
    EXPECT_EQ(effect->GetCategory(), 1);
    EXPECT_EQ(effect->GetCache(), other);

    // Copies and clones share the cache and take the category.
    ZevCachedEffect* copy = ZevCachedEffect::Create(manager, "copy");
    copy->SetCache(cache, 3);
    copy->Copy(*effect);
    EXPECT_EQ(copy->GetCache(), other);
    EXPECT_EQ(copy->GetCategory(), 1);
    EXPECT_EQ(copy->GetSrcObjectCount<ZevCache>(), 1);
    auto* clone = static_cast<ZevCachedEffect*>(effect->Clone(0));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetCache(), other);
    EXPECT_EQ(clone->GetCategory(), 1);

    // The reported type depends on the savable flag: without it the effect calls itself Null.
    effect->SetObjectFlags(ZevObject::eZevObjectSavable, false);
    EXPECT_STREQ(effect->GetTypeName(), "Null");
    EXPECT_STREQ(effect->GetTypeFlags().GetStringAt(0), "Null");
}
