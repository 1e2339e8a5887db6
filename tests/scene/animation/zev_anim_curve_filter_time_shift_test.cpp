// The time shift and scale filter: the scale applies after the shift, the
// two refusals and their texts, a result that is always false, and the
// array form the readers use on a take's curves.

#include "tests/scene/animation/curve_filter_test_support.h"

#include "scene/animation/filters/zev_anim_curve_filter_time_shift_and_scale.h"
#include "scene/core/zev_status.h"

#include <string>

namespace {

// Returns raw ticks, not seconds, so the tests can compare key times exactly as integers.
std::vector<int64_t> KeyTicks(const ZevAnimCurve* curve)
{
    std::vector<int64_t> ticks;
    for (int i = 0; i < curve->KeyGetCount(); ++i)
        ticks.push_back(curve->KeyGetTime(i).Get());
    return ticks;
}

} // namespace

using TimeShiftFilterTest = CurveFilterTest;

TEST_F(TimeShiftFilterTest, ShiftsThenScalesEveryKey)
{
    // The keys start at 1.0 and 2.5 seconds, and a second is 46186158000 ticks.
    ZevAnimCurve* curve = NewCurve({1.0f, 2.0f}, KFCurveKeyFlag::Linear, KFCurveKeyFlag::TangeantAuto, {1.0, 2.5});
    ZevAnimCurveFilterTimeShiftAndScale filter;
    EXPECT_STREQ(filter.GetName(), "TimeShiftAndScaleFilter");
    EXPECT_TRUE(filter.GetStartTime().IsMinusInfinite());
    EXPECT_TRUE(filter.GetStopTime().IsInfinite());
    filter.SetShift(Seconds(1.0));
    filter.SetScale(2.0);
    filter.SetStopTime(Seconds(0.5)); // the span is not consulted

    // Starting from an error code shows that Apply itself writes kSuccess. The false it returns
    // says nothing about failure, so callers have to read the status.
    ZevStatus status(ZevStatus::kInvalidFile);
    EXPECT_FALSE(filter.Apply(curve, &status));
    EXPECT_EQ(status.GetCode(), ZevStatus::kSuccess);
    // Shift first, then scale about time zero: (1.0 + 1.0) * 2 = 4 s and (2.5 + 1.0) * 2 = 7 s.
    // Scaling first would give 3 s and 6 s instead.
    EXPECT_EQ(KeyTicks(curve), (std::vector<int64_t>{184744632000LL, 323303106000LL}));
    EXPECT_EQ(Values(curve), (std::vector<float>{1.0f, 2.0f}));

    filter.Reset();
    EXPECT_EQ(filter.GetShift().Get(), 0);
    EXPECT_EQ(filter.GetScale(), 1.0);
}

TEST_F(TimeShiftFilterTest, RefusalsLeaveTheKeysAndSayWhy)
{
    // With no shift, a scale of 0 or -2 counts as no change, just like a scale of 1. With a shift
    // of 1 s and a scale of -2, the key goes from 1 s to 2 s and the scale is ignored.
    struct Case {
        double shiftSeconds;
        double scale;
        bool withKeys;
        const char* message;
        std::vector<int64_t> ticksAfter;
    } cases[] = {
        {0.0, 1.0, true, "No key were changed by filter", {46186158000LL}},
        {0.0, 0.0, true, "No key were changed by filter", {46186158000LL}},
        {0.0, -2.0, true, "No key were changed by filter", {46186158000LL}},
        {1.0, 1.0, false, "No key to be filtered", {}},
        {1.0, -2.0, true, "", {92372316000LL}}, // a scale of 0 or less: only the shift
    };
    for (const Case& c : cases) {
        ZevAnimCurve* curve = c.withKeys ? NewCurve({5.0f}, KFCurveKeyFlag::Linear, KFCurveKeyFlag::TangeantAuto, {1.0})
                                         : NewCurve({});
        ZevAnimCurveFilterTimeShiftAndScale filter;
        filter.SetShift(Seconds(c.shiftSeconds));
        filter.SetScale(c.scale);
        ZevStatus status;
        EXPECT_FALSE(filter.Apply(curve, &status));
        EXPECT_EQ(std::string(status.GetErrorText()), c.message) << c.shiftSeconds << " " << c.scale;
        // An empty message marks the row that succeeds, so the first character of the text picks
        // the expected code.
        EXPECT_EQ(status.GetCode(), *c.message ? ZevStatus::kUnknownError : ZevStatus::kSuccess);
        EXPECT_EQ(KeyTicks(curve), c.ticksAfter);
    }
}

TEST_F(TimeShiftFilterTest, ArrayFormMovesEveryCurveOfATake)
{
    ZevAnimCurve* curves[2] = {NewCurve({0.0f, 1.0f}), NewCurve({3.0f})};
    ZevAnimCurveFilterTimeShiftAndScale filter;
    // The shift here is ten raw ticks, not seconds. Keys at 0 land on -10, which shows that
    // negative times are kept, and the key at one second lands on 46186157990.
    filter.SetShift(ZevTime(-10));
    filter.Apply(curves, 2);
    EXPECT_EQ(KeyTicks(curves[0]), (std::vector<int64_t>{-10, 46186157990LL}));
    EXPECT_EQ(KeyTicks(curves[1]), (std::vector<int64_t>{-10}));
}
