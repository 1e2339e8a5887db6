// Blend-shape and skin deformation of a mesh's control points.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/animation/zev_deformations_evaluator.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_skin.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_scene.h"

#include <cmath>
#include <vector>

namespace {

constexpr double kTolerance = 1e-9;

// Rotation angles are in degrees and the scale is always one, so Moved(ZevVector4(), ZevVector4(0,
// 0, 90)) is a pure quarter turn that takes (1,0,0) to (0,1,0).
ZevAffineMatrix Moved(const ZevVector4& translation, const ZevVector4& rotation = ZevVector4())
{
    return ZevAffineMatrix(translation, rotation, ZevVector4(1, 1, 1));
}

void ExpectPoint(const ZevVector4& p, double x, double y, double z, const char* what = "")
{
    EXPECT_NEAR(p[0], x, 1e-9) << what;
    EXPECT_NEAR(p[1], y, 1e-9) << what;
    EXPECT_NEAR(p[2], z, 1e-9) << what;
}

class DeformationsTest : public ManagerTest {
protected:
    void SetUp() override
    {
        // The base fixture has to run first, because the scene below is created from its manager.
        ManagerTest::SetUp();
        scene = ZevScene::Create(manager, "scene");
        ZevAnimStack* stack = ZevAnimStack::Create(scene, "take");
        layer = ZevAnimLayer::Create(scene, "base");
        // The evaluator's Init refuses a scene whose stack has no layer, so both the layer
        // connection and the current stack must be in place before a test calls it.
        stack->ConnectMember(layer);
        scene->SetCurrentAnimationStack(stack);
        body = SceneNode("body");
        mesh = ZevMesh::Create(scene, "mesh");
        body->SetNodeAttribute(mesh);
        // Three points sit one unit out on each axis and the fourth at (2,2,2), so a wrong axis or
        // a wrong index shows up in the expected coordinates. The tests address these points by
        // index.
        const ZevVector4 points[4] = {ZevVector4(1, 0, 0, 1), ZevVector4(0, 1, 0, 1), ZevVector4(0, 0, 1, 1),
                                      ZevVector4(2, 2, 2, 1)};
        mesh->InitControlPoints(4);
        for (int i = 0; i < 4; ++i)
            mesh->SetControlPointAt(points[i], i);
    }

    ZevNode* SceneNode(const char* name)
    {
        ZevNode* node = ZevNode::Create(scene, name);
        scene->GetRootNode()->AddChild(node);
        return node;
    }

    // Returns a copy. The evaluator deforms in place, so the tests hand it this copy and the mesh
    // keeps its rest points for the next run.
    std::vector<ZevVector4> Points() const
    {
        const ZevVector4* stored = mesh->GetControlPoints();
        return std::vector<ZevVector4>(stored, stored + mesh->GetControlPointsCount());
    }

    // ---- blend shapes
    ZevBlendShapeChannel* Channel(double percent)
    {
        // The first call creates the blend shape and later calls add channels to the same one. A
        // test that removes the deformer must also reset blendShape to null, or new channels would
        // go to the detached blend shape.
        if (!blendShape) {
            blendShape = ZevBlendShape::Create(scene, "blend");
            mesh->AddDeformer(blendShape);
        }
        ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(scene, "channel");
        blendShape->AddBlendShapeChannel(channel);
        // The last argument asks for the curve to be created. The percentage is then held by a
        // single key at time zero on the base layer, which is where the evaluator reads it.
        ZevAnimCurve* curve = channel->DeformPercent.GetCurve(layer, nullptr, nullptr, true);
        EXPECT_NE(curve, nullptr);
        if (curve) {
            curve->KeyAdd(ZevTime(0));
            curve->KeySetValue(0, static_cast<float>(percent));
        }
        return channel;
    }

    // Every point of the mesh moved by the offset.
    ZevShape* Target(const ZevVector4& offset, int count = 4)
    {
        ZevShape* shape = ZevShape::Create(scene, "target");
        // A count below four gives a target shorter than the mesh. It must not exceed the mesh's
        // own count, because the loop reads the mesh point of the same index.
        shape->InitControlPoints(count);
        for (int i = 0; i < count; ++i)
            shape->SetControlPointAt(mesh->GetControlPointAt(i) + offset, i);
        return shape;
    }

    // ---- skin: clusters whose link's current matrix the bind pose gives
    ZevSkin* Skin(int type)
    {
        // Replaces both the skin and pose members, so it must be called before Cluster, which adds
        // to whichever pair is current. An earlier skin stays attached to the mesh until the test
        // removes it.
        skin = ZevSkin::Create(scene, "skin");
        skin->SetSkinningType(type);
        mesh->AddDeformer(skin);
        pose = ZevPose::Create(scene, "pose");
        pose->SetIsBindPose(true);
        return skin;
    }

    // Puts a new bone under the root and links it to the cluster. No bind matrices are set on the
    // cluster itself, so the displacement the tests expect at full weight is exactly linkNow.
    ZevCluster* Cluster(int mode, const ZevAffineMatrix& linkNow, std::initializer_list<std::pair<int, double>> influences)
    {
        ZevNode* bone = SceneNode("bone");
        ZevCluster* cluster = ZevCluster::Create(scene, "cluster");
        cluster->SetLinkMode(mode);
        cluster->SetLink(bone);
        for (const auto& [index, weight] : influences)
            cluster->AddControlPointIndex(index, weight);
        skin->AddCluster(cluster);
        // The bone node itself is never moved. Its current matrix reaches the evaluator only
        // through this pose entry, so Skinned has to pass the same pose.
        pose->Add(bone, ZevMatrix(linkNow));
        return cluster;
    }

    // Takes the points by value and returns the deformed copy, so a caller can pass positions that
    // differ from those stored in the mesh.
    std::vector<ZevVector4> Skinned(std::vector<ZevVector4> points)
    {
        ZevDeformationsEvaluator evaluator;
        EXPECT_TRUE(evaluator.Init(body, mesh));
        EXPECT_TRUE(evaluator.ComputeSkinDeformation(points.data(), ZevTime(0), nullptr, pose));
        return points;
    }

    std::vector<ZevVector4> Shaped(double atTime = 0)
    {
        std::vector<ZevVector4> points = Points();
        ZevDeformationsEvaluator evaluator;
        EXPECT_TRUE(evaluator.Init(body, mesh));
        EXPECT_TRUE(evaluator.ComputeShapeDeformation(points.data(), ZevTime(static_cast<int64_t>(atTime))));
        return points;
    }

    ZevScene* scene = nullptr;
    ZevAnimLayer* layer = nullptr;
    ZevNode* body = nullptr;
    ZevMesh* mesh = nullptr;
    ZevBlendShape* blendShape = nullptr;
    ZevSkin* skin = nullptr;
    ZevPose* pose = nullptr;
};

TEST_F(DeformationsTest, InitNeedsAnAttachedGeometryAndACurrentStackWithALayer)
{
    ZevDeformationsEvaluator evaluator;
    EXPECT_FALSE(evaluator.Init(nullptr, mesh));
    EXPECT_FALSE(evaluator.Init(body, nullptr));
    EXPECT_FALSE(evaluator.Init(SceneNode("other"), mesh));
    EXPECT_TRUE(evaluator.Init(body, mesh));
    EXPECT_TRUE(evaluator.IsInitialized());

    ZevScene* bare = ZevScene::Create(manager, "bare");
    ZevNode* loose = ZevNode::Create(bare, "loose");
    ZevMesh* looseMesh = ZevMesh::Create(bare, "looseMesh");
    loose->SetNodeAttribute(looseMesh);
    // A failed Init also ends the earlier successful state: the evaluator was ready for the body
    // mesh, yet afterwards both compute calls refuse to run.
    EXPECT_FALSE(evaluator.Init(loose, looseMesh));
    EXPECT_FALSE(evaluator.IsInitialized());
    ZevVector4 point;
    EXPECT_FALSE(evaluator.ComputeShapeDeformation(&point, ZevTime(0)));
    EXPECT_FALSE(evaluator.ComputeSkinDeformation(&point, ZevTime(0)));

    // A stack alone is not enough. Without a layer there is nothing to read the channel
    // percentages from, and Init still fails.
    ZevAnimStack::Create(bare, "layerless");
    EXPECT_FALSE(evaluator.Init(loose, looseMesh));
}

TEST_F(DeformationsTest, SecondInitReleasesTheFirstBuffers)
{
    // The mesh gets both a skin and a blend shape, so the evaluator has both kinds of deformer to
    // prepare for.
    Skin(ZevSkin::eLinear);
    Cluster(ZevCluster::eNormalize, ZevAffineMatrix(), {{0, 1.0}});
    Channel(50.0)->AddTargetShape(Target(ZevVector4(1, 0, 0)), 100.0);
    ZevDeformationsEvaluator evaluator;
    ASSERT_TRUE(evaluator.Init(body, mesh));
    // Counted after the first Init, so an equal count after the second one means its buffers
    // replaced the first set instead of adding to it.
    const size_t blocks = hooks.LiveBlocks();
    ASSERT_TRUE(evaluator.Init(body, mesh));
    EXPECT_EQ(hooks.LiveBlocks(), blocks);
    evaluator.Terminate();
    // The drop shows that the evaluator did hold memory; without this check, the equality above
    // would also pass if Init allocated nothing.
    EXPECT_LT(hooks.LiveBlocks(), blocks);
}

TEST_F(DeformationsTest, TargetAtFullWeightHundredAndValueFiftyMovesHalfway)
{
    // The factor is 50 / 100 = 0.5, so each point moves by half of (2,0,-4), which is (1,0,-2).
    // Point 0 goes from (1,0,0) to (2,0,-2) and point 3 from (2,2,2) to (3,2,0).
    Channel(50.0)->AddTargetShape(Target(ZevVector4(2, 0, -4)), 100.0);
    const std::vector<ZevVector4> points = Shaped();
    ExpectPoint(points[0], 2, 0, -2);
    ExpectPoint(points[3], 3, 2, 0);
}

TEST_F(DeformationsTest, ChannelsAddIndependentlyAndNonPositiveValuesSelectNothing)
{
    Channel(100.0)->AddTargetShape(Target(ZevVector4(1, 0, 0)), 100.0);
    Channel(50.0)->AddTargetShape(Target(ZevVector4(0, 2, 0)), 100.0);
    // The channels at 0 and -20 point along z, which the other two leave alone, so any
    // contribution from them would show there. The sum for point 1 is (0,1,0) + (1,0,0) + 0.5 *
    // (0,2,0) = (1,2,0).
    Channel(0.0)->AddTargetShape(Target(ZevVector4(0, 0, 7)), 100.0);
    Channel(-20.0)->AddTargetShape(Target(ZevVector4(0, 0, 9)), 100.0);
    ExpectPoint(Shaped()[1], 1, 2, 0);
}

TEST_F(DeformationsTest, InBetweenTargetsAreSelectedByTheirFullWeights)
{
    struct Case {
        double value;
        double dx; // offset of target 0 along x, target 1 along y
        double dy;
    };
    // The chosen target is the first whose full weight is not below the value, and its share is
    // value / 100, not value / full weight. So 50 picks target 0 with a share of 0.5, and 75 picks
    // target 1 with 0.75. A value of 120 lies above both full weights and picks nothing.
    const Case cases[] = {
        {30.0, 0.3, 0.0}, {50.0, 0.5, 0.0}, {75.0, 0.0, 0.75}, {100.0, 0.0, 1.0}, {120.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        // The previous case's blend shape must leave the mesh, or its offsets would be added to
        // this case. Clearing the pointer makes Channel build a fresh one.
        if (blendShape) {
            mesh->RemoveDeformer(0);
            blendShape = nullptr;
        }
        ZevBlendShapeChannel* channel = Channel(c.value);
        channel->AddTargetShape(Target(ZevVector4(1, 0, 0)), 50.0);
        channel->AddTargetShape(Target(ZevVector4(0, 1, 0)), 100.0);
        const std::vector<ZevVector4> points = Shaped();
        EXPECT_NEAR(points[0][0], 1.0 + c.dx, kTolerance) << c.value;
        EXPECT_NEAR(points[0][1], c.dy, kTolerance) << c.value;
    }
}

TEST_F(DeformationsTest, ShortAndPartialTargetsAreNeverReadPast)
{
    // Only points 0 and 1 have a counterpart in this two-point target, so points 2 and 3 get
    // nothing from it.
    Channel(100.0)->AddTargetShape(Target(ZevVector4(1, 0, 0), 2), 100.0);
    ZevShape* partial = Target(ZevVector4(0, 0, 5), 2);
    // With indices listed, entry i of the shape drives the mesh point named by index i. Entry 0
    // therefore drives point 3, and entry 1 names point 40, which the four-point mesh does not
    // have, so it is dropped.
    partial->AddControlPointIndex(3);
    partial->AddControlPointIndex(40);
    Channel(100.0)->AddTargetShape(partial, 100.0);
    const std::vector<ZevVector4> points = Shaped();
    ExpectPoint(points[0], 2, 0, 0);
    ExpectPoint(points[1], 1, 1, 0);
    ExpectPoint(points[2], 0, 0, 1);
    // Partial point 0 (at (1,0,0)+(0,0,5)) replaces base point 3.
    ExpectPoint(points[3], 1, 0, 5);
}

TEST_F(DeformationsTest, NoSkinLeavesThePointsAlone)
{
    std::vector<ZevVector4> points = Points();
    ZevDeformationsEvaluator evaluator;
    ASSERT_TRUE(evaluator.Init(body, mesh));
    // A mesh without a skin makes the skin step return false, whereas the shape step below returns
    // true when it has no work. Callers cannot read the two results alike.
    EXPECT_FALSE(evaluator.ComputeSkinDeformation(points.data(), ZevTime(0)));
    ExpectPoint(points[3], 2, 2, 2);
    // No target shape: the shape step has nothing to do.
    EXPECT_TRUE(evaluator.ComputeShapeDeformation(points.data(), ZevTime(0)));
    ExpectPoint(points[3], 2, 2, 2);
}

TEST_F(DeformationsTest, LinearModesWeighTheClusterMatrix)
{
    struct Case {
        int mode;
        double weight;
        double y; // of point 0 (1,0,0) when the bone rose by 2
    };
    // Normalize divides by the weight sum, so a lone 0.5 becomes 1 and the point rises the full 2.
    // Total-one leaves the missing 0.75 at rest, giving 0.25 * 2 = 0.5. Additive applies a quarter
    // of the displacement, which for a pure translation is also 0.5.
    const Case cases[] = {
        {ZevCluster::eNormalize, 0.5, 2.0},
        {ZevCluster::eTotalOne, 0.25, 0.5},
        {ZevCluster::eAdditive, 0.25, 0.5},
    };
    for (const Case& c : cases) {
        if (skin)
            mesh->RemoveDeformer(0);
        Skin(ZevSkin::eLinear);
        Cluster(c.mode, Moved(ZevVector4(0, 2, 0)), {{0, c.weight}});
        const std::vector<ZevVector4> points = Skinned(Points());
        ExpectPoint(points[0], 1, c.y, 0, "point 0");
        ExpectPoint(points[1], 0, 1, 0, "untouched point");
    }
}

TEST_F(DeformationsTest, AdditiveModeComposesLaterClustersOnTheLeft)
{
    Skin(ZevSkin::eLinear);
    Cluster(ZevCluster::eAdditive, Moved(ZevVector4(), ZevVector4(0, 0, 90)), {{0, 1.0}});
    // The order shows in the result. The turn takes (1,0,0) to (0,1,0) and the half move gives
    // (2.5,1,0); moving first would give (3.5,0,0) and then (0,3.5,0).
    Cluster(ZevCluster::eAdditive, Moved(ZevVector4(5, 0, 0)), {{0, 0.5}});
    // Turned first, then moved by half of (5,0,0).
    ExpectPoint(Skinned(Points())[0], 2.5, 1, 0);
}

TEST_F(DeformationsTest, BadClusterIndicesAreSkipped)
{
    Skin(ZevSkin::eLinear);
    // Index 4 is the first one past the end of the four points and 99 lies far beyond it. The
    // valid index 2 comes last, so skipping the bad ones must not end the loop.
    Cluster(ZevCluster::eNormalize, Moved(ZevVector4(0, 0, 3)), {{99, 1.0}, {4, 1.0}, {2, 1.0}});
    const std::vector<ZevVector4> points = Skinned(Points());
    ExpectPoint(points[2], 0, 0, 4);
    ExpectPoint(points[3], 2, 2, 2);
}

TEST_F(DeformationsTest, DualQuaternionKeepsLengthsWhereLinearShrinks)
{
    for (int type : {ZevSkin::eLinear, ZevSkin::eDualQuaternion}) {
        if (skin)
            mesh->RemoveDeformer(0);
        Skin(type);
        // Half rest and half quarter turn. The linear blend averages the two results (1,0,0) and
        // (0,1,0) to (0.5,0.5,0), whose length is about 0.707. The dual quaternion blend is a 45
        // degree turn, so the length stays 1.
        Cluster(ZevCluster::eNormalize, ZevAffineMatrix(), {{0, 0.5}});
        Cluster(ZevCluster::eNormalize, Moved(ZevVector4(), ZevVector4(0, 0, 90)), {{0, 0.5}});
        const ZevVector4 p = Skinned(Points())[0];
        if (type == ZevSkin::eLinear)
            ExpectPoint(p, 0.5, 0.5, 0, "linear");
        else
            ExpectPoint(p, std::sqrt(0.5), std::sqrt(0.5), 0, "dual quaternion");
    }
}

TEST_F(DeformationsTest, DualQuaternionWeightsBelowOneAreNotCountedTwice)
{
    Skin(ZevSkin::eDualQuaternion);
    // The only weight, 0.5, is normalized to 1, so the point rises by the full 3. If the weight
    // were applied once more afterwards, it would rise by less.
    Cluster(ZevCluster::eNormalize, Moved(ZevVector4(0, 3, 0)), {{0, 0.5}});
    ExpectPoint(Skinned(Points())[0], 1, 3, 0, "normalize");

    mesh->RemoveDeformer(0);
    Skin(ZevSkin::eDualQuaternion);
    // The expected rise is 0.25 * 4 = 1, with the weight applied a single time.
    Cluster(ZevCluster::eTotalOne, Moved(ZevVector4(0, 4, 0)), {{0, 0.25}});
    // The remaining three quarters stay at rest.
    ExpectPoint(Skinned(Points())[0], 1, 1, 0, "total one");
}

TEST_F(DeformationsTest, BlendWeightsPickLinearOrDualQuaternionOfThePointsPassedIn)
{
    Skin(ZevSkin::eBlend);
    // All three points get the same half-and-half weights, so differences between their results
    // can come only from the blend weights set below.
    Cluster(ZevCluster::eNormalize, ZevAffineMatrix(), {{0, 0.5}, {1, 0.5}, {3, 0.5}});
    Cluster(ZevCluster::eNormalize, Moved(ZevVector4(), ZevVector4(0, 0, 90)), {{0, 0.5}, {1, 0.5}, {3, 0.5}});
    // Listed out of order: weight i belongs to listed point i.
    skin->AddControlPointIndex(1, 1.0);
    skin->AddControlPointIndex(0, 0.0);
    std::vector<ZevVector4> passed = Points();
    // These positions differ from the mesh's own points, so the expected values hold only if both
    // blends start from the array passed in. From (2,0,0), linear gives (1,1,0) and dual
    // quaternion gives (√2,√2,0).
    passed[0] = ZevVector4(2, 0, 0, 1);
    passed[1] = ZevVector4(2, 0, 0, 1);
    passed[3] = ZevVector4(2, 0, 0, 1);
    const std::vector<ZevVector4> points = Skinned(passed);
    ExpectPoint(points[0], 1, 1, 0, "blend 0: linear");
    ExpectPoint(points[1], std::sqrt(2.0), std::sqrt(2.0), 0, "blend 1: dual quaternion");
    ExpectPoint(points[3], 1, 1, 0, "no blend weight: linear");
}

TEST_F(DeformationsTest, GlobalPositionComesFromThePoseWhenItHoldsTheNode)
{
    ZevNode* parent = SceneNode("parent");
    ZevNode* child = ZevNode::Create(scene, "child");
    parent->AddChild(child);
    ZevPose* rest = ZevPose::Create(scene, "rest");
    // The last argument marks an entry as local. The parent's matrix is global and the child's is
    // relative to it, so the child ends at (10,0,0) + (0,1,0) = (10,1,0).
    rest->Add(parent, ZevMatrix(Moved(ZevVector4(10, 0, 0))), false);
    rest->Add(child, ZevMatrix(Moved(ZevVector4(0, 1, 0))), true);
    ZevVector4 t = ZevDeformationsEvaluator::GetGlobalPosition(child, ZevTime(0), rest).GetTranslation();
    ExpectPoint(t, 10, 1, 0);
    // A parent matrix handed in takes the place of the parent's pose entry, so the child's local
    // (0,1,0) is added to (0,0,7).
    const ZevAffineMatrix given = Moved(ZevVector4(0, 0, 7));
    t = ZevDeformationsEvaluator::GetGlobalPosition(child, ZevTime(0), rest, &given).GetTranslation();
    ExpectPoint(t, 0, 1, 7);
    // A bind pose's entries are global whatever their flag.
    rest->SetIsBindPose(true);
    t = ZevDeformationsEvaluator::GetGlobalPosition(child, ZevTime(0), rest).GetTranslation();
    ExpectPoint(t, 0, 1, 0);
    // The pose has two entries, so index 9 is out of range and yields the identity matrix.
    EXPECT_TRUE(ZevMatrix(ZevDeformationsEvaluator::GetPoseMatrix(rest, 9)) == ZevMatrix());
}

} // namespace

namespace {

TEST_F(DeformationsTest, RepeatedRunsStartFromCleanSums)
{
    // Point 0 gets half of each move, (0,1,0) + (2,0,0), and goes from (1,0,0) to (3,1,0). Point 1
    // is weighted by the first cluster alone and rises by 2 to (0,3,0).
    Skin(ZevSkin::eLinear);
    Cluster(ZevCluster::eNormalize, Moved(ZevVector4(0, 2, 0)), {{0, 0.5}, {1, 1.0}});
    Cluster(ZevCluster::eNormalize, Moved(ZevVector4(4, 0, 0)), {{0, 0.5}});
    ZevDeformationsEvaluator evaluator;
    ASSERT_TRUE(evaluator.Init(body, mesh));
    // One evaluator serves all three runs on fresh points. Matrix or weight sums left over from an
    // earlier run would change the second result.
    for (int run = 0; run < 3; ++run) {
        std::vector<ZevVector4> points = Points();
        ASSERT_TRUE(evaluator.ComputeSkinDeformation(points.data(), ZevTime(run), nullptr, pose));
        ExpectPoint(points[0], 3, 1, 0, "point 0");
        ExpectPoint(points[1], 0, 3, 0, "point 1");
    }
}

} // namespace
