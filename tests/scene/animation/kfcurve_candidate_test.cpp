/*
 * Tests how a curve turns a candidate, a value held for one time, into a key, and how inserted
 * keys keep the curve's shape. SetCandidate or CandidateEvaluate comes first and leaves the
 * candidate on the curve; CandidateKey then reads it to add a key or change an existing one, as
 * its modes, continuity and tolerance direct. The shape tests sample a curve before and after an
 * insertion and compare the largest difference with a small limit.
 */
#include "tests/scene/animation/kfcurve_test_support.h"

#include <cmath>

using Flag = KFCurveKeyFlag;
using KFCurveCandidateTest = KFCurveTest;

namespace {

// Samples evenly with both ends included, so count must be at least 2. From -0.5 to 2.5 with 1000
// samples the step is 3/999 s. The cache carries the last key position from one call to the next.
std::vector<float> Sample(KFCurve& curve, double from, double to, int count)
{
    std::vector<float> values;
    int cache = 0;
    for (int i = 0; i < count; ++i)
        values.push_back(curve.Evaluate(Sec(from + (to - from) * i / (count - 1)), &cache));
    return values;
}

// Runs over the length of a, so b must be at least as long.
float LargestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    float largest = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::fmax(largest, std::fabs(a[i] - b[i]));
    return largest;
}

} // namespace

TEST_F(KFCurveCandidateTest, CandidateEvaluatesOncePerTime)
{
    KFCurve curve;
    AddKey(curve, 0, 0.0f);
    AddKey(curve, 1, 10.0f);
    EXPECT_FALSE(curve.HasCandidate());
    EXPECT_FLOAT_EQ(curve.CandidateEvaluate(Sec(0.5)), 5.0f);
    curve.SetCandidate(Sec(0.5), 42.0f);
    // At the candidate's own time the set value 42 comes back in place of the curve's 5. At
    // another time the curve is evaluated again: a quarter of the way from 0 to 10 gives 2.5.
    EXPECT_EQ(curve.CandidateEvaluate(Sec(0.5)), 42.0f);
    EXPECT_FLOAT_EQ(curve.CandidateEvaluate(Sec(0.25)), 2.5f);
}

TEST_F(KFCurveCandidateTest, NoCandidateMakesNoKey)
{
    KFCurve curve;
    AddKey(curve, 0, 0.0f);
    EXPECT_FALSE(curve.CandidateKey(nullptr, Flag::Cubic, Flag::TangeantAuto, 0, true));
    EXPECT_EQ(curve.KeyGetCount(), 1);
}

TEST_F(KFCurveCandidateTest, KeyInsertKeepsACubicCurvesShape)
{
    KFCurve curve;
    AddUserKey(curve, 0, 0.0f, 2.0f);
    AddUserKey(curve, 1, 3.0f, -1.0f);
    AddUserKey(curve, 2, 1.0f, 0.5f);
    const std::vector<float> before = Sample(curve, -0.5, 2.5, 1000);
    // Read before the insertion, which moves this key from index 1 to index 2. Its left slope must
    // come through unchanged.
    const float leftOfNext = curve.KeyGetLeftDerivative(1);
    const float slope = curve.EvaluateLeftDerivative(Sec(0.4));
    int cache = 0;
    EXPECT_EQ(curve.KeyInsert(Sec(0.4), &cache), 1);
    ASSERT_EQ(curve.KeyGetCount(), 4);
    EXPECT_NEAR(curve.KeyGetLeftDerivative(1), slope, 1e-5f);
    EXPECT_NEAR(curve.KeyGetRightDerivative(1), slope, 1e-5f);
    EXPECT_EQ(curve.KeyGetLeftDerivative(2), leftOfNext);
    EXPECT_LT(LargestDifference(before, Sample(curve, -0.5, 2.5, 1000)), 1e-4f);

    // A key already stands at 1 s, so its index comes back and none is added. The insertion at 3 s
    // lies past the last key and appends one with the end value 1.
    EXPECT_EQ(curve.KeyInsert(Sec(1), &cache), 2);
    EXPECT_EQ(curve.KeyGetCount(), 4);
    EXPECT_EQ(curve.KeyInsert(Sec(3), &cache), 4);
    EXPECT_EQ(curve.KeyGetValue(4), 1.0f);
}

// Insert mode splits a weighted segment so that the two halves trace it.
TEST_F(KFCurveCandidateTest, InsertModeKeepsAWeightedSegment)
{
    KFCurve curve;
    AddUserKey(curve, 0, 0.0f, 2.0f);
    AddUserKey(curve, 1, 1.0f, -1.0f);
    // Unequal weights bend the timing of the segment, so the new key must carry weights too, or
    // the two halves would leave the old path.
    curve.KeySetRightTangentWeight(0, 0.2f, false);
    curve.KeySetLeftTangentWeight(1, 0.6f, false);
    const std::vector<float> before = Sample(curve, 0.0, 1.0, 1000);
    // Called for its side effect: it leaves the curve's own value at 0.3 s as the candidate for
    // CandidateKey.
    curve.CandidateEvaluate(Sec(0.3));
    ASSERT_TRUE(curve.CandidateKey(nullptr, Flag::Cubic, Flag::TangeantUser, KFCurveContinuity::Insert, true));
    ASSERT_EQ(curve.KeyGetCount(), 3);
    EXPECT_TRUE(curve.KeyIsRightTangentWeighted(1));
    EXPECT_LT(LargestDifference(before, Sample(curve, 0.0, 1.0, 1000)), 1e-4f);

    // On an existing key insert mode refuses and changes nothing.
    const int changes = curve.GetChangeCounter();
    EXPECT_FALSE(curve.CandidateKey(nullptr, Flag::Cubic, Flag::TangeantUser, KFCurveContinuity::Insert, true, Sec(0.3)));
    EXPECT_EQ(curve.KeyGetCount(), 3);
    EXPECT_EQ(curve.GetChangeCounter(), changes);
}

TEST_F(KFCurveCandidateTest, ExistingKeyTakesTheValueAndOnlyWithOverrideTheModes)
{
    for (const bool overrideModes : {false, true}) {
        KFCurve curve;
        for (int i = 0; i < 5; ++i)
            AddKey(curve, i, static_cast<float>(i));
        curve.SetCandidate(Sec(3), 9.0f);
        ASSERT_TRUE(curve.CandidateKey(nullptr, Flag::Cubic, Flag::TangeantUser, 0, overrideModes));
        EXPECT_EQ(curve.KeyGetCount(), 5);
        EXPECT_EQ(curve.KeyGetValue(3), 9.0f);
        // The keys start out Linear, so Cubic can only come from the override.
        EXPECT_EQ(curve.KeyGetInterpolation(3), overrideModes ? Flag::Cubic : Flag::Linear);
    }
}

TEST_F(KFCurveCandidateTest, ToleranceDecidesBetweenAnExistingAndANewKey)
{
    struct Case {
        double seconds;
        int count;
    };
    // With a tolerance of 0.1, the time 3.05 is close enough to the key at 3 s to change that one,
    // so five keys remain. At 3.5 a sixth is made.
    for (const Case c : {Case{3.05, 5}, Case{3.5, 6}}) {
        KFCurve curve;
        for (int i = 0; i < 5; ++i)
            AddKey(curve, i, static_cast<float>(i));
        curve.SetCandidate(Sec(c.seconds), 7.0f);
        // Passing kNoTime makes the call use the candidate's own time.
        ASSERT_TRUE(curve.CandidateKey(nullptr, Flag::Linear, 0, 0, false, ZevTime(KFCurve::kNoTime), 0.1));
        EXPECT_EQ(curve.KeyGetCount(), c.count) << c.seconds;
    }
}

TEST_F(KFCurveCandidateTest, FlatAndBreakKeys)
{
    KFCurve curve;
    AddKey(curve, 0, 0.0f, Flag::Cubic, Flag::TangeantAuto);
    AddKey(curve, 1, 4.0f, Flag::Cubic, Flag::TangeantAuto);
    AddKey(curve, 2, 2.0f, Flag::Cubic, Flag::TangeantAuto);
    curve.CandidateEvaluate(Sec(0.5));
    ASSERT_TRUE(curve.CandidateKey(nullptr, Flag::Cubic, Flag::TangeantAuto, KFCurveContinuity::Flat, true));
    // Flat mode turns the automatic tangent into its break form, with both slopes at zero.
    EXPECT_EQ(curve.KeyGetTangentMode(1), Flag::TangeantAutoBreak);
    EXPECT_NEAR(curve.KeyGetLeftDerivative(1), 0.0f, 1e-5f);
    EXPECT_NEAR(curve.KeyGetRightDerivative(1), 0.0f, 1e-5f);

    curve.CandidateEvaluate(Sec(1.5));
    ASSERT_TRUE(curve.CandidateKey(nullptr, Flag::Cubic, Flag::TangeantTCB, KFCurveContinuity::Break, true));
    // The flat key at 0.5 s already moved the others up: the times are now 0, 0.5, 1, 1.5 and 2 s,
    // so 1.5 s is at index 3.
    const int tcb = 3;
    EXPECT_EQ(curve.KeyGetTime(tcb), Sec(1.5));
    EXPECT_EQ(curve.KeyGetTangentMode(tcb), Flag::TangeantTCB);
    // For a TCB key the break shows as -1 in this data value, while the tangent mode stays as it
    // was asked for.
    EXPECT_EQ(curve.KeyGetDataFloat(tcb, 1), -1.0f);
}

TEST_F(KFCurveCandidateTest, AppendingAfterAUserKeyContinuesItsIncomingTangent)
{
    KFCurve curve;
    AddUserKey(curve, 0, 0.0f, 1.0f);
    AddKey(curve, 1, 2.0f, Flag::Cubic, Flag::TangeantUserBreak, 5.0f, 0.0f);
    // Gives the broken key a left slope of its own. Appending the key at 2 s must then bring the
    // right slope to the same 3, so the curve runs on smoothly through the old end.
    curve.KeySetLeftDerivative(1, 3.0f);
    curve.SetCandidate(Sec(2), 1.0f);
    ASSERT_TRUE(curve.CandidateKey(nullptr, Flag::Cubic, Flag::TangeantUser, 0, true));
    ASSERT_EQ(curve.KeyGetCount(), 3);
    EXPECT_NEAR(curve.KeyGetRightDerivative(1), curve.KeyGetLeftDerivative(1), 1e-5f);
    EXPECT_NEAR(curve.KeyGetRightDerivative(1), 3.0f, 1e-5f);
}
