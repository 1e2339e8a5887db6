// The point-cache object with the real back ends the start-up table
// installs: an MC cache written and read back through a deformer's cache,
// and converted to a PC2 file beside its description.

#include "cache_file_test_folder.h"

#include "scene/core/zev_manager.h"
#include "scene/geometry/zev_cache.h"
#include "scene/geometry/zev_vertex_cache_deformer.h"

#include <string>
#include <vector>

namespace {

// Adds a manager to the scratch folder. The base SetUp runs first so that the folder path is
// ready, and TearDown goes the other way, destroying the manager before the base is taken down.
class CacheObjectBackendsTest : public cache_backend_test::CacheFileFolder {
protected:
    void SetUp() override
    {
        CacheFileFolder::SetUp();
        manager = ZevManager::Create();
    }
    void TearDown() override
    {
        manager->Destroy();
        CacheFileFolder::TearDown();
    }

    // Only names the file and sets the format; nothing is opened here. The cache is created
    // through the manager, and the tests destroy it themselves when they are done.
    ZevCache* NewMCCache(const std::string& name)
    {
        ZevCache* cache = ZevCache::Create(manager, "cache");
        cache->SetCacheFileFormat(ZevCache::FormatMC);
        cache->SetCacheFileName(name.c_str(), PathOf(name).c_str());
        return cache;
    }

    ZevManager* manager = nullptr;
};

// One frame at 24 frames a second.
ZevTime CacheObjectFrame(int n) { return ZevTime(ZevTime::kTicksPerSecond / 24 * n); }

} // namespace

// Runs the whole round for both layouts: write through the cache, close it, hand it to a deformer,
// then read through the cache the deformer returns.
TEST_F(CacheObjectBackendsTest, AnMCCacheWrittenIsReadByADeformer)
{
    for (int fileCount : {ZevCache::MCOneFile, ZevCache::MCOneFilePerFrame}) {
        ZevStatus status;
        ZevCache* cache = NewMCCache("c.xml");
        ASSERT_TRUE(cache->OpenFileForWrite(fileCount, 24.0, "skin", ZevCache::MC32, ZevCache::FloatVectorArray,
                                            nullptr, &status))
            << status.GetErrorText();
        for (int frame = 1; frame <= 3; ++frame) {
            const ZevTime time = CacheObjectFrame(frame);
            // Two points, (frame, 0, 0) and (0, frame, 0), so a swapped point or a wrong frame
            // would show in the values.
            const std::vector<float> points = {float(frame), 0, 0, 0, float(frame), 0};
            ASSERT_TRUE(cache->Write(0, &time, points.data(), 2, &status)) << status.GetErrorText();
        }
        // The cache has to be closed before it is opened for reading below, since the deformer is
        // given this same cache.
        ASSERT_TRUE(cache->CloseFile(&status));
        EXPECT_TRUE(std::filesystem::exists(PathOf("c.xml")));

        ZevVertexCacheDeformer* deformer = ZevVertexCacheDeformer::Create(manager, "deformer");
        deformer->SetCache(cache);
        deformer->ChannelName.Set(ZevString("skin"));
        ZevCache* used = deformer->GetCache();
        ASSERT_TRUE(used->OpenFileForRead(&status)) << status.GetErrorText();
        const int channel = used->GetChannelIndex(deformer->ChannelName.Get().Buffer());
        ASSERT_EQ(channel, 0);
        unsigned count = 0;
        ASSERT_TRUE(used->GetChannelSampleCount(channel, count));
        EXPECT_EQ(count, 3u);
        const ZevTime second = CacheObjectFrame(2);
        ASSERT_TRUE(used->GetChannelPointCount(channel, second, count));
        ASSERT_EQ(count, 2u);
        // Filled with -1, a value that was never written, so an entry the read skipped would be
        // noticed. The samples were stored as floats and are read here as doubles.
        std::vector<double> read(6, -1.0);
        ASSERT_TRUE(used->Read(channel, &second, read.data(), 2, &status)) << status.GetErrorText();
        EXPECT_EQ(read, (std::vector<double>{2, 0, 0, 0, 2, 0}));
        // Only data files are counted, without the description: one for the single file, or one
        // for each of the three frames.
        EXPECT_EQ(used->GetCacheDataFileCount(), fileCount == ZevCache::MCOneFile ? 1 : 3);
        ASSERT_TRUE(used->CloseFile(&status));
        deformer->Destroy();
        cache->Destroy();
        // The second round uses the same file name, so the folder is emptied and made again;
        // otherwise files from the first layout could satisfy its checks.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
}

TEST_F(CacheObjectBackendsTest, ConversionsRunBesideTheCacheFile)
{
    ZevStatus status;
    ZevCache* cache = NewMCCache("c.xml");
    // No channel name is passed here, and the conversion below finds the channel by its index.
    ASSERT_TRUE(cache->OpenFileForWrite(ZevCache::MCOneFilePerFrame, 24.0, nullptr, ZevCache::MC64,
                                        ZevCache::DoubleVectorArray, nullptr, &status));
    for (int frame = 0; frame < 2; ++frame) {
        const ZevTime time = CacheObjectFrame(frame);
        const double point[3] = {double(frame), 1, 2};
        ASSERT_TRUE(cache->Write(0, &time, point, 1, &status));
    }
    ASSERT_TRUE(cache->CloseFile(&status));
    // The result takes the base name of the cache file and lands beside it: c.xml gives c.pc2.
    // Frames 0 and 1 are one frame apart, hence two samples at a rate of 1.
    ASSERT_TRUE(cache->ConvertFromMCToPC2(24.0, 0, &status)) << status.GetErrorText();
    PointCacheFile pc2;
    ASSERT_TRUE(pc2.Open(PathOf("c.pc2").c_str(), false));
    EXPECT_EQ(pc2.GetSampleCount(), 2);
    EXPECT_EQ(pc2.GetSampleRate(), 1.0f);
    // The cache holds one channel, so index 3 names nothing, and the failure is reported through
    // the status as well.
    EXPECT_FALSE(cache->ConvertFromMCToPC2(24.0, 3, &status));
    EXPECT_STREQ(status.GetErrorText(), "Conversion from MC to PC2 failed");

    WritePointCache("p.pc2", 2, 2, 0.0f, 1.0f);
    ZevCache* pc2Cache = ZevCache::Create(manager, "pc2");
    pc2Cache->SetCacheFileFormat(ZevCache::FormatPC2);
    pc2Cache->SetCacheFileName("p.pc2", PathOf("p.pc2").c_str());
    // The other direction: p.pc2 gives the description p.xml and, with the 64-bit format, a single
    // data file p.mcx.
    ASSERT_TRUE(pc2Cache->ConvertFromPC2ToMC(ZevCache::MCOneFile, 24.0, ZevCache::MC64, &status))
        << status.GetErrorText();
    EXPECT_TRUE(std::filesystem::exists(PathOf("p.xml")));
    EXPECT_TRUE(std::filesystem::exists(PathOf("p.mcx")));
    cache->Destroy();
    pc2Cache->Destroy();
}
