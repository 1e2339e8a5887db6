// A node's evaluation entry points: which evaluator answers, what a change
// makes stale, and chains deeper than any call stack.

#include "tests/scene/animation/layered_scene.h"

#include "scene/core/zev_manager.h"

using NodeEvaluationTest = LayeredSceneTest;

namespace {
// Queries before and after a change ask for this same time, so an answer held from the first one
// would show up as stale.
const ZevTime kTime(3000);
} // namespace

TEST_F(NodeEvaluationTest, EntryPointsReturnTheEvaluatorsResults)
{
    ZevNode* node = ZevNode::Create(scene, "node");
    node->LclTranslation.Set(ZevDouble3(1.0, 2.0, 3.0));
    node->LclRotation.Set(ZevDouble3(0.0, 90.0, 0.0));
    node->LclScaling.Set(ZevDouble3(2.0, 2.0, 2.0));
    EXPECT_EQ(node->GetAnimationEvaluator(), scene->GetAnimationEvaluator());
    EXPECT_TRUE(Near(node->EvaluateLocalTranslation(kTime), 1.0, 2.0, 3.0));
    EXPECT_TRUE(Near(node->EvaluateLocalRotation(kTime), 0.0, 90.0, 0.0));
    EXPECT_TRUE(Near(node->EvaluateLocalScaling(kTime), 2.0, 2.0, 2.0));
    // The node has no parent with a transform of its own, so its global and local matrices agree
    // and one expectation serves both.
    const ZevAffineMatrix expected(ZevVector4(1.0, 2.0, 3.0), ZevVector4(0.0, 90.0, 0.0), ZevVector4(2.0, 2.0, 2.0));
    EXPECT_EQ(node->EvaluateGlobalTransform(kTime).Compare(expected, 1e-12), 0);
    EXPECT_EQ(node->EvaluateLocalTransform(kTime).Compare(expected, 1e-12), 0);
}

TEST_F(NodeEvaluationTest, ASetValueIsSeenAtTheSameTimeWithoutForcing)
{
    ZevNode* node = ZevNode::Create(scene, "node");
    // This first evaluation matters: without it there would be no earlier result at kTime for the
    // change to make stale.
    const ZevAffineMatrix before = node->EvaluateGlobalTransform(kTime);
    node->LclTranslation.Set(ZevDouble3(4.0, 0.0, 0.0));
    const ZevAffineMatrix after = node->EvaluateGlobalTransform(kTime);
    EXPECT_TRUE(Near(before.GetTranslation(), 0.0, 0.0, 0.0));
    EXPECT_TRUE(Near(after.GetTranslation(), 4.0, 0.0, 0.0));
}

TEST_F(NodeEvaluationTest, AParentsChangeReachesEveryNodeBelowIt)
{
    ZevNode* root = ZevNode::Create(scene, "root");
    ZevNode* middle = ZevNode::Create(scene, "middle");
    ZevNode* leaf = ZevNode::Create(scene, "leaf");
    ZevNode* aside = ZevNode::Create(scene, "aside");
    root->AddChild(middle);
    middle->AddChild(leaf);
    root->AddChild(aside);
    EXPECT_TRUE(Near(leaf->EvaluateGlobalTransform(kTime).GetTranslation(), 0.0, 0.0, 0.0));
    // The result is discarded on purpose. It gives the second branch an evaluation from before the
    // root moves, so the check on it below also covers staleness.
    aside->EvaluateGlobalTransform(kTime);

    // One change on the root has to reach a grandchild and a child in another branch, with no call
    // on either of them.
    root->LclTranslation.Set(ZevDouble3(0.0, 7.0, 0.0));
    EXPECT_TRUE(Near(leaf->EvaluateGlobalTransform(kTime).GetTranslation(), 0.0, 7.0, 0.0));
    EXPECT_TRUE(Near(aside->EvaluateGlobalTransform(kTime).GetTranslation(), 0.0, 7.0, 0.0));

    // Moving a subtree under another parent makes it follow the new one.
    ZevNode* other = ZevNode::Create(scene, "other");
    other->LclTranslation.Set(ZevDouble3(1.0, 0.0, 0.0));
    // AddChild takes middle away from root by itself. The leaf loses root's y of 7 and gains
    // other's x of 1, which gives (1, 0, 0).
    other->AddChild(middle);
    EXPECT_TRUE(Near(leaf->EvaluateGlobalTransform(kTime).GetTranslation(), 1.0, 0.0, 0.0));
    // Once removed, middle has no parent at all. It does not fall back to root, so neither the 1
    // nor the 7 is left in the leaf's position.
    other->RemoveChild(middle);
    EXPECT_TRUE(Near(leaf->EvaluateGlobalTransform(kTime).GetTranslation(), 0.0, 0.0, 0.0));
}

TEST_F(NodeEvaluationTest, NodesOutsideAnySceneShareTheManagersDefaultEvaluator)
{
    ZevNode* a = ZevNode::Create(manager, "a");
    ZevNode* b = ZevNode::Create(manager, "b");
    // A node made with the manager instead of a scene has no scene evaluator to return, so the
    // manager's default one answers for it.
    ZevAnimEvaluator* evaluator = a->GetAnimationEvaluator();
    ASSERT_NE(evaluator, nullptr);
    EXPECT_EQ(evaluator, b->GetAnimationEvaluator());
    EXPECT_EQ(evaluator, manager->PeekDefaultAnimationEvaluator());
    EXPECT_NE(evaluator, scene->GetAnimationEvaluator());

    // Two values are set and read at one time, because a change must make results stale under the
    // default evaluator just as it does in a scene.
    a->LclTranslation.Set(ZevDouble3(0.0, 0.0, 2.0));
    EXPECT_TRUE(Near(a->EvaluateGlobalTransform(kTime).GetTranslation(), 0.0, 0.0, 2.0));
    a->LclTranslation.Set(ZevDouble3(0.0, 0.0, 3.0));
    EXPECT_TRUE(Near(a->EvaluateGlobalTransform(kTime).GetTranslation(), 0.0, 0.0, 3.0));
}

TEST_F(NodeEvaluationTest, AResultIsACopyThatLaterEvaluationsLeaveAlone)
{
    ZevNode* node = ZevNode::Create(scene, "node");
    node->LclTranslation.Set(ZevDouble3(1.0, 0.0, 0.0));
    const ZevAffineMatrix kept = node->EvaluateGlobalTransform(kTime);
    node->LclTranslation.Set(ZevDouble3(2.0, 0.0, 0.0));
    // Same node and same time as the kept result, so storage shared with the evaluator would now
    // hold 2 instead of 1.
    node->EvaluateGlobalTransform(kTime);
    EXPECT_TRUE(Near(kept.GetTranslation(), 1.0, 0.0, 0.0));
}

TEST_F(NodeEvaluationTest, AHundredThousandDeepChainEvaluatesWithoutRecursion)
{
    // This counts the top node too. The loop starts at 1 and adds 99999 links, each 1 along x from
    // its parent, so the leaf ends at x = 99999, which is kDepth - 1.
    constexpr int kDepth = 100000;
    ZevNode* top = ZevNode::Create(scene, "top");
    ZevNode* leaf = top;
    for (int i = 1; i < kDepth; ++i) {
        ZevNode* next = ZevNode::Create(scene, "n");
        next->LclTranslation.Set(ZevDouble3(1.0, 0.0, 0.0));
        leaf->AddChild(next);
        leaf = next;
    }
    // The leaf first: every ancestor is stale.
    EXPECT_TRUE(Near(leaf->EvaluateGlobalTransform(kTime).GetTranslation(), kDepth - 1.0, 0.0, 0.0));
    // A change at the top reaches the leaf without walking up at query time.
    top->LclTranslation.Set(ZevDouble3(0.0, 5.0, 0.0));
    // The top's y of 5 is added to the x summed along the chain, which the change leaves as it
    // was.
    EXPECT_TRUE(Near(leaf->EvaluateGlobalTransform(kTime).GetTranslation(), kDepth - 1.0, 5.0, 0.0));
    // A time not asked for before needs its own pass over the chain. Nothing is animated, so the
    // position is the same.
    EXPECT_TRUE(Near(leaf->EvaluateGlobalTransform(ZevTime(1)).GetTranslation(), kDepth - 1.0, 5.0, 0.0));
}

TEST_F(NodeEvaluationTest, QuaternionInterpolationReachesTheBaseLayerRotationOfEveryTake)
{
    ZevNode* node = ZevNode::Create(scene, "node");
    ZevAnimLayer* base = AddLayer("base");
    ZevAnimLayer* top = AddLayer("top");
    ZevAnimStack* second = ZevAnimStack::Create(scene, "second");
    ZevAnimLayer* secondBase = ZevAnimLayer::Create(scene, "second base");
    // Connecting the layer to the second stack makes it that take's base layer, apart from the two
    // layers added above.
    second->ConnectMember(secondBase);
    ZevAnimCurveNode* first = Animate(node->LclRotation, base, 0.0, 0.0, 0.0);
    ZevAnimCurveNode* upper = Animate(node->LclRotation, top, 0.0, 0.0, 0.0);
    ZevAnimCurveNode* other = Animate(node->LclRotation, secondBase, 0.0, 0.0, 0.0);
    ASSERT_TRUE(first && upper && other);

    node->UpdatePivotsAndLimitsFromProperties();
    // Baseline with the property still at its default, so the 2 expected further down can come
    // from nothing but the property.
    EXPECT_EQ(first->GetQuaternionInterpolation(), 0);
    node->QuaternionInterpolate.Set(2);
    // This call carries the property's value on to the curve nodes. Both takes are expected to
    // change, but in the first take the layer above the base keeps 0.
    node->UpdatePivotsAndLimitsFromProperties();
    EXPECT_EQ(first->GetQuaternionInterpolation(), 2);
    EXPECT_EQ(other->GetQuaternionInterpolation(), 2);
    EXPECT_EQ(upper->GetQuaternionInterpolation(), 0);
    // A mode the curve node does not know is refused there.
    node->QuaternionInterpolate.Set(65539);
    node->UpdatePivotsAndLimitsFromProperties();
    // The refused mode leaves the 2 from the earlier pass in place; it does not put the curve node
    // back to 0.
    EXPECT_EQ(first->GetQuaternionInterpolation(), 2);
}

TEST_F(NodeEvaluationTest, PivotsAndTargetsChangedOutsideThePropertiesAreSeenToo)
{
    ZevNode* parent = ZevNode::Create(scene, "parent");
    ZevNode* child = ZevNode::Create(scene, "child");
    parent->AddChild(child);
    child->LclTranslation.Set(ZevDouble3(2.0, 0.0, 0.0));
    parent->LclRotation.Set(ZevDouble3(0.0, 0.0, 90.0));
    // A quarter turn about z carries the child's offset (2, 0, 0) to (0, 2, 0).
    EXPECT_TRUE(Near(child->EvaluateGlobalTransform(kTime).GetTranslation(), 0.0, 2.0, 0.0, 1e-12));

    // Turning about (1, 0, 0) instead of the origin.
    parent->SetRotationPivot(0, ZevVector4(1.0, 0.0, 0.0));
    // Relative to the pivot the child is at (1, 0, 0). The quarter turn makes that (0, 1, 0), and
    // adding the pivot back gives (1, 1, 0).
    EXPECT_TRUE(Near(child->EvaluateGlobalTransform(kTime).GetTranslation(), 1.0, 1.0, 0.0, 1e-12));
    // Another quarter turn before the rotation, counted once limits are on.
    parent->SetPreRotation(0, ZevVector4(0.0, 0.0, 90.0));
    parent->SetRotationActive(true);
    // Pre-rotation and rotation now make 180 degrees. The child's (1, 0, 0) from the pivot becomes
    // (-1, 0, 0), which puts it on the origin.
    EXPECT_TRUE(Near(child->EvaluateGlobalTransform(kTime).GetTranslation(), 0.0, 0.0, 0.0, 1e-12));

    ZevNode* target = ZevNode::Create(scene, "target");
    target->LclTranslation.Set(ZevDouble3(0.0, 0.0, 9.0));
    // Row 0 is the direction of the child's x axis, reversed by the half turn. Asking for the
    // target changes nothing while none is set.
    EXPECT_TRUE(Near(child->EvaluateGlobalTransform(kTime, 0, true).GetRow(0), -1.0, 0.0, 0.0, 1e-12));
    child->SetTarget(target);
    // The child is at the origin and the target at (0, 0, 9), so an x axis aimed at the target
    // points along +z.
    EXPECT_TRUE(Near(child->EvaluateGlobalTransform(kTime, 0, true).GetRow(0), 0.0, 0.0, 1.0, 1e-12));
}
