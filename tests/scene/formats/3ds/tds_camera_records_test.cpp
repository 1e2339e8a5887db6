/*
 * Stores a camera record in a scene database, reloads the database and checks the record read back
 * by name. It also checks that a project refuses cameras and that a mesh's name does not pass for
 * a camera's. Both tests share the fixture's record, which TearDown releases even when an ASSERT
 * leaves a test early.
 */
#include "scene/formats/3ds/tds_camera_records.h"

#include "scene/formats/3ds/tds_chunk_data.h"
#include "scene/formats/3ds/tds_name_lookups.h"
#include "scene/formats/3ds/tds_records.h"

#include "tds_test_support.h"

#include <cstring>

namespace {

using namespace tds_test;

class ThreeDsCameraRecordsTest : public DatabaseTest {
protected:
    void TearDown() override
    {
        ThreeDsReleaseCamera(&camera);
        DatabaseTest::TearDown();
    }

    ThreeDsCamera* camera = nullptr;
};

TEST_F(ThreeDsCameraRecordsTest, FieldOfViewIsStoredAsALensAndPuttingTwiceLeavesOne)
{
    ThreeDsInitCamera(&camera);
    strcpy(camera->name, "cam");
    camera->fieldOfView = 48.0f;
    camera->position = {1.0f, 2.0f, 3.0f};
    camera->coneShown = 1;
    camera->farRange = 500.0f;
    ThreeDsDatabase* scene = NewDatabase(1);
    ThreeDsPutCamera(scene, camera);
    ThreeDsPutCamera(scene, camera);
    ThreeDsDatabase* reloaded = Reload(scene);
    ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
    EXPECT_EQ(ThreeDsCameraCount(reloaded), 1u);
    ThreeDsChunk* cameraChunk = nullptr;
    ThreeDsFindChunk(reloaded->topChunk, N_CAMERA, &cameraChunk);
    ASSERT_NE(cameraChunk, nullptr);
    // A field of view of 48 is kept in the file as a focal length of 50 and must come back as
    // exactly 48 below.
    EXPECT_EQ(static_cast<ThreeDsCameraData*>(ThreeDsGetChunkData(cameraChunk))->focalLength, 50.0f);

    // Drops the original record, so the values compared next come from the reloaded database.
    ThreeDsReleaseCamera(&camera);
    ThreeDsGetCameraByName(reloaded, "cam", &camera);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->fieldOfView, 48.0f);
    EXPECT_EQ(camera->position.z, 3.0f);
    EXPECT_EQ(camera->coneShown, 1);
    // The test never sets nearRange, so this 10 is a default.
    EXPECT_EQ(camera->nearRange, 10.0f);
    EXPECT_EQ(camera->farRange, 500.0f);
    ThreeDsNameList* names = nullptr;
    ThreeDsCameraNames(reloaded, &names);
    ASSERT_EQ(names->count, 1u);
    EXPECT_STREQ(names->names[0], "cam");
    ThreeDsNameListFree(&names);
}

TEST_F(ThreeDsCameraRecordsTest, ProjectsAreRefusedAndOtherObjectsAreNotCameras)
{
    ThreeDsInitCamera(&camera);
    strcpy(camera->name, "cam");
    ThreeDsDatabase* project = NewDatabase(2);
    ThreeDsPutCamera(project, camera);
    EXPECT_EQ(ThreeDsLastError(), ERR_WRONG_DATABASE);
    EXPECT_EQ(ThreeDsCameraCount(project), 0u);
    // The expected error would otherwise still be pending for the checks that follow.
    ThreeDsClearErrors();

    ThreeDsDatabase* scene = NewDatabase(1);
    ThreeDsMeshObject* mesh = nullptr;
    ThreeDsInitMeshObject(&mesh, 3, 1, 0);
    strcpy(mesh->name, "box");
    ThreeDsPutMesh(scene, mesh);
    ThreeDsFreeMeshObject(&mesh);
    ThreeDsGetCameraByName(scene, "box", &camera);
    EXPECT_EQ(ThreeDsLastError(), ERR_WRONG_OBJECT);
    ThreeDsClearErrors();
    // An absent name is no error, unlike a name that belongs to another kind of object.
    ThreeDsGetCameraByName(scene, "nothing", &camera);
    EXPECT_FALSE(ThreeDsErrorsPending());
}

}  // namespace
