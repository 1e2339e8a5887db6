// The value a take plays on a channel no curve animates, and the scope that
// puts it on the transform properties for a write and puts them back.
#include "scene/formats/export/held_channel_value.h"
#include "scene/formats/export/held_transform_values.h"
#include "tests/scene/model/scene_test_world.h"

#include "scene/animation/kfcurve.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_manager.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Fixture with a scene whose current take has one layer, and one node under the root. A test sets
// the node's properties and keys their channels through Keys, so each value can come from the
// property, the curve node's channel or a curve, and the number read tells which one won.
class HeldValuesTest : public ::testing::Test {
protected:
    HeldValuesTest()
    {
        manager = ZevManager::Create();
        scene = ZevScene::Create(manager, "scene");
        ZevAnimStack* stack = ZevAnimStack::Create(scene, "take");
        layer = ZevAnimLayer::Create(scene, "base");
        stack->ConnectMember(layer);
        // The scope under test is given only the scene, and the evaluations name no take, so the
        // take has to be the scene's current one.
        scene->SetCurrentAnimationStack(stack);
        node = ZevNode::Create(scene, "node");
        scene->GetRootNode()->AddChild(node);
    }
    // The scene and all objects made in it belong to the manager and go with it.
    ~HeldValuesTest() override { manager->Destroy(); }

    ZevAnimCurve* Keys(ZevProperty& property, const char* channel, const std::vector<std::pair<double, float>>& keys)
    {
        // The last argument makes the curve where the channel has none, so even an empty key list
        // leaves a curve on the channel.
        ZevAnimCurve* curve = property.GetCurve(layer, property.GetName(), channel, true);
        SetLinearKeys(curve, keys);
        return curve;
    }

    ZevManager* manager = nullptr;
    ZevScene* scene = nullptr;
    ZevAnimLayer* layer = nullptr;
    ZevNode* node = nullptr;
};

// Each way a curve node holds a channel, against the property's 1, 2, 3.
TEST_F(HeldValuesTest, EachChannelHoldsWhatTheTakePlays)
{
    node->LclTranslation.Set(ZevDouble3(1.0, 2.0, 3.0));
    Keys(node->LclTranslation, "X", {{0.0, 7.0f}});                 // one key
    Keys(node->LclTranslation, "Y", {{0.0, 0.0f}, {1.0, 10.0f}});   // animated
    ZevAnimCurveNode* curveNode = node->LclTranslation.GetCurveNode(layer, false);
    ASSERT_NE(curveNode, nullptr);
    curveNode->SetChannelValue(2, 9.0);                                // no curve
    // X plays its single key, 7. Y has two keys and is not held, so the property's 2 passed in
    // comes back. Z has no curve and plays the 9 set on the curve node, not the property's 3.
    const double played[3] = {7.0, 2.0, 9.0};
    for (int channel = 0; channel < 3; ++channel) {
        EXPECT_EQ(ZevHeldChannelValue(node->LclTranslation, channel, layer, node->LclTranslation.Get()[channel]),
                  played[channel])
            << channel;
        // Without a take, or without a curve node in it, the property's own.
        EXPECT_EQ(ZevHeldChannelValue(node->LclTranslation, channel, nullptr, 5.0), 5.0) << channel;
        EXPECT_EQ(ZevHeldChannelValue(node->LclRotation, channel, layer, 5.0), 5.0) << channel;
    }
    // A curve whose keys were all dropped plays its own value, not its
    // channel's.
    ZevAnimCurve* emptied = Keys(node->LclScaling, "Z", {});
    emptied->GetKFCurve()->SetValue(0.5f);
    // Three different values tell the sources apart: 0.5 on the curve, 4 on the channel and 1
    // passed in as the property's.
    node->LclScaling.GetCurveNode(layer, false)->SetChannelValue(2, 4.0);
    EXPECT_EQ(ZevHeldChannelValue(node->LclScaling, 2, layer, 1.0), 0.5);
    // The evaluator has to agree with the held values at any time of the take. Y is left out
    // because its keys move it from 0 to 10.
    for (const double seconds : {0.0, 0.5, 1.0}) {
        ZevTime time;
        time.SetSeconds(seconds);
        const ZevVector4 translation = node->EvaluateLocalTranslation(time);
        EXPECT_EQ(translation[0], played[0]) << seconds;
        EXPECT_EQ(translation[2], played[2]) << seconds;
        EXPECT_EQ(node->EvaluateLocalScaling(time)[2], 0.5) << seconds;
    }
}

TEST_F(HeldValuesTest, TheScopeHoldsTheTakesValuesAndPutsThePropertiesBack)
{
    // A node below another node shows that the scope reaches deeper than the root's own children.
    ZevNode* child = ZevNode::Create(scene, "child");
    node->AddChild(child);
    node->LclTranslation.Set(ZevDouble3(1.0, 2.0, 3.0));
    Keys(node->LclTranslation, "X", {{0.0, 7.0f}});
    Keys(node->LclTranslation, "Y", {{0.0, 0.0f}, {1.0, 10.0f}});
    child->LclRotation.Set(ZevDouble3(0.0, 0.0, 45.0));
    // The one key lies at 0.3 seconds, not at the start, and still holds the channel at 30.
    Keys(child->LclRotation, "Z", {{0.3, 30.0f}});
    child->LclScaling.Set(ZevDouble3(2.0, 2.0, 2.0));
    Keys(child->LclScaling, "Y", {{0.0, 1.0f}});
    {
        // The scope lasts to the end of this block, and its destructor puts the properties back
        // before the checks that follow.
        const ZevHeldTransformValues held(*scene);
        const ZevDouble3 translation = node->LclTranslation.Get();
        EXPECT_EQ(translation[0], 7.0);
        // Two keys animate Y, so the property keeps its 2 and does not take the first key's 0.
        EXPECT_EQ(translation[1], 2.0);
        EXPECT_EQ(translation[2], 3.0);
        EXPECT_EQ(child->LclRotation.Get()[2], 30.0);
        EXPECT_EQ(child->LclScaling.Get()[1], 1.0);
        EXPECT_EQ(child->LclScaling.Get()[0], 2.0);
        // The rest pose, read at the infinite time, is the one played.
        EXPECT_EQ(node->EvaluateLocalTranslation()[0], 7.0);
        EXPECT_EQ(child->EvaluateLocalRotation()[2], 30.0);
    }
    EXPECT_EQ(node->LclTranslation.Get()[0], 1.0);
    EXPECT_EQ(child->LclRotation.Get()[2], 45.0);
    EXPECT_EQ(child->LclScaling.Get()[1], 2.0);
    // X still has its curve in the take, yet the rest pose reads the property again: 1, not 7.
    EXPECT_EQ(node->EvaluateLocalTranslation()[0], 1.0);
}

} // namespace
