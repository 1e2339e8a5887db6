// Layers: their nine settings, the bypass mask, and the curve nodes they
// create for animatable properties.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/core/zev_property_flags.h"
#include "scene/model/zev_scene.h"

using AnimLayerTest = ManagerTest;

namespace {

// Checks an animation layer in three respects: the values its settings start with and return to,
// the bit mask that excludes value types from the blend mode, and the curve nodes it makes for
// properties. The expected defaults are gathered in one helper, which the tests run on a new
// layer, after a forced construction and after a reset, so the three routes must agree. Curve
// nodes additionally need a layer that belongs to a scene and a property flagged animatable.
void ExpectDefaults(ZevAnimLayer& layer)
{
    EXPECT_EQ(layer.Weight.Get(), 100.0);
    EXPECT_FALSE(layer.Mute.Get());
    EXPECT_FALSE(layer.Solo.Get());
    EXPECT_FALSE(layer.Lock.Get());
    const ZevDouble3 color = layer.Color.Get();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(color[i], 0.8);
    EXPECT_EQ(layer.BlendMode.Get(), 0);
    EXPECT_EQ(layer.RotationAccumulationMode.Get(), 0);
    EXPECT_EQ(layer.ScaleAccumulationMode.Get(), 0);
    EXPECT_EQ(layer.BlendModeBypass.Get(), 0ull);
}

} // namespace

TEST_F(AnimLayerTest, NewLayersHoldTheDefaultsAndOnlyTheWeightIsAnimatable)
{
    ZevAnimLayer* layer = ZevAnimLayer::Create(manager, "layer");
    ASSERT_NE(layer, nullptr);
    ExpectDefaults(*layer);
    EXPECT_TRUE(layer->Weight.GetFlag(ZevPropertyFlags::kAnimatable));
    EXPECT_TRUE(layer->Weight.GetFlag(ZevPropertyFlags::kStatic));
    EXPECT_FALSE(layer->Mute.GetFlag(ZevPropertyFlags::kAnimatable));
    EXPECT_TRUE(layer->BlendModeBypass.GetFlag(ZevPropertyFlags::kStatic));
}

TEST_F(AnimLayerTest, ConstructingAgainKeepsValuesUnlessForcedAndResetRestoresThem)
{
    ZevAnimLayer* layer = ZevAnimLayer::Create(manager, "layer");
    layer->Weight.Set(40.0);
    layer->BlendMode.Set(2);
    // Constructing without force must leave the 40 and the 2 untouched, while the forced call
    // further down overwrites both with the defaults.
    layer->ConstructProperties(false);
    EXPECT_EQ(layer->Weight.Get(), 40.0);
    EXPECT_EQ(layer->BlendMode.Get(), 2);
    layer->ConstructProperties(true);
    ExpectDefaults(*layer);

    layer->Mute.Set(true);
    layer->Color.Set(ZevDouble3(1, 0, 0));
    layer->SetBlendModeBypass(3, true);
    layer->ResetProperties();
    ExpectDefaults(*layer);
}

TEST_F(AnimLayerTest, BypassMaskFollowsTheValueTypes)
{
    struct Step {
        int valueType;
        bool bypass;
        unsigned long long mask;
    };
    // The steps build on one another, so their order matters. Types 1 to 23 each own the bit of
    // their number: 3 gives 0x8, and adding 23 gives 0x800008. Type 24 stands for the whole mask
    // and sets or clears 24 bits at once. Types 0, 25 and -1 are ignored and leave the mask as it
    // was.
    const Step steps[] = {
        {3, true, 0x8},        {23, true, 0x800008},  {3, false, 0x800000}, {24, true, 0xFFFFFF},
        {25, true, 0xFFFFFF},  {0, false, 0xFFFFFF},  {-1, false, 0xFFFFFF}, {24, false, 0},
        {25, true, 0},         {0, true, 0},
    };
    ZevAnimLayer* layer = ZevAnimLayer::Create(manager, "layer");
    for (const Step& step : steps) {
        layer->SetBlendModeBypass(step.valueType, step.bypass);
        EXPECT_EQ(layer->BlendModeBypass.Get(), step.mask) << step.valueType << " " << step.bypass;
    }
    layer->SetBlendModeBypass(24, true);
    EXPECT_TRUE(layer->GetBlendModeBypass(1));
    EXPECT_TRUE(layer->GetBlendModeBypass(23));
    // Bit 0 is set in the full mask, yet asking for type 0 still answers false, as does 24, which
    // has a meaning only when setting.
    EXPECT_FALSE(layer->GetBlendModeBypass(0));
    EXPECT_FALSE(layer->GetBlendModeBypass(24));
}

TEST_F(AnimLayerTest, CurveNodesAreCreatedOnlyForAnimatablePropertiesInAScene)
{
    ZevScene* scene = ZevScene::Create(manager, "scene");
    ZevAnimLayer* layer = ZevAnimLayer::Create(scene, "layer");
    ZevObject* holder = ZevObject::Create(scene, "holder");
    ZevProperty fixed = ZevProperty::Create(holder, ZevGetBuiltInDataType(ZevBuiltInDataType::Number), "Fixed");
    EXPECT_EQ(layer->CreateCurveNode(fixed), nullptr);
    // A refused request must leave no half-made node behind, connected to either the layer or the
    // property.
    EXPECT_EQ(layer->GetRootProperty().GetSrcObjectCount(), 0);
    EXPECT_EQ(fixed.GetSrcObjectCount(), 0);

    ZevProperty color = ZevProperty::Create(holder, ZevGetBuiltInDataType(ZevBuiltInDataType::Color), "Color");
    color.ModifyFlag(ZevPropertyFlags::kAnimatable, true);
    color.Set(ZevDouble3(0.25, 0.5, 0.75));
    ZevAnimCurveNode* node = layer->CreateCurveNode(color);
    ASSERT_NE(node, nullptr);
    // One call makes both connections, to the layer and to the property, and marks the property as
    // animated.
    EXPECT_EQ(layer->GetSrcObject<ZevAnimCurveNode>(), node);
    EXPECT_EQ(color.GetSrcObject(), node);
    EXPECT_TRUE(color.GetFlag(ZevPropertyFlags::kAnimated));
    ASSERT_EQ(node->GetChannelsCount(), 3u);
    // The channels start from the property's current value, so creating the node does not change
    // what the color evaluates to.
    EXPECT_EQ(node->GetChannel(2).Get<double>(), 0.75);

    // A second call makes a second node.
    EXPECT_NE(layer->CreateCurveNode(color), node);
    EXPECT_EQ(layer->GetSrcObjectCount<ZevAnimCurveNode>(), 2);

    ZevAnimLayer* loose = ZevAnimLayer::Create(manager, "loose");
    // The color is animatable and already has nodes; the refusal comes from the layer, which was
    // made under the manager and belongs to no scene.
    EXPECT_EQ(loose->CreateCurveNode(color), nullptr);
}
