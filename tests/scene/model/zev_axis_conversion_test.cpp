/*
 * Builds small Y-up scenes, converts them to Z-up in place and checks what has moved. The change
 * sends (x, y, z) to (x, -z, y), which is where the expected values come from. Nodes directly
 * under the root take it in their own translation, pre-rotation, limits and curves, and their
 * children follow through the hierarchy. Camera positions, cluster link matrices and global pose
 * entries are converted below the top nodes as well.
 */
#include <gtest/gtest.h>

#include "conversion_test_world.h"

#include "scene/animation/zev_limits.h"
#include "scene/core/zev_matrix.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_skin.h"
#include "scene/model/zev_axis_system.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_pose.h"

namespace {

// The conversion starts from the convention recorded in the scene, so SetUp needs the base scene
// first and then marks it as Y-up.
class AxisConversionTest : public ConversionSceneTest {
protected:
    void SetUp() override
    {
        ConversionSceneTest::SetUp();
        scene->GetGlobalSettings()->SetAxisSystem(yUp);
    }

    ZevVector4 GlobalPosition(ZevNode* node)
    {
        return node->EvaluateGlobalTransform(ZevTime(ZevTime::kInfinite), 0, false, true).GetTranslation();
    }

    const ZevAxisSystem yUp{ZevAxisSystem::eYUpFrontZRightHanded};
    const ZevAxisSystem zUp{ZevAxisSystem::eZUpFrontMinusYRightHanded};
};

TEST_F(AxisConversionTest, YUpToZUpRemapsTopNodesCurvesAndPreRotation)
{
    ZevNode* top = SceneNode("top");
    top->LclTranslation.Set(ZevDouble3(1.0, 2.0, 3.0));
    ZevNode* child = SceneNode("child", top);
    child->LclTranslation.Set(ZevDouble3(4.0, 5.0, 6.0));
    ZevNode* moving = SceneNode("moving");
    ZevAnimCurveNode* translation = Animate(moving->LclTranslation, layer, 10.0, 20.0, 30.0);
    ZevAnimCurve* x = KeyWithSlopes(translation, 0, 1.0f, 0.5f);
    ZevAnimCurve* y = KeyWithSlopes(translation, 1, 2.0f, 0.25f);
    ZevAnimCurve* z = KeyWithSlopes(translation, 2, 3.0f, 0.125f);

    zUp.ApplyToScene(scene);

    // The top node's translation is rewritten to (1, -3, 2). The child keeps (4, 5, 6), because
    // the 90-degree pre-rotation about X on its parent now turns it too.
    EXPECT_TRUE(NearXYZ(top->LclTranslation.Get(), 1.0, -3.0, 2.0));
    EXPECT_TRUE(SameXYZ(child->LclTranslation.Get(), 4.0, 5.0, 6.0));
    EXPECT_TRUE(Near(top->GetPreRotation(ZevNode::kSourcePivot), 90.0, 0.0, 0.0, 1e-9));
    EXPECT_TRUE(top->GetRotationActive());
    // The same curve objects change channels: the Z curve now drives Y with values and slopes
    // negated, 3 to -3 and 0.125 to -0.125, and the Y curve drives Z as it was. The channel
    // defaults 10, 20, 30 become 10, -30, 20 in the same way.
    EXPECT_EQ(translation->GetCurve(0), x);
    EXPECT_EQ(translation->GetCurve(1), z);
    EXPECT_EQ(translation->GetCurve(2), y);
    EXPECT_FLOAT_EQ(x->KeyGetValue(0), 1.0f);
    EXPECT_FLOAT_EQ(y->KeyGetValue(0), 2.0f);
    EXPECT_FLOAT_EQ(y->KeyGetRightDerivative(0), 0.25f);
    EXPECT_FLOAT_EQ(z->KeyGetValue(1), -3.0f);
    EXPECT_FLOAT_EQ(z->KeyGetRightDerivative(0), -0.125f);
    EXPECT_NEAR(translation->GetChannelValue(1, 0.0f), -30.0, 1e-6);
    EXPECT_NEAR(translation->GetChannelValue(2, 0.0f), 20.0, 1e-6);
    EXPECT_TRUE(scene->GetGlobalSettings()->GetAxisSystem() == zUp);
}

TEST_F(AxisConversionTest, GlobalPositionsTurnWithTheConventionDespitePivots)
{
    ZevNode* top = SceneNode("top");
    top->LclTranslation.Set(ZevDouble3(1.0, 2.0, 3.0));
    top->LclRotation.Set(ZevDouble3(10.0, 20.0, 30.0));
    top->SetRotationPivot(ZevNode::kSourcePivot, ZevVector4(1.0, 0.0, 2.0));
    top->SetRotationOffset(ZevNode::kSourcePivot, ZevVector4(0.5, 1.5, -1.0));
    top->SetRotationActive(true);
    top->SetPreRotation(ZevNode::kSourcePivot, ZevVector4(0.0, 45.0, 0.0));
    ZevNode* child = SceneNode("child", top);
    child->LclTranslation.Set(ZevDouble3(4.0, 5.0, 6.0));
    // A child's position passes through the parent's pivot, offset, pre-rotation and rotation.
    // Whatever point (x, y, z) those give, the converted scene must give (x, -z, y).
    const ZevVector4 before = GlobalPosition(child);

    zUp.ApplyToScene(scene);

    const ZevVector4 after = GlobalPosition(child);
    EXPECT_TRUE(Near(after, before[0], -before[2], before[1], 1e-9))
        << after[0] << " " << after[1] << " " << after[2];
}

TEST_F(AxisConversionTest, InactiveRotationLosesPostRotationFirst)
{
    ZevNode* top = SceneNode("top");
    top->SetRotationActive(false);
    top->SetPostRotation(ZevNode::kSourcePivot, ZevVector4(10.0, 0.0, 0.0));

    zUp.ApplyToScene(scene);

    // The conversion turns the rotation on and adds a 90-degree pre-rotation; the 10 degrees of
    // post-rotation stored while it was off must be cleared, or they would begin to count.
    EXPECT_TRUE(top->GetRotationActive());
    EXPECT_TRUE(Near(top->GetPostRotation(ZevNode::kSourcePivot), 0.0, 0.0, 0.0));
    EXPECT_TRUE(Near(top->GetPreRotation(ZevNode::kSourcePivot), 90.0, 0.0, 0.0, 1e-9));
}

TEST_F(AxisConversionTest, TranslationLimitsFollowTheirAxes)
{
    ZevNode* top = SceneNode("top");
    ZevLimits& limits = top->GetTranslationLimits();
    limits.SetMin(ZevDouble3(-1.0, -2.0, -3.0));
    limits.SetMax(ZevDouble3(1.0, 20.0, 30.0));
    limits.SetMinActive(false, true, false);
    limits.SetMaxActive(false, false, true);

    zUp.ApplyToScene(scene);

    // The new Y is the old Z negated, so its range -3 to 30 becomes -30 to 3, with minimum and
    // maximum changing places. The new Z takes the old Y range, -2 to 20, as it is.
    EXPECT_TRUE(NearXYZ(limits.GetMin(), -1.0, -30.0, -2.0));
    EXPECT_TRUE(NearXYZ(limits.GetMax(), 1.0, 3.0, 20.0));
    bool x, y, z;
    limits.GetMinActive(x, y, z);
    EXPECT_FALSE(x);
    EXPECT_FALSE(y);
    EXPECT_TRUE(z);
    limits.GetMaxActive(x, y, z);
    EXPECT_FALSE(x);
    EXPECT_TRUE(y);
    EXPECT_FALSE(z);
}

TEST_F(AxisConversionTest, CamerasClustersAndGlobalPoseEntriesAtEveryDepth)
{
    ZevNode* top = SceneNode("top");
    ZevNode* cameraNode = SceneNode("camera", top);
    ZevCamera* camera = ZevCamera::Create(scene, "lens");
    cameraNode->SetNodeAttribute(camera);
    camera->Position.Set(ZevDouble3(1.0, 2.0, 3.0));
    camera->UpVector.Set(ZevDouble3(0.0, 1.0, 0.0));
    ZevNode* meshNode = SceneNode("skinned", top);
    ZevMesh* mesh = ZevMesh::Create(scene, "mesh");
    meshNode->SetNodeAttribute(mesh);
    ZevSkin* skin = ZevSkin::Create(scene, "skin");
    mesh->AddDeformer(skin);
    ZevCluster* cluster = ZevCluster::Create(scene, "cluster");
    cluster->SetLink(top);
    cluster->SetTransformLinkMatrix(ZevAffineMatrix(ZevVector4(1.0, 2.0, 3.0), ZevVector4(), ZevVector4(1.0, 1.0, 1.0)));
    skin->AddCluster(cluster);
    ZevPose* pose = ZevPose::Create(scene, "bind");
    pose->SetIsBindPose(true);
    const ZevMatrix matrix(ZevVector4(1.0, 2.0, 3.0), ZevVector4(), ZevVector4(1.0, 1.0, 1.0));
    pose->Add(top, matrix, false);
    pose->Add(cameraNode, matrix, true);

    zUp.ApplyToScene(scene);

    EXPECT_TRUE(NearXYZ(camera->Position.Get(), 1.0, -3.0, 2.0));
    EXPECT_TRUE(NearXYZ(camera->UpVector.Get(), 0.0, 0.0, 1.0));
    ZevAffineMatrix link;
    EXPECT_TRUE(Near(cluster->GetTransformLinkMatrix(link).GetTranslation(), 1.0, -3.0, 2.0));
    // The entry added as global was first and is now last, while the local one moves up to index 0
    // with its matrix unchanged. Pose indices therefore do not hold across a conversion. Row 3 of
    // the matrix carries the translation.
    ASSERT_EQ(pose->GetCount(), 2);
    EXPECT_EQ(pose->GetNode(0), cameraNode);
    EXPECT_EQ(pose->GetMatrix(0).Compare(matrix, 0.0), 0);
    EXPECT_EQ(pose->GetNode(1), top);
    EXPECT_NEAR(pose->GetMatrix(1).Get(3, 1), -3.0, 1e-12);
    EXPECT_NEAR(pose->GetMatrix(1).Get(3, 2), 2.0, 1e-12);
}

TEST_F(AxisConversionTest, EqualConventionsChangeNothing)
{
    ZevNode* top = SceneNode("top");
    top->LclTranslation.Set(ZevDouble3(1.0, 2.0, 3.0));
    // An unwanted conversion would show here, since it clears an idle post-rotation and turns the
    // rotation on.
    top->SetRotationActive(false);
    top->SetPostRotation(ZevNode::kSourcePivot, ZevVector4(10.0, 0.0, 0.0));

    yUp.ApplyToScene(scene);
    // These two calls ask for a different convention but find nothing to convert: one has no
    // scene, and in the other the given root, top, has no children. top itself and the scene's
    // recorded convention must stay as they are.
    zUp.ApplyToScene(nullptr);
    zUp.ApplyToSceneUnderRoot(scene, top);

    EXPECT_TRUE(SameXYZ(top->LclTranslation.Get(), 1.0, 2.0, 3.0));
    EXPECT_FALSE(top->GetRotationActive());
    EXPECT_TRUE(Near(top->GetPostRotation(ZevNode::kSourcePivot), 10.0, 0.0, 0.0));
    EXPECT_TRUE(scene->GetGlobalSettings()->GetAxisSystem() == yUp);
}

} // namespace
