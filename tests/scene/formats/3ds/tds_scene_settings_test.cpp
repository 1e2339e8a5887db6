#include "scene/formats/3ds/tds_scene_settings.h"

#include "scene/formats/3ds/tds_chunk_data.h"

#include "tds_test_support.h"

#include <string>

namespace {

using namespace tds_test;

class ThreeDsSceneSettingsTest : public ToolkitTest {
protected:
    ThreeDsDatabase* Track(ThreeDsDatabase* database)
    {
        databases.push_back(database);
        return database;
    }
    ThreeDsDatabase* Load(const Bytes& bytes)
    {
        ThreeDsDatabase* database = nullptr;
        ThreeDsInitDatabase(&database);
        ThreeDsLoadDatabase(OpenMemory(bytes, kThreeDsModeRead), database);
        return Track(database);
    }
    ThreeDsDatabase* NewScene()
    {
        ThreeDsDatabase* database = nullptr;
        ThreeDsInitDatabase(&database);
        ThreeDsCreateDatabase(database, 1);
        return Track(database);
    }
    // Through a written file and back.
    ThreeDsDatabase* Reload(ThreeDsDatabase* database)
    {
        ThreeDsFile* output = OpenMemory({}, kThreeDsModeWrite);
        ThreeDsWriteDatabase(output, database);
        return Load(ContentOf(output));
    }
    static int CountIds(ThreeDsChunk* chunk, uint32_t id)
    {
        int count = 0;
        for (; chunk; chunk = chunk->next)
            count += (chunk->id == id) + CountIds(chunk->child, id);
        return count;
    }
    void TearDown() override
    {
        for (ThreeDsDatabase*& database : databases)
            ThreeDsReleaseDatabase(&database);
        ToolkitTest::TearDown();
    }

    std::vector<ThreeDsDatabase*> databases;
};

TEST_F(ThreeDsSceneSettingsTest, AmbientLightReadsBytesOver256AndLinearColoursOverPlain)
{
    Bytes linear;
    for (float value : {0.25f, 0.5f, 0.75f})
        PutF32(linear, value);
    const Bytes bytesOnly = Chunk(0x2100, Chunk(0x0011, {255, 255, 255}));
    const Bytes both = Chunk(0x2100, Join({Chunk(0x0011, {255, 255, 255}), Chunk(0x0013, linear)}));
    ThreeDsMeshSettings* settings = nullptr;
    ThreeDsGetMeshSettings(Load(Chunk(0x4D4D, Chunk(0x3D3D, bytesOnly))), &settings);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->ambientLight.red, 0.99609375f);
    EXPECT_EQ(settings->ambientLight.blue, 0.99609375f);
    EXPECT_EQ(settings->masterScale, 1.0f);
    EXPECT_EQ(settings->shadowMapSize, 512);
    ThreeDsGetMeshSettings(Load(Chunk(0x4D4D, Chunk(0x3D3D, both))), &settings);
    EXPECT_EQ(settings->ambientLight.green, 0.5f);
    ThreeDsReleaseMeshSettings(&settings);
    EXPECT_EQ(settings, nullptr);
    EXPECT_FALSE(ThreeDsErrorsPending());
}

TEST_F(ThreeDsSceneSettingsTest, MeshSettingsPutTwiceRoundTripAsOneSet)
{
    ThreeDsMeshSettings* settings = nullptr;
    ThreeDsInitMeshSettings(&settings);
    settings->masterScale = 2.5f;
    settings->shadowMapSize = 1024;
    settings->ambientLight = {0.1f, 0.2f, 0.3f};
    settings->objectConstants = {1.0f, 2.0f, 3.0f};
    ThreeDsDatabase* scene = NewScene();
    ThreeDsPutMeshSettings(scene, settings);
    ThreeDsPutMeshSettings(scene, settings);
    ThreeDsDatabase* reloaded = Reload(scene);
    ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
    EXPECT_EQ(CountIds(reloaded->topChunk, 0x0100), 1);
    EXPECT_EQ(CountIds(reloaded->topChunk, 0x2100), 1);
    ThreeDsMeshSettings* read = nullptr;
    ThreeDsGetMeshSettings(reloaded, &read);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->masterScale, 2.5f);
    EXPECT_EQ(read->shadowMapSize, 1024);
    EXPECT_EQ(read->ambientLight.green, 0.2f);
    EXPECT_EQ(read->objectConstants.z, 3.0f);
    ThreeDsReleaseMeshSettings(&settings);
    ThreeDsReleaseMeshSettings(&read);

    // Copying leaves the destination's ambient light alone.
    ThreeDsMeshSettings* other = nullptr;
    ThreeDsInitMeshSettings(&other);
    ThreeDsDatabase* destination = NewScene();
    ThreeDsPutMeshSettings(destination, other);
    ThreeDsCopyMeshSettings(destination, reloaded);
    ThreeDsGetMeshSettings(destination, &other);
    EXPECT_EQ(other->masterScale, 2.5f);
    EXPECT_NEAR(other->ambientLight.green, 100.0f / 255.0f, 1e-6f);
    ThreeDsReleaseMeshSettings(&other);
}

TEST_F(ThreeDsSceneSettingsTest, GradientBackgroundRoundTripsThroughAFile)
{
    ThreeDsBackground* background = nullptr;
    ThreeDsInitBackground(&background);
    background->inUse = kThreeDsGradientBackground;
    background->gradientMidPoint = 0.3f;
    background->gradientTop = {1.0f, 0.0f, 0.0f};
    background->gradientMiddle = {0.0f, 1.0f, 0.0f};
    background->gradientBottom = {0.0f, 0.0f, 1.0f};
    ThreeDsDatabase* scene = NewScene();
    ThreeDsPutBackground(scene, background);
    ThreeDsDatabase* reloaded = Reload(scene);
    ThreeDsBackground* read = nullptr;
    ThreeDsGetBackground(reloaded, &read);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->inUse, kThreeDsGradientBackground);
    EXPECT_EQ(read->gradientMidPoint, 0.3f);
    EXPECT_EQ(read->gradientTop.red, 1.0f);
    EXPECT_EQ(read->gradientMiddle.green, 1.0f);
    EXPECT_EQ(read->gradientBottom.blue, 1.0f);
    // No bitmap name is written and read as an empty one.
    ASSERT_NE(read->bitmap, nullptr);
    EXPECT_STREQ(read->bitmap, "");

    // In use 0 leaves no use chunk.
    background->inUse = kThreeDsNoBackground;
    ThreeDsPutBackground(reloaded, background);
    ThreeDsDatabase* cleared = Reload(reloaded);
    EXPECT_EQ(CountIds(cleared->topChunk, 0x1301), 0);
    ThreeDsGetBackground(cleared, &read);
    EXPECT_EQ(read->inUse, kThreeDsNoBackground);
    ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
    ThreeDsReleaseBackground(&background);
    ThreeDsReleaseBackground(&read);
}

TEST_F(ThreeDsSceneSettingsTest, WithoutMeshDataNothingIsReadAndPutsNeedAScene)
{
    ThreeDsMeshSettings* settings = nullptr;
    ThreeDsGetMeshSettings(Load(Chunk(0x4D4D, {})), &settings);
    EXPECT_EQ(settings, nullptr);
    EXPECT_FALSE(ThreeDsErrorsPending());
    ThreeDsInitMeshSettings(&settings);
    ThreeDsPutMeshSettings(Load(Chunk(0x3DAA, {})), settings);
    EXPECT_EQ(ThreeDsLastError(), ERR_WRONG_DATABASE);
    ThreeDsReleaseMeshSettings(&settings);
}

}  // namespace
