// The constant key reducer, scale compensation and the scale filter.

#include "tests/scene/animation/curve_filter_test_support.h"

#include "scene/animation/kfcurve.h"
#include "scene/animation/zev_anim_curve_filter_constant_key_reducer.h"
#include "scene/animation/zev_anim_curve_filter_scale.h"
#include "scene/animation/zev_anim_curve_filter_scale_compensate.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/core/zev_status.h"

#include <string>

namespace {

using Flag = KFCurveKeyFlag;

// Exercises three filters that change key values or drop keys: the constant key reducer, the scale
// compensation, which divides one curve by another, and the plain scale filter. Expected results
// are written out as lists of values or, for a long curve, compared with a copy from which the
// same keys were removed by hand. The fixture wraps a property of a chosen type in a curve node,
// since the node forms depend on what the node animates. Two tests also create a settings object
// on the manager, which they destroy themselves at the end.
class ReducerTest : public CurveFilterTest {
protected:
    ZevAnimCurveNode* NewNode(ZevBuiltInDataType type, const char* name)
    {
        ZevObject* holder = ZevObject::Create(scene, "holder");
        ZevProperty property = ZevProperty::Create(holder, ZevGetBuiltInDataType(type), name);
        return ZevAnimCurveNode::CreateTypedCurveNode(property, scene);
    }
};

// Records the value tolerance each curve is reduced with.
class ToleranceProbe : public ZevAnimCurveFilterConstantKeyReducer {
public:
    using ZevAnimCurveFilterConstantKeyReducer::Apply;
    // The node form reaches each curve through this virtual method, so overriding it lets the
    // probe watch a reduction from the inside and then let it run as usual.
    bool Apply(ZevAnimCurve* curve, ZevStatus* status) override
    {
        // The tolerance has to be read during the call, because the node form puts the caller's
        // own value back before it returns.
        seen = GetValueTolerance();
        return ZevAnimCurveFilterConstantKeyReducer::Apply(curve, status);
    }
    // Starts at a value that is none of the expected tolerances, so a probe that is never called
    // fails the comparison.
    double seen = -1.0;
};

} // namespace

TEST_F(ReducerTest, ConstantRunsLoseTheirInnerKeys)
{
    // keepOne matters when every key would go, and then leaves a single key. keepFirstAndLast
    // protects the two end keys whatever lies between them.
    struct Case {
        std::vector<float> values;
        bool keepOne;
        bool keepFirstAndLast;
        std::vector<float> expected;
    };
    // Two keys are kept on each side of a step. In the row of eight keys the zeros sit at 1 to 6:
    // 1 and 2 stay beside the first step, 5 and 6 beside the last, and only 3 and 4 go. With a
    // step after the third of six keys, just the two end keys can go, and keeping first and last
    // saves those too.
    const Case cases[] = {
        {{0, 0, 0, 0, 0}, false, false, {}},
        {{0, 0, 0, 0, 0}, true, false, {0}},
        {{0, 0, 0, 0, 0}, false, true, {0, 0}},
        {{0, 0, 0, 1, 1, 1}, false, false, {0, 0, 1, 1}},
        {{0, 0, 0, 1, 1, 1}, false, true, {0, 0, 0, 1, 1, 1}},
        {{1, 0, 0, 0, 0, 0, 0, 1}, false, false, {1, 0, 0, 0, 0, 1}},
        {{4}, false, false, {}},
        {{4}, true, false, {4}},
        {{4}, false, true, {4}},
        // Within the tolerance counts as constant.
        {{1.0f, 1.005f, 0.996f, 1.0f, 1.0f}, false, false, {}},
    };
    for (const Case& c : cases) {
        ZevAnimCurve* curve = NewCurve(c.values);
        ZevAnimCurveFilterConstantKeyReducer reducer;
        reducer.SetKeepOneKey(c.keepOne);
        reducer.SetKeepFirstAndLastKeys(c.keepFirstAndLast);
        // The answer is true even in the rows where no key is removed, so it does not tell a
        // caller whether the curve changed.
        EXPECT_TRUE(reducer.Apply(curve));
        EXPECT_EQ(Values(curve), c.expected) << c.values.size() << " keys, one " << c.keepOne;
    }
}

TEST_F(ReducerTest, LongCurvesKeepTwoKeysEachSideOfEveryStep)
{
    // Twenty plateaus of ten keys, flat auto keys, alternating 0 and 1.
    std::vector<float> values;
    // Keys 0 to 9 hold 0, keys 10 to 19 hold 1, and so on, one key per second, so an original
    // index can later be recognised by its time.
    for (int i = 0; i < 200; ++i)
        values.push_back(static_cast<float>((i / 10) % 2));
    ZevAnimCurve* curve = NewCurve(values, Flag::Cubic, Flag::TangeantAuto);
    // The same removals done one run at a time, last run first.
    KFCurve* reference = curve->GetKFCurve()->Copy();
    ASSERT_NE(reference, nullptr);
    // Going from the last plateau to the first keeps the indices of the earlier ones valid, since
    // a removal shifts only the keys after it.
    for (int p = 19; p >= 0; --p) {
        // An inner plateau loses its middle six keys, for example 52 to 57 for p = 5. The outer
        // ones have a step on one side only and lose eight: 0 to 7 and 192 to 199.
        const int first = p == 0 ? 0 : 10 * p + 2;
        const int last = p == 19 ? 199 : 10 * p + 7;
        reference->KeyRemoveRange(first, last);
    }
    ZevAnimCurveFilterConstantKeyReducer reducer;
    ASSERT_TRUE(reducer.Apply(curve));
    // The first plateau keeps 8 and 9, each of the 18 inner ones keeps four keys, and the last
    // keeps 190 and 191, so 76 keys remain.
    std::vector<int> expected = {8, 9};
    for (int p = 1; p < 19; ++p)
        for (int k : {0, 1, 8, 9})
            expected.push_back(10 * p + k);
    expected.push_back(190);
    expected.push_back(191);
    ASSERT_EQ(curve->KeyGetCount(), static_cast<int>(expected.size()));
    for (int i = 0; i < curve->KeyGetCount(); ++i) {
        EXPECT_EQ(curve->KeyGetTime(i), Seconds(expected[i])) << i;
        EXPECT_EQ(curve->KeyGetValue(i), values[expected[i]]) << i;
        EXPECT_EQ(curve->KeyGetInterpolation(i), Flag::Cubic);
    }
    // The curve is whole again and holds what the plain removals give.
    KFCurve* reduced = curve->GetKFCurve();
    EXPECT_EQ(reduced->GetParkedKeyCount(), 0);
    ASSERT_EQ(reference->KeyGetCount(), reduced->KeyGetCount());
    for (int i = 0; i < reduced->KeyGetCount(); ++i) {
        const KFCurveKeyData a = reduced->KeyGet(i);
        const KFCurveKeyData b = reference->KeyGet(i);
        // Flags and raw data words must match bit for bit, which is stricter than equal times and
        // values.
        EXPECT_EQ(a.flags, b.flags) << i;
        EXPECT_EQ(std::vector<uint32_t>(a.data, a.data + 4), std::vector<uint32_t>(b.data, b.data + 4)) << i;
    }
    // Keys now run only from 8 s to 191 s, so this walk also compares what both curves give before
    // their first key and after their last.
    for (double t = 0.0; t < 200.0; t += 0.25)
        EXPECT_EQ(reduced->Evaluate(Seconds(t)), reference->Evaluate(Seconds(t))) << t;
    // The copy does not go away with the animation curve, so the test has to destroy it.
    reference->Destroy();
}

TEST_F(ReducerTest, OnlyFlatAutoCubicKeysCountAsConstant)
{
    // A user key in the middle keeps itself and every key within two places.
    ZevAnimCurve* curve = NewCurve({0, 0, 0, 0, 0, 0, 0}, Flag::Cubic, Flag::TangeantAuto);
    // Key 3 of 0 to 6 no longer counts as constant. It protects keys 1 to 5, so only the two end
    // keys are removed.
    curve->KeySetTangentMode(3, Flag::TangeantUser);
    ZevAnimCurveFilterConstantKeyReducer reducer;
    ASSERT_TRUE(reducer.Apply(curve));
    EXPECT_EQ(curve->KeyGetCount(), 5);

    ZevAnimCurve* empty = NewCurve({});
    ZevStatus status;
    EXPECT_FALSE(reducer.Apply(empty, &status));
    EXPECT_EQ(std::string(status.GetErrorText()), "No key to be filtered");
}

TEST_F(ReducerTest, NodeFormPicksTheToleranceByWhatTheNodeAnimates)
{
    struct Case {
        ZevBuiltInDataType type;
        const char* name;
        double expected;
    };
    // The expected numbers are powers of two and all different, so they compare exactly and show
    // which of the four settings was used.
    const Case cases[] = {
        {ZevBuiltInDataType::LclRotation, "Lcl Rotation", 0.5},
        {ZevBuiltInDataType::LclScaling, "Lcl Scaling", 0.25},
        {ZevBuiltInDataType::LclTranslation, "Lcl Translation", 0.125},
        {ZevBuiltInDataType::Number, "Visibility", 0.0625},
    };
    for (const Case& c : cases) {
        ZevAnimCurveNode* node = NewNode(c.type, c.name);
        ASSERT_NE(node, nullptr);
        ZevAnimCurve* curve = node->CreateCurve(node->GetName(), 0u);
        curve->KeySet(0, Seconds(0), 1.0f, Flag::Linear, 0, 0, 0, 0, kKFCurveOneThird, kKFCurveOneThird, 0, 0);
        curve->KeySet(1, Seconds(1), 1.0f, Flag::Linear, 0, 0, 0, 0, kKFCurveOneThird, kKFCurveOneThird, 0, 0);
        ToleranceProbe reducer;
        reducer.SetRotationTolerance(0.5);
        reducer.SetScalingTolerance(0.25);
        reducer.SetTranslationTolerance(0.125);
        reducer.SetOtherTolerance(0.0625);
        // This is the general tolerance, which the node form replaces while it works. It differs
        // from the four others so that the check after the call can tell it was restored.
        reducer.SetValueTolerance(2.0);
        EXPECT_TRUE(reducer.Apply(node)) << c.name;
        EXPECT_EQ(reducer.seen, c.expected) << c.name;
        EXPECT_EQ(reducer.GetValueTolerance(), 2.0);
        // Two equal keys form one constant run, and with no keep option set both are removed.
        EXPECT_EQ(curve->KeyGetCount(), 0);
    }

    // Constant keys only, or quaternion interpolation: nothing to do.
    ZevAnimCurveNode* stepped = NewNode(ZevBuiltInDataType::Number, "Stepped");
    ZevAnimCurve* curve = stepped->CreateCurve(stepped->GetName(), 0u);
    // A single constant key would otherwise be removed as a run of its own, so the key that
    // remains shows that the node was turned down before reduction.
    curve->KeySet(0, Seconds(0), 1.0f, Flag::Constant, 0, 0, 0, 0, kKFCurveOneThird, kKFCurveOneThird, 0, 0);
    ZevAnimCurveFilterConstantKeyReducer reducer;
    EXPECT_FALSE(reducer.Apply(stepped));
    EXPECT_EQ(curve->KeyGetCount(), 1);
}

TEST_F(ReducerTest, ToleranceOptionsComeFromTheSettingsPaths)
{
    ZevObject* settings = ZevObject::Create(manager, "settings");
    ZevProperty parent = settings->GetRootProperty();
    // Each property becomes the parent of the next, which builds the nested path the filter looks
    // up. The tolerance must sit under the last group to be found.
    for (const char* part : {"Import", "IncludeGrp", "Animation", "CurveFilter", "CurveFilterApplyCstKeyRed"})
        parent = ZevProperty::Create(parent, ZevGetBuiltInDataType(ZevBuiltInDataType::Compound), part);
    ZevProperty rotation =
        ZevProperty::Create(parent, ZevGetBuiltInDataType(ZevBuiltInDataType::Number), "CurveFilterCstKeyRedRPrec");
    // Only the rotation tolerance exists in the settings. The values checked for the others are
    // the fallbacks for options that are absent.
    rotation.Set(0.5);

    ZevAnimCurveFilterConstantKeyReducer reducer;
    reducer.ReadIOSettings(false, settings);
    EXPECT_EQ(reducer.GetRotationTolerance(), 0.5);
    EXPECT_EQ(reducer.GetTranslationTolerance(), 9e-5);
    EXPECT_EQ(reducer.GetScalingTolerance(), 0.004);
    EXPECT_EQ(reducer.GetOtherTolerance(), 0.009);
    EXPECT_TRUE(reducer.GetKeepOneKey());

    ZevAnimCurveFilterConstantKeyReducer exporting;
    // The export options are looked up on another path, where nothing was created. The 0.5 is
    // therefore not seen, and the fallback for keeping one key is false instead of true.
    exporting.ReadIOSettings(true, settings);
    EXPECT_EQ(exporting.GetRotationTolerance(), 0.009);
    EXPECT_FALSE(exporting.GetKeepOneKey());
    settings->Destroy();
}

TEST_F(ReducerTest, ScaleCompensationDividesTheResampledCurve)
{
    ZevObject* settings = ZevObject::Create(manager, "settings");
    // The first curve is the one divided and rewritten, the second the divisor. With empty
    // settings, one second is sampled in 30 steps: r runs from 2 to 4 over a constant 2, so sample
    // 15 is 3 / 2 = 1.5.
    ZevAnimCurve* r = NewCurve({2.0f, 4.0f});
    ZevAnimCurve* q = NewCurve({2.0f});
    ZevAnimCurve* pair[2] = {r, q};
    ZevAnimCurveFilterScaleCompensate compensate;
    ZevStatus status;
    ASSERT_TRUE(compensate.Apply(pair, 2, settings, &status));
    ASSERT_EQ(r->KeyGetCount(), 31);
    for (int i = 0; i < 31; ++i)
        EXPECT_NEAR(r->KeyGetValue(i), 1.0f + i / 30.0f, 1e-5) << i;
    EXPECT_EQ(r->KeyGetTime(30), Seconds(1.0));

    // A zero divisor stands for 1e-6; one keeps the sample.
    ZevAnimCurve* small = NewCurve({1.0f, 1.0f});
    ZevAnimCurve* zero = NewCurve({0.0f});
    ZevAnimCurve* byZero[2] = {small, zero};
    ASSERT_TRUE(compensate.Apply(byZero, 2, settings));
    // 1 divided by 1e-6 is a million. The tolerance of 1 leaves room for float rounding at that
    // size.
    EXPECT_NEAR(small->KeyGetValue(0), 1e6f, 1.0f);
    ZevAnimCurve* kept = NewCurve({3.0f, 3.0f});
    ZevAnimCurve* one = NewCurve({1.0f});
    ZevAnimCurve* byOne[2] = {kept, one};
    ASSERT_TRUE(compensate.Apply(byOne, 2, settings));
    // The comparison is exact, because a divisor of one must hand the sample through without
    // rounding.
    EXPECT_EQ(kept->KeyGetValue(5), 3.0f);

    EXPECT_FALSE(compensate.Apply(pair, 1, settings, &status));
    EXPECT_EQ(std::string(status.GetErrorText()), "This filter only works on 2 curves");
    EXPECT_FALSE(compensate.Apply(r, &status));
    EXPECT_EQ(std::string(status.GetErrorText()), "This filter only works on 2 curves");
    // The count is right this time, but the second curve is null. This and the null settings must
    // both be refused before r is touched, so it still has the 31 keys of the first run.
    ZevAnimCurve* lonely[2] = {r, nullptr};
    EXPECT_FALSE(compensate.Apply(lonely, 2, settings, &status));
    EXPECT_FALSE(compensate.Apply(pair, 2, static_cast<const ZevObject*>(nullptr), &status));
    EXPECT_EQ(r->KeyGetCount(), 31);
    settings->Destroy();
}

TEST_F(ReducerTest, ScaleMultipliesValuesAndNegatesSlopesForNegativeFactors)
{
    ZevAnimCurve* curve = NewCurve({1.0f, 2.0f, 3.0f});
    ZevAnimCurveFilterScale scale;
    scale.SetScale(2.0);
    ASSERT_TRUE(scale.Apply(curve));
    EXPECT_EQ(Values(curve), (std::vector<float>{2.0f, 4.0f, 6.0f}));

    // Broken user tangents allow the left and right slopes of a key to differ, so the two sides
    // can be checked separately.
    ZevAnimCurve* user = NewCurve({1.0f, 2.0f, 3.0f}, Flag::Cubic, Flag::TangeantUserBreak);
    float left[3];
    float right[3];
    for (int i = 0; i < 3; ++i) {
        user->KeySetLeftDerivative(i, 1.0f + i);
        user->KeySetRightDerivative(i, 4.0f + i);
    }
    // The slopes are read back before scaling and serve as the reference. Only the middle key is
    // compared with the numbers set, 1 + 1 on the left and 4 + 1 on the right.
    for (int i = 0; i < 3; ++i) {
        left[i] = user->KeyGetLeftDerivative(i);
        right[i] = user->KeyGetRightDerivative(i);
    }
    EXPECT_EQ(left[1], 2.0f);
    EXPECT_EQ(right[1], 5.0f);
    scale.SetScale(-1.0);
    ASSERT_TRUE(scale.Apply(user));
    EXPECT_EQ(Values(user), (std::vector<float>{-1.0f, -2.0f, -3.0f}));
    // The last key's slopes too.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(user->KeyGetLeftDerivative(i), -left[i]) << i;
        EXPECT_EQ(user->KeyGetRightDerivative(i), -right[i]) << i;
    }

    ZevStatus status;
    scale.SetScale(1.0);
    // Scaling by one changes nothing, which the filter reports as a failure with a text of its
    // own.
    EXPECT_FALSE(scale.Apply(curve, &status));
    EXPECT_EQ(std::string(status.GetErrorText()), "FilterScale, No key were changed by filter");
}

TEST_F(ReducerTest, ScaleOnANodeScalesChannelsEvenWhenTheKeysAreRefused)
{
    ZevAnimCurveNode* node = NewNode(ZevBuiltInDataType::Vector, "Offset");
    node->SetChannelValue(0, 3.0);
    node->SetChannelValue(1, 5.0);
    // Only channel 0 gets a curve. Channel 1 has just its value, so the two can be scaled or
    // refused independently.
    ZevAnimCurve* curve = node->CreateCurve(node->GetName(), 0u);
    curve->KeySet(0, Seconds(0), 7.0f, Flag::Linear, 0, 0, 0, 0, kKFCurveOneThird, kKFCurveOneThird, 0, 0);
    ZevAnimCurveFilterScale scale;
    scale.SetScale(0.0);
    ZevStatus status;
    // A factor of zero is refused for the keys, which makes the result false, but by then the
    // channel values have been scaled to zero. A false answer from the node form does not mean the
    // node is unchanged.
    EXPECT_FALSE(scale.Apply(node, &status));
    EXPECT_EQ(node->GetChannel(0).Get<double>(), 0.0);
    EXPECT_EQ(node->GetChannel(1).Get<double>(), 0.0);
    EXPECT_EQ(curve->KeyGetValue(0), 7.0f);

    scale.SetScale(2.0);
    // The zero factor wiped this channel, so it needs a new value before doubling can be seen: 5
    // becomes 10, while the untouched key goes from 7 to 14.
    node->SetChannelValue(1, 5.0);
    EXPECT_TRUE(scale.Apply(node, &status));
    EXPECT_EQ(node->GetChannel(1).Get<double>(), 10.0);
    EXPECT_EQ(curve->KeyGetValue(0), 14.0f);
}
