// A scene's light and camera settings: clamps, shadow planes, producer
// cameras and the default-camera rules.

#include "tests/scene/model/node_test_world.h"

#include "scene/model/zev_camera.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_global_light_settings.h"
#include "scene/model/zev_scene.h"

// The start and end of the fog clamp against each other, so the calls below build on the state
// that earlier ones left behind and their order can't be changed freely.
TEST(ZevGlobalLightSettings, DefaultsAndClamps)
{
    ZevGlobalLightSettings light;
    EXPECT_EQ(light.GetAmbientColor(), ZevColor(0.4, 0.4, 0.4, 0.0));
    EXPECT_FALSE(light.GetFogEnable());
    EXPECT_EQ(light.GetFogStart(), 0.3);
    EXPECT_EQ(light.GetFogEnd(), 1000.0);
    EXPECT_EQ(light.GetFogDensity(), 0.002);
    EXPECT_EQ(light.GetShadowIntensity(), 0.0);
    EXPECT_EQ(light.GetShadowPlaneCount(), 0);

    // Lowering the end first gives the start a ceiling: 800 is above the stored end of 500, so 500
    // is kept. A negative start is raised to 0.
    light.SetFogEnd(500.0);
    light.SetFogStart(800.0);
    EXPECT_EQ(light.GetFogStart(), 500.0);
    light.SetFogStart(-3.0);
    EXPECT_EQ(light.GetFogStart(), 0.0);
    // The end has to go back up before the start is set; at 500 it would cut the new start of 600
    // down to 500. The start then acts as a floor for the end, so asking for 100 gives 600.
    light.SetFogEnd(1000.0);
    light.SetFogStart(600.0);
    light.SetFogEnd(100.0);
    EXPECT_EQ(light.GetFogEnd(), 600.0);
    // Intensity is held between 0 and 300: 450 comes back as 300 and -1 as 0.
    light.SetShadowIntensity(450.0);
    EXPECT_EQ(light.GetShadowIntensity(), 300.0);
    light.SetShadowIntensity(-1.0);
    EXPECT_EQ(light.GetShadowIntensity(), 0.0);

    const ZevGlobalLightSettings::ShadowPlane plane;
    EXPECT_TRUE(plane.mEnable);
    EXPECT_EQ(plane.mNormal[1], 1.0);
    // The return value is the index of the new plane, so the first plane added gives 0.
    EXPECT_EQ(light.AddShadowPlane(plane), 0);
    ZevStatus status;
    EXPECT_NE(light.GetShadowPlane(0, &status), nullptr);
    // With one plane stored, index 1 is the first one out of range: the result is null and the
    // reason is left in the status.
    EXPECT_EQ(light.GetShadowPlane(1, &status), nullptr);
    EXPECT_EQ(status.GetCode(), ZevStatus::kIndexOutOfRange);

    // Assignment carries the list of planes as well as the plain values. Restoring the defaults
    // then has to empty that list, not just reset the fog end.
    ZevGlobalLightSettings copy;
    copy = light;
    EXPECT_EQ(copy.GetShadowPlaneCount(), 1);
    EXPECT_EQ(copy.GetFogEnd(), 600.0);
    copy.RestoreDefaultSettings();
    EXPECT_EQ(copy.GetShadowPlaneCount(), 0);
    EXPECT_EQ(copy.GetFogEnd(), 1000.0);
}

using CameraSettingsTest = NodeTest;

TEST_F(CameraSettingsTest, ProducerCamerasSitOnTheirOwnHiddenNodes)
{
    ZevScene* scene = ZevScene::Create(manager, "scene");
    ZevGlobalCameraSettings& cameras = scene->GlobalCameraSettings();
    EXPECT_STREQ(cameras.GetDefaultCamera(), "Producer Perspective");
    EXPECT_EQ(cameras.GetCameraSwitcher(), nullptr);
    ZevCamera* top = cameras.GetCameraProducerTop();
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(SameXYZ(top->Position.Get(), 0.0, 10000.0, 0.0));
    EXPECT_TRUE(SameXYZ(top->UpVector.Get(), 0.0, 0.0, -1.0));
    EXPECT_EQ(top->ProjectionType.Get(), 1);
    EXPECT_EQ(cameras.GetCameraProducerPerspective()->ProjectionType.Get(), 0);
    // The camera's position is repeated on its node as a local translation. The node has no parent
    // and adds nothing to the scene's node count, so a walk down from the scene's root won't meet
    // it.
    ZevNode* node = top->GetNode(0);
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->GetName(), "Producer Top");
    EXPECT_FALSE(node->Show.Get());
    EXPECT_TRUE(SameXYZ(node->LclTranslation.Get(), 0.0, 10000.0, 0.0));
    EXPECT_EQ(node->GetParent(), nullptr);
    EXPECT_EQ(scene->GetNodeCount(), 1) << "not members of the scene";
    EXPECT_TRUE(cameras.IsProducerCamera(top));
    EXPECT_FALSE(cameras.IsProducerCamera(nullptr));
}

TEST_F(CameraSettingsTest, DefaultCameraMustBeKnown)
{
    ZevScene* scene = ZevScene::Create(manager, "scene");
    ZevGlobalCameraSettings& cameras = scene->GlobalCameraSettings();
    ZevStatus status;
    // A refused name leaves the previous default in place. An unknown name and an empty one fail
    // with different codes, so callers can tell them apart.
    EXPECT_FALSE(cameras.SetDefaultCamera("Nowhere", &status));
    EXPECT_EQ(status.GetCode(), ZevStatus::kUnknownError);
    EXPECT_STREQ(status.GetErrorText(), "Unable to find specified camera");
    EXPECT_STREQ(cameras.GetDefaultCamera(), "Producer Perspective");
    EXPECT_FALSE(cameras.SetDefaultCamera("", &status));
    EXPECT_EQ(status.GetCode(), ZevStatus::kInvalidParameter);
    EXPECT_TRUE(cameras.SetDefaultCamera("Producer Bottom", &status));
    // A name is accepted if it belongs to a producer camera or to a node of the scene. No camera
    // is attached to this node, so the lookup goes by node name alone.
    ZevNode::Create(scene, "Shot");
    EXPECT_TRUE(cameras.SetDefaultCamera("Shot", &status));
    EXPECT_STREQ(cameras.GetDefaultCamera(), "Shot");
}

TEST_F(CameraSettingsTest, ANewSwitcherDestroysTheNodeOfTheOld)
{
    ZevScene* scene = ZevScene::Create(manager, "scene");
    ZevGlobalCameraSettings& cameras = scene->GlobalCameraSettings();
    ZevNode* firstNode = ZevNode::Create(manager, "first");
    ZevCameraSwitcher* first = ZevCameraSwitcher::Create(manager, "");
    firstNode->SetNodeAttribute(first);
    cameras.SetCameraSwitcher(first);
    // Counted once both objects exist, so the drop of two stands for exactly this node and its
    // switcher. Passing null is enough to release the old pair; no replacement is needed.
    const int before = manager->GetObjectCount();
    cameras.SetCameraSwitcher(nullptr);
    EXPECT_EQ(manager->GetObjectCount(), before - 2) << "node and switcher are gone";
}

TEST_F(CameraSettingsTest, CopyProducerCameraTakesOnlyProducerNames)
{
    ZevScene* scene = ZevScene::Create(manager, "scene");
    ZevGlobalCameraSettings& cameras = scene->GlobalCameraSettings();
    ZevCamera* lens = ZevCamera::Create(manager, "lens");
    lens->FieldOfView.Set(12.0);
    // Each refused call has just one bad argument: first a name that is no producer camera's, then
    // a null camera under a name that is accepted below.
    EXPECT_FALSE(cameras.CopyProducerCamera("Camera Switcher", lens));
    EXPECT_FALSE(cameras.CopyProducerCamera("Producer Top", nullptr));
    EXPECT_TRUE(cameras.CopyProducerCamera("Producer Top", lens));
    EXPECT_EQ(cameras.GetCameraProducerTop()->FieldOfView.Get(), 12.0);
}
