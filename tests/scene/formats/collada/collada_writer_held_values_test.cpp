// Values a take holds still with a curve of one key, beside a property
// that says otherwise (a reader's default, or anything a file from
// elsewhere holds): written in both transform forms and read back, every
// transform channel, the visibility, a light's colour, intensity and cone
// and a camera's field of view play what the take played; in a document of
// several clips each clip plays its own take's still values.

#include "collada_writer_test_support.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_shape.h"
#include "scene/model/zev_camera.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using ColladaWriterHeldValues = ColladaWriterTest;

// Puts linear keys on one channel of a property in the given layer, creating the curve when it is
// missing. A null channel stands for a property with a single value. The fatal assertion returns
// from this helper only, so the calling test carries on after it.
void ColladaHeldKeys(ZevProperty& property, ZevAnimLayer* layer, const char* channel,
                     const std::vector<std::pair<double, float>>& keys)
{
    // The curve node is created first, so that the curve asked for next has a node to belong to on
    // this layer.
    property.GetCurveNode(layer, true);
    ZevAnimCurve* curve = property.GetCurve(layer, property.GetName(), channel, true);
    ASSERT_NE(curve, nullptr) << property.GetName() << " " << (channel ? channel : "");
    SetLinearKeys(curve, keys);
}

// Makes a take with one layer and returns the layer, ready for curves. The take is not made
// current here; a caller that needs this must do it.
ZevAnimLayer* ColladaHeldTake(ZevScene* scene, const char* name)
{
    ZevAnimStack* stack = ZevAnimStack::Create(scene, name);
    ZevAnimLayer* layer = ZevAnimLayer::Create(scene, "base");
    stack->ConnectMember(layer);
    return layer;
}

// What is read back and the value the take played, at a time.
struct HeldValue {
    const char* what;
    // Takes the scene and not a node, so the object is looked up afresh at each call. A missing
    // object yields -1e9, which fails the comparison without stopping the other values from being
    // checked.
    std::function<double(ZevScene*, const ZevTime&)> read;
    double played;
};

// Each held value is given a key that differs from its property, then exported, read into a new
// scene and evaluated. A writer that took the property instead of the curve would bring back the
// wrong number.
TEST_F(ColladaWriterHeldValues, ValuesHeldByOneKeyReadBackInBothTransformForms)
{
    for (const bool singleMatrix : {false, true}) {
        SCOPED_TRACE(singleMatrix ? "single matrix" : "separate transforms");
        scene = ZevScene::Create(manager, "");
        ZevAnimLayer* layer = AddTake();
        ZevNode* box = SceneNode("box");
        // X and Z test opposite sources: X has 0 here but a key of 5 and must come back as 5,
        // while Z has no curve and must keep its 3.
        box->LclTranslation.Set(ZevDouble3(0.0, 0.0, 3.0));
        ColladaHeldKeys(box->LclTranslation, layer, "X", {{0.0, 5.0f}});
        // One channel really moves, so the held X has to survive beside an animated channel of the
        // same property.
        ColladaHeldKeys(box->LclTranslation, layer, "Y", {{0.0, 0.0f}, {1.0, 10.0f}});
        // The only key lies at 0.5 seconds, yet 30 is expected at 0 and 1 as well: a curve of one
        // key has the same value before and after it.
        ColladaHeldKeys(box->LclRotation, layer, "Z", {{0.5, 30.0f}});
        ColladaHeldKeys(box->LclScaling, layer, "Y", {{0.0, 2.0f}});
        ColladaHeldKeys(box->Visibility, layer, nullptr, {{0.0, 0.0f}});

        ZevLight* spot = ZevLight::Create(scene, "spot");
        spot->LightType.Set(ZevLight::eSpot);
        SceneNode("lamp")->SetNodeAttribute(spot);
        // Colour, intensity and cone start from values that differ from their keys: 1 against 0.25
        // for green, 100 against 40 and 45 against 33. Red and blue get no curve.
        spot->Color.Set(ZevDouble3(1.0, 1.0, 1.0));
        spot->Intensity.Set(100.0);
        spot->OuterAngle.Set(45.0);
        ColladaHeldKeys(spot->Color, layer, "Y", {{0.0, 0.25f}});
        ColladaHeldKeys(spot->Intensity, layer, nullptr, {{0.0, 40.0f}});
        ColladaHeldKeys(spot->OuterAngle, layer, nullptr, {{0.0, 33.0f}});

        ZevCamera* lens = ZevCamera::Create(scene, "lens");
        lens->SetApertureMode(ZevCamera::eVertical);
        // The property says 40 and the take holds 60, so 60 must come back.
        lens->FieldOfView.Set(40.0);
        SceneNode("eye")->SetNodeAttribute(lens);
        ColladaHeldKeys(lens->FieldOfView, layer, nullptr, {{0.0, 60.0f}});

        SetOptions(false, singleMatrix);
        ASSERT_NE(Export(), nullptr);
        ASSERT_TRUE(writeResult);

        // The file is read into an empty scene, so nothing of the source can be found by name in
        // place of what was read.
        scene = ZevScene::Create(manager, "");
        ASSERT_TRUE(ReadFile(outPath)) << status.GetErrorText();
        auto node = [](ZevScene* read, const char* name) { return read->FindNodeByName(name); };
        // Builds a reader for one component of the box's local transform: kind 0 is translation, 1
        // rotation and anything else scaling. The returned lambda copies its arguments, because it
        // is called after this one has returned.
        auto local = [&](int kind, int axis) {
            return [=](ZevScene* read, const ZevTime& time) {
                ZevNode* box = node(read, "box");
                if (!box)
                    return -1e9;
                const ZevVector4 value = kind == 0   ? box->EvaluateLocalTranslation(time)
                                         : kind == 1 ? box->EvaluateLocalRotation(time)
                                                     : box->EvaluateLocalScaling(time);
                return value[axis];
            };
        };
        // Builds a reader for a property of the attribute on the named node. A negative component
        // means a single number; otherwise it picks an entry of a triple, so 1 is green in a
        // colour.
        auto attribute = [&](const char* holder, const char* property, int component) {
            return [=](ZevScene* read, const ZevTime& time) {
                ZevNode* found = node(read, holder);
                ZevObject* object = found ? found->GetNodeAttribute() : nullptr;
                if (!object)
                    return -1e9;
                const ZevProperty value = object->FindProperty(property);
                // A property that was not read back counts as a wrong value and is not evaluated.
                if (!value.IsValid())
                    return -1e9;
                return component < 0 ? value.EvaluateValue<double>(time)
                                     : value.EvaluateValue<ZevDouble3>(time)[component];
            };
        };
        const std::vector<HeldValue> values = {
            {"translation X", local(0, 0), 5.0},
            {"translation Z", local(0, 2), 3.0},
            {"rotation Z", local(1, 2), 30.0},
            {"scaling Y", local(2, 1), 2.0},
            {"visibility",
             [&](ZevScene* read, const ZevTime& time) {
                 ZevNode* box = node(read, "box");
                 return box ? box->Visibility.EvaluateValue<double>(time) : -1e9;
             },
             0.0},
            {"light colour G", attribute("lamp", "Color", 1), 0.25},
            {"light intensity", attribute("lamp", "Intensity", -1), 40.0},
            {"light cone", attribute("lamp", "OuterAngle", -1), 33.0},
            {"field of view", attribute("eye", "FieldOfView", -1), 60.0},
        };
        // The times cover the start, the middle and the end of the one animated channel. The held
        // values must be the same at all three.
        for (const double seconds : {0.0, 0.5, 1.0}) {
            ZevTime time;
            time.SetSeconds(seconds);
            for (const HeldValue& value : values)
                EXPECT_NEAR(value.read(scene, time), value.played, 1e-4) << value.what << " at " << seconds;
            // The moving channel is linear from 0 to 10 over one second, so 5 is expected at 0.5
            // seconds.
            EXPECT_NEAR(local(0, 1)(scene, time), 10.0 * seconds, 1e-4) << "the animated channel at " << seconds;
        }
    }
}

TEST_F(ColladaWriterHeldValues, AMorphWeightHeldByOneKeyIsTheWrittenWeight)
{
    ZevAnimLayer* layer = AddTake();
    ZevBlendShapeChannel* channel = MorphedMeshNode("face");
    // The channel is in percent and the file's weight is a fraction, so 25 becomes 0.25.
    ColladaHeldKeys(channel->DeformPercent, layer, nullptr, {{0.0, 25.0f}});
    ASSERT_NE(Export(), nullptr);
    ZevArray<xmlNode*> weights;
    // Exactly one float array is expected under the morph controller, which makes it the list of
    // weights.
    ColladaSupport::CollectDescendants(Find("library_controllers", "face-lib-morph"), "float_array", weights);
    ASSERT_EQ(weights.GetCount(), 1);
    // The text is trimmed, so a space around the number does not matter.
    EXPECT_EQ(ColladaSupport::GetElementText(weights[0]).Trim(), "0.250000");
}

// Three takes hold the box's X still at 5 (the one exported), at 9 and
// with no curve (its property's 0); each also animates Y, so each is a
// clip.
TEST_F(ColladaWriterHeldValues, EachClipPlaysTheStillValueOfItsTake)
{
    for (const bool singleMatrix : {false, true}) {
        SCOPED_TRACE(singleMatrix ? "single matrix" : "separate transforms");
        scene = ZevScene::Create(manager, "");
        ZevNode* box = SceneNode("box");
        // A value of 0 doubles as the sign for no X curve, so a take cannot be given a held 0 in
        // this table.
        const std::vector<std::pair<const char*, double>> takes = {{"walk", 5.0}, {"run", 9.0}, {"rest", 0.0}};
        for (const auto& take : takes) {
            ZevAnimLayer* layer = ColladaHeldTake(scene, take.first);
            if (take.second != 0.0)
                ColladaHeldKeys(box->LclTranslation, layer, "X", {{0.0, static_cast<float>(take.second)}});
            // Every take gets a moving channel, including the one without an X curve.
            ColladaHeldKeys(box->LclTranslation, layer, "Y", {{0.0, 0.0f}, {1.0, 4.0f}});
        }
        // The current stack and the active stack name are both set to the same take, so they agree
        // on which one is exported.
        scene->SetCurrentAnimationStack(ColladaStackNamed(scene, "walk"));
        scene->ActiveAnimStackName.Set(ZevString("walk"));

        SetOptions(false, singleMatrix);
        ASSERT_NE(Export(), nullptr);
        ASSERT_TRUE(writeResult);
        // Without the clip library the three takes could not be told apart when read, so the test
        // ends here if it is missing.
        ASSERT_NE(ColladaSupport::FindChildElement(written, "library_animation_clips"), nullptr);

        scene = ZevScene::Create(manager, "");
        ASSERT_TRUE(ReadFile(outPath)) << status.GetErrorText();
        ZevNode* read = FindNode("box");
        ASSERT_NE(read, nullptr);
        for (const auto& take : takes) {
            ZevAnimStack* stack = ColladaStackNamed(scene, take.first);
            ASSERT_NE(stack, nullptr) << take.first;
            // Evaluation follows the current stack, so it must be switched before the box is read.
            // The node stays the same for all the takes.
            scene->SetCurrentAnimationStack(stack);
            for (const double seconds : {0.0, 0.5, 1.0}) {
                ZevTime time;
                time.SetSeconds(seconds);
                const ZevVector4 translation = read->EvaluateLocalTranslation(time);
                // Still values must not leak between clips: "run" has to give 9 and "rest" 0,
                // although the exported take holds 5.
                EXPECT_NEAR(translation[0], take.second, 1e-4) << take.first << " at " << seconds;
                EXPECT_NEAR(translation[1], 4.0 * seconds, 1e-4) << take.first << " at " << seconds;
            }
        }
    }
}

} // namespace
