/*
 * Checks the conversion that folds a node's pivots, offsets and pre-rotation into its plain
 * translation, rotation and scaling, along with animation curves and mesh points. The tests write
 * to the source pivot set, convert, and then compare values or the position of a child, which must
 * not move. Some call ResetPivotSetAndConvertAnimation on a node, others
 * ConvertPivotAnimationRecursive with a null stack and the destination set. The last test covers a
 * related step that moves the rotation pivot to the node's origin.
 */
#include <gtest/gtest.h>

#include "scene_test_world.h"

#include "scene/animation/kfcurve.h"
#include "scene/animation/kfcurve_key.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/geometry/zev_mesh.h"

#include <cmath>

namespace {

class PivotConversionTest : public SceneTest {
protected:
    // Compares x, y and z one by one and ignores the fourth component. The limit itself is
    // allowed, so a tolerance of 0.0 asks for exact equality.
    static bool Near(const ZevVector4& v, double x, double y, double z, double tolerance = 1e-6)
    {
        return std::fabs(v[0] - x) <= tolerance && std::fabs(v[1] - y) <= tolerance && std::fabs(v[2] - z) <= tolerance;
    }
    static bool Near(const ZevDouble3& v, double x, double y, double z, double tolerance = 1e-6)
    {
        return Near(ZevVector4(v[0], v[1], v[2]), x, y, z, tolerance);
    }
    static ZevVector4 GlobalPosition(ZevNode* node)
    {
        // The last argument forces a new evaluation, so a matrix held from before the conversion
        // cannot answer for the one after it.
        return node->EvaluateGlobalTransform(ZevTime(ZevTime::kInfinite), 0, false, true).GetTranslation();
    }
};

TEST_F(PivotConversionTest, TreeWithoutPivotsOnlyHasItsSetsReset)
{
    ZevNode* top = SceneNode("top");
    top->LclTranslation.Set(ZevDouble3(1.0, 2.0, 3.0));
    top->LclRotation.Set(ZevDouble3(10.0, 20.0, 30.0));
    ZevNode* child = SceneNode("child", top);
    child->LclScaling.Set(ZevDouble3(2.0, 2.0, 2.0));
    child->SetPivotState(ZevNode::kSourcePivot, 1);

    top->ResetPivotSetAndConvertAnimation();

    // Zero tolerance: with nothing to fold in, the values must stay exactly as they were, not be
    // taken apart and rebuilt with rounding.
    EXPECT_TRUE(Near(top->LclTranslation.Get(), 1.0, 2.0, 3.0, 0.0));
    EXPECT_TRUE(Near(top->LclRotation.Get(), 10.0, 20.0, 30.0, 0.0));
    EXPECT_TRUE(Near(child->LclScaling.Get(), 2.0, 2.0, 2.0, 0.0));
    int state = -1;
    child->GetPivotState(ZevNode::kSourcePivot, state);
    // A new node's set reads state 1, so a 0 here shows that the call reached the child as well.
    EXPECT_EQ(state, 0);
}

TEST_F(PivotConversionTest, RotationOffsetMovesIntoTheTranslation)
{
    ZevNode* top = SceneNode("top");
    top->LclTranslation.Set(ZevDouble3(10.0, 0.0, 0.0));
    top->SetRotationOffset(ZevNode::kSourcePivot, ZevVector4(1.0, 2.0, 3.0));

    top->ResetPivotSetAndConvertAnimation();

    // The offset is added to the translation, 10 + 1, 0 + 2 and 0 + 3, and is then cleared so that
    // it does not count twice.
    EXPECT_TRUE(Near(top->LclTranslation.Get(), 11.0, 2.0, 3.0));
    EXPECT_TRUE(Near(top->GetRotationOffset(ZevNode::kSourcePivot), 0.0, 0.0, 0.0));
}

TEST_F(PivotConversionTest, RotationOffsetMovesEveryTranslationKey)
{
    ZevAnimLayer* layer = AddTake();
    ZevNode* top = SceneNode("top");
    top->SetRotationOffset(ZevNode::kSourcePivot, ZevVector4(1.0, 2.0, 3.0));
    ZevAnimCurveNode* translation = top->LclTranslation.GetCurveNode(layer, true);
    // Three cases in one curve node: x gets a curve with keys, y a plain channel value of 5, and z
    // keeps 0.
    translation->SetChannelValue(1, 5.0);
    ZevAnimCurve* x = translation->CreateCurve(translation->GetName(), 0u);
    for (int64_t time : {int64_t(0), int64_t(1000000)}) {
        const int index = x->KeyAdd(ZevTime(time));
        x->KeySetValue(index, time == 0 ? 4.0f : 8.0f);
        x->KeySetInterpolation(index, KFCurveKeyFlag::Linear);
    }

    top->ResetPivotSetAndConvertAnimation();

    // Still two keys: the curve is shifted in place and not sampled again. Their values go from 4
    // to 5 and from 8 to 9.
    ASSERT_EQ(x->KeyGetCount(), 2);
    EXPECT_FLOAT_EQ(x->KeyGetValue(0), 5.0f);
    EXPECT_FLOAT_EQ(x->KeyGetValue(1), 9.0f);
    // Channels without a curve take the offset in their own value, 5 + 2 for y and 0 + 3 for z.
    EXPECT_NEAR(translation->GetChannelValue(1, 0.0f), 7.0, 1e-6);
    EXPECT_NEAR(translation->GetChannelValue(2, 0.0f), 3.0, 1e-6);
}

// A curve that lost all its keys (a constant channel of a motion file)
// still plays the channel, by its default value: the offset moves that, and
// the node ends where the offset put it, in either pivot set.
TEST_F(PivotConversionTest, RotationOffsetMovesACurveWithoutKeys)
{
    ZevAnimLayer* layer = AddTake();
    ZevNode* top = SceneNode("top");
    top->SetRotationOffset(ZevNode::kSourcePivot, ZevVector4(1.0, 2.0, 3.0));
    ZevAnimCurveNode* translation = top->LclTranslation.GetCurveNode(layer, true);
    ZevAnimCurve* curves[3];
    for (unsigned int axis = 0; axis < 3; ++axis) {
        translation->SetChannelValue(static_cast<int>(axis), 0.5);
        curves[axis] = translation->CreateCurve(translation->GetName(), axis);
        // The channel and its curve both hold 0.5, but without keys it is the curve's own value
        // that plays, so that is the one checked after the conversion.
        curves[axis]->GetKFCurve()->SetValue(0.5f);
    }
    ZevNode* child = SceneNode("child", top);
    child->LclTranslation.Set(ZevDouble3(0.0, 1.0, 0.0));
    // The pivot set is a parameter because the position is compared in both sets after the
    // conversion.
    const auto playedAt = [child](int set) {
        return child->EvaluateGlobalTransform(ZevTime(0), set, false, true).GetTranslation();
    };
    const ZevVector4 before = playedAt(ZevNode::kSourcePivot);
    // Channel value plus offset, plus the child's own 1 in y: 0.5 + 1, 0.5 + 2 + 1 and 0.5 + 3.
    ASSERT_TRUE(Near(before, 1.5, 3.5, 3.5));

    top->ResetPivotSetAndConvertAnimation();

    for (int axis = 0; axis < 3; ++axis) {
        ASSERT_EQ(curves[axis]->KeyGetCount(), 0);
        // The offset for an axis is its index plus 1, so the curves end at 1.5, 2.5 and 3.5.
        EXPECT_FLOAT_EQ(curves[axis]->GetKFCurve()->GetValue(), 0.5f + static_cast<float>(axis + 1)) << axis;
    }
    for (const int set : {ZevNode::kSourcePivot, ZevNode::kDestinationPivot})
        EXPECT_TRUE(Near(playedAt(set), before[0], before[1], before[2], 1e-6)) << set;
}

TEST_F(PivotConversionTest, PivotsAndPreRotationAreBakedKeepingTheLook)
{
    ZevNode* top = SceneNode("top");
    top->LclTranslation.Set(ZevDouble3(1.0, 2.0, 3.0));
    top->LclRotation.Set(ZevDouble3(0.0, 0.0, 30.0));
    top->LclScaling.Set(ZevDouble3(2.0, 2.0, 2.0));
    // Pre-rotation counts only while rotation is active. Without this line the 90 degrees would
    // have no part in the look to be kept.
    top->SetRotationActive(true);
    top->SetPreRotation(ZevNode::kSourcePivot, ZevVector4(0.0, 0.0, 90.0));
    top->SetRotationPivot(ZevNode::kSourcePivot, ZevVector4(1.0, 0.0, 0.0));
    top->SetScalingPivot(ZevNode::kSourcePivot, ZevVector4(0.0, 1.0, 0.0));
    ZevNode* child = SceneNode("child", top);
    // The child lies away from both pivots, so losing a pivot or the 120 degrees of combined turn
    // would visibly move it.
    child->LclTranslation.Set(ZevDouble3(2.0, 0.0, 1.0));
    const ZevVector4 before = GlobalPosition(child);

    top->ResetPivotSetAndConvertAnimation();

    EXPECT_TRUE(Near(top->GetPreRotation(ZevNode::kSourcePivot), 0.0, 0.0, 0.0));
    EXPECT_TRUE(Near(top->GetRotationPivot(ZevNode::kSourcePivot), 0.0, 0.0, 0.0));
    // The pivots read zero by now, so the child can keep its place only if their effect went into
    // the node's own transform.
    EXPECT_TRUE(Near(GlobalPosition(child), before[0], before[1], before[2], 1e-4));
}

TEST_F(PivotConversionTest, InactiveRotationKeepsPreRotationOutOfTheConversion)
{
    ZevNode* top = SceneNode("top");
    top->LclRotation.Set(ZevDouble3(0.0, 0.0, 30.0));
    top->SetRotationActive(false);
    top->SetPreRotation(ZevNode::kSourcePivot, ZevVector4(0.0, 0.0, 90.0));

    top->ConvertPivotAnimationRecursive(nullptr, ZevNode::kDestinationPivot);

    // Had the inactive pre-rotation been folded in, the z angle would have become 120 instead of
    // staying at 30.
    EXPECT_TRUE(Near(top->LclRotation.Get(), 0.0, 0.0, 30.0, 0.0));
}

TEST_F(PivotConversionTest, SharedGeometryIsConvertedOnce)
{
    ZevMesh* mesh = ZevMesh::Create(scene, "mesh");
    mesh->InitControlPoints(1);
    mesh->SetControlPointAt(ZevVector4(1.0, 0.0, 0.0, 1.0), 0);
    for (const char* name : {"first", "second"}) {
        ZevNode* node = SceneNode(name);
        node->SetNodeAttribute(mesh);
        node->SetGeometricTranslation(ZevNode::kSourcePivot, ZevVector4(5.0, 0.0, 0.0));
        // State 0 is set by hand before the direct call to ConvertPivotAnimationRecursive; the
        // tests that go through ResetPivotSetAndConvertAnimation do not need this step.
        node->SetPivotState(ZevNode::kSourcePivot, 0);
    }

    scene->GetRootNode()->ConvertPivotAnimationRecursive(nullptr, ZevNode::kDestinationPivot);

    // Both nodes carry the offset of 5 and share the mesh. Converted once, the point goes from 1
    // to 6; once per node would give 11.
    EXPECT_TRUE(Near(mesh->GetControlPointAt(0), 6.0, 0.0, 0.0));
}

TEST_F(PivotConversionTest, NodeOutsideAnySceneConvertsWithoutStacks)
{
    // This node belongs to no scene, so there are no animation stacks to go through and just the
    // plain values are converted: 1 + 1, 1 + 2 and 1 + 3.
    ZevNode* loose = Node("loose");
    loose->LclTranslation.Set(ZevDouble3(1.0, 1.0, 1.0));
    loose->SetRotationOffset(ZevNode::kSourcePivot, ZevVector4(1.0, 2.0, 3.0));
    loose->SetPivotState(ZevNode::kSourcePivot, 0);

    loose->ConvertPivotAnimationRecursive(nullptr, ZevNode::kDestinationPivot);

    EXPECT_TRUE(Near(loose->LclTranslation.Get(), 2.0, 3.0, 4.0));
}

TEST_F(PivotConversionTest, RotationPivotBecomesTheCenter)
{
    ZevNode* top = SceneNode("top");
    top->SetRotationPivot(ZevNode::kSourcePivot, ZevVector4(1.0, 2.0, 3.0));
    ZevNode* child = SceneNode("child", top);

    // Called on the scene's root, so the change has to reach both the node with the pivot and its
    // child.
    scene->GetRootNode()->SetRotationPivotAsCenterRecursive();

    EXPECT_TRUE(Near(top->GetRotationPivot(ZevNode::kSourcePivot), 0.0, 0.0, 0.0));
    // The old pivot becomes an offset that moves the node's frame. Geometry and scaling pivot take
    // the opposite shift, so they stay at the same place in space.
    EXPECT_TRUE(Near(top->GetRotationOffset(ZevNode::kSourcePivot), 1.0, 2.0, 3.0));
    EXPECT_TRUE(Near(top->GetGeometricTranslation(ZevNode::kSourcePivot), -1.0, -2.0, -3.0));
    EXPECT_TRUE(Near(top->GetScalingPivot(ZevNode::kSourcePivot), -1.0, -2.0, -3.0));
    // The child's offset makes up for the moved parent frame.
    EXPECT_TRUE(Near(child->GetRotationOffset(ZevNode::kSourcePivot), -1.0, -2.0, -3.0));
}

} // namespace
