// What a scene keeps a pointer to (its root node, current stack, camera
// switcher) and what a pose in another scene holds are forgotten when the
// object goes, whichever way it goes.

#include "scene_test_world.h"

#include "scene/animation/zev_anim_evaluator.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_character_pose.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_pose.h"

using SceneForgetsDestroyedTest = SceneTest;

TEST_F(SceneForgetsDestroyedTest, AStackTakenOutOfTheSceneAndDestroyedIsNoLongerCurrent)
{
    ZevAnimLayer* layer = AddTake();
    ZevAnimStack* stack = scene->GetCurrentAnimationStack();
    ASSERT_NE(stack, nullptr);
    ZevNode* node = SceneNode("node");
    node->LclTranslation.Set(ZevDouble3(1.0, 2.0, 3.0));
    ZevAnimCurveNode* curveNode = node->LclTranslation.GetCurveNode(layer, true);
    ASSERT_NE(curveNode, nullptr);

    stack->SetDocument(nullptr);
    stack->Destroy();
    EXPECT_NE(scene->GetCurrentAnimationStack(), stack);
    const ZevVector4 translation = node->EvaluateLocalTranslation(ZevTime(100));
    EXPECT_TRUE(SameXYZ(translation, 1.0, 2.0, 3.0));
}

// The scene forgets a root node that is destroyed: GetRootNode gives null
// (as after a clone that found none) and Clear still works.
TEST_F(SceneForgetsDestroyedTest, DestroyingEveryNodeIncludingTheRootLeavesNoRootNode)
{
    SceneNode("a");
    SceneNode("b", SceneNode("c"));
    while (scene->GetNodeCount() > 0)
        scene->GetNode(0)->Destroy();
    EXPECT_EQ(scene->GetRootNode(), nullptr);
    scene->Clear();
    EXPECT_EQ(scene->GetRootNode(), nullptr);
    EXPECT_EQ(scene->GetNodeCount(), 0);
    EXPECT_NE(scene->GetGlobalSettings(), nullptr);
}

// Both ways of destroying a scene take its nodes out of a pose that lives
// in another scene.
TEST_F(SceneForgetsDestroyedTest, APoseInAnotherSceneLosesTheNodesOfADestroyedScene)
{
    for (const bool withContent : {false, true}) {
        SCOPED_TRACE(withContent ? "DestroyWithContent" : "Destroy");
        TearDown();
        SetUp();
        ZevScene* other = ZevScene::Create(manager, "other");
        ZevPose* pose = ZevPose::Create(other, "pose");
        ZevNode* kept = ZevNode::Create(other, "kept");
        ZevNode* doomed = SceneNode("doomed");
        ASSERT_GE(pose->Add(doomed, ZevMatrix()), 0);
        ASSERT_GE(pose->Add(kept, ZevMatrix()), 0);

        if (withContent)
            scene->DestroyWithContent();
        else
            scene->Destroy(true);
        scene = nullptr;
        ASSERT_EQ(pose->GetCount(), 1);
        EXPECT_EQ(pose->GetNode(0), kept);
        EXPECT_STREQ(pose->GetNodeName(0).GetCurrentName(), "kept");
        // The fixture's teardown destroys the rest through the manager.
    }
}

TEST_F(SceneForgetsDestroyedTest, DestroyingTheSwitchersNodeLeavesNoSwitcherInTheCameraSettings)
{
    ZevGlobalCameraSettings& cameras = scene->GlobalCameraSettings();
    ZevNode* holder = SceneNode("switcher");
    ZevCameraSwitcher* switcher = ZevCameraSwitcher::Create(scene, "");
    holder->SetNodeAttribute(switcher);
    cameras.SetCameraSwitcher(switcher);

    holder->Destroy();
    EXPECT_EQ(cameras.GetCameraSwitcher(), nullptr);
    cameras.DestroyProducerCameras();
    scene->Destroy(true);
    scene = nullptr;
}

// A pose scene made a member of the scene it is torn down with goes once:
// with the pose that owns it, not again as a nested scene.
TEST_F(SceneForgetsDestroyedTest, APoseSceneThatIsAlsoAMemberIsTornDownOnce)
{
    const int documentsBefore = manager->GetDocumentCount();
    ZevCharacterPose* pose = ZevCharacterPose::Create(scene, "pose");
    ZevScene* poseScene = pose->GetPoseScene();
    ASSERT_NE(poseScene, nullptr);
    ASSERT_TRUE(scene->ConnectMember(poseScene));

    scene->DestroyWithContent();
    scene = nullptr;
    EXPECT_EQ(manager->GetDocumentCount(), documentsBefore - 1);
}
