/*
 * Small animation texts are parsed, read by a sampler and converted to curve keys, and the keys
 * are checked against values worked out by hand. Tests of single curves go through ReadIntoCurve,
 * which indexes the sources by id, reads the channel and then converts component 0; the order is
 * fixed, since a sampler has nothing to convert before its channel is read. Malformed arrays must
 * already fail at the reading step, while an unknown interpolation name fails only the conversion,
 * after its keys are made. The last tests cover matrix outputs and a curve written to XML and read
 * back.
 */
#include "collada_test_support.h"

#include "scene/formats/collada/collada_sampler_data.h"

#include "scene/animation/zev_anim_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// An animation of two keys (times 0 and 1) whose sources the test fills.
std::string ColladaTwoKeyAnimation(const std::string& outputs, const std::string& interpolations,
                                   const std::string& outTangents, int outputStride = 1, int outputCount = 2)
{
    // The accessors are written for two keys whatever the texts hold, and the output count and
    // stride are taken as given. A test makes a malformed source simply by passing fewer or more
    // words than these promise.
    std::string text = R"(<animation id="anim">
      <source id="in"><float_array count="2">0 1</float_array>
        <technique_common><accessor count="2" stride="1"/></technique_common></source>
      <source id="out"><float_array>)" + outputs + R"(</float_array>
        <technique_common><accessor count=")" + std::to_string(outputCount) + R"(" stride=")" +
                       std::to_string(outputStride) + R"("/></technique_common></source>)";
    if (!interpolations.empty())
        text += R"(<source id="interp"><Name_array>)" + interpolations +
                R"(</Name_array><technique_common><accessor count="2"/></technique_common></source>)";
    // Out tangents have a stride of 2, so two keys need four numbers. There is no in tangent
    // source at all.
    if (!outTangents.empty())
        text += R"(<source id="outtan"><float_array>)" + outTangents +
                R"(</float_array><technique_common><accessor count="2" stride="2"/></technique_common></source>)";
    text += R"(<sampler id="s"><input semantic="INPUT" source="#in"/><input semantic="OUTPUT" source="#out"/>)";
    if (!interpolations.empty())
        text += R"(<input semantic="INTERPOLATION" source="#interp"/>)";
    if (!outTangents.empty())
        text += R"(<input semantic="OUT_TANGENT" source="#outtan"/>)";
    text += R"(</sampler><channel source="#s" target="n/translate.X"/></animation>)";
    return text;
}

// Looks at direct children with an id, so it needs the animation element and not a library above
// it. Nodes without attributes, such as the white space between elements, are passed over by the
// type test.
void IndexColladaSources(xmlNode* animation, ColladaElementMap& sources)
{
    for (xmlNode* child = animation->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && ColladaSupport::GetAttribute(child, "id") != "")
            sources.Insert(ColladaSupport::GetAttribute(child, "id"), child);
    }
}

class ColladaSampler : public SceneTest {
protected:
    // The document, the index and the sampler end with this call, but the curve is created through
    // the manager and stays usable for the caller. The conversion's result goes out through
    // `converted`, as some tests expect it to be false.
    ZevAnimCurve* ReadIntoCurve(const std::string& text, bool& converted, double factor = 1.0)
    {
        ColladaTestDocument doc(text);
        ColladaElementMap sources;
        IndexColladaSources(doc.Root(), sources);
        ColladaSamplerData sampler;
        // An ASSERT needs a function that returns void, so a failed read is recorded here and the
        // conversion still runs.
        EXPECT_TRUE(sampler.ReadChannel(doc.Root(), sources));
        ZevAnimCurve* curve = ZevAnimCurve::Create(manager, "curve");
        converted = sampler.ToCurve(curve, 0, factor);
        return curve;
    }
};

TEST_F(ColladaSampler, WithoutInterpolationKeysAreLinear)
{
    bool converted = false;
    ZevAnimCurve* curve = ReadIntoCurve(ColladaTwoKeyAnimation("0 10", "", ""), converted);
    EXPECT_TRUE(converted);
    ASSERT_EQ(curve->KeyGetCount(), 2);
    // In these tests 2 stands for a stepped key, 4 for a linear one and 8 for a cubic one, as the
    // table of names further down shows.
    EXPECT_EQ(curve->KeyGetInterpolation(0), 4u);
    EXPECT_EQ(curve->KeyGetValue(1), 10.0f);
}

TEST_F(ColladaSampler, BezierBeforeLinearTakesTheChordSlope)
{
    bool converted = false;
    ZevAnimCurve* curve = ReadIntoCurve(ColladaTwoKeyAnimation("0 10", "BEZIER LINEAR", "0 0 0 0"), converted);
    EXPECT_TRUE(converted);
    ASSERT_EQ(curve->KeyGetCount(), 2);
    EXPECT_EQ(curve->KeyGetInterpolation(0), 8u);
    // The mask picks out a single bit of the mode; the other bits may take any value without
    // failing the test.
    EXPECT_EQ(curve->KeyGetTangentMode(0) & 0x400u, 0x400u);
    // The second key ends a Bezier segment but has no in tangent, so its left slope is that of the
    // straight line between the keys: (10 - 0) / (1 - 0) = 10.
    EXPECT_FLOAT_EQ(curve->KeyGetLeftDerivative(1), 10.0f);
}

TEST_F(ColladaSampler, TwoValueOutTangentGivesSlopeAndWeight)
{
    bool converted = false;
    ZevAnimCurve* curve = ReadIntoCurve(ColladaTwoKeyAnimation("0 10", "BEZIER LINEAR", "0.5 20 0 0"), converted);
    EXPECT_TRUE(converted);
    // The pair 0.5 20 is a time and a value. With key 0 at time 0 and value 0 the slope is 20 /
    // 0.5 = 40, and the weight is the share of the one second segment, 0.5 / 1.
    EXPECT_FLOAT_EQ(curve->KeyGetRightDerivative(0), 40.0f);
    EXPECT_TRUE(curve->KeyIsRightTangentWeighted(0));
    EXPECT_NEAR(curve->KeyGetRightTangentWeight(0), 0.5f, 1e-4);
}

TEST_F(ColladaSampler, TheUnitFactorScalesValuesAndSlopes)
{
    bool converted = false;
    ZevAnimCurve* curve = ReadIntoCurve(ColladaTwoKeyAnimation("0 10", "BEZIER LINEAR", "0.5 20 0 0"), converted, 0.01);
    // The factor applies to values and so to slopes, but not to times: 10 becomes 0.1, the chord
    // slope 10 becomes 0.1 and the tangent slope 40 becomes 0.4.
    EXPECT_FLOAT_EQ(curve->KeyGetValue(1), 0.1f);
    EXPECT_FLOAT_EQ(curve->KeyGetLeftDerivative(1), 0.1f);
    EXPECT_FLOAT_EQ(curve->KeyGetRightDerivative(0), 0.4f);
}

TEST_F(ColladaSampler, EqualKeyTimesGiveFlatSlopes)
{
    std::string text = ColladaTwoKeyAnimation("0 10", "BEZIER LINEAR", "0.5 20 0 0");
    // The closing tag in the search text pins the match to the end of the times array; the outputs
    // end in 10 and so do not match. Both keys then lie at time 1.
    text.replace(text.find("0 1</float_array>"), 3, "1 1");
    bool converted = false;
    ZevAnimCurve* curve = ReadIntoCurve(text, converted);
    // Two keys at one time may end up as one, so the count is only bounded from below and the loop
    // goes by what is there.
    ASSERT_GE(curve->KeyGetCount(), 1);
    for (int k = 0; k < curve->KeyGetCount(); ++k) {
        // The length of the segment is zero, and a slope divided by it would be infinite or not a
        // number.
        EXPECT_TRUE(std::isfinite(curve->KeyGetRightDerivative(k))) << k;
        EXPECT_TRUE(std::isfinite(curve->KeyGetLeftDerivative(k))) << k;
    }
    EXPECT_EQ(curve->KeyGetRightDerivative(0), 0.0f);
}

TEST_F(ColladaSampler, ShortArraysAreRefused)
{
    // Each text is well formed XML whose counts do not fit its words. The first needs 3 * 3 = 9
    // outputs and has 8; the tangent case needs 2 * 2 = 4 numbers and has 2.
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"8 numbers for count 3 stride 3",
         R"(<animation><source id="in"><float_array>0 1 2</float_array><technique_common><accessor count="3"/></technique_common></source>
            <source id="out"><float_array>1 2 3 4 5 6 7 8</float_array><technique_common><accessor count="3" stride="3"/></technique_common></source>
            <sampler id="s"><input semantic="INPUT" source="#in"/><input semantic="OUTPUT" source="#out"/></sampler>
            <channel source="#s" target="n/t"/></animation>)"},
        {"output count below the key count", ColladaTwoKeyAnimation("0", "", "", 1, 1)},
        {"a tangent for one key of two", ColladaTwoKeyAnimation("0 10", "BEZIER LINEAR", "0.5 20")},
        {"a huge count", ColladaTwoKeyAnimation("0 10", "", "", 1, 2000000000)},
        {"one interpolation for two keys", ColladaTwoKeyAnimation("0 10", "LINEAR", "")},
        {"three interpolations for two keys", ColladaTwoKeyAnimation("0 10", "LINEAR STEP LINEAR", "")},
    };
    for (const Case& c : cases) {
        ColladaTestDocument doc(c.text);
        ColladaElementMap sources;
        IndexColladaSources(doc.Root(), sources);
        ColladaSamplerData sampler;
        // The refusal has to come from ReadChannel itself, before any conversion. EXPECT lets the
        // remaining cases run after one fails.
        EXPECT_FALSE(sampler.ReadChannel(doc.Root(), sources)) << c.what;
    }
}

TEST_F(ColladaSampler, InterpolationNamesAreExactAndUnknownOnesFailTheConversion)
{
    struct Case {
        const char* names;
        bool converted;
        unsigned firstInterpolation;
    } cases[] = {
        {"STEP LINEAR", true, 2u},
        {"\n LINEAR\tLINEAR ", true, 4u},
        {"HERMITE LINEAR", true, 8u},
        // Case and unknown names: the keys are still made, the conversion fails.
        {"linear LINEAR", false, 8u},
        {"CARDINAL LINEAR", false, 8u},
        // Names of a known name's length, or cut short or run on, are unknown.
        {"BEZIEX LINEAR", false, 8u},
        {"STE LINEAR", false, 8u},
        {"LINEARS LINEAR", false, 8u},
        {"\r\nBEZIER\tLINEAR\n", true, 8u},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of what is expected, so the check passes only if the conversion's
        // result was really stored.
        bool converted = !c.converted;
        ZevAnimCurve* curve = ReadIntoCurve(ColladaTwoKeyAnimation("0 10", c.names, ""), converted);
        EXPECT_EQ(converted, c.converted) << c.names;
        ASSERT_EQ(curve->KeyGetCount(), 2) << c.names;
        EXPECT_EQ(curve->KeyGetInterpolation(0), c.firstInterpolation) << c.names;
        // The second name is LINEAR in all the cases, so a bad first name must not disturb the key
        // after it.
        EXPECT_EQ(curve->KeyGetInterpolation(1), 4u) << c.names;
    }
}

TEST_F(ColladaSampler, MatrixOutputsBecomeTransformCurves)
{
    // Both keys hold the same matrix, written row by row, so 1, 2 and 3 in the fourth column are
    // the translation. The stride of 16 is what makes this a matrix sampler.
    ColladaTestDocument doc(ColladaTwoKeyAnimation("1 0 0 1 0 1 0 2 0 0 1 3 0 0 0 1  1 0 0 1 0 1 0 2 0 0 1 3 0 0 0 1",
                                                   "", "", 16, 2));
    ColladaElementMap sources;
    IndexColladaSources(doc.Root(), sources);
    ColladaSamplerData sampler;
    ASSERT_TRUE(sampler.ReadChannel(doc.Root(), sources));
    ZevNode* node = SceneNode("n");
    ZevAnimLayer* layer = AddTake();
    // Sixteen values per key do not fit a single curve, so the plain conversion must refuse the
    // same sampler that the next line converts.
    EXPECT_FALSE(sampler.ToCurve(ZevAnimCurve::Create(manager, "c"), 0, 1.0));
    ASSERT_TRUE(sampler.ToTransformCurves(node, layer, 1.0));
    const char* channels[] = {"X", "Y", "Z"};
    for (int k = 0; k < 3; ++k) {
        ZevAnimCurve* t = node->LclTranslation.GetCurve(layer, node->LclTranslation.GetName(), channels[k]);
        ZevAnimCurve* s = node->LclScaling.GetCurve(layer, node->LclScaling.GetName(), channels[k]);
        ASSERT_NE(t, nullptr);
        ASSERT_NE(s, nullptr);
        // Channel k has the translation k + 1: X is 1, Y is 2 and Z is 3.
        EXPECT_FLOAT_EQ(t->KeyGetValue(0), static_cast<float>(k + 1));
        EXPECT_FLOAT_EQ(s->KeyGetValue(0), 1.0f);
    }
}

TEST_F(ColladaSampler, CurveWrittenAsAnimation)
{
    ZevAnimCurve* curve = ZevAnimCurve::Create(manager, "curve");
    ZevTime t;
    // The keys are added between a begin and an end call, which have to stay paired around the
    // loop.
    curve->KeyModifyBegin();
    for (int k = 0; k < 3; ++k) {
        t.SetSeconds(k);
        const int index = curve->KeyAdd(t);
        // Key k lies at k seconds with value k. The middle key is cubic and its neighbours linear,
        // so the written interpolation names differ from key to key.
        curve->KeySet(index, t, static_cast<float>(k), k == 1 ? 8u : 4u, 0x100u, 0, 0, 0, 1.0f / 3, 1.0f / 3, 0, 0);
    }
    curve->KeyModifyEnd();
    ColladaSamplerData sampler;
    ASSERT_TRUE(sampler.FromCurve(curve, 1.0));
    ColladaTestDocument doc("<library_animations/>");
    ASSERT_TRUE(sampler.WriteAnimation(doc.Root(), "box", "scale.Y"));
    xmlNode* animation = ColladaSupport::FindChildElement(doc.Root(), "animation");
    // The ids are built from the two names passed to WriteAnimation, joined by a dash, with a
    // suffix for the role of the source.
    EXPECT_NE(ColladaSupport::FindChildByAttribute(animation, "id", "box-scale.Y-input", ""), nullptr);
    EXPECT_NE(ColladaSupport::FindChildByAttribute(animation, "id", "box-scale.Y-interpolation", ""), nullptr);
    xmlNode* outTangents = ColladaSupport::FindChildByAttribute(animation, "id", "box-scale.Y-outtan", "");
    ASSERT_NE(outTangents, nullptr);
    // Two numbers for each of the three keys, a time and a value, the same form that the reading
    // side takes.
    EXPECT_EQ(ColladaSupport::GetAttribute(ColladaSupport::FindChildElement(outTangents, "float_array"), "count"), "6");
    EXPECT_EQ(ColladaSupport::GetAttribute(ColladaSupport::FindChildElement(animation, "channel"), "target"),
              "box/scale.Y");

    // Read back, the keys come out as they went in.
    ColladaElementMap sources;
    // The written animation element is indexed, not the library at the root, because the sources
    // are direct children of the animation.
    IndexColladaSources(animation, sources);
    ColladaSamplerData back;
    ASSERT_TRUE(back.ReadChannel(animation, sources));
    ZevAnimCurve* copy = ZevAnimCurve::Create(manager, "copy");
    EXPECT_TRUE(back.ToCurve(copy, 0, 1.0));
    ASSERT_EQ(copy->KeyGetCount(), 3);
    EXPECT_EQ(copy->KeyGetInterpolation(1), 8u);
    EXPECT_FLOAT_EQ(copy->KeyGetValue(2), 2.0f);
}

} // namespace
