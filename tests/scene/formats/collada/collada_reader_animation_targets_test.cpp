// Node transforms look animation targets up only for ids some channel
// targets: every targeted value of an animated node still gets its curve,
// and nodes whose ids merely resemble a target's get none; the values of a
// property that no curve drives play what its elements say.

#include "collada_reader_test_support.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ColladaAnimationTargets : public ColladaReaderTest {
protected:
    ZevAnimLayer* DefaultLayer() const
    {
        auto* stack = static_cast<ZevAnimStack*>(
            scene->GetRootProperty().GetSrcObject(ZevCriteria::ObjectType(ZevAnimStack::ClassId), 0));
        return stack ? static_cast<ZevAnimLayer*>(
                           stack->GetRootProperty().GetSrcObject(ZevCriteria::ObjectType(ZevAnimLayer::ClassId), 0))
                     : nullptr;
    }
    static int KeysOf(ZevProperty& property, ZevAnimLayer* layer, const char* channel)
    {
        ZevAnimCurve* curve = property.GetCurve(layer, property.GetName(), channel);
        return curve ? curve->KeyGetCount() : -1;
    }
};

TEST_F(ColladaAnimationTargets, EveryTargetOfAnAnimatedNodeIsReadAndLookAlikesStayStill)
{
    const char* matrices = "1 0 0 1 0 1 0 2 0 0 1 3 0 0 0 1 1 0 0 4 0 1 0 5 0 0 1 6 0 0 0 1";
    const std::string libraries =
        "<library_animations>" + ColladaTargetAnimation("t", "n/translate.X") +
        ColladaTargetAnimation("r", "n/rotateY.ANGLE") + ColladaTargetAnimation("s", "n/scale.Z") +
        ColladaTargetAnimation("v", "n/visibility") + ColladaTargetAnimation("m", "#mat/transform", matrices, 16) +
        // No element path: targets no transform of "n".
        ColladaTargetAnimation("bare", "n") + "</library_animations>";
    const std::string nodes = R"(<node id="n"><translate sid="translate">0 0 0</translate>
        <rotate sid="rotateY">0 1 0 0</rotate><scale sid="scale">1 1 1</scale></node>
        <node id="n2"><translate sid="translate">0 0 0</translate><rotate sid="rotateY">0 1 0 0</rotate></node>
        <node id="mat"><matrix sid="transform">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix></node>
        <node id="ma"><matrix sid="transform">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix></node>)";
    ASSERT_TRUE(ReadText(ColladaDocument(nodes, libraries)));
    ZevAnimLayer* layer = DefaultLayer();
    ASSERT_NE(layer, nullptr);
    ZevNode* n = FindNode("n");
    ZevNode* n2 = FindNode("n2");
    ZevNode* mat = FindNode("mat");
    ZevNode* ma = FindNode("ma");
    ASSERT_TRUE(n && n2 && mat && ma);
    EXPECT_EQ(KeysOf(n->LclTranslation, layer, "X"), 2);
    EXPECT_EQ(KeysOf(n->LclRotation, layer, "Y"), 2);
    EXPECT_EQ(KeysOf(n->LclScaling, layer, "Z"), 2);
    EXPECT_EQ(KeysOf(n->Visibility, layer, nullptr), 2);
    EXPECT_EQ(KeysOf(n->LclTranslation, layer, "Y"), -1);
    for (const char* channel : {"X", "Y", "Z"}) {
        EXPECT_EQ(KeysOf(mat->LclTranslation, layer, channel), 2) << channel;
        EXPECT_EQ(KeysOf(ma->LclTranslation, layer, channel), -1) << channel;
        EXPECT_EQ(KeysOf(n2->LclTranslation, layer, channel), -1) << channel;
        EXPECT_EQ(KeysOf(n2->LclRotation, layer, channel), -1) << channel;
    }
    ZevAnimCurve* z = mat->LclTranslation.GetCurve(layer, mat->LclTranslation.GetName(), "Z");
    ASSERT_NE(z, nullptr);
    EXPECT_FLOAT_EQ(z->KeyGetValue(1), 6.0f);
}

// Elements are read last to first: the curve node of the animated X turn
// is made before the Z turn above it is read, and the scale's Y before its
// element's value, yet every still value plays at every time.
TEST_F(ColladaAnimationTargets, StillValuesBesideAnAnimatedChannelPlayAtEveryTime)
{
    const std::string libraries = "<library_animations>" + ColladaTargetAnimation("r", "n/rotateX.ANGLE") +
                                  ColladaTargetAnimation("s", "n/scale.Y", "1 3") + "</library_animations>";
    const std::string nodes = R"(<node id="n"><translate sid="translate">1 2 3</translate>
        <rotate sid="rotateZ">0 0 1 -90</rotate><rotate sid="rotateY">0 1 0 20</rotate>
        <rotate sid="rotateX">1 0 0 0</rotate><scale sid="scale">2 1 4</scale></node>)";
    ASSERT_TRUE(ReadText(ColladaDocument(nodes, libraries)));
    ZevNode* n = FindNode("n");
    ASSERT_NE(n, nullptr);
    for (const double seconds : {0.0, 0.5, 1.0}) {
        ZevTime time;
        time.SetSeconds(seconds);
        const ZevVector4 rotation = n->EvaluateLocalRotation(time);
        EXPECT_NEAR(rotation[0], 5.0 * seconds, 1e-4) << seconds;
        EXPECT_NEAR(rotation[1], 20.0, 1e-4) << seconds;
        EXPECT_NEAR(rotation[2], -90.0, 1e-4) << seconds;
        const ZevVector4 scaling = n->EvaluateLocalScaling(time);
        EXPECT_NEAR(scaling[0], 2.0, 1e-6) << seconds;
        EXPECT_NEAR(scaling[1], 1.0 + 2.0 * seconds, 1e-4) << seconds;
        EXPECT_NEAR(scaling[2], 4.0, 1e-6) << seconds;
        const ZevVector4 translation = n->EvaluateLocalTranslation(time);
        EXPECT_NEAR(translation[1], 2.0, 1e-6) << seconds;
    }
}

} // namespace
