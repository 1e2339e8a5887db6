// Baking a stack's layers into its base layer through the evaluator.

#include "tests/scene/animation/layered_scene.h"

#include "scene/core/zev_property_flags.h"

namespace {

// Bakes two-layer stacks down to their base layer and inspects the keys left behind. The bake
// samples the blended result through the evaluator at a fixed step, writes the samples as keys in
// the base layer and removes the layers above. Properties animated in the base layer alone keep
// their curves, and the stack's local span afterwards follows the base layer's keys where these
// cover an interval. Times are counted in frames of a thirtieth of a second, expressed in ticks.
constexpr int64_t kFrame = ZevTime::kTicksPerSecond / 30;

class BakeLayersTest : public LayeredSceneTest {
protected:
    void SetUp() override
    {
        LayeredSceneTest::SetUp();
        // The order matters: the first layer connected to the stack is the one the bake writes
        // into.
        base = AddLayer("base");
        upper = AddLayer("upper");
        node = ZevNode::Create(scene, "node");
        evaluator = scene->GetAnimationEvaluator();
    }

    ZevAnimLayer* base = nullptr;
    ZevAnimLayer* upper = nullptr;
    ZevNode* node = nullptr;
    ZevAnimEvaluator* evaluator = nullptr;
};

} // namespace

TEST_F(BakeLayersTest, RefusesWhatCannotBeBaked)
{
    ZevAnimCurveNode* moved = Animate(node->LclTranslation, upper, 1.0, 2.0, 3.0);
    ASSERT_NE(moved, nullptr);
    // The last argument is the sampling step. Zero or a negative step would never reach the stop
    // time, so both are refused, as is a missing evaluator.
    EXPECT_FALSE(stack->BakeLayers(evaluator, ZevTime(0), ZevTime(10 * kFrame), ZevTime(0)));
    EXPECT_FALSE(stack->BakeLayers(evaluator, ZevTime(0), ZevTime(10 * kFrame), ZevTime(-kFrame)));
    EXPECT_FALSE(stack->BakeLayers(nullptr, ZevTime(0), ZevTime(10 * kFrame), ZevTime(kFrame)));
    EXPECT_EQ(stack->GetSrcObjectCount<ZevAnimLayer>(), 2);

    ZevAnimStack* single = ZevAnimStack::Create(scene, "single");
    single->ConnectMember(ZevAnimLayer::Create(scene, "only"));
    // A single layer is already flat, so there is nothing to merge and the call reports false.
    EXPECT_FALSE(single->BakeLayers(evaluator, ZevTime(0), ZevTime(10 * kFrame), ZevTime(kFrame)));
    EXPECT_EQ(single->GetSrcObjectCount<ZevAnimLayer>(), 1);

    // Layers without any curve node: nothing to bake, layers stay.
    ZevAnimStack* bare = ZevAnimStack::Create(scene, "bare");
    bare->ConnectMember(ZevAnimLayer::Create(scene, "one"));
    bare->ConnectMember(ZevAnimLayer::Create(scene, "two"));
    EXPECT_FALSE(bare->BakeLayers(evaluator, ZevTime(0), ZevTime(10 * kFrame), ZevTime(kFrame)));
    EXPECT_EQ(bare->GetSrcObjectCount<ZevAnimLayer>(), 2);
    // The refused calls must not have disconnected anything: the upper layer's curve node still
    // drives the translation.
    EXPECT_EQ(moved->GetDstProperty(0), node->LclTranslation);
}

TEST_F(BakeLayersTest, UpperLayerAnimationBecomesBaseLayerKeys)
{
    scene->SetCurrentAnimationStack(stack);
    ZevAnimCurveNode* moved = Animate(node->LclTranslation, upper, 0.0, 5.0, 0.0);
    Key(moved, 0, {{0, 0.0f}, {10 * kFrame, 10.0f}});
    // Animated in the base layer only: left alone.
    ZevObject* holder = ZevObject::Create(scene, "holder");
    ZevProperty level = ZevProperty::Create(holder, ZevGetBuiltInDataType(ZevBuiltInDataType::Number), "Level");
    level.ModifyFlag(ZevPropertyFlags::kAnimatable, true);
    ZevAnimCurveNode* kept = Animate(level, base, 2.0);
    ASSERT_NE(kept, nullptr);
    // These keys reach frame 20, beyond the baked range of 10, and later decide where the stack's
    // span ends.
    Key(kept, 0, {{0, 1.0f}, {20 * kFrame, 2.0f}});

    ASSERT_TRUE(stack->BakeLayers(evaluator, ZevTime(0), ZevTime(10 * kFrame), ZevTime(4 * kFrame)));
    EXPECT_EQ(scene->PeekCurrentAnimationStack(), stack);
    ASSERT_EQ(stack->GetSrcObjectCount<ZevAnimLayer>(), 1);
    EXPECT_EQ(stack->GetSrcObject<ZevAnimLayer>(0), base);
    EXPECT_EQ(level.GetCurveNode(base, false), kept);

    ZevAnimCurveNode* baked = node->LclTranslation.GetCurveNode(base, false);
    ASSERT_NE(baked, nullptr);
    ASSERT_EQ(baked->GetChannelsCount(), 3u);
    // Samples fall on frames 0, 4, 8 and 12. The last step goes past the stop at frame 10 so that
    // the end of the range is covered, and there X holds its final value 10.
    const float expectedX[4] = {0.0f, 4.0f, 8.0f, 10.0f};
    for (unsigned int c = 0; c < 3; ++c) {
        ZevAnimCurve* curve = baked->GetCurve(c);
        ASSERT_NE(curve, nullptr);
        ASSERT_EQ(curve->KeyGetCount(), 4);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(curve->KeyGetTime(k), ZevTime(4 * kFrame * k));
            // Channels without a curve of their own get the same number of keys, holding the
            // constant: 5 on Y and 0 on Z.
            const float expected = c == 0 ? expectedX[k] : c == 1 ? 5.0f : 0.0f;
            EXPECT_NEAR(curve->KeyGetValue(k), expected, 1e-5) << c << " " << k;
        }
    }
    // The stack's span was another one: it becomes the base layer's keys.
    EXPECT_EQ(stack->LocalStart.Get(), ZevTime(0));
    // The latest key in the base layer is the untouched one at frame 20, not the baked one at
    // frame 12.
    EXPECT_EQ(stack->LocalStop.Get(), ZevTime(20 * kFrame));
}

TEST_F(BakeLayersTest, PropertiesOfAnyObjectBakeFromTheirValue)
{
    ZevObject* holder = ZevObject::Create(scene, "holder");
    ZevProperty level = ZevProperty::Create(holder, ZevGetBuiltInDataType(ZevBuiltInDataType::Number), "Level");
    level.ModifyFlag(ZevPropertyFlags::kAnimatable, true);
    ZevAnimCurveNode* lower = Animate(level, base, 1.0);
    ZevAnimCurveNode* higher = Animate(level, upper, 0.0);
    ASSERT_NE(higher, nullptr);
    Key(higher, 0, {{0, 0.0f}, {2 * kFrame, 4.0f}});
    // The span is set to exactly the range being baked, to show that it comes through unchanged.
    stack->LocalStart.Set(ZevTime(0));
    stack->LocalStop.Set(ZevTime(2 * kFrame));

    ASSERT_TRUE(stack->BakeLayers(evaluator, ZevTime(0), ZevTime(2 * kFrame), ZevTime(kFrame)));
    ZevAnimCurveNode* baked = level.GetCurveNode(base, false);
    ASSERT_NE(baked, nullptr);
    // The bake puts a new curve node in place of the one the base layer had, so pointers to curve
    // nodes taken beforehand must not be used after it. Here the old one serves only as an address
    // to compare.
    EXPECT_NE(baked, lower);
    ZevAnimCurve* curve = baked->GetCurve(0);
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->KeyGetCount(), 3);
    // Additive layers: base 1 plus the upper curve.
    EXPECT_NEAR(curve->KeyGetValue(0), 1.0f, 1e-5);
    // Halfway through, the upper curve stands at 2, so the sample is 1 + 2 = 3.
    EXPECT_NEAR(curve->KeyGetValue(1), 3.0f, 1e-5);
    EXPECT_NEAR(curve->KeyGetValue(2), 5.0f, 1e-5);
    // Baked over its own span, the stack keeps it.
    EXPECT_EQ(stack->LocalStart.Get(), ZevTime(0));
    EXPECT_EQ(stack->LocalStop.Get(), ZevTime(2 * kFrame));
}

TEST_F(BakeLayersTest, WithoutKeyedCurvesTheOldSpanStays)
{
    Animate(node->LclRotation, upper, 0.0, 30.0, 0.0);
    stack->LocalStart.Set(ZevTime(5 * kFrame));
    stack->LocalStop.Set(ZevTime(9 * kFrame));
    // One sample: a single key per curve spans no interval.
    ASSERT_TRUE(stack->BakeLayers(evaluator, ZevTime(0), ZevTime(0), ZevTime(kFrame)));
    ZevAnimCurveNode* baked = node->LclRotation.GetCurveNode(base, false);
    ASSERT_NE(baked, nullptr);
    ASSERT_EQ(baked->GetCurve(1)->KeyGetCount(), 1);
    EXPECT_NEAR(baked->GetCurve(1)->KeyGetValue(0), 30.0f, 1e-5);
    EXPECT_EQ(stack->LocalStart.Get(), ZevTime(5 * kFrame));
    EXPECT_EQ(stack->LocalStop.Get(), ZevTime(9 * kFrame));
}
