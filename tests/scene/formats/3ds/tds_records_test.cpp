/*
 * Tests the sizing of a 3DS mesh object's arrays and the keyframe settings kept in a database's
 * chunk tree. The mesh tests set a count field and then call the allocator with the flag of the
 * array to resize, so the count has to be written first. The settings tests put a struct into the
 * tree and get it back through a second pointer. Errors are read from the toolkit's last-error
 * state, which a test clears before it provokes another one.
 */
#include "scene/formats/3ds/tds_records.h"

#include "scene/formats/3ds/tds_chunk_data.h"
#include "scene/formats/3ds/tds_chunk_tree.h"
#include "scene/formats/3ds/tds_keyframer.h"

#include "tds_test_support.h"

namespace {

using namespace tds_test;

// Each test fills just one of the two pointers, so TearDown also passes the other while it is
// still null, and both release functions have to cope with that.
class ThreeDsRecordsTest : public ToolkitTest {
protected:
    void TearDown() override
    {
        ThreeDsFreeMeshObject(&mMesh);
        ThreeDsReleaseDatabase(&mDatabase);
        ToolkitTest::TearDown();
    }
    // The M3DMAGIC top chunk makes the database a scene, a kind the settings calls accept. The
    // result is the fixture's own pointer, which TearDown releases, so callers must not.
    ThreeDsDatabase* SceneDatabase()
    {
        ThreeDsInitDatabase(&mDatabase);
        ThreeDsNewChunkWithId(&mDatabase->topChunk, M3DMAGIC);
        return mDatabase;
    }
    ThreeDsMeshObject* mMesh = nullptr;
    ThreeDsDatabase* mDatabase = nullptr;
};

TEST_F(ThreeDsRecordsTest, MeshObjectStartsWithTheSelectedArraysAtInitialValues)
{
    ThreeDsInitMeshObject(&mMesh, 8, 12, 0x52);
    ASSERT_NE(mMesh, nullptr);
    EXPECT_EQ(mMesh->texVertCount, 8);
    EXPECT_EQ(mMesh->vertexFlagCount, 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(mMesh->vertices[i].x, 0.0f);
        EXPECT_EQ(mMesh->texVerts[i].v, 0.0f);
        EXPECT_EQ(mMesh->vertexFlags[i], 0);
    }
    for (int i = 0; i < 12; ++i) {
        // New faces are not zero-filled: the second and third corners start at vertices 1 and 2.
        EXPECT_EQ(mMesh->faces[i].v2, 1);
        EXPECT_EQ(mMesh->faces[i].v3, 2);
        EXPECT_EQ(mMesh->smoothGroups[i], 0u);
    }
    // Not a 3x3 identity: entries 0 and 4 are 1, but entry 8 is 0.
    EXPECT_EQ(mMesh->mapMatrix[0], 1.0f);
    EXPECT_EQ(mMesh->mapMatrix[4], 1.0f);
    EXPECT_EQ(mMesh->mapMatrix[8], 0.0f);
    EXPECT_EQ(mMesh->mapXTiling, 1.0f);
    EXPECT_EQ(mMesh->materialGroups, nullptr);
}

TEST_F(ThreeDsRecordsTest, ResizedArraysKeepTheirEntriesAndGrownOnesGetInitialValues)
{
    ThreeDsInitMeshObject(&mMesh, 3, 12, 0);
    // Flags 100 to 111 make each face recognisable after the array is reallocated.
    for (int i = 0; i < 12; ++i)
        mMesh->faces[i].flags = uint16_t(100 + i);
    mMesh->faceCount = 4;
    ThreeDsAllocMeshArrays(mMesh, kThreeDsMeshFaces);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(mMesh->faces[i].flags, 100 + i);
    // Growing from 4 to 6 keeps face 3 with its 103, while face 5 must read 0 and not the 105 it
    // held before the cut.
    mMesh->faceCount = 6;
    ThreeDsAllocMeshArrays(mMesh, kThreeDsMeshFaces);
    EXPECT_EQ(mMesh->faces[3].flags, 103);
    EXPECT_EQ(mMesh->faces[4].v2, 1);
    EXPECT_EQ(mMesh->faces[5].flags, 0);
    // A count of zero frees the array and leaves a null pointer, not an empty allocation.
    mMesh->faceCount = 0;
    ThreeDsAllocMeshArrays(mMesh, kThreeDsMeshFaces);
    EXPECT_EQ(mMesh->faces, nullptr);
}

TEST_F(ThreeDsRecordsTest, MaterialGroupFacesNeedAGroupAndFaces)
{
    ThreeDsInitMeshObject(&mMesh, 3, 2, 0);
    mMesh->materialGroupCount = 2;
    ThreeDsAllocMeshArrays(mMesh, kThreeDsMeshMaterialGroups);
    ThreeDsAllocMaterialGroupFaces(mMesh, 1, 2);
    ASSERT_NE(mMesh->materialGroups[1].faces, nullptr);
    EXPECT_EQ(mMesh->materialGroups[1].faces[1], 0);
    // With two groups the valid indices are 0 and 1, so 2 is the first one out of range.
    ThreeDsAllocMaterialGroupFaces(mMesh, 2, 2);
    EXPECT_EQ(ThreeDsLastError(), ERR_INVALID_DATA);
    ThreeDsClearErrors();
    // Here the group exists and the face count is at fault, which gives a different error from a
    // bad index.
    ThreeDsAllocMaterialGroupFaces(mMesh, 0, 0);
    EXPECT_EQ(ThreeDsLastError(), ERR_INVALID_ARG);
    // Shrinking the groups frees the faces of those cut off.
    mMesh->materialGroupCount = 1;
    ThreeDsAllocMeshArrays(mMesh, kThreeDsMeshMaterialGroups);
}

TEST_F(ThreeDsRecordsTest, SettingsPutAndGetThroughKfdata)
{
    ThreeDsDatabase* database = SceneDatabase();
    ThreeDsKeyframeSettings* settings = nullptr;
    // The scene holds nothing but its top chunk, so the get has to supply the defaults and also
    // leave a KFDATA chunk in the tree, which is looked up below.
    ThreeDsGetKeyframeSettings(database, &settings);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->animationLength, 30);
    EXPECT_EQ(settings->currentFrame, 0);
    EXPECT_EQ(settings->segment.inUse, 0);
    EXPECT_EQ(settings->segment.firstFrame, 0);
    EXPECT_EQ(settings->segment.lastFrame, 30);
    ThreeDsChunk* kfdata = nullptr;
    ThreeDsFindChunk(database->topChunk, KFDATA, &kfdata);
    ASSERT_NE(kfdata, nullptr);

    settings->animationLength = 90;
    settings->currentFrame = 12;
    settings->segment = {1, 10, 20};
    ThreeDsPutKeyframeSettings(database, settings);
    // A separate struct, so the values checked come from the tree and not from the one just put.
    ThreeDsKeyframeSettings* back = nullptr;
    ThreeDsGetKeyframeSettings(database, &back);
    EXPECT_EQ(back->animationLength, 90);
    EXPECT_EQ(back->currentFrame, 12);
    EXPECT_EQ(back->segment.inUse, 1);
    EXPECT_EQ(back->segment.firstFrame, 10);
    EXPECT_EQ(back->segment.lastFrame, 20);

    // The earlier put stored a segment, so this one has to remove its KFSEG chunk. The kfdata
    // pointer found before both puts is used again, which requires them to keep that chunk in
    // place.
    settings->segment.inUse = 0;
    ThreeDsPutKeyframeSettings(database, settings);
    ThreeDsChunk* segment = nullptr;
    ThreeDsFindChunk(kfdata, KFSEG, &segment);
    EXPECT_EQ(segment, nullptr);
    ThreeDsFreeKeyframeSettings(&settings);
    ThreeDsFreeKeyframeSettings(&back);
    EXPECT_EQ(settings, nullptr);
}

TEST_F(ThreeDsRecordsTest, SettingsNeedASceneOrProject)
{
    // A database without a top chunk is invalid; one whose top chunk is a material library is
    // merely the wrong kind. The two cases report different errors.
    ThreeDsInitDatabase(&mDatabase);
    ThreeDsKeyframeSettings settings{};
    ThreeDsPutKeyframeSettings(mDatabase, &settings);
    EXPECT_EQ(ThreeDsLastError(), ERR_INVALID_DATABASE);
    ThreeDsClearErrors();
    ThreeDsNewChunkWithId(&mDatabase->topChunk, MLIBMAGIC);
    ThreeDsPutKeyframeSettings(mDatabase, &settings);
    EXPECT_EQ(ThreeDsLastError(), ERR_WRONG_DATABASE);
}

TEST_F(ThreeDsRecordsTest, CopiedSettingsReplaceTheDestinationsHeader)
{
    ThreeDsDatabase* destination = SceneDatabase();
    // Gives the destination a header before the copy, so a copy that merely appended the source's
    // would leave two.
    ThreeDsSetKeyframerVersion(destination, 2);
    ThreeDsDatabase* source = nullptr;
    ThreeDsInitDatabase(&source);
    ThreeDsNewChunkWithId(&source->topChunk, M3DMAGIC);
    ThreeDsKeyframeSettings settings{77, 5, {1, 2, 3}};
    ThreeDsPutKeyframeSettings(source, &settings);
    ThreeDsCopyKeyframeSettings(destination, source);
    // Released before the destination is read, so the copy must not share chunks with its source.
    ThreeDsReleaseDatabase(&source);
    ThreeDsKeyframeSettings* copied = nullptr;
    ThreeDsGetKeyframeSettings(destination, &copied);
    EXPECT_EQ(copied->animationLength, 77);
    EXPECT_EQ(copied->segment.lastFrame, 3);
    ThreeDsFreeKeyframeSettings(&copied);
    ThreeDsChunk* kfdata = nullptr;
    ThreeDsFindChunk(destination->topChunk, KFDATA, &kfdata);
    int headers = 0;
    // Counts direct children of KFDATA only; each comparison adds 0 or 1.
    for (ThreeDsChunk* child = kfdata->child; child; child = child->next)
        headers += child->id == KFHDR;
    EXPECT_EQ(headers, 1);
}

}  // namespace
