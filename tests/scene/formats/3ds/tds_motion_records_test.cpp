/*
 * Checks keyframer motion records for cameras, objects, omni lights and spotlights: the values new
 * tracks start with, the nodes a put creates or replaces, and how records are found again by index
 * or name. A motion holds tracks, each with a key count and arrays of keys and values, and a put
 * turns it into one node, or two when a target is involved. Most tests put records into a scene,
 * reload it and read them back. The last compares the node index kept up to date across puts with
 * one rebuilt from the tree.
 */
#include "scene/formats/3ds/tds_motion_records.h"

#include "scene/formats/3ds/tds_chunk_data.h"
#include "scene/formats/3ds/tds_database.h"
#include "scene/formats/3ds/tds_keyframer.h"

#include "tds_test_support.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace tds_test;

// Adds nothing to the base fixture; motion records are held in local pointers, so each test
// releases its own.
class ThreeDsMotionRecordsTest : public DatabaseTest {
protected:
};

TEST_F(ThreeDsMotionRecordsTest, NewCameraTracksTakeTheirNewValues)
{
    ThreeDsCameraMotion* camera = nullptr;
    // The counts begin with position and field of view; a count of zero leaves a track without
    // arrays, as the null keys of roll show.
    ThreeDsInitCameraMotion(&camera, 2, 3, 0, 0);
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(camera->position.keyCount, 2u);
    EXPECT_EQ(camera->position.keys[1].frame, 0u);
    EXPECT_EQ(camera->position.values[1].y, 0.0f);
    ASSERT_EQ(camera->fieldOfView.keyCount, 3u);
    // All new keys get the starting value, not just the first, so the last one is checked too.
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(camera->fieldOfView.values[i], 60.0f);
    EXPECT_EQ(camera->roll.keyCount, 0u);
    EXPECT_EQ(camera->roll.keys, nullptr);
    EXPECT_EQ(camera->targetPosition.keyCount, 0u);
    ThreeDsReleaseCameraMotion(&camera);
    EXPECT_EQ(camera, nullptr);

    // Re-initialising with only a hide count leaves the other tracks.
    ThreeDsObjectMotion* object = nullptr;
    ThreeDsInitObjectMotion(&object, 1, 1, 1, 1, 0);
    EXPECT_EQ(object->morphSmoothing, 24.0f);
    EXPECT_EQ(object->rotation.values[0].z, 1.0f);
    EXPECT_EQ(object->scale.values[0].x, 1.0f);
    EXPECT_EQ(object->morph.values[0].name[0], ' ');
    // Kept to compare addresses: if the second init allocated the position track again, its edits
    // would be lost even where the key count stayed the same.
    ThreeDsPoint* position = object->position.values;
    // On an existing record a zero count means "leave this track alone", not "empty it". Only the
    // last count, for hide, is set here.
    ThreeDsInitObjectMotion(&object, 0, 0, 0, 0, 2);
    EXPECT_EQ(object->position.values, position);
    EXPECT_EQ(object->hide.keyCount, 2u);
    ThreeDsReleaseObjectMotion(&object);
}

TEST_F(ThreeDsMotionRecordsTest, CameraPutTwiceLeavesOneNodeAndTargetThroughAFile)
{
    ThreeDsCameraMotion* camera = nullptr;
    // With a target track present, the record is stored as two nodes, one for the camera and one
    // for its target, both found under the same name.
    ThreeDsInitCameraMotion(&camera, 1, 2, 1, 1);
    strcpy(camera->name, "cam");
    camera->fieldOfView.keys[1].frame = 10;
    camera->fieldOfView.values[1] = 35.0f;
    camera->targetPosition.values[0] = {1.0f, 2.0f, 3.0f};
    ThreeDsDatabase* scene = NewDatabase(1);
    ThreeDsPutCameraMotion(scene, camera);
    // The second put has to replace both nodes; a leftover camera or target node would show up in
    // the tag counts after reloading.
    ThreeDsPutCameraMotion(scene, camera);
    ThreeDsReleaseCameraMotion(&camera);
    ThreeDsDatabase* reloaded = Reload(scene);
    ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
    EXPECT_EQ(CountIds(reloaded->topChunk, CAMERA_NODE_TAG), 1);
    EXPECT_EQ(CountIds(reloaded->topChunk, TARGET_NODE_TAG), 1);
    EXPECT_EQ(ThreeDsCameraMotionCount(reloaded), 1u);
    // A single read joins the two nodes again: the field of view comes from the camera node and
    // the target position from the target node.
    ThreeDsGetCameraMotionByIndex(reloaded, 0, &camera);
    ASSERT_NE(camera, nullptr);
    EXPECT_STREQ(camera->name, "cam");
    ASSERT_EQ(camera->fieldOfView.keyCount, 2u);
    EXPECT_EQ(camera->fieldOfView.keys[1].frame, 10u);
    EXPECT_EQ(camera->fieldOfView.values[1], 35.0f);
    ASSERT_EQ(camera->targetPosition.keyCount, 1u);
    EXPECT_EQ(camera->targetPosition.values[0].z, 3.0f);
    ThreeDsReleaseCameraMotion(&camera);

    // Camera puts need a scene file.
    ThreeDsDatabase* project = NewDatabase(2);
    // The pointer is null again after the release, so this builds a new record that owes nothing
    // to the one read above.
    ThreeDsInitCameraMotion(&camera, 1, 0, 0, 0);
    ThreeDsPutCameraMotion(project, camera);
    EXPECT_EQ(ThreeDsLastError(), ERR_INVALID_DATA);
    ThreeDsReleaseCameraMotion(&camera);
}

TEST_F(ThreeDsMotionRecordsTest, ObjectNodesCarryInstancesAndOnlyTheDummyGetsABoundingBox)
{
    ThreeDsDatabase* scene = NewDatabase(1);
    ThreeDsObjectMotion* object = nullptr;
    ThreeDsInitObjectMotion(&object, 1, 1, 1, 0, 1);
    // Set for both names below, so that a bounding box on "box" would be noticed: the file must
    // hold exactly one.
    object->boundMaximum = {5.0f, 5.0f, 5.0f};
    for (const char* name : {"box", "$$$DUMMY"}) {
        strcpy(object->name, name);
        // Only "box" gets an instance name. The record is reused, so the field has to be cleared
        // for the second name.
        strcpy(object->instance, name[0] == 'b' ? "b1" : "");
        ThreeDsPutObjectMotion(scene, object);
    }
    ThreeDsReleaseObjectMotion(&object);
    ThreeDsDatabase* reloaded = Reload(scene);
    ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
    EXPECT_EQ(CountIds(reloaded->topChunk, BOUNDBOX), 1);
    ThreeDsNameList* names = nullptr;
    ThreeDsObjectMotionNames(reloaded, &names);
    ASSERT_EQ(names->count, 2u);
    // A node with an instance is listed as name, dot, instance. Lookups need that full form, which
    // is why plain "box" finds nothing below.
    EXPECT_STREQ(names->names[0], "box.b1");
    ThreeDsNameListFree(&names);

    ThreeDsGetObjectMotionByName(reloaded, "box", &object);
    EXPECT_EQ(object, nullptr);
    ThreeDsGetObjectMotionByName(reloaded, "box.b1", &object);
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->name, "box");
    EXPECT_STREQ(object->instance, "b1");
    EXPECT_EQ(object->rotation.keyCount, 1u);
    EXPECT_EQ(object->rotation.values[0].z, 1.0f);
    EXPECT_EQ(object->hide.keyCount, 1u);
    // The 5.0 set before the put was never written for this node, so reading gives zero.
    EXPECT_EQ(object->boundMaximum.x, 0.0f);
    // Reads into the record that still holds "box.b1", so its fields must be replaced by those of
    // the dummy.
    ThreeDsGetObjectMotionByIndex(reloaded, 1, &object);
    EXPECT_STREQ(object->name, "$$$DUMMY");
    EXPECT_EQ(object->boundMaximum.x, 5.0f);
    ThreeDsReleaseObjectMotion(&object);

    // Deleting by name removes the node.
    ThreeDsDeleteObjectMotionByName(reloaded, "box.b1");
    EXPECT_EQ(ThreeDsObjectMotionCount(reloaded), 1u);
}

TEST_F(ThreeDsMotionRecordsTest, LightsAndSpotlightsWithAndWithoutTargets)
{
    ThreeDsDatabase* scene = NewDatabase(1);
    ThreeDsOmniLightMotion* omni = nullptr;
    ThreeDsInitOmniLightMotion(&omni, 1, 1);
    strcpy(omni->name, "lamp");
    ThreeDsPutOmniLightMotion(scene, omni);
    ThreeDsReleaseOmniLightMotion(&omni);
    ThreeDsSpotLightMotion* spot = nullptr;
    // The last count is for the target track; zero means that no target node is written for
    // "loose".
    ThreeDsInitSpotLightMotion(&spot, 1, 1, 1, 1, 1, 0);
    strcpy(spot->name, "loose");
    ThreeDsPutSpotLightMotion(scene, spot);
    // Adds a target track to the same record while the zero counts keep the tracks it already has.
    ThreeDsInitSpotLightMotion(&spot, 0, 0, 0, 0, 0, 1);
    strcpy(spot->name, "aimed");
    ThreeDsPutSpotLightMotion(scene, spot);
    ThreeDsReleaseSpotLightMotion(&spot);
    ThreeDsDatabase* reloaded = Reload(scene);
    ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();

    ThreeDsGetOmniLightMotionByIndex(reloaded, 0, &omni);
    ASSERT_NE(omni, nullptr);
    EXPECT_STREQ(omni->name, "lamp");
    EXPECT_EQ(omni->color.values[0].x, 1.0f);
    ThreeDsReleaseOmniLightMotion(&omni);

    // Without a target a spotlight is read by name but skipped by index.
    ThreeDsGetSpotLightMotionByIndex(reloaded, 0, &spot);
    EXPECT_EQ(spot, nullptr);
    ThreeDsGetSpotLightMotionByName(reloaded, "loose", &spot);
    ASSERT_NE(spot, nullptr);
    // The test sets no hotspot, so 90 is the value a new track starts with, carried through the
    // file.
    EXPECT_EQ(spot->hotspot.values[0], 90.0f);
    EXPECT_EQ(spot->targetPosition.keyCount, 0u);
    ThreeDsGetSpotLightMotionByIndex(reloaded, 1, &spot);
    EXPECT_STREQ(spot->name, "aimed");
    EXPECT_EQ(spot->targetPosition.keyCount, 1u);
    ThreeDsReleaseSpotLightMotion(&spot);
    EXPECT_FALSE(ThreeDsErrorsPending());
}

// The node names a fresh rebuild of the node index lists for a tag.
std::vector<std::string> RebuiltNodeNamesOfTag(ThreeDsDatabase* database, uint32_t tag)
{
    // Dropping the index forces the listing below to walk the tree. The kept index is gone
    // afterwards, so a caller that wants to compare must take its own listing first.
    ThreeDsInvalidateNodeList(database);
    ThreeDsNameList* names = nullptr;
    ThreeDsListNodeNames(database, tag, &names);
    std::vector<std::string> result;
    // The list pointer may still be null after the call, which counts as no names.
    for (uint32_t i = 0; names && i < names->count; ++i)
        result.push_back(names->names[i]);
    ThreeDsNameListFree(&names);
    return result;
}

// Lists the names from the index as it stands, without dropping it first, so it shows what earlier
// puts and lookups left there.
std::vector<std::string> ListedNodeNamesOfTag(ThreeDsDatabase* database, uint32_t tag)
{
    ThreeDsNameList* names = nullptr;
    ThreeDsListNodeNames(database, tag, &names);
    std::vector<std::string> result;
    for (uint32_t i = 0; names && i < names->count; ++i)
        result.push_back(names->names[i]);
    ThreeDsNameListFree(&names);
    return result;
}

TEST_F(ThreeDsMotionRecordsTest, PutsBetweenLookupsListNodesAsARebuildWould)
{
    // Lookups between puts keep the node index fresh, so later puts append
    // to it; a replaced node and instances must still list as a rebuild does.
    ThreeDsDatabase* scene = NewDatabase(1);
    ThreeDsObjectMotion* object = nullptr;
    ThreeDsInitObjectMotion(&object, 1, 1, 1, 0, 0);
    ThreeDsCameraMotion* camera = nullptr;
    ThreeDsInitCameraMotion(&camera, 1, 1, 1, 1);
    ThreeDsSpotLightMotion* spot = nullptr;
    ThreeDsInitSpotLightMotion(&spot, 1, 1, 1, 1, 1, 1);
    for (int i = 0; i < 12; ++i) {
        // Names repeat on purpose. Rounds 1, 5 and 9 carry the instance "copy", so round 9 adds
        // box0.copy beside box0, round 10 adds a plain box1 beside box1.copy, and round 11 puts
        // box2 a second time.
        snprintf(object->name, sizeof(object->name), "box%d", i % 9);
        snprintf(object->instance, sizeof(object->instance), "%s", i % 4 == 1 ? "copy" : "");
        ThreeDsPutObjectMotion(scene, object);
        // Five names over twelve rounds, so from round 5 on each camera put replaces an existing
        // camera node and its target.
        snprintf(camera->name, sizeof(camera->name), "cam%d", i % 5);
        ThreeDsPutCameraMotion(scene, camera);
        snprintf(spot->name, sizeof(spot->name), "spot%d", i);
        ThreeDsPutSpotLightMotion(scene, spot);
        ThreeDsChunk* found = nullptr;
        // The result is not checked; the call is here because a lookup brings the index up to
        // date, so the puts of the next round have a fresh one to append to.
        ThreeDsFindNodeByName(scene, camera->name, CAMERA_NODE_TAG, &found);
        EXPECT_NE(ThreeDsFindNode(scene, spot->name, SPOTLIGHT_NODE_TAG), nullptr) << i;
        // The target node is stored under the spotlight's name and differs from it only by tag.
        EXPECT_NE(ThreeDsFindNode(scene, spot->name, L_TARGET_NODE_TAG), nullptr) << i;
    }
    ThreeDsReleaseObjectMotion(&object);
    ThreeDsReleaseCameraMotion(&camera);
    ThreeDsReleaseSpotLightMotion(&spot);
    ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
    for (uint32_t tag : {OBJECT_NODE_TAG, CAMERA_NODE_TAG, TARGET_NODE_TAG, SPOTLIGHT_NODE_TAG, L_TARGET_NODE_TAG}) {
        // Has to be taken before the rebuild, which throws the kept index away.
        const std::vector<std::string> listed = ListedNodeNamesOfTag(scene, tag);
        EXPECT_EQ(listed, RebuiltNodeNamesOfTag(scene, tag)) << tag;
        // Two empty lists would also compare equal, so this makes sure there was something to
        // compare.
        EXPECT_FALSE(listed.empty()) << tag;
    }
    EXPECT_NE(ThreeDsFindNode(scene, "box1.copy", OBJECT_NODE_TAG), nullptr);
    // Twelve puts under five names must leave five nodes.
    EXPECT_EQ(ListedNodeNamesOfTag(scene, CAMERA_NODE_TAG).size(), 5u);
}

}  // namespace
