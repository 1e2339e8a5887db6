/*
 * Checks the functions that bake blend shapes, skins and node transforms into plain points and
 * matrices, using a mesh of two points small enough to work out by hand. The helpers attach
 * deformers to the current mesh, and BlendedPoints and SkinnedPoints hand a copy of its control
 * points to the function under test, which changes the copy in place. Deformers on a mesh add up,
 * so their number and order matter to the results. The expected values are simple sums of
 * translations and weights.
 */
#include "scene/formats/export/deformed_mesh.h"

#include "scene/core/zev_manager.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_skin.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class DeformedMeshTest : public ::testing::Test {
protected:
    DeformedMeshTest()
    {
        manager = ZevManager::Create();
        scene = ZevScene::Create(manager, "scene");
        NewMesh();
    }
    // Makes a new mesh the current one. The former stays in the scene with its deformers, which no
    // longer affect the results.
    void NewMesh()
    {
        mesh = ZevMesh::Create(scene, "mesh");
        mesh->InitControlPoints(2);
        mesh->GetControlPoints()[0] = ZevVector4(0, 0, 0, 1);
        mesh->GetControlPoints()[1] = ZevVector4(1, 1, 1, 1);
    }
    ~DeformedMeshTest() override { manager->Destroy(); }

    // Shifts both points by x along X, so the X a test reads shows directly how much of the target
    // was applied. Target(0) equals the base mesh and adds nothing.
    ZevShape* Target(double x)
    {
        ZevShape* shape = ZevShape::Create(scene, "");
        shape->InitControlPoints(2);
        shape->GetControlPoints()[0] = ZevVector4(x, 0, 0, 1);
        shape->GetControlPoints()[1] = ZevVector4(1 + x, 1, 1, 1);
        return shape;
    }
    // Each call adds a blend shape of its own with one channel. The pairs are a target's shift and
    // its full weight, listed by rising weight in the tests.
    ZevBlendShapeChannel* Channel(const std::vector<std::pair<double, double>>& targets, double percent)
    {
        ZevBlendShape* blendShape = ZevBlendShape::Create(scene, "");
        mesh->AddDeformer(blendShape);
        ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(scene, "");
        blendShape->AddBlendShapeChannel(channel);
        for (const auto& [x, full] : targets)
            channel->AddTargetShape(Target(x), full);
        channel->DeformPercent.Set(percent);
        return channel;
    }
    std::vector<ZevVector4> BlendedPoints()
    {
        std::vector<ZevVector4> points(mesh->GetControlPoints(), mesh->GetControlPoints() + 2);
        // Works on a buffer of two points, the size NewMesh gives the mesh.
        ApplyBlendShapeDeformation(mesh, points.data());
        return points;
    }

    ZevNode* TranslatedNode(double x, double y, double z)
    {
        ZevNode* node = ZevNode::Create(scene, "");
        scene->GetRootNode()->AddChild(node);
        node->LclTranslation.Set(ZevDouble3(x, y, z));
        return node;
    }
    // The mode is 0 for normalize, 1 for additive and 2 for total one. No bind matrices are set,
    // so the link's translation appears unchanged as the offset of a fully weighted point.
    ZevCluster* Cluster(ZevSkin* skin, ZevNode* link, int mode, const std::vector<std::pair<int, double>>& weights)
    {
        ZevCluster* cluster = ZevCluster::Create(scene, "");
        cluster->SetLink(link);
        cluster->SetLinkMode(mode);
        for (const auto& [index, weight] : weights)
            cluster->AddControlPointIndex(index, weight);
        skin->AddCluster(cluster);
        return cluster;
    }
    ZevSkin* Skin()
    {
        ZevSkin* skin = ZevSkin::Create(scene, "");
        mesh->AddDeformer(skin);
        return skin;
    }
    std::vector<ZevVector4> SkinnedPoints()
    {
        std::vector<ZevVector4> points(mesh->GetControlPoints(), mesh->GetControlPoints() + 2);
        ApplySkinDeformation(mesh, ZevAffineMatrix(), points.data());
        return points;
    }

    ZevManager* manager;
    ZevScene* scene;
    ZevMesh* mesh;
};

TEST_F(DeformedMeshTest, OneTargetBlendsByWeightAndAppliesFullyAtAndAboveItsFullWeight)
{
    struct Case {
        double percent;
        double x;
    };
    for (const Case& c : {Case{50, 2}, Case{100, 4}, Case{150, 4}, Case{0, 0}, Case{-10, 0}}) {
        // A fresh mesh for each case; otherwise the channels of earlier cases would add their
        // offsets as well.
        NewMesh();
        // With a shift of 4 at full weight 100, 50 percent gives 2. Above 100 the shift stays at
        // 4, and below 0 it stays at 0.
        Channel({{4.0, 100.0}}, c.percent);
        EXPECT_DOUBLE_EQ(BlendedPoints()[0][0], c.x) << c.percent;
        EXPECT_DOUBLE_EQ(BlendedPoints()[1][0], 1 + c.x) << c.percent;
    }
}

TEST_F(DeformedMeshTest, BetweenFullWeightsTheNeighbourTargetsBlendLinearly)
{
    ZevBlendShapeChannel* channel = Channel({{3.0, 30.0}, {6.0, 60.0}, {10.0, 100.0}}, 45);
    // Halfway from target 0 (x 3) to target 1 (x 6).
    EXPECT_DOUBLE_EQ(BlendedPoints()[0][0], 4.5);
    // Below the first full weight, the base blends towards target 0 once.
    channel->DeformPercent.Set(20);
    // 20 of 30 percent is two thirds of the way to x = 3, which is 2.
    EXPECT_DOUBLE_EQ(BlendedPoints()[0][0], 2.0);
    channel->DeformPercent.Set(60);
    // Exactly at a full weight only that target counts, here x = 6.
    EXPECT_DOUBLE_EQ(BlendedPoints()[0][0], 6.0);
}

TEST_F(DeformedMeshTest, ChannelsAddTheirOffsetsAndLeaveTheSceneMeshAlone)
{
    Channel({{2.0, 100.0}}, 100);
    Channel({{0.0, 100.0}}, 100);
    ZevShape* moved = Target(0.0);
    moved->GetControlPoints()[1] = ZevVector4(1, 5, 1, 1);
    // The channel starts with no targets because this one moves only point 1, from y = 1 to y = 5,
    // which Target cannot express.
    ZevBlendShapeChannel* third = Channel({}, 100);
    third->AddTargetShape(moved, 100);
    const std::vector<ZevVector4> points = BlendedPoints();
    EXPECT_DOUBLE_EQ(points[0][0], 2.0);
    // Offsets from the base are added, not the target positions: 1 + 0 + 0 + 4 = 5.
    EXPECT_DOUBLE_EQ(points[1][1], 5.0);
    EXPECT_DOUBLE_EQ(mesh->GetControlPoints()[0][0], 0.0);
}

TEST_F(DeformedMeshTest, NormalizeModeAveragesTheClusterTransforms)
{
    ZevSkin* skin = Skin();
    Cluster(skin, TranslatedNode(2, 0, 0), 0, {{0, 0.25}});
    Cluster(skin, TranslatedNode(0, 4, 0), 0, {{0, 0.25}});
    const std::vector<ZevVector4> points = SkinnedPoints();
    // The weighted sum is divided by the total weight: x = 0.25 * 2 / 0.5 = 1 and y = 0.25 * 4 /
    // 0.5 = 2.
    EXPECT_NEAR(points[0][0], 1.0, 1e-12);
    EXPECT_NEAR(points[0][1], 2.0, 1e-12);
    EXPECT_NEAR(points[0][3], 2.0, 1e-12); // w divided by 0.5 as well
    // A point no cluster names keeps its value.
    EXPECT_DOUBLE_EQ(points[1][0], 1.0);
    EXPECT_DOUBLE_EQ(points[1][3], 1.0);
}

TEST_F(DeformedMeshTest, TotalOneModeKeepsTheRestOfTheWeightOnTheUndeformedPoint)
{
    Cluster(Skin(), TranslatedNode(4, 0, 0), 2, {{1, 0.25}});
    const std::vector<ZevVector4> points = SkinnedPoints();
    // 0.25 * (5, 1, 1) + 0.75 * (1, 1, 1)
    EXPECT_NEAR(points[1][0], 2.0, 1e-12);
    EXPECT_NEAR(points[1][1], 1.0, 1e-12);
}

// The weights add up to 1.5. Normalizing would divide by that and give x and y of about 0.67;
// additive mode leaves x at 1 and adds half of the second translation, 0.5 * 2 = 1, in y.
TEST_F(DeformedMeshTest, AdditiveModeComposesClustersAndGovernsTheWholeSkin)
{
    ZevSkin* skin = Skin();
    Cluster(skin, TranslatedNode(1, 0, 0), 1, {{0, 1.0}});
    // This cluster's own mode is normalize; the first cluster's rules.
    Cluster(skin, TranslatedNode(0, 2, 0), 0, {{0, 0.5}});
    const std::vector<ZevVector4> points = SkinnedPoints();
    EXPECT_NEAR(points[0][0], 1.0, 1e-12);
    EXPECT_NEAR(points[0][1], 1.0, 1e-12);
    EXPECT_NEAR(points[0][3], 1.0, 1e-12);
}

TEST_F(DeformedMeshTest, OnlyTheFirstSkinDeformsAndBadIndicesAreIgnored)
{
    // The mesh has points 0 and 1 only, so indices 7 and -1 lie outside the buffer and must be
    // passed over.
    Cluster(Skin(), TranslatedNode(1, 0, 0), 0, {{0, 1.0}, {7, 1.0}, {-1, 1.0}});
    Cluster(Skin(), TranslatedNode(9, 0, 0), 0, {{0, 1.0}});
    const std::vector<ZevVector4> points = SkinnedPoints();
    // The translation of 9 from the second skin must not show up in x.
    EXPECT_NEAR(points[0][0], 1.0, 1e-12);
}

TEST_F(DeformedMeshTest, StaticGlobalMatrixChainsTheStoredLocalTransforms)
{
    ZevNode* parent = TranslatedNode(1, 0, 0);
    parent->LclScaling.Set(ZevDouble3(2, 2, 2));
    ZevNode* child = ZevNode::Create(scene, "");
    parent->AddChild(child);
    child->LclTranslation.Set(ZevDouble3(0, 3, 0));
    // The child's origin is moved by its own translation to (0, 3, 0), scaled by the parent to (0,
    // 6, 0), then moved by the parent to (1, 6, 0). The parent's scaling does not touch its own
    // translation.
    const ZevVector4 origin = ComputeStaticGlobalMatrix(child).TransformPoint(ZevVector4(0, 0, 0, 1));
    EXPECT_NEAR(origin[0], 1.0, 1e-12);
    EXPECT_NEAR(origin[1], 6.0, 1e-12);
}

} // namespace
