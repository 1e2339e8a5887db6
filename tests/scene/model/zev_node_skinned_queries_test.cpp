// Node queries on a skinned mesh: the deformations evaluator the toolkit
// installs moves the points by the bones' evaluated transforms.

#include "scene_test_world.h"

#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_skin.h"
#include "scene/model/zev_node_deformation.h"
#include "scene/model/zev_scene.h"

namespace {

// A one-triangle mesh on the body node, with all three points bound to a separate bone node.
// Moving the bone and moving the body can thus be told apart in the query results.
class SkinnedQueriesTest : public SceneTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, as everything below is created in its scene. The take
        // matters too: without a current stack the evaluator leaves the points alone, as the last
        // test shows.
        SceneTest::SetUp();
        AddTake();

        body = SceneNode("body");
        bone = SceneNode("bone");
        ZevMesh* mesh = ZevMesh::Create(scene, "triangle");
        body->SetNodeAttribute(mesh);
        mesh->InitControlPoints(3);
        mesh->SetControlPointAt(ZevVector4(-1, -1, 0, 1), 0);
        mesh->SetControlPointAt(ZevVector4(1, -1, 0, 1), 1);
        mesh->SetControlPointAt(ZevVector4(0, 1, 0, 1), 2);
        mesh->BeginPolygon();
        for (int i = 0; i < 3; ++i)
            mesh->AddPolygon(i);
        mesh->EndPolygon();

        ZevSkin* skin = ZevSkin::Create(scene, "skin");
        skin->SetSkinningType(ZevSkin::eLinear);
        mesh->AddDeformer(skin);
        ZevCluster* cluster = ZevCluster::Create(scene, "cluster");
        cluster->SetLinkMode(ZevCluster::eNormalize);
        cluster->SetLink(bone);
        // Each point hangs on this one bone with the full weight of 1, so it follows the bone's
        // translation exactly and the expected numbers need no blending.
        for (int i = 0; i < 3; ++i)
            cluster->AddControlPointIndex(i, 1.0);
        skin->AddCluster(cluster);
    }

    ZevNode* body = nullptr;
    ZevNode* bone = nullptr;
};

TEST_F(SkinnedQueriesTest, RayHitsTheTriangleWhereTheBoneTookIt)
{
    bone->LclTranslation.Set(ZevDouble3(0, 0, 3));
    // The mesh node's own transform does not move skinned points.
    body->LclTranslation.Set(ZevDouble3(50, 0, 0));
    ZevVector4 hit;
    ASSERT_TRUE(body->EvaluateRayIntersection(hit, ZevVector4(0, 0, 10), ZevVector4(0, 0, -1), false, ZevTime(0)));
    EXPECT_NEAR(hit[2], 3.0, 1e-9);
    EXPECT_NEAR(hit[0], 0.0, 1e-9);

    // A later change of the bone reaches the next query at the same time.
    bone->LclTranslation.Set(ZevDouble3(0, 0, -2));
    // The time is the same as before, so a result kept from the first query would still give 3
    // here.
    ASSERT_TRUE(body->EvaluateRayIntersection(hit, ZevVector4(0, 0, 10), ZevVector4(0, 0, -1), false, ZevTime(0)));
    EXPECT_NEAR(hit[2], -2.0, 1e-9);
}

// The triangle spans -1 to 1 in x, and the bone adds 10, giving 9 to 11. The y range is unchanged.
TEST_F(SkinnedQueriesTest, BoxFollowsTheSkinnedPoints)
{
    bone->LclTranslation.Set(ZevDouble3(10, 0, 0));
    ZevVector4 min, max, center;
    ASSERT_TRUE(body->EvaluateGlobalBoundingBoxMinMaxCenter(min, max, center, ZevTime(0)));
    EXPECT_NEAR(min[0], 9.0, 1e-9);
    EXPECT_NEAR(max[0], 11.0, 1e-9);
    EXPECT_NEAR(max[1], 1.0, 1e-9);
}

TEST_F(SkinnedQueriesTest, WithoutACurrentStackThePointsStayUndeformed)
{
    // A second scene that is given no take, unlike the one from the set-up.
    ZevScene* bare = ZevScene::Create(manager, "bare");
    ZevNode* loose = ZevNode::Create(bare, "loose");
    ZevMesh* mesh = ZevMesh::Create(bare, "mesh");
    loose->SetNodeAttribute(mesh);
    mesh->InitControlPoints(1);
    mesh->SetControlPointAt(ZevVector4(1, 2, 3, 1), 0);
    mesh->AddDeformer(ZevSkin::Create(bare, "skin"));
    ZevVector4 point = mesh->GetControlPointAt(0);
    // Fatal, because the next line calls through this pointer directly instead of going through a
    // node query.
    ASSERT_NE(ZevGetGeometryDeformationHook(), nullptr);
    // False tells the caller that nothing was deformed, and the point must then still hold its
    // original values.
    EXPECT_FALSE(ZevGetGeometryDeformationHook()(*loose, *mesh, &point, 1, ZevTime(0), false, true));
    EXPECT_TRUE(SameXYZ(point, 1, 2, 3));
}

} // namespace
