/*
 * Checks how a curve turns key settings into slopes and back, for auto, clamped auto, TCB and user
 * keys. Keys sit one second apart, so the slope between two neighbours is simply the difference of
 * their values, and expected numbers can be worked out by hand. Key i keeps its right-hand setting
 * in its own data word 0, while its left-hand setting lives in data word 1 of key i - 1. A setter
 * for the left side therefore writes to the previous key, and several tests read that key to prove
 * it. Word 2 carries tangent weights, except on TCB keys, which keep their bias there.
 */
#include "tests/scene/animation/kfcurve_test_support.h"

using Flag = KFCurveKeyFlag;
using KFCurveTangentsTest = KFCurveTest;

namespace {

// Keys (0 s, 0), (1 s, 1), (2 s, 0), cubic auto with the given overrides.
void BuildPeak(KFCurve& curve, uint32_t mode)
{
    AddKey(curve, 0, 0.0f, Flag::Cubic, Flag::TangeantAuto);
    AddKey(curve, 1, 1.0f, Flag::Cubic, Flag::TangeantAuto);
    AddKey(curve, 2, 0.0f, Flag::Cubic, Flag::TangeantAuto);
    // With the third argument true the mode is stored exactly as passed, override bits included.
    // BezierHandlesAndModeSetters shows the difference: the two-argument form reads back as 0x2100
    // where this form gives 0x100.
    for (int i = 0; i < 3; ++i)
        curve.KeySetTangentMode(i, mode, true);
}

} // namespace

TEST_F(KFCurveTangentsTest, AutoTangentsBlendTheNeighbourSlopes)
{
    KFCurve curve;
    BuildPeak(curve, Flag::TangeantAuto);
    // The slopes beside key 1 are 1 and -1. An auto value of 0 weighs both equally, so each side
    // gets (1 - 1) / 2 = 0.
    EXPECT_FLOAT_EQ(curve.KeyGetLeftDerivative(1), 0.0f);
    EXPECT_FLOAT_EQ(curve.KeyGetRightDerivative(1), 0.0f);
    // An auto value of 100 on the right side takes the right slope alone, -1. The left side stays
    // at 0 because its auto value is in word 1 of key 0, which this call does not touch.
    curve.KeySetDataWord(1, 0, 100.0f);
    EXPECT_FLOAT_EQ(curve.KeyGetRightDerivative(1), -1.0f);
    EXPECT_FLOAT_EQ(curve.KeyGetLeftDerivative(1), 0.0f);

    KFCurve independent;
    BuildPeak(independent, Flag::TangeantAuto | Flag::GenericTimeIndependent);
    EXPECT_FLOAT_EQ(independent.KeyGetLeftDerivative(1), 0.0f);
    EXPECT_FLOAT_EQ(independent.KeyGetRightDerivative(1), 0.0f);
    // An end key has a single neighbour, so its derivative is the slope of that one segment: -1
    // into key 2 and 1 out of key 0.
    EXPECT_FLOAT_EQ(independent.KeyGetLeftDerivative(2), -1.0f);
    EXPECT_FLOAT_EQ(independent.KeyGetRightDerivative(0), 1.0f);
}

TEST_F(KFCurveTangentsTest, ClampedAutoKeyIsFlatBesideAnEqualNeighbour)
{
    KFCurve curve;
    AddKey(curve, 0, 1.0f, Flag::Cubic, Flag::TangeantAuto);
    AddKey(curve, 1, 1.0f, Flag::Cubic, Flag::TangeantAuto | Flag::GenericClamp);
    AddKey(curve, 2, 5.0f, Flag::Cubic, Flag::TangeantAuto);
    // Key 0 has the same value as key 1, so the clamp flattens both sides. The plain auto blend of
    // slopes 0 and 4 would have given 2.
    EXPECT_EQ(curve.KeyGetLeftDerivative(1), 0.0f);
    EXPECT_EQ(curve.KeyGetRightDerivative(1), 0.0f);
    // Once the key is broken, each side is clamped against its own neighbour: the left still meets
    // an equal value, but the right faces 5 and gets a slope again.
    curve.KeySetBreak(1, true);
    EXPECT_EQ(curve.KeyGetLeftDerivative(1), 0.0f);
    EXPECT_NE(curve.KeyGetRightDerivative(1), 0.0f);
}

TEST_F(KFCurveTangentsTest, TCBTangentsFollowTensionContinuityBias)
{
    KFCurve curve;
    AddKey(curve, 0, 0.0f, Flag::Cubic, Flag::TangeantAuto);
    curve.KeySetTCB(1, Sec(1), 1.0f, 0.0f, 0.0f, 0.0f);
    AddKey(curve, 2, 4.0f, Flag::Cubic, Flag::TangeantAuto);
    // With tension, continuity and bias all zero, both derivatives are the mean of the neighbour
    // slopes 1 and 3.
    EXPECT_FLOAT_EQ(curve.KeyGetLeftDerivative(1), 2.0f);
    EXPECT_FLOAT_EQ(curve.KeyGetRightDerivative(1), 2.0f);
    // Word 0 of a TCB key is the tension. Both derivatives scale with 1 - tension, so full tension
    // makes the key flat whatever the neighbours are.
    curve.KeySetDataFloat(1, 0, 1.0f);
    EXPECT_EQ(curve.KeyGetLeftDerivative(1), 0.0f);
    EXPECT_EQ(curve.KeyGetRightDerivative(1), 0.0f);
    // Weights do not apply to TCB keys: the bias stays.
    curve.KeySetDataFloat(1, 2, 0.25f);
    // On other cubic keys this call writes into word 2. Here that word is the bias, so storing a
    // weight would corrupt it.
    curve.KeySetRightTangentWeight(1, 0.5f, false);
    EXPECT_EQ(curve.KeyGetDataFloat(1, 2), 0.25f);
}

TEST_F(KFCurveTangentsTest, LeftDerivativeAfterALinearKeyLeavesTheCurveUnchanged)
{
    KFCurve curve;
    AddKey(curve, 0, 0.0f, Flag::Linear);
    AddUserKey(curve, 1, 2.0f, 0.0f);
    AddUserKey(curve, 2, 0.0f, 0.0f);
    const float before = curve.Evaluate(Sec(0.5));
    // The left slope of key 1 goes to word 1 of key 0 even though key 0 is linear. A linear
    // segment does not read that word, so the value at 0.5 s stays exactly as it was.
    curve.KeySetLeftDerivative(1, 7.0f);
    EXPECT_EQ(curve.KeyGetDataFloat(0, 1), 7.0f);
    EXPECT_EQ(curve.Evaluate(Sec(0.5)), before);
    // The continuous user key takes the same slope on its right side.
    EXPECT_EQ(curve.KeyGetRightDerivative(1), 7.0f);
}

TEST_F(KFCurveTangentsTest, WeightsAndVelocities)
{
    KFCurve curve;
    AddUserKey(curve, 0, 0.0f, 2.0f);
    AddUserKey(curve, 1, 1.0f, 0.0f);
    EXPECT_EQ(curve.KeyGetLeftTangentWeight(0), 0.33333334f);
    EXPECT_EQ(curve.KeyGetRightTangentWeight(0), 0.33333334f);
    curve.KeySetRightTangentWeight(0, 0.005f, true);
    EXPECT_TRUE(curve.KeyIsRightTangentWeighted(0));
    // Weights are held as whole numbers, with a third stored as 3333, so 0.005 lands on 49. With
    // the last argument true, the slope grows to make up for the lost fraction: 2 x 50 / 49 is
    // about 2.041, hence the lower bound of 2.04.
    EXPECT_EQ(KFCurveGetHalfColumn(curve.KeyGetAttribute(0)->data, 2), 49);
    EXPECT_GT(curve.KeyGetDataFloat(0, 0), 2.04f);
    curve.KeySetLeftTangentWeight(1, 0.6f, false);
    EXPECT_TRUE(curve.KeyIsLeftTangentWeighted(1));
    // The tolerance covers the step between two storable weights, about 1e-4. The velocities below
    // are compared with the same margin.
    EXPECT_NEAR(curve.KeyGetLeftTangentWeight(1), 0.6f, 1e-4f);
    curve.KeySetRightTangentVelocity(0, 1.5f);
    EXPECT_NEAR(curve.KeyGetRightTangentVelocity(0), 1.5f, 1e-4f);
    EXPECT_TRUE(curve.KeyGetRightDerivativeInfo(0).hasVelocity);
    curve.KeySetLeftTangentVelocity(1, -0.5f);
    EXPECT_NEAR(curve.KeyGetLeftTangentVelocity(1), -0.5f, 1e-4f);
}

TEST_F(KFCurveTangentsTest, AutoValuesRoundTripThroughDerivatives)
{
    KFCurve curve;
    AddKey(curve, 0, 0.0f, Flag::Cubic, Flag::TangeantAuto);
    AddKey(curve, 1, 1.0f, Flag::Cubic, Flag::TangeantAuto);
    AddKey(curve, 2, 5.0f, Flag::Cubic, Flag::TangeantAuto);
    // The slopes around key 1 are 1 and 4. The left derivative is ((100 + a) x 1 + (100 - a) x 4)
    // / 200, so 37.5 gives 1.9375, and the right one swaps the two factors, giving 3.0625. Values
    // beyond 500 on either side also exercise the overshoot term, which the inverse has to undo.
    for (const double autoValue : {-450.0, -100.0, 0.0, 37.5, 100.0, 499.0, 650.0, -800.0}) {
        double left, right, back;
        KFCurve::LeftAutoToDerivative(left, autoValue, curve, 1);
        KFCurve::LeftDerivativeToAuto(back, left, curve, 1);
        EXPECT_NEAR(back, autoValue, 1e-6) << autoValue;
        KFCurve::RightAutoToDerivative(right, autoValue, curve, 1);
        KFCurve::RightDerivativeToAuto(back, right, curve, 1);
        EXPECT_NEAR(back, autoValue, 1e-6) << autoValue;
    }
    double derivative;
    KFCurve::LeftAutoToDerivative(derivative, 600.0, curve, 1);
    // Slopes 1 and 4: blend plus the overshoot -1000 x 0.2^2 since L < R.
    EXPECT_NEAR(derivative, (700.0 * 1.0 - 500.0 * 4.0) / 200.0 - 40.0, 1e-9);

    KFCurve empty;
    // An empty curve has no slopes to blend. The output still holds -46.5 from the call above, so
    // reading 0 proves that it is written and not merely left alone.
    KFCurve::LeftAutoToDerivative(derivative, 50.0, empty, 0);
    EXPECT_EQ(derivative, 0.0);
}

TEST_F(KFCurveTangentsTest, ProgressiveClampStopsAtExtremes)
{
    KFCurve curve;
    AddKey(curve, 0, 0.0f);
    AddKey(curve, 1, 1.0f);
    AddKey(curve, 2, 0.0f);
    AddKey(curve, 3, 4.0f);
    double slope, copy;
    // Key 1 is a peak and key 2 a valley. A slope there would push the curve past the key's value,
    // so both are flat, and so is the end key 0 checked after them.
    KFCurve::GetProgressiveClampSlope(slope, copy, curve, 1);
    EXPECT_EQ(slope, 0.0);
    KFCurve::GetProgressiveClampSlope(slope, copy, curve, 2);
    EXPECT_EQ(slope, 0.0);
    KFCurve::GetProgressiveClampSlope(slope, copy, curve, 0);
    EXPECT_EQ(slope, 0.0);
    KFCurve rising;
    AddKey(rising, 0, 0.0f);
    AddKey(rising, 1, 1.0f);
    AddKey(rising, 2, 4.0f);
    KFCurve::GetProgressiveClampSlope(slope, copy, rising, 1);
    // The values keep rising through key 1, with slopes 1 and 3 beside it, so the key is not an
    // extreme and gets their mean, 2. The second output carries the same number.
    EXPECT_DOUBLE_EQ(slope, 2.0);
    EXPECT_EQ(copy, slope);
}

TEST_F(KFCurveTangentsTest, TCBFromDerivativesReproducesTheDerivatives)
{
    KFCurve curve;
    AddKey(curve, 0, 0.0f, Flag::Cubic, Flag::TangeantAuto);
    curve.KeySetTCB(1, Sec(1), 1.0f, 0.2f, 0.3f, -0.4f);
    AddKey(curve, 2, 4.0f, Flag::Cubic, Flag::TangeantAuto);
    const float left = curve.KeyGetLeftDerivative(1);
    const float right = curve.KeyGetRightDerivative(1);
    // Two derivatives can settle only two unknowns. Tension is therefore passed in and must come
    // back unchanged, while continuity and bias are solved for and need no starting value.
    double tension = 0.2, continuity, bias;
    KFCurve::TCBFromDerivatives(tension, continuity, bias, left, right, curve, 1);
    EXPECT_NEAR(tension, 0.2, 1e-6);
    // The derivatives were read as floats, so the solved values get a looser tolerance than the
    // tension.
    EXPECT_NEAR(continuity, 0.3, 1e-5);
    EXPECT_NEAR(bias, -0.4, 1e-5);
}

TEST_F(KFCurveTangentsTest, BezierHandlesAndModeSetters)
{
    KFCurve curve;
    AddUserKey(curve, 0, 0.0f, 3.0f);
    AddUserKey(curve, 1, 1.0f, 0.0f);
    // A handle sits a third of the segment away from its key, so the right one is at 0 + 3 x 1/3 =
    // 1. Setting it to 2 below gives the slope 2 / (1/3) = 6.
    EXPECT_FLOAT_EQ(curve.KeyGetRightBezierTangent(0), 1.0f);
    EXPECT_EQ(curve.KeyGetLeftBezierTangent(0), 0.0f);
    curve.KeySetRightBezierTangent(0, 2.0f);
    EXPECT_FLOAT_EQ(curve.KeyGetRightDerivative(0), 6.0f);
    // The left handle is measured back from key 1: (1 - 0) / (1/3) = 3.
    curve.KeySetLeftBezierTangent(1, 0.0f);
    EXPECT_FLOAT_EQ(curve.KeyGetLeftDerivative(1), 3.0f);

    curve.KeySetTangentMode(0, Flag::TangeantAuto);
    EXPECT_EQ(curve.KeyGetTangentMode(0, true), 0x2100u);
    curve.KeySetTangentMode(0, Flag::TangeantAuto, true);
    EXPECT_EQ(curve.KeyGetTangentMode(0, true), 0x100u);
    curve.KeySetInterpolation(1, Flag::Linear);
    curve.KeySetRightTangentWeight(0, 0.5f, false);
    curve.KeySetInterpolation(0, Flag::Linear);
    curve.KeySetInterpolation(0, Flag::Cubic);
    // Switching to linear and back drops the weight of 0.5: the stored value is a third again and
    // the weighted flag is off.
    EXPECT_EQ(KFCurveGetHalfColumn(curve.KeyGetAttribute(0)->data, 2), 3333);
    EXPECT_FALSE(curve.KeyIsRightTangentWeighted(0));
}

TEST_F(KFCurveTangentsTest, MultTangentScalesUserSlopes)
{
    KFCurve curve;
    AddUserKey(curve, 0, 0.0f, 2.0f);
    AddUserKey(curve, 1, 1.0f, -1.0f);
    // Scales both slopes stored with key 0, which are its own right slope, 2 to 6, and the left
    // slope of key 1, -1 to -3.
    curve.KeyMultTangent(0, 3.0f);
    EXPECT_EQ(curve.KeyGetRightDerivative(0), 6.0f);
    EXPECT_EQ(curve.KeyGetLeftDerivative(1), -3.0f);
    // Works on the key's own derivatives instead, so addressing key 1 reaches the left slope kept
    // in key 0.
    curve.KeyMultDerivative(1, 2.0f);
    EXPECT_EQ(curve.KeyGetLeftDerivative(1), -6.0f);
    // Auto keys keep their auto values.
    curve.KeySetTangentMode(0, Flag::TangeantAuto);
    // In auto mode word 0 is an auto value and not a slope, so scaling it would change how the
    // neighbours blend.
    curve.KeySetDataWord(0, 0, 30.0f);
    curve.KeyMultTangent(0, 2.0f);
    EXPECT_EQ(curve.KeyGetDataFloat(0, 0), 30.0f);
}

TEST_F(KFCurveTangentsTest, OutOfRangeIndicesChangeNothing)
{
    KFCurve curve;
    AddUserKey(curve, 0, 0.0f, 2.0f);
    AddUserKey(curve, 1, 1.0f, 2.0f);
    EventLog log;
    // Registered after the keys are added, so the log can only hold events caused by the calls in
    // the loop.
    curve.AddCallback(&EventLog::Record, &log);
    // One below the range, the first index past the end, and one far beyond it.
    for (const int index : {-1, 2, 100}) {
        EXPECT_EQ(curve.KeyGetLeftDerivative(index), 0.0f);
        EXPECT_EQ(curve.KeyGetRightDerivative(index), 0.0f);
        EXPECT_EQ(curve.KeyGetLeftAuto(index, true), 0.0f);
        curve.KeySetLeftDerivative(index, 1.0f);
        curve.KeySetRightDerivative(index, 1.0f);
        curve.KeySetRightAuto(index, 1.0f);
        curve.KeySetInterpolation(index, Flag::Constant);
        curve.KeySetTangentMode(index, Flag::TangeantTCB);
        curve.KeySetBreak(index, true);
        curve.KeySetRightTangentWeight(index, 0.5f, true);
        curve.KeySetLeftTangentVelocity(index, 0.5f);
        curve.KeySetLeftDerivativeInfo(index, KFCurveTangentInfo(), true);
        curve.KeySetRightDerivativeInfo(index, KFCurveTangentInfo(), true);
        curve.KeyMultTangent(index, 2.0f);
        curve.KeySetDataWord(index, 0, 1.0f);
        curve.KeySetValueRaw(index, 1.0f);
    }
    EXPECT_TRUE(log.entries.empty());
    // The log is declared after the curve and so is destroyed first. Removing the callback keeps
    // the curve from holding a pointer to a dead object.
    curve.RemoveCallback(&EventLog::Record, &log);
}

TEST_F(KFCurveTangentsTest, SlopeFormsOfTheAutoConversions)
{
    // Left slope 3, right slope 1.
    EXPECT_EQ(KFCurve::LeftAutoToDerivative(0.0, 3.0, 1.0), 2.0);
    // For the left side, 100 selects the left slope and -100 the right one; the right side mirrors
    // this.
    EXPECT_EQ(KFCurve::LeftAutoToDerivative(100.0, 3.0, 1.0), 3.0);
    EXPECT_EQ(KFCurve::LeftAutoToDerivative(-100.0, 3.0, 1.0), 1.0);
    EXPECT_EQ(KFCurve::RightAutoToDerivative(100.0, 3.0, 1.0), 1.0);
    EXPECT_EQ(KFCurve::RightAutoToDerivative(-100.0, 3.0, 1.0), 3.0);
    // Past 500 the overshoot 1000 x ((600 - 500) / 500)^2 = 40 joins the blend.
    const double blend600 = (700.0 * 3.0 - 500.0 * 1.0) / 200.0;
    EXPECT_NEAR(KFCurve::LeftAutoToDerivative(600.0, 3.0, 1.0), blend600 + 40.0, 1e-12);
    for (const double bias : {-500.0, -120.0, 0.0, 250.0, 500.0}) {
        // Up to 500 in either direction the blend is linear in the auto value, so the inverse is
        // exact apart from rounding.
        EXPECT_NEAR(KFCurve::LeftDerivativeToAuto(KFCurve::LeftAutoToDerivative(bias, 3.0, 1.0), 3.0, 1.0), bias, 1e-9);
        EXPECT_NEAR(KFCurve::RightDerivativeToAuto(KFCurve::RightAutoToDerivative(bias, 3.0, 1.0), 3.0, 1.0), bias,
                    1e-9);
    }
    // Equal slopes: every bias within 500 gives them, and reads back as 0.
    EXPECT_EQ(KFCurve::LeftDerivativeToAuto(1.0, 1.0, 1.0), 0.0);
}

TEST_F(KFCurveTangentsTest, BothSidesConvertTogether)
{
    KFCurve curve;
    AddKey(curve, 0, 0.0f, Flag::Cubic, Flag::TangeantAuto);
    AddKey(curve, 1, 3.0f, Flag::Cubic, Flag::TangeantAuto);
    AddKey(curve, 2, 4.0f, Flag::Cubic, Flag::TangeantAuto);
    double left, right, leftAuto, rightAuto;
    // The slopes are 3 and 1. The left side with 20 gives 2.2 and the right side with -40 gives
    // 2.4; each side uses only its own auto value.
    KFCurve::DerivativesFromAutos(left, right, curve, 1, 20.0, -40.0);
    EXPECT_NEAR(left, (120.0 * 3.0 + 80.0 * 1.0) / 200.0, 1e-12);
    EXPECT_NEAR(right, (140.0 * 3.0 + 60.0 * 1.0) / 200.0, 1e-12);
    KFCurve::AutosFromDerivatives(leftAuto, rightAuto, curve, 1, left, right);
    EXPECT_NEAR(leftAuto, 20.0, 1e-9);
    EXPECT_NEAR(rightAuto, -40.0, 1e-9);

    KFCurve empty;
    // Both outputs still hold the results from above, so the zeros show that they are overwritten.
    KFCurve::DerivativesFromAutos(left, right, empty, 0, 20.0, 20.0);
    EXPECT_EQ(left, 0.0);
    EXPECT_EQ(right, 0.0);
    KFCurve::AutosFromDerivatives(leftAuto, rightAuto, empty, 0, 1.0, 1.0);
    EXPECT_EQ(leftAuto, 0.0);
    EXPECT_EQ(rightAuto, 0.0);
}
