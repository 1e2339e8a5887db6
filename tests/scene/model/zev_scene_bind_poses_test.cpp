// The manager's bind-pose operations on real scenes.

#include "scene_test_world.h"

#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_skin.h"
#include "scene/model/zev_bind_pose_builder.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_scene.h"

#include <cstring>

namespace {

// Pure translation: zero rotation and unit scale. The pose matrices hold the translation in row 3,
// so the tests read x back as Get(3, 0) and y as Get(3, 1).
ZevAffineMatrix Moved(double x, double y, double z)
{
    return ZevAffineMatrix(ZevVector4(x, y, z), ZevVector4(0, 0, 0), ZevVector4(1, 1, 1));
}

class SceneBindPoseTest : public SceneTest {
protected:
    // A skinned mesh on the node with one cluster per bone, bound with the
    // mesh at the given matrix and bone i at (0, i + 1, 0).
    void Skin(ZevNode* meshNode, std::initializer_list<ZevNode*> bones, const ZevAffineMatrix& meshBind)
    {
        ZevMesh* mesh = ZevMesh::Create(scene, "mesh");
        meshNode->SetNodeAttribute(mesh);
        ZevSkin* skin = ZevSkin::Create(scene, "skin");
        mesh->AddDeformer(skin);
        int i = 0;
        for (ZevNode* bone : bones) {
            ZevCluster* cluster = ZevCluster::Create(scene, "cluster");
            cluster->SetLink(bone);
            cluster->SetTransformMatrix(meshBind);
            // The counter is raised before it is used: the first bone in the list is bound at y =
            // 1, the second at y = 2. Reordering the list changes the values the tests expect.
            cluster->SetTransformLinkMatrix(Moved(0, ++i, 0));
            skin->AddCluster(cluster);
        }
    }

    // Walks the scene's poses in order and gives the first with that name, or null when none
    // matches, so callers assert on the result before using it.
    ZevPose* FindPose(const char* name)
    {
        for (int i = 0; i < scene->GetPoseCount(); ++i) {
            if (std::strcmp(scene->GetPose(i)->GetName(), name) == 0)
                return scene->GetPose(i);
        }
        return nullptr;
    }
};

TEST_F(SceneBindPoseTest, SkinnedMeshWithoutBindPoseGetsOne)
{
    ZevNode* body = SceneNode("body");
    ZevNode* hips = SceneNode("hips");
    ZevNode* spine = SceneNode("spine", hips);
    Skin(body, {hips, spine}, ZevAffineMatrix());
    // An ordinary pose already in the scene; the count of 0 below shows that it is not taken for a
    // bind pose.
    ZevPose* rest = ZevPose::Create(scene, "rest");
    scene->AddPose(rest);
    EXPECT_EQ(manager->GetBindPoseCount(scene), 0);

    manager->CreateMissingBindPoses(scene);
    EXPECT_EQ(manager->GetBindPoseCount(scene), 1);
    ZevPose* pose = FindPose("ZidADEBindPose");
    ASSERT_NE(pose, nullptr);
    EXPECT_TRUE(pose->IsBindPose());
    ASSERT_EQ(pose->GetCount(), 3);
    EXPECT_EQ(pose->GetNode(0), body);
    EXPECT_TRUE(pose->GetMatrix(0) == ZevMatrix());
    // Spine is the second bone, bound at (0, 2, 0). Body's matrix and the mesh bind matrix are
    // both identity here, so the link matrix enters the pose unchanged.
    EXPECT_EQ(pose->GetMatrix(pose->Find(spine)).Get(3, 1), 2.0);
    EXPECT_TRUE(pose->IsValidBindPose(scene->GetRootNode()));

    // Covered now: a second call makes nothing.
    manager->CreateMissingBindPoses(scene);
    EXPECT_EQ(manager->GetBindPoseCount(scene), 1);
    EXPECT_EQ(manager->GetBindPoseCount(nullptr), 0);
}

TEST_F(SceneBindPoseTest, MovedMeshEntersWithItsGlobalMatrixAndBonesFollow)
{
    ZevNode* group = SceneNode("group");
    // Moves body away from where its mesh was bound, (1, 0, 0), so the pose must tell the current
    // global matrix from the bind matrix.
    group->LclTranslation.Set(ZevDouble3(5, 0, 0));
    ZevNode* body = SceneNode("body", group);
    ZevNode* bone = SceneNode("bone");
    Skin(body, {bone}, Moved(1, 0, 0));
    manager->CreateMissingBindPoses(scene);
    ZevPose* pose = FindPose("ZidADEBindPose");
    ASSERT_NE(pose, nullptr);
    ASSERT_EQ(pose->GetCount(), 2);
    // Body at (5,0,0); bone re-expressed as M x T^-1 x L = (4,1,0).
    EXPECT_NEAR(pose->GetMatrix(0).Get(3, 0), 5.0, 1e-12);
    // In x: 5 - 1 + 0 = 4. A link matrix copied as it stands would give 0.
    EXPECT_NEAR(pose->GetMatrix(1).Get(3, 0), 4.0, 1e-12);
    EXPECT_NEAR(pose->GetMatrix(1).Get(3, 1), 1.0, 1e-12);
}

} // namespace
