// The resample filter on animation curves: span, alignment, kinds.

#include "tests/scene/animation/curve_filter_test_support.h"

#include "scene/animation/kfcurve.h"
#include "scene/animation/zev_anim_curve_filter_resample.h"
#include "scene/core/zev_status.h"

namespace {

// Resamples curves at a fixed period and checks where the new keys fall, which interpolation they
// carry and what values they hold. The two helpers turn key times into seconds and compare them
// with a list, so each test can write out the expected times. Tests vary one setting at a time:
// the span, the alignment to the period, the keeping of key kinds, and input that has to be
// refused.
std::vector<double> ResampledSeconds(const ZevAnimCurve* curve)
{
    std::vector<double> seconds;
    for (int i = 0; i < curve->KeyGetCount(); ++i)
        seconds.push_back(curve->KeyGetTime(i).GetSeconds());
    return seconds;
}

// The size check returns early, so the loop cannot read past the shorter list. It leaves only this
// helper: the calling test goes on after a failure.
void ExpectResampledSeconds(const ZevAnimCurve* curve, const std::vector<double>& expected)
{
    const std::vector<double> seconds = ResampledSeconds(curve);
    ASSERT_EQ(expected.size(), seconds.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], seconds[i], 1e-6) << "key " << i;
}

} // namespace

TEST_F(CurveFilterTest, ResampleGivesCubicAutoKeysOverTheWholeCurve)
{
    // The line climbs 4 per second, so the samples a quarter second apart must read 0, 1, 2, 3 and
    // 4.
    ZevAnimCurve* curve = NewCurve({0.0f, 4.0f}, KFCurveKeyFlag::Linear);
    ZevAnimCurveFilterResample resample;
    resample.SetPeriod(Seconds(0.25));
    ZevStatus status;
    ASSERT_TRUE(resample.Apply(curve, &status));
    ExpectResampledSeconds(curve, {0.0, 0.25, 0.5, 0.75, 1.0});
    for (int i = 0; i < curve->KeyGetCount(); ++i) {
        EXPECT_EQ(KFCurveKeyFlag::Cubic, curve->KeyGetInterpolation(i)) << i;
        EXPECT_EQ(KFCurveKeyFlag::TangeantAuto, curve->KeyGetTangentMode(i)) << i;
        EXPECT_NEAR(4.0 * i * 0.25, curve->KeyGetValue(i), 1e-4) << i;
    }
}

TEST_F(CurveFilterTest, ResampleSpanKeepsTheKeysOutsideIt)
{
    std::vector<float> values;
    std::vector<double> times;
    // Eleven linear keys a tenth of a second apart hold ten times their time, so a sample at 0.5 s
    // must read 5.
    for (int i = 0; i <= 10; ++i) {
        values.push_back(float(i));
        times.push_back(0.1 * i);
    }
    ZevAnimCurve* curve = NewCurve(values, KFCurveKeyFlag::Linear, 0, times);
    ZevAnimCurveFilterResample resample;
    // Between 0.3 and 0.7 s the samples fall at 0.3, 0.5 and 0.7, and the old keys at 0.4 and 0.6
    // disappear. Three keys on each side survive, making nine.
    resample.SetPeriod(Seconds(0.2));
    resample.SetStartTime(Seconds(0.3));
    resample.SetStopTime(Seconds(0.7));
    ASSERT_TRUE(resample.Apply(curve));
    ExpectResampledSeconds(curve, {0.0, 0.1, 0.2, 0.3, 0.5, 0.7, 0.8, 0.9, 1.0});
    // Key 1, at 0.1 s, lies outside the span and stays linear. Key 4, at 0.5 s, is a new sample
    // and therefore cubic.
    EXPECT_EQ(KFCurveKeyFlag::Linear, curve->KeyGetInterpolation(1));
    EXPECT_EQ(KFCurveKeyFlag::Cubic, curve->KeyGetInterpolation(4));
    EXPECT_NEAR(5.0f, curve->KeyGetValue(4), 1e-4);
}

TEST_F(CurveFilterTest, ResampleAlignsTheFirstSampleToThePeriod)
{
    ZevAnimCurve* curve = NewCurve({0.0f, 1.0f}, KFCurveKeyFlag::Linear);
    ZevAnimCurveFilterResample resample;
    resample.SetPeriod(Seconds(0.2));
    resample.SetAlignToPeriod(true);
    // 0.3 s is no multiple of 0.2 s, so the first sample moves up to 0.4 s, not back to 0.2 s. The
    // key at 0 lies before the span and is kept, and with no stop time the samples run to the last
    // key.
    resample.SetStartTime(Seconds(0.3));
    ASSERT_TRUE(resample.Apply(curve));
    ExpectResampledSeconds(curve, {0.0, 0.4, 0.6, 0.8, 1.0});
}

TEST_F(CurveFilterTest, ResampleKeepingKindsCopiesTheSourceKinds)
{
    // A constant key holds its value until the next one, so the sample at 0.5 s must read 0, where
    // a linear curve would give 0.5.
    ZevAnimCurve* curve = NewCurve({0.0f, 1.0f, 2.0f}, KFCurveKeyFlag::Constant, 0);
    ZevAnimCurveFilterResample resample;
    resample.SetPeriod(Seconds(0.5));
    resample.SetKeepKeyKinds(true);
    ASSERT_TRUE(resample.Apply(curve));
    ExpectResampledSeconds(curve, {0.0, 0.5, 1.0, 1.5, 2.0});
    EXPECT_EQ(KFCurveKeyFlag::Constant, curve->KeyGetInterpolation(1));
    EXPECT_FLOAT_EQ(0.0f, curve->KeyGetValue(1));
}

TEST_F(CurveFilterTest, ResampleReportsBadIntervalAndPeriod)
{
    struct Case {
        std::vector<float> values;
        int64_t period;
        const char* message;
    };
    // No key or a single key leaves no span to sample, which is reported even though the period is
    // valid. The last row has a span but a period of zero.
    const Case cases[] = {
        {{}, ZevTime::kTicksPerSecond, "Bad interval"},
        {{1.0f}, ZevTime::kTicksPerSecond, "Bad interval"},
        {{1.0f, 2.0f}, 0, "Bad period"},
    };
    for (const Case& c : cases) {
        ZevAnimCurve* curve = NewCurve(c.values);
        ZevAnimCurveFilterResample resample;
        resample.SetPeriod(ZevTime(c.period));
        ZevStatus status;
        EXPECT_FALSE(resample.Apply(curve, &status));
        EXPECT_EQ(1, status.GetCode());
        EXPECT_STREQ(c.message, status.GetErrorText());
        // A refused curve must keep the keys it had.
        EXPECT_EQ(int(c.values.size()), curve->KeyGetCount());
    }
}
