// Cache channels by name: handles, descriptions and reads at a time, also
// through the scene's cache object.
#include "alembic_import_test_support.h"

#include "scene/formats/alembic/import/alembic_scene_importer.h"
#include "scene/geometry/zev_cache.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_vertex_cache_deformer.h"

#include <vector>

namespace {

using namespace alembic_import_test;

class AlembicCacheChannelTest : public ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        file = std::make_unique<ScratchArchive>(DeformingMeshUnderStaticTransform(), "deform.abc");
        ASSERT_TRUE(importer.Open(file->Path().c_str(), 1));
    }

    std::unique_ptr<ScratchArchive> file;
    AlembicSceneImporter importer{true};
};

ZevTime FrameAt24(int frame)
{
    ZevTime time;
    time.SetSeconds(frame / 24.0);
    return time;
}

TEST_F(AlembicCacheChannelTest, NamesGiveStableHandlesAndDescribeTheirChannel)
{
    EXPECT_EQ(importer.GetChannelCount(), 0);
    int p = -1, n = -1, again = -1;
    ASSERT_TRUE(importer.GetChannelIndex("/xf/mesh[P]", p));
    ASSERT_TRUE(importer.GetChannelIndex("/xf/mesh[N]", n));
    ASSERT_TRUE(importer.GetChannelIndex("/xf/mesh[P]", again));
    EXPECT_NE(p, n);
    EXPECT_EQ(again, p);
    // P, N and the changing bounds.
    EXPECT_EQ(importer.GetChannelCount(), 3);

    ZevString name;
    ASSERT_TRUE(importer.GetChannelName(n, name));
    EXPECT_STREQ(name.Buffer(), "N");
    EXPECT_EQ(importer.GetChannelSampleCount(p), 3);
    EXPECT_EQ(importer.GetChannelElementSize(p), 12);
    EXPECT_EQ(importer.GetChannelExtent(p), 3);
    EXPECT_EQ(importer.GetChannelPointCount(p), 3);
    EXPECT_TRUE(importer.IsChannelFloat(p));
    ZevTime start(-1), end(-1);
    importer.GetAnimationRange(p, start, end);
    EXPECT_EQ(start.Get(), 0);
    EXPECT_EQ(end.Get(), FrameAt24(2).Get());
}

TEST_F(AlembicCacheChannelTest, ReadsReturnTheSampleNearestToTheTime)
{
    int p = -1, n = -1;
    ASSERT_TRUE(importer.GetChannelIndex("/xf/mesh[P]", p));
    ASSERT_TRUE(importer.GetChannelIndex("/xf/mesh[N]", n));
    std::vector<float> buffer(9, -1.0f);
    ASSERT_TRUE(importer.ReadChannel(p, buffer.data(), 3, FrameAt24(0)));
    EXPECT_FLOAT_EQ(buffer[2], 0.0f);
    EXPECT_FLOAT_EQ(buffer[3], 1.0f);
    ASSERT_TRUE(importer.ReadChannel(p, buffer.data(), 3, FrameAt24(2)));
    EXPECT_FLOAT_EQ(buffer[8], 2.0f);
    ASSERT_TRUE(importer.ReadChannel(n, buffer.data(), 3, FrameAt24(1)));
    EXPECT_FLOAT_EQ(buffer[2], 2.0f);
}

TEST_F(AlembicCacheChannelTest, WrongCountsOtherPropertiesAndUnknownNamesFail)
{
    int p = -1, bounds = -1, whole = -1, missing = -1;
    ASSERT_TRUE(importer.GetChannelIndex("/xf/mesh[P]", p));
    std::vector<float> buffer(12, -1.0f);
    EXPECT_FALSE(importer.ReadChannel(p, buffer.data(), 2, FrameAt24(0)));
    EXPECT_FALSE(importer.ReadChannel(p, buffer.data(), 4, FrameAt24(0)));
    EXPECT_FLOAT_EQ(buffer[0], -1.0f);

    // The bounds are a channel (kind 5), never read.
    ASSERT_TRUE(importer.GetChannelIndex("/xf/mesh[.selfBnds]", bounds));
    EXPECT_FALSE(importer.ReadChannel(bounds, buffer.data(), 3, FrameAt24(0)));
    // A name without brackets finds the object but no channel.
    ASSERT_TRUE(importer.GetChannelIndex("/xf/mesh", whole));
    EXPECT_FALSE(importer.ReadChannel(whole, buffer.data(), 3, FrameAt24(0)));
    EXPECT_EQ(importer.GetChannelSampleCount(whole), 0);

    const int current = importer.GetCurrentObject();
    EXPECT_FALSE(importer.GetChannelIndex("/nothing[P]", missing));
    EXPECT_FALSE(importer.GetChannelIndex("", missing));
    EXPECT_FALSE(importer.GetChannelIndex(nullptr, missing));
    EXPECT_EQ(importer.GetCurrentObject(), current);
    // Indices outside the handles never read.
    EXPECT_FALSE(importer.ReadChannel(-1, buffer.data(), 3, FrameAt24(0)));
    EXPECT_FALSE(importer.ReadChannel(1000, buffer.data(), 3, FrameAt24(0)));
    EXPECT_EQ(importer.GetChannelElementSize(1000), 0);
}

TEST(AlembicChannelNames, SplitAtTheLastBrackets)
{
    struct Case {
        const char* name;
        const char* object;
        const char* property;
    };
    const Case cases[] = {
        {"/a/b[P]", "/a/b", "P"}, {"/a[x]/b[N]", "/a[x]/b", "N"}, {"/a/b", "/a/b", ""}, {"/a/b[]", "/a/b", ""},
    };
    for (const Case& c : cases) {
        ZevString object, property;
        AlembicSceneImporter::SplitChannelName(c.name, object, property);
        EXPECT_STREQ(object.Buffer(), c.object) << c.name;
        EXPECT_STREQ(property.Buffer(), c.property) << c.name;
    }
}

// What a vertex-cache deformer's evaluation does: its cache opens the
// archive through an importer of its own and reads the deformer's channel.
TEST_F(AlembicCacheChannelTest, ADeformersCacheReadsItsPositionsThroughTheImporter)
{
    ZevScene* scene = NewScene();
    ASSERT_TRUE(importer.Import(scene));
    ZevGeometry* geometry = scene->GetRootNode()->GetChild(0)->GetChild(0)->GetGeometry();
    ASSERT_NE(geometry, nullptr);
    auto* deformer = static_cast<ZevVertexCacheDeformer*>(geometry->GetDeformer(0));
    ASSERT_NE(deformer, nullptr);
    ASSERT_EQ(deformer->ChannelType.Get(), 0);
    ZevCache* cache = deformer->GetCache();
    ASSERT_NE(cache, nullptr);
    ZevStatus status;
    ASSERT_TRUE(cache->OpenFileForRead(&status)) << status.GetErrorText();
    const int channel = cache->GetChannelIndex(deformer->ChannelName.Get().Buffer());
    ASSERT_EQ(channel, 0);
    std::vector<float> points(9, -1.0f);
    const ZevTime time = FrameAt24(1);
    ASSERT_TRUE(cache->Read(channel, &time, points.data(), 3, &status)) << status.GetErrorText();
    EXPECT_FLOAT_EQ(points[2], 1.0f);
    EXPECT_FLOAT_EQ(points[3], 1.0f);
    ZevTime start, end;
    ASSERT_TRUE(cache->GetAnimationRange(channel, start, end));
    EXPECT_EQ(end.Get(), FrameAt24(2).Get());
    // The cache never writes archives.
    EXPECT_FALSE(cache->GetChannelIndex("/nothing[P]") >= 0);
}

} // namespace
