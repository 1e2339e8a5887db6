/*
 * Checks what a curve answers between, at and beyond its keys: values, left and right slopes,
 * extremes and interval statistics. Most expectations come from curves simple enough to work out
 * by hand; others compare two ways of asking the same curve. Evaluation may take a caller's index
 * cache and also remembers the last cubic segment, so the later tests mix steady steps, jumps and
 * key changes to show that neither alters the answer. The last test goes to the ends of the tick
 * range.
 */
#include "tests/scene/animation/kfcurve_test_support.h"

#include <cmath>
#include <random>

using Flag = KFCurveKeyFlag;
using KFCurveEvaluationTest = KFCurveTest;

namespace {

void BuildRamp(KFCurve& curve)
{
    AddKey(curve, 0, 0.0f);
    AddKey(curve, 1, 10.0f);
}

} // namespace

// An empty curve answers with its default value, first 0 and then 2.5. Once there are keys the
// default no longer counts, and times outside them hold the nearest end value.
TEST_F(KFCurveEvaluationTest, LinearKeysWithConstantExtrapolation)
{
    KFCurve curve;
    EXPECT_EQ(curve.Evaluate(Sec(1)), 0.0f);
    curve.SetValue(2.5f);
    EXPECT_EQ(curve.Evaluate(Sec(1)), 2.5f);
    BuildRamp(curve);
    EXPECT_FLOAT_EQ(curve.Evaluate(Sec(0.25)), 2.5f);
    EXPECT_EQ(curve.Evaluate(Sec(-1)), 0.0f);
    EXPECT_EQ(curve.Evaluate(Sec(2)), 10.0f);
}

// Each case asks for a time outside the one-second ramp. At 1.25 s, Repetition reads 0.25 s and
// gives 2.5, the mirrored mode runs backwards and reads 0.75 s for 7.5, and the relative mode adds
// the rise of 10 to give 12.5.
TEST_F(KFCurveEvaluationTest, RepetitionModesFoldTimesOntoTheKeys)
{
    struct Case {
        int mode;
        int count;
        double seconds;
        float value;
    };
    // A count of -1 sets no limit, while a count of 1 stops after one extra period. Repetition at
    // 2.5 s is then past its repeat and holds the last value, 10. KeepSlope at 3 s stops climbing
    // at 2 s and gives 20, and at -3 s it stops at -10.
    const Case cases[] = {
        {KFCurveExtrapolation::Repetition, -1, 1.25, 2.5f},
        {KFCurveExtrapolation::Repetition, -1, -0.75, 2.5f},
        {KFCurveExtrapolation::MirrorRepetition, -1, 1.25, 7.5f},
        {KFCurveExtrapolation::MirrorRepetition, -1, -0.25, 2.5f},
        {KFCurveExtrapolation::RelativeRepetition, -1, 1.25, 12.5f},
        {KFCurveExtrapolation::RelativeRepetition, -1, -0.75, -7.5f},
        {KFCurveExtrapolation::RelativeRepetition, 1, 3.25, 20.0f},
        {KFCurveExtrapolation::Repetition, 1, 1.5, 5.0f},
        {KFCurveExtrapolation::Repetition, 1, 2.5, 10.0f},
        {KFCurveExtrapolation::KeepSlope, -1, 2.0, 20.0f},
        {KFCurveExtrapolation::KeepSlope, -1, -1.0, -10.0f},
        {KFCurveExtrapolation::KeepSlope, 1, 3.0, 20.0f},
        {KFCurveExtrapolation::KeepSlope, 1, -3.0, -10.0f},
    };
    for (const Case& c : cases) {
        KFCurve curve;
        BuildRamp(curve);
        // Both ends get the same mode and count, so one table serves times before and after the
        // keys.
        curve.SetPreExtrapolation(c.mode);
        curve.SetPostExtrapolation(c.mode);
        curve.SetPreRepetition(c.count);
        curve.SetPostRepetition(c.count);
        EXPECT_NEAR(curve.Evaluate(Sec(c.seconds)), c.value, 1e-4f) << c.mode << " " << c.count << " " << c.seconds;
    }
}

// The next value applies only after the key's own time: at 0 s the key still gives 1, and at 0.5 s
// it is already 5. The standard mode holds 1 instead.
TEST_F(KFCurveEvaluationTest, ConstantNextHoldsTheNextValue)
{
    KFCurve curve;
    AddKey(curve, 0, 1.0f, Flag::Constant, Flag::ConstantNext);
    AddKey(curve, 1, 5.0f, Flag::Constant);
    EXPECT_EQ(curve.Evaluate(Sec(0.5)), 5.0f);
    EXPECT_EQ(curve.Evaluate(Sec(0)), 1.0f);
    curve.KeySetConstantMode(0, Flag::ConstantStandard);
    EXPECT_EQ(curve.Evaluate(Sec(0.5)), 1.0f);
}

// Compares the segment with the Hermite polynomial written out. At u = 0.5 the four terms are 0.5,
// 0.5, 1.5 and 0.25, which add up to 2.75.
TEST_F(KFCurveEvaluationTest, CubicSegmentIsTheHermiteOfItsSlopes)
{
    KFCurve curve;
    AddUserKey(curve, 0, 1.0f, 2.0f);
    AddUserKey(curve, 2, 3.0f, -1.0f);
    int cache = 0;
    for (int i = 0; i <= 20; ++i) {
        const double u = i / 20.0;
        const double h00 = 2 * u * u * u - 3 * u * u + 1, h10 = u * u * u - 2 * u * u + u;
        const double h01 = -2 * u * u * u + 3 * u * u, h11 = u * u * u - u * u;
        // Slopes are per second but u covers two seconds, so both slope terms are multiplied by
        // the segment length of 2.
        const double expected = h00 * 1 + h10 * 2 * 2.0 + h01 * 3 + h11 * 2 * -1.0;
        EXPECT_NEAR(curve.Evaluate(Sec(2 * u), &cache), expected, 1e-5) << u;
    }
}

// With both handles at a third of the segment, time runs evenly along the Bezier parameter, so the
// weighted form describes the same curve as the plain one.
TEST_F(KFCurveEvaluationTest, WeightsOfOneThirdEvaluateLikeTheUnweightedSegment)
{
    KFCurve plain, weighted;
    for (KFCurve* curve : {&plain, &weighted}) {
        AddUserKey(*curve, 0, 0.0f, 3.0f);
        AddUserKey(*curve, 1, 1.0f, -2.0f);
    }
    weighted.KeySetRightTangentWeight(0, kKFCurveOneThird, false);
    weighted.KeySetLeftTangentWeight(1, kKFCurveOneThird, false);
    // Without this the loop could pass by comparing two unweighted curves.
    ASSERT_TRUE(weighted.KeyIsRightTangentWeighted(0));
    for (int i = 1; i < 10; ++i) {
        EXPECT_NEAR(weighted.Evaluate(Sec(i / 10.0)), plain.Evaluate(Sec(i / 10.0)), 1e-4f) << i;
        EXPECT_NEAR(weighted.EvaluateRightDerivative(Sec(i / 10.0)), plain.EvaluateRightDerivative(Sec(i / 10.0)),
                    1e-3f)
            << i;
    }
    // A heavier handle changes the shape.
    weighted.KeySetRightTangentWeight(0, 0.8f, false);
    EXPECT_GT(std::fabs(weighted.Evaluate(Sec(0.3)) - plain.Evaluate(Sec(0.3))), 0.01f);
}

// The two sides of a key may differ: at 1 s the left slope is that of the linear segment, 10, and
// the right one is the user slope, 4. Before the first key and after the last the curve is
// constant, so the slope there is 0.
TEST_F(KFCurveEvaluationTest, DerivativesAtAndBetweenKeys)
{
    KFCurve curve;
    AddKey(curve, 0, 0.0f);
    AddUserKey(curve, 1, 10.0f, 4.0f);
    AddUserKey(curve, 2, 10.0f, 0.0f);
    // The key after a linear segment has that segment's slope on its left.
    EXPECT_EQ(curve.EvaluateLeftDerivative(Sec(1)), 10.0f);
    EXPECT_EQ(curve.EvaluateRightDerivative(Sec(1)), 4.0f);
    EXPECT_FLOAT_EQ(curve.EvaluateLeftDerivative(Sec(0.5)), 10.0f);
    EXPECT_EQ(curve.EvaluateLeftDerivative(Sec(-1)), 0.0f);
    EXPECT_EQ(curve.EvaluateRightDerivative(Sec(3)), 0.0f);
}

// With values 0 and slopes 1 at both ends the segment is 2u^3 - 3u^2 + u. Its derivative is zero
// near u = 0.211 and 0.789, which lie evenly about the middle and so add up to 1. The earlier
// extreme is the high one.
TEST_F(KFCurveEvaluationTest, ExtremesOfAnSShapedSegment)
{
    KFCurve curve;
    AddUserKey(curve, 0, 0.0f, 1.0f);
    AddUserKey(curve, 1, 0.0f, 1.0f);
    ZevTime first, second;
    ASSERT_EQ(curve.KeyGetExtremeTimes(0, first, second), 2);
    EXPECT_LT(first, second);
    EXPECT_NEAR(first.GetSeconds() + second.GetSeconds(), 1.0, 1e-6);
    float v1, v2;
    ASSERT_EQ(curve.KeyGetExtremeValues(0, v1, v2), 2);
    EXPECT_GT(v1, 0.0f);
    EXPECT_LT(v2, 0.0f);
    // The last key starts no segment, so it has no extremes.
    EXPECT_EQ(curve.KeyGetExtremeTimes(1, first, second), 0);
}

// A segment whose derivative is linear (no cubic term) has one extreme.
TEST_F(KFCurveEvaluationTest, ExtremeOfAParabolicSegment)
{
    KFCurve curve;
    // Slopes 2 and -2 cancel the cubic term and leave 2u - 2u^2, highest at 0.5. Solving the
    // derivative as a quadratic would divide by zero here.
    AddUserKey(curve, 0, 0.0f, 2.0f);
    AddUserKey(curve, 1, 0.0f, -2.0f);
    ZevTime first, second;
    ASSERT_EQ(curve.KeyGetExtremeTimes(0, first, second), 1);
    EXPECT_NEAR(first.GetSeconds(), 0.5, 1e-6);
}

TEST_F(KFCurveEvaluationTest, IntervalStatisticsAndRepetitionCount)
{
    KFCurve curve;
    ZevTime average, minimum, maximum;
    curve.KeyGetIntervalStatistics(average, minimum, maximum);
    EXPECT_EQ(average.Get(), INT64_MAX);
    EXPECT_EQ(maximum.Get(), 0);
    // The times are raw ticks. The gaps are 10 and 30, which gives the average of 20 and both
    // limits.
    for (const int64_t t : {0, 10, 40})
        curve.KeyAdd(ZevTime(t), MakeKey(0, 0.0f));
    curve.KeyGetIntervalStatistics(average, minimum, maximum);
    EXPECT_EQ(average.Get(), 20);
    EXPECT_EQ(minimum.Get(), 10);
    EXPECT_EQ(maximum.Get(), 30);
    curve.SetPreRepetition(1);
    curve.SetPostRepetition(2);
    EXPECT_EQ(curve.KeyGetCountWithRepetitions(), 3 + 3 * 2);
}

// Evaluation remembers the last cubic segment; it must leave the caller's
// cache where a search would, and forget the segment when keys change.
TEST_F(KFCurveEvaluationTest, RememberedSegmentKeepsCacheAndFollowsChanges)
{
    KFCurve curve;
    for (int i = 0; i < 30; ++i) {
        // Every seventh key, starting at 3, is linear, so evaluation keeps passing between cubic
        // segments and ones of another kind.
        if (i % 7 == 3)
            AddKey(curve, i, static_cast<float>(i % 5));
        else
            AddUserKey(curve, i, static_cast<float>(i % 5), static_cast<float>(i % 3) - 1.0f);
    }
    std::mt19937 random(3);
    // Each way of looking up keeps its own cache. With a shared one, either call could correct the
    // other's index and hide a difference.
    int evaluationCache = 0, searchCache = 0;
    double seconds = 0.0;
    for (int step = 0; step < 2000; ++step) {
        // About one step in ten jumps to a time between -0.5 and 30.49 s, which may be outside the
        // keys at 0 to 29 s. The others advance by 0.05 s and so mostly stay in the same segment.
        seconds = (random() % 10 == 0) ? (random() % 3100) / 100.0 - 0.5 : seconds + 0.05;
        const ZevTime time = Sec(seconds);
        const float value = curve.Evaluate(time, &evaluationCache);
        const double index = curve.KeyFindExtrapolated(time, &searchCache);
        ASSERT_EQ(evaluationCache, searchCache) << seconds;
        ASSERT_NEAR(value, curve.EvaluateIndex(index), 1e-5f) << seconds;
        if (seconds > 31.0)
            seconds = 0.0;
    }
    // This call also makes the segment from key 4 to key 5 the last one evaluated, so each change
    // below affects a segment evaluated just before.
    const float before = curve.Evaluate(Sec(4.5));
    curve.KeySetValueRaw(5, 20.0f);
    EXPECT_NE(curve.Evaluate(Sec(4.5)), before);
    curve.KeySetRightDerivative(4, 9.0f);
    EXPECT_NEAR(curve.Evaluate(Sec(4.5)), curve.EvaluateIndex(4.5), 1e-6f);
    // The switch is not part of the curve but can change its slopes, so a remembered segment must
    // not outlive it. It is set back below because later tests would otherwise run with it on.
    KFCurveSetTCBLeftFromRight(true);
    EXPECT_NEAR(curve.Evaluate(Sec(4.25)), curve.EvaluateIndex(4.25), 1e-6f);
    KFCurveSetTCBLeftFromRight(false);
}

// Times at the ends of the tick range fold and extrapolate without
// overflowing tick differences.
TEST_F(KFCurveEvaluationTest, ExtremeTimesStayFinite)
{
    for (int mode = KFCurveExtrapolation::Constant; mode <= KFCurveExtrapolation::RelativeRepetition; ++mode) {
        KFCurve curve;
        AddKey(curve, -3, 1.0f);
        AddUserKey(curve, -1, 4.0f, 2.0f);
        AddKey(curve, 2, 2.0f);
        curve.SetPreExtrapolation(mode);
        curve.SetPostExtrapolation(mode);
        curve.SetPreRepetition(-1);
        curve.SetPostRepetition(-1);
        // INT64_MIN has no positive counterpart in 64 bits, so negating it, or subtracting a
        // positive tick count from it, would overflow.
        for (const int64_t t : {ZevTime::kInfinite, -ZevTime::kInfinite, INT64_MIN}) {
            const float value = curve.Evaluate(ZevTime(t));
            // KeepSlope goes on along a line without limit, so a finite value is not demanded of
            // it.
            EXPECT_TRUE(std::isfinite(value) || mode == KFCurveExtrapolation::KeepSlope) << mode << " " << t;
            const double index = curve.KeyFindExtrapolated(ZevTime(t));
            // Three keys have the indexes 0 to 2. The limits allow half an index beyond either
            // end, however far away the time is.
            EXPECT_GE(index, -0.5) << mode << " " << t;
            EXPECT_LE(index, 2.5) << mode << " " << t;
        }
        // The keys run from -3 to 2 s. -9 s needs two periods, -9 + 10 = 1, to come back among
        // them.
        if (mode == KFCurveExtrapolation::Repetition) {
            // Whole periods of 5 s before the first key land on the last key.
            EXPECT_FLOAT_EQ(curve.Evaluate(Sec(-8)), 2.0f);
            EXPECT_FLOAT_EQ(curve.Evaluate(Sec(-9)), curve.Evaluate(Sec(1)));
        }
    }
}
