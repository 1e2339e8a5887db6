// The filter base (interval keys, the array, node and stack forms), the
// key synchroniser and the resample filter.

#include "tests/scene/animation/curve_filter_test_support.h"

#include "scene/animation/kfcurve.h"
#include "scene/animation/zev_anim_curve_filter.h"
#include "scene/animation/zev_anim_curve_filter_key_synchronizer.h"
#include "scene/animation/zev_anim_curve_filter_resample.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_status.h"

#include <string>

namespace {

// Fails on curves without keys and counts what it was given.
class CountingFilter : public ZevAnimCurveFilter {
public:
    using ZevAnimCurveFilter::Apply;
    // The status is cleared on every call, so a later success would wipe out an earlier failure if
    // the array form simply handed the caller's status through. The array test depends on this.
    bool Apply(ZevAnimCurve* curve, ZevStatus* status) override
    {
        ++curveCalls;
        if (status)
            status->Clear();
        // A null curve is treated like one without keys and fails as well.
        if (curve && curve->KeyGetCount() > 0)
            return true;
        // The call number goes into the text, so a test can tell which curve a surviving message
        // came from.
        if (status)
            status->SetCode(ZevStatus::kUnknownError, "empty %d", curveCalls);
        return false;
    }
    bool Apply(ZevAnimCurve** curves, int count, ZevStatus* status) override
    {
        // Counts the call and leaves the work to the base, which comes back to the single-curve
        // override for each curve. Node and stack forms end up here too, so the counter shows
        // whether they got past their own checks.
        ++arrayCalls;
        return ZevAnimCurveFilter::Apply(curves, count, status);
    }
    int curveCalls = 0;
    int arrayCalls = 0;
};

} // namespace

TEST_F(CurveFilterTest, StartAndStopKeysBracketTheInterval)
{
    ZevAnimCurve* curve = NewCurve({0.0f, 1.0f, 2.0f});
    CountingFilter filter;
    // With no interval set, the range is unbounded and the first and last keys are returned.
    EXPECT_EQ(filter.GetStartKey(*curve), 0);
    EXPECT_EQ(filter.GetStopKey(*curve), 2);
    // Neither limit falls on a key. The start takes the key before 0.5 s, index 0, and the stop
    // the key after 1.5 s, index 2, so the keys enclose the interval.
    filter.SetStartTime(Seconds(0.5));
    filter.SetStopTime(Seconds(1.5));
    EXPECT_EQ(filter.GetStartKey(*curve), 0);
    EXPECT_EQ(filter.GetStopKey(*curve), 2);
    // A limit that falls exactly on a key returns that key, so both answers are 1 and the range is
    // not widened.
    filter.SetStartTime(Seconds(1.0));
    filter.SetStopTime(Seconds(1.0));
    EXPECT_EQ(filter.GetStartKey(*curve), 1);
    EXPECT_EQ(filter.GetStopKey(*curve), 1);

    ZevAnimCurve* empty = NewCurve({});
    // Without keys there is no valid index, and callers have to expect -1.
    EXPECT_EQ(filter.GetStartKey(*empty), -1);
    EXPECT_EQ(filter.GetStopKey(*empty), -1);

    filter.Reset();
    EXPECT_EQ(filter.GetStartTime().Get(), -ZevTime::kInfinite);
    EXPECT_EQ(filter.GetStopTime().Get(), ZevTime::kInfinite);
}

TEST_F(CurveFilterTest, ArrayFormAnswersTrueButKeepsTheFirstFailure)
{
    // The order is failure, success, failure, so both a later success and a later failure get the
    // chance to overwrite the first message.
    ZevAnimCurve* curves[3] = {NewCurve({}), NewCurve({1.0f}), NewCurve({})};
    CountingFilter filter;
    ZevStatus status;
    EXPECT_TRUE(filter.Apply(curves, 3, &status));
    // A failing curve does not stop the walk. Since the answer is true all the same, the status is
    // the only sign that something went wrong.
    EXPECT_EQ(filter.curveCalls, 3);
    // The later success and failure do not replace the first failure.
    EXPECT_EQ(status.GetCode(), ZevStatus::kUnknownError);
    EXPECT_EQ(std::string(status.GetErrorText()), "empty 1");

    ZevAnimCurve* good[1] = {curves[1]};
    // The status still carries the failure from the run above, and a run without failures must
    // clear it.
    EXPECT_TRUE(filter.Apply(good, 1, &status));
    EXPECT_FALSE(status.IsError());
}

TEST_F(CurveFilterTest, NodeAndStackFormsRefuseWhatTheyCannotBreakDown)
{
    ZevObject* holder = ZevObject::Create(scene, "holder");
    ZevProperty property = ZevProperty::Create(holder, ZevGetBuiltInDataType(ZevBuiltInDataType::Vector), "Offset");
    ZevAnimCurveNode* node = ZevAnimCurveNode::CreateTypedCurveNode(property, scene);
    ASSERT_NE(node, nullptr);
    // The curve sits on channel 1 and has no keys yet, so the node has a curve but is not
    // animated.
    ZevAnimCurve* curve = node->CreateCurve(node->GetName(), 1u);
    ASSERT_NE(curve, nullptr);

    CountingFilter filter;
    EXPECT_FALSE(filter.Apply(node));
    EXPECT_FALSE(filter.NeedApply(node));
    // The refusals come from the node form itself, before any curve is passed on.
    EXPECT_EQ(filter.arrayCalls, 0);

    curve->KeyAdd(Seconds(1.0));
    EXPECT_TRUE(filter.Apply(node));
    EXPECT_EQ(filter.arrayCalls, 1);
    // Just one of the three channels has a curve, and the filter is called for that one alone.
    EXPECT_EQ(filter.curveCalls, 1);

    // The casts choose the overload, since a bare null pointer would fit several of them.
    EXPECT_FALSE(filter.Apply(static_cast<ZevAnimStack*>(nullptr)));
    EXPECT_FALSE(filter.Apply(holder, static_cast<ZevAnimStack*>(nullptr)));
    EXPECT_FALSE(filter.NeedApply(static_cast<ZevAnimStack*>(nullptr)));
    ZevAnimStack* stack = ZevAnimStack::Create(scene, "take");
    // The stack is valid here, so it is the null object that is refused, and the array counter
    // must stay where it was.
    EXPECT_FALSE(filter.Apply(static_cast<ZevObject*>(nullptr), stack));
    EXPECT_EQ(filter.arrayCalls, 1);
    EXPECT_TRUE(filter.Apply(stack));
    // One more array call than before: the stack form also hands its work down through the array
    // form.
    EXPECT_EQ(filter.arrayCalls, 2);
}

TEST_F(CurveFilterTest, KeySynchronizerGivesEveryCurveEveryKeyTime)
{
    // The key times 0, 1 and 2 s are merged, and each curve lacks one of them: the first has no
    // key at 1 s, the second none at 2 s.
    ZevAnimCurve* a = NewCurve({0.0f, 4.0f}, KFCurveKeyFlag::Linear, 0, {0.0, 2.0});
    ZevAnimCurve* b = NewCurve({1.0f, 3.0f}, KFCurveKeyFlag::Linear, 0, {0.0, 1.0});
    ZevAnimCurve* curves[2] = {a, b};
    ZevAnimCurveFilterKeySynchronizer sync;
    ZevStatus status;
    EXPECT_TRUE(sync.NeedApply(curves, 2, &status));
    // Both curves have two keys, so the counts agree and the differing times are the reason given.
    EXPECT_EQ(std::string(status.GetErrorText()), "Keys are not synchronized");
    EXPECT_FALSE(sync.NeedApply(curves, 1, &status));

    ASSERT_TRUE(sync.Apply(curves, 2, &status));
    ASSERT_EQ(a->KeyGetCount(), 3);
    ASSERT_EQ(b->KeyGetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a->KeyGetTime(i), Seconds(i));
        EXPECT_EQ(b->KeyGetTime(i), Seconds(i));
    }
    // Each new key holds the value its curve had there.
    EXPECT_FLOAT_EQ(a->KeyGetValue(1), 2.0f);
    // The second curve ended at 1 s with the value 3, so its new key at 2 s takes the value held
    // after the last key. The first curve gets 2, halfway between 0 and 4.
    EXPECT_FLOAT_EQ(b->KeyGetValue(2), 3.0f);
    EXPECT_FALSE(sync.NeedApply(curves, 2, &status));

    // An array with a single curve has nothing to be matched against, and Apply reports that as
    // false with a message.
    EXPECT_FALSE(sync.Apply(curves, 1, &status));
    EXPECT_EQ(std::string(status.GetErrorText()), "No key were changed by filter");
}

TEST_F(CurveFilterTest, ResampleFilterReplacesKeysBySamples)
{
    ZevAnimCurve* curve = NewCurve({0.0f, 10.0f});
    ZevAnimCurveFilterResample resample;
    ZevStatus status;
    resample.SetPeriod(Seconds(0.1));
    // One second in steps of 0.1 s gives eleven samples, and a rise from 0 to 10 makes the value
    // of each equal to its index.
    ASSERT_TRUE(resample.Apply(curve, &status));
    ASSERT_EQ(curve->KeyGetCount(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_NEAR(curve->KeyGetValue(i), static_cast<float>(i), 1e-4) << i;

    resample.SetPeriod(ZevTime(0));
    EXPECT_FALSE(resample.Apply(curve, &status));
    EXPECT_EQ(std::string(status.GetErrorText()), "Bad period");

    ZevAnimCurve* empty = NewCurve({});
    resample.Reset();
    EXPECT_FALSE(resample.Apply(empty, &status));
    EXPECT_EQ(std::string(status.GetErrorText()), "Bad interval");
}

TEST_F(CurveFilterTest, CurveResampleKeepsInterpolationAndAddsTheStop)
{
    KFCurve* source = NewCurve({0.0f, 3.0f}, KFCurveKeyFlag::Constant, 0)->GetKFCurve();
    KFCurve* destination = NewCurve({5.0f})->GetKFCurve();
    // The samples fall at 0, 0.4 and 0.8 s. The next step would pass the stop, so a key is added
    // at exactly 1 s, making four. The key the destination held before is replaced.
    source->Resample(*destination, Seconds(0.0), Seconds(1.0), Seconds(0.4), true);
    ASSERT_EQ(destination->KeyGetCount(), 4);
    EXPECT_EQ(destination->KeyGetTime(3), Seconds(1.0));
    EXPECT_EQ(destination->KeyGetInterpolation(1), KFCurveKeyFlag::Constant);
    // At 0.8 s the constant source key still holds 0. The value 3 appears only at the stop, where
    // the second source key lies.
    EXPECT_EQ(destination->KeyGetValue(2), 0.0f);
    EXPECT_EQ(destination->KeyGetValue(3), 3.0f);

    // An empty span or a null period changes nothing.
    source->Resample(*destination, Seconds(1.0), Seconds(1.0), Seconds(0.4), true);
    source->Resample(*destination, Seconds(0.0), Seconds(1.0), ZevTime(0), true);
    EXPECT_EQ(destination->KeyGetCount(), 4);
}

// Keys further apart than the samples a curve can hold: the filter leaves
// the curve untouched and says it failed.
TEST_F(CurveFilterTest, ResampleRefusesASpanItCannotSample)
{
    // The span is 43,200,000 seconds, and the period stays at the filter's default.
    const double days = 500.0 * 24.0 * 3600.0;
    ZevAnimCurve* curve = NewCurve({1.0f, 2.0f}, KFCurveKeyFlag::Linear, KFCurveKeyFlag::TangeantAuto, {0.0, days});
    ZevAnimCurveFilterResample resample;
    ZevStatus status;
    EXPECT_FALSE(resample.Apply(curve, &status));
    EXPECT_EQ(status.GetCode(), ZevStatus::kUnknownError);
    EXPECT_EQ(Values(curve), (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(curve->KeyGetTime(1), Seconds(days));
}
