/*
 * Checks how a camera derives its position, look-at point, up direction and screen rays, either
 * from its own properties or from the node it is attached to. EvaluateUpDirection takes the
 * evaluated points and also reads and stores the camera's last up vector, so the order of calls on
 * one camera matters. Points from properties carry w 1 and points from nodes w 0, which the
 * expectations pin.
 */
#include "scene_test_world.h"

#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_scene.h"

#include <cmath>

namespace {

void ExpectVector(const ZevVector4& v, double x, double y, double z, double w, const char* what = "")
{
    EXPECT_NEAR(v[0], x, 1e-9) << what;
    EXPECT_NEAR(v[1], y, 1e-9) << what;
    EXPECT_NEAR(v[2], z, 1e-9) << what;
    EXPECT_NEAR(v[3], w, 1e-9) << what;
}

class CameraEvaluationTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        layer = AddTake();
    }

    ZevNode* Placed(const char* name, const ZevDouble3& translation)
    {
        ZevNode* node = SceneNode(name);
        node->LclTranslation.Set(translation);
        return node;
    }

    ZevCamera* CameraOn(ZevNode* node)
    {
        ZevCamera* camera = ZevCamera::Create(scene, "camera");
        node->SetNodeAttribute(camera);
        return camera;
    }

    // Passed to GetCurveNode to animate the node's rotation; null until SetUp has added the take.
    ZevAnimLayer* layer = nullptr;
};

TEST_F(CameraEvaluationTest, CameraWithoutNodeUsesItsProperties)
{
    ZevCamera* camera = ZevCamera::Create(manager, "camera");
    const ZevVector4 position = camera->EvaluatePosition();
    const ZevVector4 lookAt = camera->EvaluateLookAtPosition();
    ExpectVector(position, 0, 0, 0, 1);
    ExpectVector(lookAt, 0, 0, 0, 1);
    // Start: no last up vector, so nothing can flip.
    ExpectVector(camera->GetLastUpVector(), 0, 0, 0, 0);
    // Position and look-at coincide, so there is no view direction, and the up vector must come
    // back unchanged. The call also stores it for later calls.
    ExpectVector(camera->EvaluateUpDirection(position, lookAt), 0, 1, 0, 1);
    ExpectVector(camera->GetLastUpVector(), 0, 1, 0, 1);

    camera->Position.Set(ZevDouble3(1, 2, 3));
    camera->InterestPosition.Set(ZevDouble3(4, 5, 6));
    ExpectVector(camera->EvaluatePosition(), 1, 2, 3, 1);
    ExpectVector(camera->EvaluateLookAtPosition(), 4, 5, 6, 1);
}

TEST_F(CameraEvaluationTest, TinyRollDoesNotRollAndAQuarterTurnDoes)
{
    ZevCamera* camera = ZevCamera::Create(manager, "camera");
    const ZevVector4 position(5, 0, 0, 1);
    const ZevVector4 lookAt(0, 0, 0, 1);
    // A roll of 1e-7 degrees would tilt the vector by about 1.7e-9, more than the 1e-9 tolerance,
    // so this does tell a skipped roll from an applied one.
    camera->Roll.Set(0.0000001);
    ExpectVector(camera->EvaluateUpDirection(position, lookAt), 0, 1, 0, 1, "tiny roll");

    camera->Roll.Set(90.0);
    const ZevVector4 up = camera->EvaluateUpDirection(position, lookAt);
    EXPECT_NEAR(up[1], 0.0, 1e-9);
    EXPECT_NEAR(std::fabs(up[2]), 1.0, 1e-9);
    EXPECT_NEAR(up[0], 0.0, 1e-9);
}

TEST_F(CameraEvaluationTest, UpOppositeToTheLastOneFlipsAndSkipsTheRoll)
{
    ZevCamera* camera = ZevCamera::Create(manager, "camera");
    camera->SetLastUpVector(ZevVector4(0, -1, 0, 1));
    camera->Roll.Set(90.0);
    // The plain up vector is (0,1,0), opposite to the stored one, so it is turned over to
    // (0,-1,0). Were the roll applied as well, y would be near 0 and z near 1 in size.
    const ZevVector4 up = camera->EvaluateUpDirection(ZevVector4(5, 0, 0, 1), ZevVector4(0, 0, 0, 1));
    EXPECT_NEAR(up[1], -1.0, 1e-9);
    EXPECT_NEAR(up[2], 0.0, 1e-9);
    // The next call stays on the same side.
    camera->Roll.Set(0.0);
    EXPECT_NEAR(camera->EvaluateUpDirection(ZevVector4(5, 0, 0, 1), ZevVector4(0, 0, 0, 1))[1], -1.0, 1e-9);
}

TEST_F(CameraEvaluationTest, UpAlongTheViewFallsBackToTheLastUpVector)
{
    ZevCamera* camera = ZevCamera::Create(manager, "camera");
    // View and up both lie along Y, so removing the view part leaves nothing; the stored Z is
    // perpendicular to the view and takes over.
    camera->SetLastUpVector(ZevVector4(0, 0, 1, 1));
    // Looking straight down the up vector.
    const ZevVector4 up = camera->EvaluateUpDirection(ZevVector4(0, 5, 0, 1), ZevVector4(0, 0, 0, 1));
    EXPECT_NEAR(std::fabs(up[2]), 1.0, 1e-9);
    EXPECT_NEAR(up[1], 0.0, 1e-9);
}

TEST_F(CameraEvaluationTest, NodeTargetsGiveLookAtAndUp)
{
    ZevNode* node = Placed("cameraNode", ZevDouble3(0, 0, 10));
    ZevCamera* camera = CameraOn(node);
    ZevNode* target = Placed("target", ZevDouble3(0, 0, 0));
    // Sits 2 behind the camera: merely normalising the offset (0,5,2) would give about
    // (0,0.93,0.37) and fail the check.
    ZevNode* upTarget = Placed("up", ZevDouble3(0, 5, 12));
    node->SetTarget(target);
    node->SetTargetUp(upTarget);
    const ZevTime time(0);
    const ZevVector4 position = camera->EvaluatePosition(time);
    const ZevVector4 lookAt = camera->EvaluateLookAtPosition(time);
    ExpectVector(position, 0, 0, 10, 0);
    ExpectVector(lookAt, 0, 0, 0, 0);
    // The target's offset (0,5,2) without its part along the view.
    const ZevVector4 up = camera->EvaluateUpDirection(position, lookAt, time);
    EXPECT_NEAR(up[0], 0.0, 1e-9);
    EXPECT_NEAR(up[1], 1.0, 1e-9);
    EXPECT_NEAR(up[2], 0.0, 1e-9);
}

TEST_F(CameraEvaluationTest, AnimatedRotationAimsOneUnitAlongTheNodesX)
{
    ZevNode* node = Placed("cameraNode", ZevDouble3(2, 0, 0));
    node->LclRotation.Set(ZevDouble3(0, 0, 90));
    ZevCamera* camera = CameraOn(node);
    camera->InterestPosition.Set(ZevDouble3(7, 7, 7));
    ExpectVector(camera->EvaluateLookAtPosition(ZevTime(0)), 7, 7, 7, 1);
    // Creating the curve node is enough to switch the look-at from InterestPosition to the
    // rotation; no key is set here. X turned 90 degrees about Z points along Y, one unit from
    // (2,0,0).
    ASSERT_NE(node->LclRotation.GetCurveNode(layer, true), nullptr);
    const ZevVector4 lookAt = camera->EvaluateLookAtPosition(ZevTime(0));
    EXPECT_NEAR(lookAt[0], 2.0, 1e-9);
    EXPECT_NEAR(std::fabs(lookAt[1]), 1.0, 1e-9);
}

TEST_F(CameraEvaluationTest, NodeFrameGivesTheAxesWhenItLooksAlongIt)
{
    ZevNode* node = Placed("cameraNode", ZevDouble3(0, 0, 0));
    ZevCamera* camera = CameraOn(node);
    // A node without rotation has rows X, Y, Z: looking from +X, up is Y.
    camera->SetLastUpVector(ZevVector4(0, 1, 0, 1));
    // Z here shows that the Y expected below comes from the node's axes and not from UpVector; w 0
    // marks it as well.
    camera->UpVector.Set(ZevDouble3(0, 0, 1));
    const ZevVector4 up = camera->EvaluateUpDirection(ZevVector4(1, 0, 0, 1), ZevVector4(0, 0, 0, 1));
    ExpectVector(up, 0, 1, 0, 0);
}

TEST_F(CameraEvaluationTest, ScreenRayThroughTheCentreFollowsTheView)
{
    ZevCamera* camera = ZevCamera::Create(manager, "camera");
    camera->Position.Set(ZevDouble3(10, 0, 0));
    const ZevVector4 centre = camera->ComputeScreenRayDirection(320.0f, 240.0f, 640.0f, 480.0f);
    EXPECT_NEAR(std::fabs(centre[0]), 1.0, 1e-6);
    EXPECT_NEAR(centre[1], 0.0, 1e-6);
    EXPECT_NEAR(centre[2], 0.0, 1e-6);
    // Pixels mirrored about the centre give mirrored rays.
    const ZevVector4 left = camera->ComputeScreenRayDirection(220.0f, 140.0f, 640.0f, 480.0f);
    const ZevVector4 right = camera->ComputeScreenRayDirection(420.0f, 340.0f, 640.0f, 480.0f);
    // Screen coordinates are single precision.
    EXPECT_NEAR(left[0], right[0], 1e-6);
    EXPECT_NEAR(left[1], -right[1], 1e-6);
    EXPECT_NEAR(left[2], -right[2], 1e-6);
    // Rays that ignored the pixel would pass the mirror checks with zeros, so the offset must be
    // visible.
    EXPECT_GT(std::fabs(left[1]), 1e-3);
    // Asking for a ray also updates the stored up vector, so it can affect later flips.
    ExpectVector(camera->GetLastUpVector(), 0, 1, 0, 1);
}

} // namespace
