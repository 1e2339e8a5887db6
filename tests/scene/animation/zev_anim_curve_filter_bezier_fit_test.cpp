// The Bezier-fit key reducer: fewest cubic keys within the precision.

#include "tests/scene/animation/curve_filter_test_support.h"

#include "scene/animation/filters/zev_anim_curve_filter_bezier_fit_key_reducer.h"
#include "scene/animation/kfcurve.h"
#include "scene/core/zev_status.h"

#include <cmath>

// Supplies a repeatable noisy curve for the reduction tests. The zig-zag cycles through -0.2, 0
// and 0.2, more than the tighter precisions used below, so the fit has to keep inner keys and
// cannot just smooth them away.
class BezierFitTest : public CurveFilterTest {
protected:
    // Keys every 0.1 s of a sine with a fixed zig-zag on top.
    ZevAnimCurve* Noisy(int count)
    {
        std::vector<float> values;
        std::vector<double> times;
        for (int i = 0; i < count; ++i) {
            times.push_back(0.1 * i);
            values.push_back(float(10.0 * std::sin(0.05 * i) + ((i % 3) - 1) * 0.2));
        }
        return NewCurve(values, KFCurveKeyFlag::Cubic, KFCurveKeyFlag::TangeantAuto, times);
    }
};

TEST_F(BezierFitTest, KeysOnALineReduceToTheEnds)
{
    ZevAnimCurve* line = NewCurve({0.0f, 2.0f, 4.0f, 6.0f, 8.0f, 10.0f, 12.0f}, KFCurveKeyFlag::Linear, 0);
    ZevAnimCurveFilterBezierFitKeyReducer reducer;
    reducer.SetPrecision(1e-3);
    ZevStatus status;
    ASSERT_TRUE(reducer.Apply(line, &status));
    // Seven keys on the line of slope 2 need only their ends. The check at 3 s makes sure that the
    // fitted segment still passes through 6 in the middle.
    ASSERT_EQ(2, line->KeyGetCount());
    EXPECT_EQ(Seconds(6.0), line->KeyGetTime(1));
    EXPECT_NEAR(6.0f, line->Evaluate(Seconds(3.0)), 1e-3);
}

TEST_F(BezierFitTest, EveryKeyStaysWithinThePrecision)
{
    ZevAnimCurve* curve = Noisy(400);
    // The reducer edits the curve in place, so the copy must be made first. The test owns it and
    // destroys it below.
    KFCurve* original = curve->GetKFCurve()->Copy();
    ZevAnimCurveFilterBezierFitKeyReducer reducer;
    reducer.SetPrecision(0.05);
    ASSERT_TRUE(reducer.Apply(curve));
    EXPECT_LT(curve->KeyGetCount(), original->KeyGetCount());
    // More than two keys must remain, or the noise would have been ignored.
    EXPECT_GT(curve->KeyGetCount(), 2);
    for (int k = 0; k < original->KeyGetCount(); ++k)
        EXPECT_NEAR(original->KeyGetValue(k), curve->Evaluate(original->KeyGetTime(k)), 0.05 + 1e-4) << k;
    original->Destroy();
    // The depth counter has to be back at zero once Apply returns.
    EXPECT_EQ(0, reducer.GetDepth());
}

TEST_F(BezierFitTest, KeysOutsideTheSpanStay)
{
    ZevAnimCurve* curve = Noisy(200);
    KFCurve* original = curve->GetKFCurve()->Copy();
    ZevAnimCurveFilterBezierFitKeyReducer reducer;
    // Far wider than the curve's range of roughly -10 to 10, so nothing inside the span needs a
    // key and only its two ends are left.
    reducer.SetPrecision(100.0);
    reducer.SetStartTime(Seconds(5.0));
    reducer.SetStopTime(Seconds(15.0));
    ASSERT_TRUE(reducer.Apply(curve));
    // 50 keys before 5 s, the two fitted ends, 49 keys after 15 s.
    ASSERT_EQ(50 + 2 + 49, curve->KeyGetCount());
    for (int k = 0; k < 50; ++k) {
        EXPECT_EQ(original->KeyGetTime(k), curve->KeyGetTime(k));
        EXPECT_EQ(original->KeyGetValue(k), curve->KeyGetValue(k));
    }
    // The old last key, 199, moves to index 50 + 2 + 49 - 1 = 100.
    EXPECT_EQ(original->KeyGetTime(199), curve->KeyGetTime(100));
    original->Destroy();
}

TEST_F(BezierFitTest, RefusesWhatCannotBeFitted)
{
    struct Case {
        std::vector<float> values;
        double start;
        double stop;
        const char* message;
    };
    const Case cases[] = {
        {{1.0f}, -1.0, 10.0, "No key were changed by filter"},
        {{}, -1.0, 10.0, "No key were changed by filter"},
        {{1.0f, 2.0f, 3.0f}, 1.0, 1.0, "Invalid Time Span. No key were changed by filter"},
        {{1.0f, 2.0f, 3.0f}, 5.0, 6.0, "Invalid Time Span. No key were changed by filter"},
    };
    // Covers a single key, no keys, a span of zero length and a span that starts after the last
    // key. Each must fail with its message and leave the key count as it was.
    for (const Case& c : cases) {
        ZevAnimCurve* curve = NewCurve(c.values);
        ZevAnimCurveFilterBezierFitKeyReducer reducer;
        reducer.SetStartTime(Seconds(c.start));
        reducer.SetStopTime(Seconds(c.stop));
        ZevStatus status;
        EXPECT_FALSE(reducer.Apply(curve, &status));
        EXPECT_EQ(1, status.GetCode());
        EXPECT_STREQ(c.message, status.GetErrorText());
        EXPECT_EQ(int(c.values.size()), curve->KeyGetCount());
    }
}

TEST_F(BezierFitTest, SynchronisedCurvesShareKeyTimes)
{
    ZevAnimCurve* noisy = Noisy(100);
    // Ends at 9.9 s like the 100 noisy keys, so both curves cover the same span. Alone it would
    // need few keys; synchronising makes it take a key wherever the noisy curve needs one.
    ZevAnimCurve* line = NewCurve({0.0f, 1.0f, 2.0f, 3.0f}, KFCurveKeyFlag::Linear, 0, {0.0, 3.0, 6.0, 9.9});
    ZevAnimCurve* curves[] = {noisy, line};
    ZevAnimCurveFilterBezierFitKeyReducer reducer;
    reducer.SetPrecision(0.1);
    reducer.SetSynchronizeKeys(true);
    ASSERT_TRUE(reducer.Apply(curves, 2));
    EXPECT_TRUE(reducer.GetSynchronizeKeys());
    // Has to hold before the loop, which uses one index for both curves.
    ASSERT_EQ(noisy->KeyGetCount(), line->KeyGetCount());
    for (int k = 0; k < noisy->KeyGetCount(); ++k)
        EXPECT_EQ(noisy->KeyGetTime(k), line->KeyGetTime(k));
}

TEST_F(BezierFitTest, DenseZigZagNeedsEveryKeyWithoutDeepRecursion)
{
    std::vector<float> values;
    std::vector<double> times;
    const int count = 60000;
    for (int i = 0; i < count; ++i) {
        times.push_back(0.01 * i);
        // Values alternate in sign and grow: -50, 50.001, -50.002 and so on. No smooth segment can
        // follow that within 0.01, so every key has to stay. A reducer that called itself for each
        // split could nest tens of thousands of levels deep when the splits fall near one end, and
        // exhaust the stack.
        values.push_back(float(i % 2 ? 50.0 + i * 0.001 : -50.0 - i * 0.001));
    }
    ZevAnimCurve* curve = NewCurve(values, KFCurveKeyFlag::Linear, 0, times);
    ZevAnimCurveFilterBezierFitKeyReducer reducer;
    reducer.SetPrecision(0.01);
    ASSERT_TRUE(reducer.Apply(curve));
    EXPECT_EQ(count, curve->KeyGetCount());
}
