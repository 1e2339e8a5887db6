/*
 * Checks the curve copies that a mesh builds per take from its blend shape animation, and the move
 * of animation from shape-named properties onto the blend shape channels. SetUp wires the scene by
 * hand, from node and mesh down to two channels and two takes with one layer each. Animate then
 * puts keys on a property in one of those layers, and the tests read the built KFCurveNode objects
 * back by take name and index. A test animates before it builds, because a built channel is a copy
 * and does not follow later edits of the scene's curve.
 */
#include "tests/scene/geometry/geometry_test_world.h"

#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/kfcurve.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/model/zev_scene.h"

#include <gtest/gtest.h>

class LegacyShapeChannelsTest : public GeometryTest {
protected:
    // A mesh on a node of a scene, with one blend shape whose two channels
    // hold the targets "Smile" and "Frown", and the takes "walk" and "run".
    void SetUp() override
    {
        GeometryTest::SetUp();
        scene = ZevScene::Create(manager, "scene");
        ZevNode* holder = ZevNode::Create(scene, "holder");
        scene->GetRootNode()->AddChild(holder);
        mesh = ZevMesh::Create(scene, "mesh");
        holder->SetNodeAttribute(mesh);
        auto* blendShape = ZevBlendShape::Create(scene, "blend");
        mesh->AddDeformer(blendShape);
        const char* names[2] = {"Smile", "Frown"};
        for (int i = 0; i < 2; ++i) {
            channels[i] = ZevBlendShapeChannel::Create(scene, "");
            blendShape->AddBlendShapeChannel(channels[i]);
            // The name sits on the target shape and not on the channel, which is what the tests
            // rely on when they expect built channels called "Smile" and "Frown".
            channels[i]->AddTargetShape(ZevShape::Create(scene, names[i]), 100.0);
        }
        for (int i = 0; i < 2; ++i) {
            // Index 0 is "walk" and index 1 is "run", so layers[0] and layers[1] stand for the
            // takes throughout the tests.
            ZevAnimStack* stack = ZevAnimStack::Create(scene, i == 0 ? "walk" : "run");
            layers[i] = ZevAnimLayer::Create(scene, "base");
            stack->ConnectMember(layers[i]);
        }
    }

    // Keys (time in seconds, value) on the property's curve in the layer.
    static ZevAnimCurve* Animate(ZevProperty property, ZevAnimLayer* layer, std::initializer_list<float> values)
    {
        // The second argument asks for the curve node to be created when the property has none in
        // this layer yet.
        ZevAnimCurveNode* node = property.GetCurveNode(layer, true);
        ZevAnimCurve* curve = node->CreateCurve(node->GetName(), 0u);
        // Key edits are bracketed by KeyModifyBegin and KeyModifyEnd, so both calls must stay
        // around the loop.
        curve->KeyModifyBegin();
        int second = 0;
        for (float value : values) {
            // The counter rises after use, so the first key lies at 0 seconds: {50, 25, 5} gives
            // keys at 0, 1 and 2 seconds.
            const int key = curve->KeyAdd(ZevTime(second++ * ZevTime::kTicksPerSecond));
            curve->KeySetValue(key, value);
        }
        curve->KeyModifyEnd();
        return curve;
    }

    ZevScene* scene = nullptr;
    ZevMesh* mesh = nullptr;
    // In step with the names in SetUp: 0 is "Smile", 1 is "Frown".
    ZevBlendShapeChannel* channels[2] = {};
    ZevAnimLayer* layers[2] = {};
};

TEST_F(LegacyShapeChannelsTest, EachTakeGetsAChannelPerAnimatedTargetNamedAfterTheShape)
{
    // "walk" animates both targets and "run" only Frown, hence the counts 2 and 1 below. The
    // differing key counts (2, 1 and 3) tell the copied curves apart.
    ZevAnimCurve* smileWalk = Animate(channels[0]->DeformPercent, layers[0], {0.0f, 80.0f});
    Animate(channels[1]->DeformPercent, layers[0], {10.0f});
    Animate(channels[1]->DeformPercent, layers[1], {50.0f, 25.0f, 5.0f});

    mesh->ClearLegacyShapeChannels();
    mesh->BuildLegacyShapeChannels("walk");
    mesh->BuildLegacyShapeChannels("run");
    // An unknown take name is accepted and leaves no channels behind.
    mesh->BuildLegacyShapeChannels("no such take");
    ASSERT_EQ(mesh->GetLegacyShapeChannelCount("walk"), 2);
    ASSERT_EQ(mesh->GetLegacyShapeChannelCount("run"), 1);
    EXPECT_EQ(mesh->GetLegacyShapeChannelCount("no such take"), 0);

    KFCurveNode* smile = mesh->GetLegacyShapeChannel("walk", 0);
    ASSERT_NE(smile, nullptr);
    EXPECT_STREQ(smile->GetName(), "Smile");
    ASSERT_NE(smile->GetCurve(), nullptr);
    ASSERT_EQ(smile->GetCurve()->KeyGetCount(), 2);
    EXPECT_FLOAT_EQ(smile->GetCurve()->KeyGetValue(1), 80.0f);
    // The index counts the channels built for the take, not the blend shape channels: Frown is the
    // second target but has index 0 in "run", where Smile is not animated.
    KFCurveNode* frown = mesh->GetLegacyShapeChannel("run", 0);
    ASSERT_NE(frown, nullptr);
    EXPECT_STREQ(frown->GetName(), "Frown");
    EXPECT_EQ(frown->GetCurve()->KeyGetCount(), 3);
    EXPECT_EQ(mesh->GetLegacyShapeChannel("run", 1), nullptr);

    // The channels are copies: the scene's curve stays as it was.
    smile->GetCurve()->KeySetValueRaw(1, 1.0f);
    EXPECT_FLOAT_EQ(smileWalk->KeyGetValue(1), 80.0f);

    // Building a take again replaces its channels.
    mesh->BuildLegacyShapeChannels("walk");
    EXPECT_EQ(mesh->GetLegacyShapeChannelCount("walk"), 2);

    // Releasing works on one take and leaves "run" with its channel; clearing then drops what is
    // left.
    mesh->ReleaseLegacyShapeChannels("walk");
    EXPECT_EQ(mesh->GetLegacyShapeChannelCount("walk"), 0);
    EXPECT_EQ(mesh->GetLegacyShapeChannelCount("run"), 1);
    mesh->ClearLegacyShapeChannels();
    EXPECT_EQ(mesh->GetLegacyShapeChannelCount("run"), 0);
    // Throwing the copies away must not touch the scene: the channel percent still leads to the
    // very curve made at the start.
    EXPECT_EQ(channels[0]->DeformPercent.GetCurveNode(layers[0])->GetCurve(0), smileWalk);
}

TEST_F(LegacyShapeChannelsTest, ShapeNamedPropertyAnimationMovesOntoTheChannels)
{
    ASSERT_TRUE(mesh->CreateShapeProperty("Frown"));
    ZevProperty frown = mesh->FindProperty("Frown", true);
    // The plain value is set next to the curve so that the test can see both of them move to the
    // channel.
    frown.Set(30.0);
    ZevAnimCurve* curve = Animate(frown, layers[1], {30.0f, 60.0f});

    // Without a layer nothing moves, and the property keeps its curve node.
    mesh->ConnectShapeCurves(nullptr);
    EXPECT_NE(frown.GetCurveNode(layers[1]), nullptr);

    mesh->ConnectShapeCurves(layers[1]);
    EXPECT_EQ(frown.GetCurveNode(layers[1]), nullptr);
    ZevAnimCurveNode* target = channels[1]->DeformPercent.GetCurveNode(layers[1]);
    ASSERT_NE(target, nullptr);
    // The same curve object is handed over, not a copy, so pointers held to it stay good.
    EXPECT_EQ(target->GetCurve(0), curve);
    // The static value 30 came along from the property too.
    EXPECT_DOUBLE_EQ(channels[1]->DeformPercent.Get(), 30.0);
    // Smile had no shape-named property: its channel is left alone.
    EXPECT_EQ(channels[0]->DeformPercent.GetCurveNode(layers[1]), nullptr);

    // Written again, the shape-named property (no longer animated) gives
    // way to the channel's animation.
    mesh->BuildLegacyShapeChannels("run");
    ASSERT_EQ(mesh->GetLegacyShapeChannelCount("run"), 1);
    KFCurveNode* written = mesh->GetLegacyShapeChannel("run", 0);
    EXPECT_STREQ(written->GetName(), "Frown");
    ASSERT_EQ(written->GetCurve()->KeyGetCount(), 2);
    EXPECT_FLOAT_EQ(written->GetCurve()->KeyGetValue(1), 60.0f);
    mesh->ClearLegacyShapeChannels();
}

TEST_F(LegacyShapeChannelsTest, AGeometryDestroyedWithChannelsBuiltFreesThem)
{
    Animate(channels[0]->DeformPercent, layers[0], {1.0f, 2.0f});
    mesh->BuildLegacyShapeChannels("walk");
    // Makes sure there is something to free; with no channel built the test would pass without
    // proving anything.
    ASSERT_EQ(mesh->GetLegacyShapeChannelCount("walk"), 1);
    // The manager test world checks for leaked blocks at its end.
    mesh->Destroy();
}
