/*
 * Builds small trees of curve nodes and checks what they evaluate to, who owns an attached curve,
 * how uses are counted and how far setters and queries travel. A node reaches others as children,
 * through a reference or through the next node of a chain. Chains may be closed into a ring, so a
 * walk over them has to end by itself. The tests open such rings again before they destroy the
 * nodes.
 */
#include "scene/animation/kfcurve_node.h"

#include "tests/scene/animation/kfcurve_test_support.h"

using KFCurveNodeTest = KFCurveTest;

namespace {

// Keys sit at whole seconds with values 10, 20 and so on. With keys set to 0 the curve has only
// its default value to answer with.
KFCurveNode* LeafWithCurve(const char* name, float defaultValue, int keys)
{
    KFCurveNode* node = KFCurveNode::Create(name, ZevDataType());
    KFCurve* curve = KFCurve::Create();
    curve->SetValue(defaultValue);
    for (int i = 0; i < keys; ++i)
        AddKey(*curve, i, static_cast<float>(10 * (i + 1)));
    node->FCurveSet(curve, false);
    return node;
}

} // namespace

TEST_F(KFCurveNodeTest, ChildrenEvaluateOneValuePerChannel)
{
    KFCurveNode* root = KFCurveNode::Create("T", ZevDataType());
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetName(), "T");
    root->Add(LeafWithCurve("X", 1.0f, 2));
    root->Add(LeafWithCurve("Y", 2.0f, 0));
    root->Add(KFCurveNode::Create("Z", ZevDataType()));
    ASSERT_EQ(root->GetCount(), 3);
    EXPECT_EQ(root->Get(1)->GetParent(), root);
    EXPECT_EQ(root->Get(3), nullptr);
    EXPECT_EQ(root->GetChannelCount(), 3);

    double values[3] = {-1, -1, -1};
    // Halfway between X's keys (10 at 0 s, 20 at 1 s) gives 15, the keyless Y gives its default 2,
    // and Z, which has no curve, still fills its slot with 0. The array starts at -1 so that an
    // unwritten slot would show.
    EXPECT_EQ(root->Evaluate(values, Sec(0.5)), 3);
    EXPECT_NEAR(values[0], 15.0, 1e-5);
    EXPECT_EQ(values[1], 2.0);
    EXPECT_EQ(values[2], 0.0);

    // A node already placed, or an ancestor, is refused.
    EXPECT_EQ(root->Add(root->Get(0)), -1);
    EXPECT_EQ(root->Get(0)->Add(root), -1);
    root->Destroy();
}

TEST_F(KFCurveNodeTest, CurveAttachmentGivesBackOrDestroysThePrevious)
{
    KFCurveNode* node = LeafWithCurve("X", 0.0f, 1);
    KFCurve* first = node->FCurveGet();
    first->SetTag(7);
    int tag = 0;
    float color[3] = {};
    ASSERT_TRUE(node->GetCurveTagAndColor(tag, color));
    EXPECT_EQ(tag, 7);
    EXPECT_EQ(color[0], 1.0f);

    KFCurve* second = KFCurve::Create();
    EXPECT_EQ(node->FCurveSet(second, false), first);
    // Attaching the curve that is already there returns null, so a caller that destroys whatever
    // it gets back does not destroy the attached curve.
    EXPECT_EQ(node->FCurveSet(second, false), nullptr);
    EXPECT_EQ(node->FCurveGet(), second);
    const int live = KFCurve::GetLiveAttributeCount();
    // With false as second argument the replaced curve was handed back, so the test has to destroy
    // it.
    first->Destroy();
    EXPECT_LE(KFCurve::GetLiveAttributeCount(), live);

    // With true the node disposes of the old curve itself and returns null; second must not be
    // used from here on.
    EXPECT_EQ(node->FCurveSet(nullptr, true), nullptr);
    EXPECT_FALSE(node->GetCurveTagAndColor(tag, color));
    node->Destroy();
}

TEST_F(KFCurveNodeTest, ReferencesCountUsesAndSettersReachChildrenAndChains)
{
    KFCurveNode* shared = KFCurveNode::Create("Shared", ZevDataType());
    KFCurveNode* a = KFCurveNode::Create("A", ZevDataType());
    KFCurveNode* b = KFCurveNode::Create("B", ZevDataType());
    a->SetReference(shared);
    b->SetReference(shared);
    // One use belongs to the creator and one to each of the two nodes that refer to it.
    EXPECT_EQ(shared->GetUseCount(), 3);
    a->SetReference(nullptr);
    EXPECT_EQ(shared->GetUseCount(), 2);

    a->Add(KFCurveNode::Create("X", ZevDataType()));
    a->SetQuaternionInterpolation(3);
    EXPECT_TRUE(a->IsChanged());
    EXPECT_EQ(a->Get(0)->GetQuaternionInterpolation(), 3);

    a->SetNext(b);
    // This closes a ring, a to b to a. The rotation order must reach b and the walk must still
    // stop when it is back at a.
    b->SetNext(a);
    a->SetRotationOrder(4);
    EXPECT_EQ(b->GetRotationOrder(), 4);
    b->SetNext(nullptr);

    a->Destroy();
    b->Destroy();
    // The creator's use remains.
    EXPECT_EQ(shared->GetUseCount(), 1);
    shared->Destroy();
}

TEST_F(KFCurveNodeTest, AllKeysMatchInterpolationNeedsKeysAndAMatchEverywhere)
{
    KFCurveNode* root = KFCurveNode::Create("root", ZevDataType());
    EXPECT_EQ(root->GetLayerType(), 0);
    EXPECT_FALSE(root->AllKeysMatchInterpolation(KFCurveKeyFlag::Constant));
    root->Add(LeafWithCurve("a", 0.0f, 0));
    // A curve without keys gives no match by itself, yet below it does not spoil the match of its
    // sibling either.
    EXPECT_FALSE(root->AllKeysMatchInterpolation(KFCurveKeyFlag::Constant));
    KFCurveNode* stepped = LeafWithCurve("b", 0.0f, 3);
    stepped->FCurveGet()->KeySetInterpolationAll(false, KFCurveKeyFlag::Constant);
    root->Add(stepped);
    EXPECT_TRUE(root->AllKeysMatchInterpolation(KFCurveKeyFlag::Constant));
    // The argument is a mask: a key matches when its interpolation is one of the given flags.
    EXPECT_TRUE(root->AllKeysMatchInterpolation(KFCurveKeyFlag::Constant | KFCurveKeyFlag::Linear));
    stepped->FCurveGet()->KeySetInterpolation(1, KFCurveKeyFlag::Linear);
    EXPECT_FALSE(root->AllKeysMatchInterpolation(KFCurveKeyFlag::Constant));

    // Chained nodes count only when asked for.
    KFCurveNode* chained = LeafWithCurve("c", 0.0f, 1);
    chained->FCurveGet()->KeySetInterpolation(0, KFCurveKeyFlag::Cubic);
    root->SetNext(chained);
    // The ring makes the chained query below prove that it ends as well as that it finds the cubic
    // key.
    chained->SetNext(root);
    EXPECT_TRUE(root->AllKeysMatchInterpolation(KFCurveKeyFlag::Linear | KFCurveKeyFlag::Constant, false));
    EXPECT_FALSE(root->AllKeysMatchInterpolation(KFCurveKeyFlag::Linear | KFCurveKeyFlag::Constant, true));
    root->SetNext(nullptr);
    chained->SetNext(nullptr);
    chained->Destroy();
    root->Destroy();
}
