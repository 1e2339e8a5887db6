// Finding a property's curve node from its scene's stacks, and whether the
// property is animated.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_property_flags.h"
#include "scene/model/zev_scene.h"

namespace {

// Holds a number property on an object that belongs to the scene, since the scene's stacks are
// where curve nodes are looked up. No stack exists until a test adds one.
class PropertyCurveNodeTest : public ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        scene = ZevScene::Create(manager, "scene");
        holder = ZevObject::Create(scene, "holder");
        property = ZevProperty::Create(holder, ZevGetBuiltInDataType(ZevBuiltInDataType::Number), "Size");
        property.ModifyFlag(ZevPropertyFlags::kAnimatable, true);
    }

    // A stack of the scene with a base and a top layer.
    ZevAnimStack* AddStack(const char* name, ZevAnimLayer** base = nullptr)
    {
        ZevAnimStack* stack = ZevAnimStack::Create(scene, name);
        ZevAnimLayer* first = ZevAnimLayer::Create(scene, "base");
        // Connection order matters: the layer connected first is the base at index 0, and the top
        // layer is index 1.
        stack->ConnectMember(first);
        stack->ConnectMember(ZevAnimLayer::Create(scene, "top"));
        if (base)
            *base = first;
        return stack;
    }

    ZevScene* scene = nullptr;
    ZevObject* holder = nullptr;
    ZevProperty property;
};

} // namespace

TEST_F(PropertyCurveNodeTest, NothingWithoutAScenePropertyOrStack)
{
    EXPECT_EQ(property.GetCurveNode(true), nullptr);
    EXPECT_EQ(property.GetCurveNode(static_cast<ZevAnimStack*>(nullptr), true), nullptr);
    // The two failed requests asked for creation, so this also makes sure that no stray curve node
    // was left in the scene.
    EXPECT_EQ(scene->GetSrcObjectCount<ZevAnimCurveNode>(), 0);

    // This object belongs to the manager and to no scene. The stack is added before the query, so
    // the missing scene is the only reason left for a null result.
    ZevObject* loose = ZevObject::Create(manager, "loose");
    ZevProperty outside = ZevProperty::Create(loose, ZevGetBuiltInDataType(ZevBuiltInDataType::Number), "Size");
    outside.ModifyFlag(ZevPropertyFlags::kAnimatable, true);
    AddStack("take");
    EXPECT_EQ(outside.GetCurveNode(true), nullptr);
    EXPECT_EQ(ZevProperty().GetCurveNode(true), nullptr);
    EXPECT_FALSE(ZevProperty().IsAnimated());
}

TEST_F(PropertyCurveNodeTest, TheCurrentStacksBaseLayerHoldsTheNode)
{
    ZevAnimLayer* firstBase = nullptr;
    ZevAnimLayer* secondBase = nullptr;
    ZevAnimStack* first = AddStack("first", &firstBase);
    ZevAnimStack* second = AddStack("second", &secondBase);

    // Without a current stack the first one serves.
    EXPECT_EQ(property.GetCurveNode(false), nullptr);
    // Passing true creates the node when none is found, while false only looks it up. That is why
    // the same lookup returned null a moment ago.
    ZevAnimCurveNode* node = property.GetCurveNode(true);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(firstBase->HasMember(node));
    EXPECT_EQ(property.GetCurveNode(false), node);

    // Lookup follows the current stack, so the node made in the first stack is no longer found and
    // a separate one is created in the second stack's base layer.
    scene->SetCurrentAnimationStack(second);
    EXPECT_EQ(property.GetCurveNode(false), nullptr);
    ZevAnimCurveNode* other = property.GetCurveNode(true);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, node);
    EXPECT_TRUE(secondBase->HasMember(other));

    // The stack form: a null stack is the scene's first, whatever is current.
    EXPECT_EQ(property.GetCurveNode(static_cast<ZevAnimStack*>(nullptr)), node);
    EXPECT_EQ(property.GetCurveNode(second), other);
    EXPECT_EQ(property.GetCurveNode(first), node);
}

TEST_F(PropertyCurveNodeTest, ALayersOwnPropertiesLiveInThatLayer)
{
    ZevAnimLayer* base = nullptr;
    ZevAnimStack* stack = AddStack("take", &base);
    ZevAnimLayer* top = stack->GetSrcObject<ZevAnimLayer>(1);
    // The property belongs to the top layer itself, so its node goes there and not into the base
    // layer, where other properties' nodes go.
    ZevAnimCurveNode* node = top->Weight.GetCurveNode(true);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(top->HasMember(node));
    EXPECT_FALSE(base->HasMember(node));
    // Even when the stack is named, the lookup goes to the layer that owns the property and not to
    // the stack's base.
    EXPECT_EQ(top->Weight.GetCurveNode(stack), node);
}

TEST_F(PropertyCurveNodeTest, AnimatedOnlyWithAKeyedCurveInTheLayerAsked)
{
    ZevAnimLayer* base = nullptr;
    ZevAnimStack* stack = AddStack("take", &base);
    ZevAnimLayer* top = stack->GetSrcObject<ZevAnimLayer>(1);
    EXPECT_FALSE(property.IsAnimated());

    ZevAnimCurveNode* node = property.GetCurveNode(true);
    ASSERT_NE(node, nullptr);
    // Neither a curve node nor a curve without keys counts as animation; the first key makes the
    // difference.
    ZevAnimCurve* curve = node->CreateCurve(node->GetName(), 0u);
    ASSERT_NE(curve, nullptr);
    EXPECT_FALSE(property.IsAnimated());

    curve->KeyAdd(ZevTime(0));
    EXPECT_TRUE(property.IsAnimated());
    EXPECT_TRUE(property.IsAnimated(base));
    // The keyed curve lives in the base layer, and asking about the top layer does not fall back
    // to it.
    EXPECT_FALSE(property.IsAnimated(top));
}

TEST_F(PropertyCurveNodeTest, BypassAliasAnswersLikeTheMask)
{
    ZevAnimLayer* layer = ZevAnimLayer::Create(scene, "layer");
    layer->SetBlendModeBypass(7, true);
    // Type 7 alone was bypassed, so the other types must answer false, including the neighbouring
    // pair 23 and 24.
    for (int type : {0, 1, 7, 23, 24}) {
        EXPECT_EQ(layer->IsBlendModeBypassed(type), type == 7) << type;
    }
}

TEST_F(PropertyCurveNodeTest, EvaluateValueAsksTheEvaluator)
{
    // The stored 7 differs from both key values, so a result read from the property instead of the
    // curve is easy to tell apart.
    property.Set(7.0);
    // No stack yet: the stored value.
    EXPECT_EQ(property.EvaluateValue<double>(ZevTime(0)), 7.0);

    AddStack("take");
    ZevAnimCurveNode* node = property.GetCurveNode(true);
    ASSERT_NE(node, nullptr);
    ZevAnimCurve* curve = node->CreateCurve(node->GetName(), 0u);
    ASSERT_NE(curve, nullptr);
    ZevTime second;
    second.SetSeconds(1.0);
    // The keys run in a straight line from 2 at zero seconds to 4 at one second, so half a second
    // must give 3.
    for (const ZevTime& time : {ZevTime(0), second}) {
        const int key = curve->KeyAdd(time);
        // The index returned by KeyAdd is used for both the value and the interpolation, so
        // neither call relies on key positions.
        curve->KeySetValue(key, time == second ? 4.0f : 2.0f);
        curve->KeySetInterpolation(key, KFCurveKeyFlag::Linear);
    }
    ZevTime half;
    half.SetSeconds(0.5);
    EXPECT_NEAR(property.EvaluateValue<double>(half, true), 3.0, 1e-6);
    // The same curve is read as an integer here, and the key value 4.0 converts exactly.
    EXPECT_EQ(property.EvaluateValue<int32_t>(second, true), 4);
    // An empty property has no value and no scene, and evaluates to zero.
    EXPECT_EQ(ZevProperty().EvaluateValue<double>(half), 0.0);
}
