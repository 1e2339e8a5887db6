// Key-range operations of KFCurve: resampling, splicing, conversions, scans.

#include "tests/scene/animation/kfcurve_test_support.h"

#include "scene/core/zev_status.h"

#include <thread>
#include <vector>

namespace {

using KeyRangeFlag = KFCurveKeyFlag;

std::vector<double> KeySeconds(const KFCurve& curve)
{
    std::vector<double> seconds;
    for (int k = 0; k < curve.KeyGetCount(); ++k)
        seconds.push_back(curve.KeyGetTime(k).GetSeconds());
    return seconds;
}

// The sizes are asserted first because the loop indexes both lists. A failed ASSERT leaves only
// this helper, so the calling test goes on.
void ExpectSeconds(const KFCurve& curve, const std::vector<double>& expected)
{
    const std::vector<double> seconds = KeySeconds(curve);
    ASSERT_EQ(expected.size(), seconds.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], seconds[i], 1e-9) << "key " << i;
}

// Pairs Create with Destroy, so a curve is released at the end of its scope even when an ASSERT
// leaves the test early.
struct CurveOwner {
    KFCurve* curve = KFCurve::Create();
    ~CurveOwner() { curve->Destroy(); }
    KFCurve& operator*() { return *curve; }
    KFCurve* operator->() { return curve; }
};

} // namespace

using KFCurveKeyRangeTest = KFCurveTest;

TEST_F(KFCurveKeyRangeTest, ResampleIntoSamplesEveryPeriodAndOptionallyTheEnd)
{
    CurveOwner source;
    AddKey(*source, 0.0, 0.0f);
    AddKey(*source, 1.0, 10.0f);
    for (bool keepEnd : {false, true}) {
        CurveOwner destination;
        // This key lies outside the sampled span and is still gone from the expected times:
        // resampling replaces the whole destination, not just the span.
        AddKey(*destination, 5.0, 1.0f);
        // Steps of 0.3 from 0 reach 0.9, and the next would pass the end at 1.0. Only keepEnd adds
        // a key there, after a shorter last step.
        source->ResampleInto(*destination, Sec(0.0), Sec(1.0), Sec(0.3), KeyRangeFlag::Linear, 0, keepEnd);
        if (keepEnd)
            ExpectSeconds(*destination, {0.0, 0.3, 0.6, 0.9, 1.0});
        else
            ExpectSeconds(*destination, {0.0, 0.3, 0.6, 0.9});
        // Key 2 is the sample at 0.6 s, and the source rises from 0 to 10 over one second, so it
        // must be 6.
        EXPECT_NEAR(6.0f, destination->KeyGetValue(2), 1e-4);
        EXPECT_EQ(KeyRangeFlag::Linear, destination->KeyGetInterpolation(1));
    }
    CurveOwner untouched;
    AddKey(*untouched, 5.0, 1.0f);
    // A period of 0 could never advance. The call returns before touching the destination, which
    // keeps its old key.
    source->ResampleInto(*untouched, Sec(0.0), Sec(1.0), ZevTime(0), KeyRangeFlag::Linear, 0, true);
    ExpectSeconds(*untouched, {5.0});
}

TEST_F(KFCurveKeyRangeTest, ResampleKeepingKeyKindsFollowsTheSourceKeys)
{
    CurveOwner source;
    AddKey(*source, 0.0, 0.0f, KeyRangeFlag::Constant);
    AddKey(*source, 1.0, 1.0f, KeyRangeFlag::Cubic, KeyRangeFlag::TangeantTCB);
    AddUserKey(*source, 2.0, 2.0f, 3.0f);
    AddKey(*source, 3.0, 3.0f, KeyRangeFlag::Linear);
    CurveOwner destination;
    // Steps of 1 s from -1 give four samples; the next, at 3, would pass the stop at 2.5. The
    // samples at 0, 1 and 2 fall on source keys, the one at -1 comes before them.
    source->ResampleKeepingKeyKinds(*destination, Sec(-1.0), Sec(2.5), Sec(1.0), false);
    ExpectSeconds(*destination, {-1.0, 0.0, 1.0, 2.0});
    // With no source key at or before -1 s, the sample becomes a cubic key with automatic
    // tangents.
    EXPECT_EQ(KeyRangeFlag::Cubic, destination->KeyGetInterpolation(0));
    EXPECT_EQ(KeyRangeFlag::TangeantAuto, destination->KeyGetTangentMode(0));
    EXPECT_EQ(KeyRangeFlag::Constant, destination->KeyGetInterpolation(1));
    // The source key at 1 s is a TCB key, but its sample gets automatic tangents; a user key, as
    // at 2 s, stays a user key and takes its slope from the source curve.
    EXPECT_EQ(KeyRangeFlag::TangeantAuto, destination->KeyGetTangentMode(2));
    EXPECT_EQ(KeyRangeFlag::TangeantUser, destination->KeyGetTangentMode(3));
    EXPECT_FLOAT_EQ(source->EvaluateRightDerivative(Sec(2.0)), destination->KeyGetRightDerivative(3));
}

TEST_F(KFCurveKeyRangeTest, ReplaceKeySpanSplicesAndKeepsUserSlopesAtTheSeams)
{
    CurveOwner base;
    // Values k * k with slopes 2k make the base follow the square of the time, so slopes taken
    // between its keys differ from those at the keys.
    for (int k = 0; k <= 4; ++k)
        AddUserKey(*base, k, float(k * k), 2.0f * k);
    CurveOwner inserted;
    AddKey(*inserted, 1.5, 7.0f);
    AddKey(*inserted, 2.0, 8.0f);
    AddKey(*inserted, 2.5, 9.0f);
    CurveOwner output;
    // The inserted keys span 1.5 to 2.5 s. The base key at 2 s lies inside and gives way, so key 3
    // of the output has the value 8 and not 4.
    base->ReplaceKeySpan(*inserted, *output);
    ExpectSeconds(*output, {0.0, 1.0, 1.5, 2.0, 2.5, 3.0, 4.0});
    EXPECT_FLOAT_EQ(8.0f, output->KeyGetValue(3));
    // Before: key 1 keeps the base's slope into the span.
    EXPECT_FLOAT_EQ(base->EvaluateRightDerivative(Sec(1.5)), output->KeyGetDataFloat(1, 1));
    // After: the last inserted key breaks toward the base's slope.
    EXPECT_EQ(KeyRangeFlag::Cubic, output->KeyGetInterpolation(4));
    EXPECT_EQ(KeyRangeFlag::TangeantUserBreak, output->KeyGetTangentMode(4));
    EXPECT_FLOAT_EQ(base->EvaluateLeftDerivative(Sec(2.5)), output->KeyGetRightDerivative(4));
    // Output key 4 now precedes the base key at 3 s, as base key 2 did before. It takes over that
    // key's data 1, so the curve still arrives at 3 s with the base's slope.
    EXPECT_FLOAT_EQ(base->KeyGetDataFloat(2, 1), output->KeyGetDataFloat(4, 1));

    // A covering inserted curve gives its copy, an empty one the base.
    CurveOwner covering;
    // Keys at -1 and 5 s enclose the base's 0 to 4, so no base key survives. The output still
    // holds the earlier splice, which must be replaced as well.
    AddKey(*covering, -1.0, 1.0f);
    AddKey(*covering, 5.0, 2.0f);
    base->ReplaceKeySpan(*covering, *output);
    EXPECT_TRUE(KFCurve::IsEqual(*covering, *output));
    CurveOwner empty;
    base->ReplaceKeySpan(*empty, *output);
    EXPECT_TRUE(KFCurve::IsEqual(*base, *output));
    // The output may be the base itself.
    base->ReplaceKeySpan(*inserted, *base);
    // Five base keys, less the one at 2 s, plus three inserted ones. The base has to be read
    // correctly although it is being rewritten.
    EXPECT_EQ(7, base->KeyGetCount());
}

TEST_F(KFCurveKeyRangeTest, ResampleInPlaceAlignsAndReplacesTheSpan)
{
    CurveOwner curve;
    curve->KeyAppendFast(ZevTime(0), 0.0f);
    curve->KeyAppendFast(ZevTime(50), 50.0f);
    // Read before the call, since the curve is changed in place and its old shape is gone
    // afterwards.
    const float at30 = curve->Evaluate(ZevTime(30));
    // With a period of 10 the start at 15 moves up to the multiple 20, and samples follow at 30
    // and 40. The keys at 0 and 50 lie outside the span and stay.
    KFCurve::ResampleInPlace(*curve, ZevTime(10), ZevTime(15), ZevTime(40), true);
    std::vector<int64_t> ticks;
    for (int k = 0; k < curve->KeyGetCount(); ++k)
        ticks.push_back(curve->KeyGetTime(k).Get());
    EXPECT_EQ((std::vector<int64_t>{0, 20, 30, 40, 50}), ticks);
    EXPECT_FLOAT_EQ(at30, curve->KeyGetValue(2));
    CurveOwner unchanged;
    unchanged->KeyAppendFast(ZevTime(0), 0.0f);
    // A period of 0 leaves the curve as it is, with its single key.
    KFCurve::ResampleInPlace(*unchanged, ZevTime(0), ZevTime(0), ZevTime(40), false);
    EXPECT_EQ(1, unchanged->KeyGetCount());
}

TEST_F(KFCurveKeyRangeTest, ConvertInterpolationSamplesWhatTheTargetCannotExpress)
{
    CurveOwner source;
    AddKey(*source, 0.0, 0.0f, KeyRangeFlag::Linear);
    AddKey(*source, 1.0, 1.0f, KeyRangeFlag::Cubic, KeyRangeFlag::TangeantAuto);
    AddKey(*source, 2.0, 0.0f, KeyRangeFlag::Cubic, KeyRangeFlag::TangeantAuto);
    CurveOwner destination;
    // A linear stretch is not turned into one user key but sampled every 0.25 s, which adds the
    // keys at 0.25, 0.5 and 0.75. The automatic keys at 1 and 2 s convert one to one.
    KFCurve* result = KFCurve::ConvertInterpolation(*source, *destination, KeyRangeFlag::Cubic,
                                                     KeyRangeFlag::TangeantUser, Sec(0.25));
    EXPECT_EQ(destination.curve, result);
    // The linear key is sampled, the auto keys become user keys.
    ExpectSeconds(*destination, {0.0, 0.25, 0.5, 0.75, 1.0, 2.0});
    for (int k = 0; k < destination->KeyGetCount(); ++k)
        EXPECT_EQ(KeyRangeFlag::TangeantUser, destination->KeyGetTangentMode(k)) << k;
    // Source key 1 has become key 4 behind the four keys of the sampled stretch, and its slope
    // must be carried over.
    EXPECT_FLOAT_EQ(source->KeyGetRightDerivative(1), destination->KeyGetRightDerivative(4));
    // A step of 0 cannot loop: one key per converted key.
    KFCurve::ConvertInterpolation(*source, *destination, KeyRangeFlag::Constant, 0, ZevTime(0));
    EXPECT_EQ(3, destination->KeyGetCount());
}

TEST_F(KFCurveKeyRangeTest, UnionScansAndCounts)
{
    CurveOwner cubic;
    for (int k = 0; k < 3; ++k)
        AddKey(*cubic, k, 0.0f, KeyRangeFlag::Cubic, KeyRangeFlag::TangeantAuto);
    uint32_t bits = 0;
    // A value no scan here leaves behind, so the 0 checked below proves that the scan resets the
    // flag when the keys agree.
    KFCurveKeyMixedFlag::Set(7);
    EXPECT_TRUE(KFCurve::GetInterpolationUnion(bits, *cubic, nullptr));
    EXPECT_EQ(8u, bits);
    EXPECT_EQ(0, KFCurveKeyMixedFlag::Get());

    CurveOwner mixed;
    AddKey(*mixed, 0.0, 0.0f, KeyRangeFlag::Cubic, KeyRangeFlag::TangeantAuto);
    AddKey(*mixed, 1.0, 0.0f, KeyRangeFlag::Cubic, KeyRangeFlag::TangeantUser);
    AddKey(*mixed, 2.0, 0.0f, KeyRangeFlag::Linear);
    AddKey(*mixed, 3.0, 0.0f, KeyRangeFlag::Cubic, KeyRangeFlag::TangeantTCB);
    // Three different tangent modes among the cubic keys set the mixed flag to 1.
    EXPECT_TRUE(KFCurve::GetTangentModeUnion(bits, *mixed, nullptr));
    EXPECT_EQ(1, KFCurveKeyMixedFlag::Get());
    KFCurveKeyKindCounts counts;
    // Each key lands in one counter: linear by its interpolation, cubic keys by their tangent
    // mode.
    EXPECT_TRUE(KFCurve::CountKeyKinds(*mixed, counts));
    EXPECT_EQ(1, counts.cubicAuto);
    EXPECT_EQ(1, counts.cubicUser);
    EXPECT_EQ(1, counts.linear);
    EXPECT_EQ(1, counts.cubicTCB);
    EXPECT_EQ(0, counts.constant);

    CurveOwner none;
    ZevStatus status;
    // Without keys there is no union to give, so the call fails and explains why in the status.
    // The status is optional: the calls above pass null.
    EXPECT_FALSE(KFCurve::GetInterpolationUnion(bits, *none, &status));
    EXPECT_EQ(1, status.GetCode());
    EXPECT_STREQ("No keys", status.GetErrorText());

    // Each thread sees its own flag.
    KFCurveKeyMixedFlag::Set(1);
    // The scan in the other thread finds uniform keys and so resets the flag to 0 there. If the
    // flag were shared, the 1 set here would be lost. Joining first makes sure that scan has
    // finished before the check.
    std::thread other([&cubic] {
        uint32_t otherBits = 0;
        KFCurve::GetInterpolationUnion(otherBits, *cubic, nullptr);
    });
    other.join();
    EXPECT_EQ(1, KFCurveKeyMixedFlag::Get());
}

TEST_F(KFCurveKeyRangeTest, EqualityAndDistancesToTheKeys)
{
    CurveOwner a;
    CurveOwner b;
    for (KFCurve* curve : {a.curve, b.curve}) {
        AddUserKey(*curve, 0.0, 1.0f, 2.0f);
        AddKey(*curve, 1.0, 3.0f, KeyRangeFlag::Cubic, KeyRangeFlag::TangeantTCB);
    }
    EXPECT_TRUE(KFCurve::IsEqual(*a, *b));
    // The keys still agree in time and value; a different slope alone makes the curves unequal.
    b->KeySetRightDerivative(0, 2.5f);
    EXPECT_FALSE(KFCurve::IsEqual(*a, *b));
    // The slope is put back first, so the next comparison turns on the curve's own value, which
    // counts as well as the keys.
    b->KeySetRightDerivative(0, 2.0f);
    b->SetValue(1.0f);
    EXPECT_FALSE(KFCurve::IsEqual(*a, *b));

    ZevTime distance;
    // Distances are positive outside the keys and 0 from the first key on: -0.5 is half a second
    // before the key at 0, while 0.5 is past it.
    EXPECT_NEAR(0.5, KFCurve::TimeBeforeFirstKey(distance, *a, Sec(-0.5)).GetSeconds(), 1e-9);
    EXPECT_EQ(0, KFCurve::TimeBeforeFirstKey(distance, *a, Sec(0.5)).Get());
    EXPECT_NEAR(2.0, KFCurve::TimeAfterLastKey(distance, *a, Sec(3.0)).GetSeconds(), 1e-9);
    CurveOwner none;
    // A curve without keys has no last key to measure from and gives 0.
    EXPECT_EQ(0, KFCurve::TimeAfterLastKey(distance, *none, Sec(3.0)).Get());
}
