/*
 * Tests how a 3DS scene's mesh settings and background are read from and put into its chunk tree.
 * Scenes come from hand-built bytes, from a new database that is written to memory and loaded
 * again, or from chunks appended at random. The fixture keeps the databases it hands out and
 * releases them after the test, while the settings structs are released by the tests themselves.
 * The last test stands outside the fixture and compares the background read with separate searches
 * of the same tree.
 */
#include "scene/formats/3ds/tds_scene_settings.h"

#include "scene/formats/3ds/tds_chunk_data.h"
#include "scene/formats/3ds/tds_chunk_tree.h"
#include "scene/formats/3ds/tds_database.h"
#include "scene/formats/3ds/tds_encoding.h"

#include "tds_test_support.h"

#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace tds_test;

// Pointers returned by Load, NewScene and Reload stay owned by the databases list until TearDown,
// so a test may use several at once but must not release them.
class ThreeDsSceneSettingsTest : public ToolkitTest {
protected:
    ThreeDsDatabase* Track(ThreeDsDatabase* database)
    {
        databases.push_back(database);
        return database;
    }
    // A load error is not checked here; it is left for the calling test to look for.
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
    // Counts the chunk itself, its following siblings and everything beneath them, so a duplicate
    // is found at whatever depth it sits. A null chunk counts 0, which ends the recursion.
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
    // Both colours sit in one ambient chunk. The linear triple 0.25, 0.5, 0.75 has to win over the
    // white bytes, so green reads 0.5.
    const Bytes both = Chunk(0x2100, Join({Chunk(0x0011, {255, 255, 255}), Chunk(0x0013, linear)}));
    ThreeDsMeshSettings* settings = nullptr;
    ThreeDsGetMeshSettings(Load(Chunk(0x4D4D, Chunk(0x3D3D, bytesOnly))), &settings);
    ASSERT_NE(settings, nullptr);
    // Bytes are divided by 256, not 255: 255 / 256 = 0.99609375, which a float holds exactly. Full
    // white therefore stays just below 1.
    EXPECT_EQ(settings->ambientLight.red, 0.99609375f);
    EXPECT_EQ(settings->ambientLight.blue, 0.99609375f);
    // The bytes hold no master scale or shadow map size, so these two are the defaults.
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
    // The second put has to replace the chunks of the first; the counts of 1 below would be 2 if
    // it appended.
    ThreeDsPutMeshSettings(scene, settings);
    ThreeDsDatabase* reloaded = Reload(scene);
    // Checked before the values are read, so a failure in the puts, the write or the load shows up
    // with its own error text.
    ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
    EXPECT_EQ(CountIds(reloaded->topChunk, 0x0100), 1);
    EXPECT_EQ(CountIds(reloaded->topChunk, 0x2100), 1);
    ThreeDsMeshSettings* read = nullptr;
    ThreeDsGetMeshSettings(reloaded, &read);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->masterScale, 2.5f);
    EXPECT_EQ(read->shadowMapSize, 1024);
    // Compared exactly: a light stored only as bytes would come back as something like 51 / 256 =
    // 0.19921875, not 0.2.
    EXPECT_EQ(read->ambientLight.green, 0.2f);
    EXPECT_EQ(read->objectConstants.z, 3.0f);
    ThreeDsReleaseMeshSettings(&settings);
    ThreeDsReleaseMeshSettings(&read);

    // Copying leaves the destination's ambient light alone.
    ThreeDsMeshSettings* other = nullptr;
    ThreeDsInitMeshSettings(&other);
    ThreeDsDatabase* destination = NewScene();
    ThreeDsPutMeshSettings(destination, other);
    // The destination comes first. It already holds initial settings, so the check can tell the
    // two sources apart: scale 2.5 comes from the copied scene, while green stays near 0.392 and
    // does not become that scene's 0.2.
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
    // Each colour sets a different channel, so mixing up top, middle and bottom would fail the
    // checks.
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
    // The reloaded scene already carries the gradient's use chunk from the file, so this put has
    // to remove it, not just skip writing one.
    ThreeDsPutBackground(reloaded, background);
    ThreeDsDatabase* cleared = Reload(reloaded);
    EXPECT_EQ(CountIds(cleared->topChunk, 0x1301), 0);
    // The struct still says gradient from the first read, so the get has to overwrite that value
    // even though no use chunk is found.
    ThreeDsGetBackground(cleared, &read);
    EXPECT_EQ(read->inUse, kThreeDsNoBackground);
    ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
    ThreeDsReleaseBackground(&background);
    ThreeDsReleaseBackground(&read);
}

TEST_F(ThreeDsSceneSettingsTest, WithoutMeshDataNothingIsReadAndPutsNeedAScene)
{
    ThreeDsMeshSettings* settings = nullptr;
    // A scene without the 0x3D3D chunk is no error: the pointer simply stays null, and callers
    // have to test it.
    ThreeDsGetMeshSettings(Load(Chunk(0x4D4D, {})), &settings);
    EXPECT_EQ(settings, nullptr);
    EXPECT_FALSE(ThreeDsErrorsPending());
    ThreeDsInitMeshSettings(&settings);
    // The top chunk 0x3DAA marks a material library, which a put refuses, whereas the missing mesh
    // data above passed quietly.
    ThreeDsPutMeshSettings(Load(Chunk(0x3DAA, {})), settings);
    EXPECT_EQ(ThreeDsLastError(), ERR_WRONG_DATABASE);
    ThreeDsReleaseMeshSettings(&settings);
}

}  // namespace

namespace {

using namespace tds_test;

// The chunk of the id the tree's own search finds first under the chunk.
ThreeDsChunk* FoundUnder(ThreeDsChunk* root, uint32_t id)
{
    // Starts null, so a failed search returns null; the comparisons below rely on that to tell
    // absent from present.
    ThreeDsChunk* found = nullptr;
    ThreeDsFindChunk(root, id, &found);
    return found;
}

// Background chunks strewn through the 3D editor chunk, nested in one
// another and repeated: the background read takes, of each id, the chunk
// the tree's search meets first, as asking for each alone does.
TEST_F(ToolkitTest, TheBackgroundTakesTheFirstChunkOfEachIdTheSearchMeets)
{
    // NAMED_OBJECT and MAT_ENTRY are no background chunks, but others get nested beneath them, so
    // the search has to descend through them too.
    static const uint32_t kIds[] = {NAMED_OBJECT, MAT_ENTRY, BIT_MAP, SOLID_BGND, V_GRADIENT,
                                    USE_BIT_MAP, USE_SOLID_BGND, USE_V_GRADIENT, COLOR_F};
    // A fixed seed yields the same 300 trees on every run, so a failure can be repeated.
    uint32_t state = 99;
    auto next = [&state](uint32_t bound) {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so they are dropped before
        // the remainder is taken.
        return (state >> 8) % bound;
    };
    int wrong = 0;
    for (int history = 0; history < 300; ++history) {
        ThreeDsDatabase* database = nullptr;
        ThreeDsInitDatabase(&database);
        ThreeDsCreateDatabase(database, 1);
        ThreeDsChunk* mdata = FoundUnder(database->topChunk, MDATA);
        ASSERT_NE(mdata, nullptr);
        std::vector<ThreeDsChunk*> chunks{mdata};
        const int count = 1 + int(next(30));
        for (int i = 0; i < count; ++i) {
            ThreeDsChunk* chunk = nullptr;
            ThreeDsNewChunkWithId(&chunk, kIds[next(std::size(kIds))]);
            // At most 30 chunks go into a tree, so marks never collide: tree 2, chunk 5 gets 205.
            // The largest, 29929, is still exact in a float.
            const float mark = float(history * 100 + i);
            if (chunk->id == BIT_MAP)
                static_cast<ThreeDsTextData*>(ThreeDsAllocChunkData(chunk))->text = ThreeDsStrDup(std::to_string(i).c_str());
            else if (chunk->id == V_GRADIENT)
                static_cast<ThreeDsFloatData*>(ThreeDsAllocChunkData(chunk))->value = mark;
            else if (chunk->id == COLOR_F)
                *static_cast<ThreeDsColorFloatData*>(ThreeDsAllocChunkData(chunk)) = {mark, 0.0f, 0.0f};
            // The parent is any chunk added so far, the 3D editor chunk included. The new one
            // joins the list only afterwards, so it cannot become its own parent. The list owns
            // nothing; the chunks go with the database.
            ThreeDsAppendChild(chunks[next(uint32_t(chunks.size()))], chunk);
            chunks.push_back(chunk);
        }
        ThreeDsBackground* read = nullptr;
        ThreeDsGetBackground(database, &read);
        ASSERT_NE(read, nullptr);
        ThreeDsChunk* bitmap = FoundUnder(mdata, BIT_MAP);
        const char* name = bitmap ? static_cast<ThreeDsTextData*>(bitmap->data)->text : nullptr;
        // Counts a mismatch if just one side has a name or if the texts differ. The presence test
        // comes first, so no string is built from a null pointer.
        wrong += (read->bitmap == nullptr) != (name == nullptr) || (name && std::string(read->bitmap) != name);
        ThreeDsChunk* solid = FoundUnder(mdata, SOLID_BGND);
        // The colour is looked for only beneath the first solid chunk; one under a later solid
        // chunk does not count.
        ThreeDsChunk* solidColor = solid ? FoundUnder(solid, COLOR_F) : nullptr;
        const float red = solidColor ? static_cast<ThreeDsColorFloatData*>(solidColor->data)->red : 0.0f;
        // Without a colour there is nothing to compare, so a default value is not held against the
        // read.
        wrong += solidColor && read->solid.red != red;
        ThreeDsChunk* gradient = FoundUnder(mdata, V_GRADIENT);
        wrong += gradient && read->gradientMidPoint != static_cast<ThreeDsFloatData*>(gradient->data)->value;
        // When several use chunks are present, bitmap goes before solid and solid before gradient,
        // wherever they sit in the tree. With none, the value is compared with itself and counts
        // as right.
        const int inUse = FoundUnder(mdata, USE_BIT_MAP)      ? kThreeDsBitmapBackground
                          : FoundUnder(mdata, USE_SOLID_BGND) ? kThreeDsSolidBackground
                          : FoundUnder(mdata, USE_V_GRADIENT) ? kThreeDsGradientBackground
                                                              : read->inUse;
        wrong += read->inUse != inUse;
        ThreeDsReleaseBackground(&read);
        ThreeDsReleaseDatabase(&database);
    }
    // Mismatches are summed over all the trees, so a fault gives one failure with a total instead
    // of hundreds of messages.
    EXPECT_EQ(wrong, 0);
    EXPECT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
}

} // namespace
