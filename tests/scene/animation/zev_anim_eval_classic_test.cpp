// The classic evaluator: layer blending of node transforms and property
// values, limits, the parent chain, look-at targets and pivot sets.

#include "tests/scene/animation/layered_scene.h"

#include "scene/core/zev_property_flags.h"
#include "scene/model/zev_axis_system.h"
#include "scene/model/zev_global_settings.h"

using AnimEvalClassicTest = LayeredSceneTest;

namespace {
// Builds small scenes of nodes, layers and curve nodes and compares what the scene's evaluator
// returns with values worked out by hand. Static property values come first, then layers are
// blended over them, limits clamp the blend, and the result runs through pivots, the parent chain
// and look-at targets into a global matrix. Most queries use one shared time, and the evaluator
// keeps its result for a node and time. A test that changes an input the cached result does not
// follow must therefore pass true as the last argument to force a fresh evaluation.
const ZevTime kTime(1000);
} // namespace

TEST_F(AnimEvalClassicTest, ChildTakesItsParentsTranslationAndScaling)
{
    ZevNode* parent = ZevNode::Create(scene, "parent");
    ZevNode* child = ZevNode::Create(scene, "child");
    parent->AddChild(child);
    parent->LclTranslation.Set(ZevDouble3(0.0, 0.0, 5.0));
    parent->LclScaling.Set(ZevDouble3(2.0, 2.0, 2.0));
    child->LclTranslation.Set(ZevDouble3(1.0, 0.0, 0.0));

    ZevAnimEvaluator* evaluator = scene->GetAnimationEvaluator();
    // The parent's scaling stretches the child's offset before the parent's translation is added:
    // 2 * 1 + 0 on X and 2 * 0 + 5 on Z give (2, 0, 5). The local transform checked below must
    // stay free of the parent and keep its 1 on X.
    const ZevAffineMatrix global = evaluator->GetNodeGlobalTransform(child, kTime);
    EXPECT_TRUE(Near(global.GetTranslation(), 2.0, 0.0, 5.0));
    EXPECT_TRUE(Near(global.GetScaling(), 2.0, 2.0, 2.0));
    EXPECT_TRUE(Near(evaluator->GetNodeLocalTransform(child, kTime).GetTranslation(), 1.0, 0.0, 0.0));
}

TEST_F(AnimEvalClassicTest, GlobalIsTheParentsGlobalTimesTheLocalTransform)
{
    ZevNode* parent = ZevNode::Create(scene, "parent");
    ZevNode* child = ZevNode::Create(scene, "child");
    parent->AddChild(child);
    parent->LclTranslation.Set(ZevDouble3(1.0, 2.0, 3.0));
    parent->LclRotation.Set(ZevDouble3(0.0, 0.0, 90.0));
    child->LclTranslation.Set(ZevDouble3(1.0, 0.0, 0.0));
    child->LclRotation.Set(ZevDouble3(90.0, 0.0, 0.0));

    ZevAnimEvaluator* evaluator = scene->GetAnimationEvaluator();
    const ZevAffineMatrix parentGlobal = evaluator->GetNodeGlobalTransform(parent, kTime);
    const ZevAffineMatrix local(ZevVector4(1.0, 0.0, 0.0), ZevVector4(90.0, 0.0, 0.0), ZevVector4(1.0, 1.0, 1.0));
    // The parent stands on the left; matrix products do not commute, so swapping the factors would
    // turn the parent's offset by the child's rotation. Compare returns 0 when the matrices agree
    // within the tolerance.
    const ZevAffineMatrix expected = parentGlobal * local;
    const ZevAffineMatrix global = evaluator->GetNodeGlobalTransform(child, kTime);
    EXPECT_EQ(global.Compare(expected, 1e-9), 0);
    // The child's origin: one unit along the parent's rotated X axis.
    EXPECT_TRUE(Near(global.GetTranslation(), 1.0, 3.0, 3.0));
}

TEST_F(AnimEvalClassicTest, WithoutAStackOrAtTheInfiniteTimeStaticValuesAreUsed)
{
    ZevNode* node = ZevNode::Create(scene, "node");
    node->LclTranslation.Set(ZevDouble3(1.0, 2.0, 3.0));
    ZevAnimEvaluator* evaluator = scene->GetAnimationEvaluator();
    EXPECT_TRUE(Near(evaluator->GetNodeLocalTranslation(node, kTime), 1.0, 2.0, 3.0));

    ZevAnimLayer* layer = AddLayer("base");
    Animate(node->LclTranslation, layer, 7.0, 8.0, 9.0);
    // The same time was evaluated above while no layer existed, so the last argument forces a new
    // evaluation. The layer's 7, 8, 9 then replace the static values rather than adding to them.
    EXPECT_TRUE(Near(evaluator->GetNodeLocalTranslation(node, kTime, 0, false, true), 7.0, 8.0, 9.0));
    // The infinite time means "no animation": the static 1, 2, 3 come back although the layer
    // still drives the property.
    EXPECT_TRUE(Near(evaluator->GetNodeLocalTranslation(node, ZevTime(ZevTime::kInfinite)), 1.0, 2.0, 3.0));
}

TEST_F(AnimEvalClassicTest, LayersBlendByModeAndWeight)
{
    // With base 2 and second layer 10: mode 0 adds the weighted value, 2 + 10 * 0.5 = 7; mode 1
    // drops what lies below and still weights its own, 10 * 0.5 = 5 with or without a base; mode 2
    // mixes both, 2 * 0.75 + 10 * 0.25 = 4.
    struct Case {
        const char* what;
        double weight;
        int mode;
        bool baseAnimated;
        double expected;
    };
    // Base value 2 when animated there; the second layer gives 10.
    const Case cases[] = {
        {"second layer only, additive", 30.0, 0, false, 3.0},
        {"additive on the base", 50.0, 0, true, 7.0},
        {"override at 50", 50.0, 1, false, 5.0},
        {"override at 50 over a base", 50.0, 1, true, 5.0},
        {"pass-through at 25", 25.0, 2, true, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilds the scene for each case; otherwise the layers added by earlier cases would join
        // the blend. Pointers from the previous round are dead after this, which is why the node
        // and layers are created inside the loop.
        TearDown();
        SetUp();
        ZevNode* node = ZevNode::Create(scene, "node");
        // The static 100 is a marker: once a layer animates the property it must not enter the
        // blend, and a leak would show in every expected value.
        node->LclTranslation.Set(ZevDouble3(100.0, 100.0, 100.0));
        ZevAnimLayer* base = AddLayer("base");
        ZevAnimLayer* top = AddLayer("top", c.weight, c.mode);
        if (c.baseAnimated)
            Animate(node->LclTranslation, base, 2.0, 2.0, 2.0);
        else
            Animate(node->LclRotation, base, 0.0, 0.0, 0.0); // the base layer has a member
        Animate(node->LclTranslation, top, 10.0, 10.0, 10.0);
        const ZevVector4 t = scene->GetAnimationEvaluator()->GetNodeLocalTranslation(node, kTime);
        EXPECT_TRUE(Near(t, c.expected, c.expected, c.expected)) << t[0];
    }
}

TEST_F(AnimEvalClassicTest, MutedAndEmptyLayersContributeNothing)
{
    ZevNode* node = ZevNode::Create(scene, "node");
    ZevAnimLayer* base = AddLayer("base");
    ZevAnimLayer* muted = AddLayer("muted");
    AddLayer("empty");
    Animate(node->LclTranslation, base, 1.0, 1.0, 1.0);
    Animate(node->LclTranslation, muted, 5.0, 5.0, 5.0);
    // Were the muted layer still counted, the additive blend would give 1 + 5 = 6. The layer
    // without members must neither change the result nor stop the evaluation.
    muted->Mute.Set(true);
    EXPECT_TRUE(Near(scene->GetAnimationEvaluator()->GetNodeLocalTranslation(node, kTime), 1.0, 1.0, 1.0));
}

TEST_F(AnimEvalClassicTest, ScalesMultiplyAcrossLayersAndLoseTheirSign)
{
    ZevNode* node = ZevNode::Create(scene, "node");
    ZevAnimLayer* base = AddLayer("base");
    ZevAnimLayer* top = AddLayer("top");
    Animate(node->LclScaling, base, 2.0, -2.0, 2.0);
    Animate(node->LclScaling, top, 3.0, 3.0, 3.0);
    // Scaling multiplies across layers by default: 2 * 3 = 6 on X, and -2 * 3 = -6 on Y, which
    // comes back as 6 because the sign is dropped.
    EXPECT_TRUE(Near(scene->GetAnimationEvaluator()->GetNodeLocalScaling(node, kTime), 6.0, 6.0, 6.0));

    // Mode 1 adds the scales instead: 2 + 3 = 5 and -2 + 3 = 1. The 1 on Y shows that the base
    // value enters the sum with its sign, since 2 + 3 would have given 5.
    top->ScaleAccumulationMode.Set(1);
    EXPECT_TRUE(Near(scene->GetAnimationEvaluator()->GetNodeLocalScaling(node, kTime, 0, false, true), 5.0, 1.0, 5.0));
}

TEST_F(AnimEvalClassicTest, RotationsBlendAsQuaternionsByLayerAndAsNumbersByChannel)
{
    ZevNode* node = ZevNode::Create(scene, "node");
    ZevAnimLayer* base = AddLayer("base");
    ZevAnimLayer* top = AddLayer("top", 50.0, 0);
    Animate(node->LclRotation, base, 0.0, 0.0, 30.0);
    Animate(node->LclRotation, top, 0.0, 0.0, 40.0);
    ZevAnimEvaluator* evaluator = scene->GetAnimationEvaluator();
    // About one shared axis, the half-weighted quaternion is the same as half the angle: 30 + 40 *
    // 0.5 = 50.
    EXPECT_TRUE(Near(evaluator->GetNodeLocalRotation(node, kTime), 0.0, 0.0, 50.0, 1e-6));

    // About different axes the quaternion path is not the sum of angles.
    Animate(node->LclRotation, base, 90.0, 0.0, 0.0);
    top->Weight.Set(100.0);
    Animate(node->LclRotation, top, 0.0, 90.0, 0.0);
    // The curve values changed at a time that is already evaluated, so the query is forced.
    const ZevVector4 byLayer = evaluator->GetNodeLocalRotation(node, kTime, 0, false, true);
    ZevAffineMatrix expected;
    // The lower layer's rotation is the left factor and the upper layer's the right one; the
    // reverse order gives another orientation. The comparison is made on matrices because
    // different angle triples can describe the same rotation.
    expected.SetQuaternionOnly(ZevQuaternion(ZevVector4(1.0, 0.0, 0.0), 90.0) *
                               ZevQuaternion(ZevVector4(0.0, 1.0, 0.0), 90.0));
    ZevAffineMatrix got;
    got.SetRotationOnly(byLayer);
    EXPECT_EQ(got.Compare(expected, 1e-6), 0);

    // Mode 1 leaves quaternions aside and adds the angles channel by channel, 90 + 0, 0 + 90 and 0
    // + 0, so the result can be compared as plain numbers.
    top->RotationAccumulationMode.Set(1);
    EXPECT_TRUE(Near(evaluator->GetNodeLocalRotation(node, kTime, 0, false, true), 90.0, 90.0, 0.0));
}

TEST_F(AnimEvalClassicTest, KeyedCurvesAndAnAnimatedWeightFollowTheTime)
{
    ZevNode* node = ZevNode::Create(scene, "node");
    ZevAnimLayer* base = AddLayer("base");
    ZevAnimLayer* top = AddLayer("top");
    ZevAnimCurveNode* moving = Animate(node->LclTranslation, base, 0.0, 0.0, 0.0);
    ASSERT_NE(Key(moving, 0, {{0, 0.0f}, {100, 10.0f}}), nullptr);
    Animate(node->LclTranslation, top, 0.0, 4.0, 0.0);
    // The weight is a property like any other, so the layer can hold the curve node that drives
    // its own weight. The blend must therefore read the weight at the evaluated time, not its
    // static value.
    ZevAnimCurveNode* weight = Animate(top->Weight, top, 0.0);
    ASSERT_NE(Key(weight, 0, {{0, 0.0f}, {100, 100.0f}}), nullptr);

    ZevAnimEvaluator* evaluator = scene->GetAnimationEvaluator();
    // Halfway through the keys the base curve gives X = 5, and the top layer's weight is 50, so
    // its constant 4 on Y counts as 2. At time 100 the weight is full and Y reaches 4.
    EXPECT_TRUE(Near(evaluator->GetNodeLocalTranslation(node, ZevTime(50)), 5.0, 2.0, 0.0, 1e-5));
    EXPECT_TRUE(Near(evaluator->GetNodeLocalTranslation(node, ZevTime(100)), 10.0, 4.0, 0.0, 1e-5));
}

TEST_F(AnimEvalClassicTest, LimitsClampTheBlendedValues)
{
    ZevNode* node = ZevNode::Create(scene, "node");
    ZevAnimLayer* base = AddLayer("base");
    Animate(node->LclTranslation, base, -5.0, 5.0, 0.0);
    node->TranslationMin.Set(ZevDouble3(-1.0, 0.0, 0.0));
    node->TranslationMax.Set(ZevDouble3(0.0, 2.0, 0.0));
    // A bound takes effect only with its own axis flag. X is raised from -5 to the minimum -1 and
    // Y is lowered from 5 to the maximum 2, while the bounds set without a flag are ignored.
    node->TranslationMinX.Set(true);
    node->TranslationMaxY.Set(true);
    node->TranslationActive.Set(true);
    // Carries the limit properties over to the data used in evaluation; call it after the
    // properties are set and before the first query.
    node->UpdatePivotsAndLimitsFromProperties();
    ZevAnimEvaluator* evaluator = scene->GetAnimationEvaluator();
    EXPECT_TRUE(Near(evaluator->GetNodeLocalTranslation(node, kTime), -1.0, 2.0, 0.0));

    // Clearing the active flag alone releases the limits, although the bounds and axis flags stay
    // set. The change has to show at the same time with no second update call and no forced
    // evaluation.
    node->TranslationActive.Set(false);
    EXPECT_TRUE(Near(evaluator->GetNodeLocalTranslation(node, kTime), -5.0, 5.0, 0.0));
}

TEST_F(AnimEvalClassicTest, RotationLimitsInTheRotationSpaceComeBackAsPlainAngles)
{
    ZevNode* node = ZevNode::Create(scene, "node");
    node->LclRotation.Set(ZevDouble3(0.0, 0.0, 80.0));
    node->SetPreRotation(0, ZevVector4(0.0, 0.0, 30.0));
    node->SetUseRotationSpaceForLimitOnly(0, true);
    // The limit is measured after the pre-rotation, so 20 here allows plain angles up to 30 + 20 =
    // 50. Clamping the plain 80 directly would wrongly return 20.
    node->RotationMax.Set(ZevDouble3(0.0, 0.0, 20.0));
    node->RotationMaxZ.Set(true);
    node->RotationActive.Set(true);
    node->UpdatePivotsAndLimitsFromProperties();
    // In the rotation space 80 is 50 past the pre-rotation; limited to 20,
    // that is 50 again in plain angles.
    const ZevVector4 r = scene->GetAnimationEvaluator()->GetNodeLocalRotation(node, kTime);
    EXPECT_TRUE(Near(r, 0.0, 0.0, 50.0, 1e-6)) << r[2];
}

TEST_F(AnimEvalClassicTest, MoreThanFourChannelsNeverWriteOutsideTheVector)
{
    ZevNode* node = ZevNode::Create(scene, "node");
    ZevAnimLayer* base = AddLayer("base");
    ZevAnimCurveNode* curveNode = Animate(node->LclTranslation, base, 1.0, 2.0, 3.0);
    ASSERT_NE(curveNode, nullptr);
    for (const char* name : {"W", "V", "U"}) {
        // Created under the same parent property as the existing channels, so the curve node
        // counts the additions as channels four to six.
        ZevProperty extra = ZevProperty::Create(curveNode->GetChannel(0).GetParent(),
                                                ZevGetBuiltInDataType(ZevBuiltInDataType::Number), name);
        extra.Set(9.0);
    }
    ASSERT_EQ(curveNode->GetChannelsCount(), 6u);
    const ZevVector4 t = scene->GetAnimationEvaluator()->GetNodeLocalTranslation(node, kTime);
    EXPECT_TRUE(Near(t, 1.0, 2.0, 3.0));
    // The vector has four slots: the fourth channel lands in the last one, and the fifth and sixth
    // have nowhere to go and must be dropped.
    EXPECT_EQ(t[3], 9.0);
}

TEST_F(AnimEvalClassicTest, AimsTheXAxisAtTheTarget)
{
    ZevNode* node = ZevNode::Create(scene, "eye");
    ZevNode* target = ZevNode::Create(scene, "target");
    node->SetTarget(target);
    node->LclTranslation.Set(ZevDouble3(1.0, 1.0, 1.0));
    target->LclTranslation.Set(ZevDouble3(1.0, 1.0, 6.0));
    ZevAnimEvaluator* evaluator = scene->GetAnimationEvaluator();
    // The fourth argument turns on aiming. The target lies 5 units along Z from the node, so the X
    // axis in row 0 becomes (0, 0, 1), while row 1 keeps the up direction (0, 1, 0) and the node
    // stays in place.
    ZevAffineMatrix aimed = evaluator->GetNodeGlobalTransform(node, kTime, 0, true);
    EXPECT_TRUE(Near(aimed.GetRow(0), 0.0, 0.0, 1.0));
    EXPECT_TRUE(Near(aimed.GetRow(1), 0.0, 1.0, 0.0));
    EXPECT_TRUE(Near(aimed.GetTranslation(), 1.0, 1.0, 1.0));

    // Straight above with no up node: the fallback up (0, 0, 1).
    target->LclTranslation.Set(ZevDouble3(1.0, 9.0, 1.0));
    // Forced because what moved is the target, not the node being queried. The aim is now parallel
    // to the usual up (0, 1, 0), which leaves no sideways direction to build the axes from, hence
    // the fallback.
    aimed = evaluator->GetNodeGlobalTransform(node, kTime, 0, true, true);
    EXPECT_TRUE(Near(aimed.GetRow(0), 0.0, 1.0, 0.0));
    EXPECT_TRUE(Near(aimed.GetRow(1), 0.0, 0.0, 1.0));

    // Without target application the node keeps its own rotation.
    EXPECT_TRUE(evaluator->GetNodeGlobalTransform(node, kTime, 0, false, true).GetRotation().Length() < 1e-12);
}

TEST_F(AnimEvalClassicTest, AnUpNodeOrAConvertedAxisSystemSetsTheUpDirection)
{
    ZevNode* node = ZevNode::Create(scene, "eye");
    ZevNode* target = ZevNode::Create(scene, "target");
    node->SetTarget(target);
    target->LclTranslation.Set(ZevDouble3(5.0, 0.0, 0.0));
    ZevNode* up = ZevNode::Create(scene, "up");
    up->LclTranslation.Set(ZevDouble3(0.0, 0.0, 3.0));
    // The up node gives a position, not a direction: seen from the eye at the origin, (0, 0, 3)
    // means up along Z, so row 1 becomes (0, 0, 1).
    node->SetTargetUp(up);
    ZevAnimEvaluator* evaluator = scene->GetAnimationEvaluator();
    ZevAffineMatrix aimed = evaluator->GetNodeGlobalTransform(node, kTime, 0, true);
    EXPECT_TRUE(Near(aimed.GetRow(0), 1.0, 0.0, 0.0));
    EXPECT_TRUE(Near(aimed.GetRow(1), 0.0, 0.0, 1.0));

    // The up node would take precedence over the axis system, so it is removed first.
    node->SetTargetUp(nullptr);
    scene->GetGlobalSettings()->SetAxisSystem(ZevAxisSystem(ZevAxisSystem::eZUpFrontMinusYRightHanded));
    ZevAffineMatrix axes;
    scene->GetGlobalSettings()->GetAxisSystem().GetMatrix(axes);
    // With an identity conversion, the up direction would be the default Y and the check below
    // would prove nothing about the axis system.
    ASSERT_FALSE(axes.IsIdentity(1e-6));
    ZevVector4 expectedUp = axes.TransformPoint(ZevVector4(0.0, 1.0, 0.0));
    aimed = evaluator->GetNodeGlobalTransform(node, kTime, 0, true, true);
    EXPECT_TRUE(Near(aimed.GetRow(0), 1.0, 0.0, 0.0));
    // Row 1 has unit length, so its dot product with the expected up equals that vector's length
    // only when both point the same way.
    EXPECT_NEAR(aimed.GetRow(1).DotProduct(expectedUp), expectedUp.Length(), 1e-9);
}

TEST_F(AnimEvalClassicTest, TheDestinationSetIsUsedThenTheSourceSetRestored)
{
    ZevNode* node = ZevNode::Create(scene, "node");
    node->LclRotation.Set(ZevDouble3(0.0, 0.0, 90.0));
    node->LclTranslation.Set(ZevDouble3(0.0, 0.0, 0.0));
    node->SetRotationPivot(1, ZevVector4(1.0, 0.0, 0.0));
    ZevAnimEvaluator* evaluator = scene->GetAnimationEvaluator();
    // Turning about (1, 0, 0) moves the origin to (1, -1, 0).
    EXPECT_TRUE(Near(evaluator->GetNodeGlobalTransform(node, kTime, 1).GetTranslation(), 1.0, -1.0, 0.0));
    // Evaluating with set 1 works through the node's own transform data. The source set, which has
    // no rotation pivot, must be back in place afterwards, or later queries with set 0 would turn
    // about the wrong point.
    EXPECT_FALSE(node->GetTransformData().HasRPivot());
    EXPECT_TRUE(Near(evaluator->GetNodeGlobalTransform(node, kTime, 0, false, true).GetTranslation(), 0.0, 0.0, 0.0));
}

TEST_F(AnimEvalClassicTest, InheritTypesDecideHowAParentsScaleReachesARotatedChild)
{
    ZevNode* parent = ZevNode::Create(scene, "parent");
    ZevNode* child = ZevNode::Create(scene, "child");
    parent->AddChild(child);
    parent->LclScaling.Set(ZevDouble3(2.0, 1.0, 1.0));
    child->LclRotation.Set(ZevDouble3(0.0, 0.0, 90.0));
    struct Case {
        int inheritType;
        ZevVector4 xAxis;
        ZevVector4 yAxis;
    };
    // Rows 0 and 1 hold the child's axes in global space. Unscaled, the 90 degree turn sends X to
    // (0, 1, 0) and Y to (-1, 0, 0); the cases differ only in which of the two the parent's factor
    // 2 stretches, if either.
    const Case cases[] = {
        // RrSs: the parent's scale acts along the child's own axes.
        {0, ZevVector4(0.0, 2.0, 0.0), ZevVector4(-1.0, 0.0, 0.0)},
        // RSrs: the plain product, the parent's X stretched.
        {1, ZevVector4(0.0, 1.0, 0.0), ZevVector4(-2.0, 0.0, 0.0)},
        // Rrs: the parent's own scaling is not inherited.
        {2, ZevVector4(0.0, 1.0, 0.0), ZevVector4(-1.0, 0.0, 0.0)},
    };
    ZevAnimEvaluator* evaluator = scene->GetAnimationEvaluator();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inheritType);
        child->InheritType.Set(c.inheritType);
        // Not forced: a changed inherit type must show at the same time, or the second case would
        // get the first one's matrix.
        const ZevAffineMatrix global = evaluator->GetNodeGlobalTransform(child, kTime);
        EXPECT_TRUE(Near(global.GetRow(0), c.xAxis[0], c.xAxis[1], c.xAxis[2]));
        EXPECT_TRUE(Near(global.GetRow(1), c.yAxis[0], c.yAxis[1], c.yAxis[2]));
    }
}

TEST_F(AnimEvalClassicTest, PropertyValuesBlendEveryLayerWithItsWeight)
{
    ZevObject* holder = ZevObject::Create(scene, "holder");
    ZevProperty size = ZevProperty::Create(holder, ZevGetBuiltInDataType(ZevBuiltInDataType::Number), "Size");
    size.ModifyFlag(ZevPropertyFlags::kAnimatable, true);
    size.Set(3.0);
    ZevAnimEvaluator* evaluator = scene->GetAnimationEvaluator();
    EXPECT_EQ(evaluator->GetPropertyValue(size, kTime)->GetStorage() != nullptr, true);
    double value = 0.0;
    evaluator->GetPropertyValue(size, kTime)->Get(&value, eZevTypeDouble);
    EXPECT_EQ(value, 3.0);

    // For a plain property the lowest layer's weight counts too: 4 * 0.5 + 1 * 1 = 3. The later
    // query is forced because the static value was already evaluated at this time.
    ZevAnimLayer* base = AddLayer("base", 50.0, 0);
    ZevAnimLayer* top = AddLayer("top", 100.0, 0);
    Animate(size, base, 4.0);
    Animate(size, top, 1.0);
    evaluator->GetPropertyValue(size, kTime, true)->Get(&value, eZevTypeDouble);
    EXPECT_EQ(value, 3.0);

    ZevProperty label = ZevProperty::Create(holder, ZevGetBuiltInDataType(ZevBuiltInDataType::KString), "Label");
    ZevPropertyEvalState& record = evaluator->GetPropertyEvalState(label, kTime);
    // A string has no numbers to blend, so its record is handed out without being marked up to
    // date; callers must check the flag before using the value.
    EXPECT_FALSE(record.upToDate);
}

TEST_F(AnimEvalClassicTest, ConnectingAnimationToANodeIsSeenAtTheSameTime)
{
    ZevNode* parent = ZevNode::Create(scene, "parent");
    ZevNode* child = ZevNode::Create(scene, "child");
    parent->AddChild(child);
    ZevAnimLayer* base = AddLayer("base");
    Animate(child->LclRotation, base, 0.0, 0.0, 0.0);
    ZevAnimEvaluator* evaluator = scene->GetAnimationEvaluator();
    EXPECT_TRUE(Near(evaluator->GetNodeGlobalTransform(child, kTime).GetTranslation(), 0.0, 0.0, 0.0));
    ZevAnimCurveNode* moving = Animate(parent->LclTranslation, base, 3.0, 0.0, 0.0);
    // The child's global matrix is already cached at this time, and the new animation sits on its
    // parent. Connecting it must drop the child's result as well, without a forced query.
    EXPECT_TRUE(Near(evaluator->GetNodeGlobalTransform(child, kTime).GetTranslation(), 3.0, 0.0, 0.0));
    // Destroying the curve node has to invalidate the same way; the parent then falls back to its
    // static translation of 0.
    moving->Destroy();
    EXPECT_TRUE(Near(evaluator->GetNodeGlobalTransform(child, kTime).GetTranslation(), 0.0, 0.0, 0.0));
}
