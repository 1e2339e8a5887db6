// The older gimbal-flip filter: inserted keys where consecutive Euler
// triples stay far apart, and the refusals.

#include "tests/scene/animation/curvenode/curve_node_test_support.h"

#include "scene/animation/filters/kfcurve_filter_gimble_killer.h"
#include "scene/core/zev_vector.h"

#include <string>
#include <vector>

namespace {

// A rotation node "R" with X, Y, Z keyed at the given seconds.
CurveNodePtr GimbleRotationNode(const std::vector<double>& seconds, const std::vector<ZevVector4>& triples)
{
    CurveNodePtr node(KFCurveNode::Create("R", KFCurveNodeTypes::LclRotation, KFCurveNodeLayerType::EulerRotation));
    const char* names[3] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; ++axis) {
        KFCurveNode* child = KFCurveNode::Create(names[axis], KFCurveNodeTypes::Number);
        KFCurve* curve = KFCurve::Create();
        // One time list serves all three axes, so key k is the same moment in X, Y and Z.
        // `triples` needs an entry for each second; empty lists leave three curves without keys.
        for (size_t k = 0; k < seconds.size(); ++k)
            AddKey(*curve, seconds[k], static_cast<float>(triples[k][axis]));
        child->SetCurve(curve, true);
        node->AddChild(child);
    }
    return node;
}

KFCurve* GimbleAxis(const CurveNodePtr& node, int axis) { return node->GetChild(axis)->GetCurve(); }

// Squared distance between the Euler triples at `key` and the key before it, so `key` starts at 1
// and the three curves must share their key indices. A lone Z step from 0 to 7.556 gives about
// 57.1.
double SquaredStep(const CurveNodePtr& node, int key)
{
    double sum = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        const double d = GimbleAxis(node, axis)->KeyGetValue(key) - GimbleAxis(node, axis)->KeyGetValue(key - 1);
        sum += d * d;
    }
    return sum;
}

} // namespace

TEST_F(CurveNodeTest, GimbleKillerInsertsQuaternionStepsBetweenFarKeys)
{
    CurveNodePtr node = GimbleRotationNode({0.0, 1.0}, {ZevVector4(0, 0, 0), ZevVector4(0, 0, 170)});
    KFCurveFilterGimbleKiller filter;
    ASSERT_TRUE(filter.Apply(node.get(), true)) << filter.GetStatus().GetErrorText();
    KFCurve* z = GimbleAxis(node, 2);
    // Ends the test if nothing was inserted, as the checks below take key 1 to be a new key, not
    // the end key.
    ASSERT_GT(z->KeyGetCount(), 2);
    // Halves of 1/2, 1/4 and 1/8 of the turn are all too far: 1/16 is the first.
    EXPECT_NEAR(z->KeyGetTime(1).GetSeconds(), 1.0 / 16.0, 1e-9);
    // An even split of the angle would give 170 / 16 = 10.6. A normalised linear blend of the two
    // quaternions turns more slowly near its ends: 2 * atan(0.0625 * sin 85 / (0.9375 + 0.0625 *
    // cos 85)) = 7.556 degrees.
    EXPECT_NEAR(z->KeyGetValue(1), 7.556, 0.01);
    EXPECT_NEAR(z->KeyGetTime(z->KeyGetCount() - 1).GetSeconds(), 1.0, 1e-9);
    EXPECT_NEAR(z->KeyGetValue(z->KeyGetCount() - 1), 170.0f, 1e-3);
    // The limit applies to the squared step, so it is about 8.66 degrees when one axis moves. The
    // last pass covers the step into the end key, and X must have gained its keys at the same
    // times as Z.
    for (int key = 1; key < z->KeyGetCount(); ++key) {
        EXPECT_LT(SquaredStep(node, key), 75.0) << key;
        EXPECT_GT(z->KeyGetTime(key), z->KeyGetTime(key - 1));
        EXPECT_EQ(GimbleAxis(node, 0)->KeyGetTime(key), z->KeyGetTime(key));
    }
}

TEST_F(CurveNodeTest, GimbleKillerLeavesCloseOrCrowdedKeysAlone)
{
    // A step of 8 squares to 64, below 75, while 90 gives 8100, so in the second case only the
    // short gap holds the filter back. Both runs still count as success.
    const struct {
        double second;
        ZevVector4 to;
    } cases[] = {
        // Under the threshold: about 8 degrees.
        {1.0, ZevVector4(0, 0, 8)},
        // Far apart but 1/1500 s after: no room for a key.
        {1.0 / 1500.0, ZevVector4(0, 0, 90)},
    };
    for (const auto& c : cases) {
        CurveNodePtr node = GimbleRotationNode({0.0, c.second}, {ZevVector4(0, 0, 0), c.to});
        KFCurveFilterGimbleKiller filter;
        ASSERT_TRUE(filter.Apply(node.get(), true));
        EXPECT_EQ(GimbleAxis(node, 2)->KeyGetCount(), 2);
        EXPECT_NEAR(GimbleAxis(node, 2)->KeyGetValue(1), c.to[2], 1e-4);
    }
}

TEST_F(CurveNodeTest, GimbleKillerArrayFormMatchesTheNodeForm)
{
    CurveNodePtr node = GimbleRotationNode({0.0, 1.0}, {ZevVector4(0, 0, 0), ZevVector4(0, 0, 170)});
    CurveNodePtr loose = GimbleRotationNode({0.0, 1.0}, {ZevVector4(0, 0, 0), ZevVector4(0, 0, 170)});
    KFCurveFilterGimbleKiller filter;
    ASSERT_TRUE(filter.Apply(node.get(), true));
    // These are the curves `loose` still carries, in X, Y, Z order, so the filter's edits are read
    // back through the same pointers.
    KFCurve* curves[3] = {GimbleAxis(loose, 0), GimbleAxis(loose, 1), GimbleAxis(loose, 2)};
    ASSERT_TRUE(filter.Apply(curves, 3));
    ASSERT_EQ(curves[2]->KeyGetCount(), GimbleAxis(node, 2)->KeyGetCount());
    for (int key = 0; key < curves[2]->KeyGetCount(); ++key)
        EXPECT_EQ(curves[2]->KeyGetValue(key), GimbleAxis(node, 2)->KeyGetValue(key));
}

TEST_F(CurveNodeTest, GimbleKillerRefusesWhatIsNotThreeRotationCurves)
{
    KFCurveFilterGimbleKiller filter;
    CurveNodePtr two(KFCurveNode::Create("R", KFCurveNodeTypes::LclRotation, KFCurveNodeLayerType::EulerRotation));
    two->AddChild(KeyedLeaf("X", {{0.0, 0.0f}}));
    two->AddChild(KeyedLeaf("Y", {{0.0, 0.0f}}));
    EXPECT_FALSE(filter.Apply(two.get(), true));
    EXPECT_EQ(std::string(filter.GetStatus().GetErrorText()), "CurveNode does not have 3 childs");

    CurveNodePtr plain = GimbleRotationNode({0.0, 1.0}, {ZevVector4(0, 0, 0), ZevVector4(0, 0, 170)});
    // The three keyed children and the rotation type stay as they were, so the layer type alone
    // brings this refusal.
    plain->SetLayerType(KFCurveNodeLayerType::Additive);
    EXPECT_FALSE(filter.Apply(plain.get(), true));
    EXPECT_EQ(std::string(filter.GetStatus().GetErrorText()), "Not a Rotation node");
    // The keys are far enough apart to be filtered, so a count of 2 shows that the refusal
    // inserted nothing.
    EXPECT_EQ(GimbleAxis(plain, 2)->KeyGetCount(), 2);

    // The fourth entry repeats X just to make the count wrong.
    KFCurve* curves[4] = {GimbleAxis(plain, 0), GimbleAxis(plain, 1), GimbleAxis(plain, 2), GimbleAxis(plain, 0)};
    const std::string needThree = "Need 3 KFCurve to apply a gimble killer filter";
    EXPECT_FALSE(filter.Apply(curves, 4));
    EXPECT_EQ(std::string(filter.GetStatus().GetErrorText()), needThree);
    EXPECT_FALSE(filter.Apply(curves[0]));
    EXPECT_EQ(std::string(filter.GetStatus().GetErrorText()), needThree);
    EXPECT_EQ(filter.GetStatus().GetCode(), 1);

    // Child count and layer type are right here, which leaves the missing keys as the reason.
    CurveNodePtr keyless = GimbleRotationNode({}, {});
    EXPECT_FALSE(filter.Apply(keyless.get(), true));
    EXPECT_EQ(std::string(filter.GetStatus().GetErrorText()), "No keys");
}
