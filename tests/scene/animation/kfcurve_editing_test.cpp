/*
 * Checks edits made on whole curves or spans of them: offsetting and scaling, mass mode changes,
 * copying, replacing a span and inserting one curve into another. Each test builds small curves
 * through the shared helpers, applies one or more edits and reads back key times, values and
 * slopes. Key indexes follow time order, so a key that moves past another is read back under a new
 * index. Curves returned by Copy are released with Destroy, while curves declared in a test end
 * with its scope.
 */
#include "tests/scene/animation/kfcurve_test_support.h"

using Flag = KFCurveKeyFlag;
using KFCurveEditingTest = KFCurveTest;

// With no selection asked for, both keys move by one second and 2.0. The default value stays at 4,
// because it takes an offset only when the curve has no keys, as ScalingWithoutKeys shows. The
// callback runs once for the whole edit, not once per key.
TEST_F(KFCurveEditingTest, OffsetMovesEveryKeyAndLeavesTheDefault)
{
    KFCurve curve;
    curve.SetValue(4.0f);
    AddKey(curve, 0, 0.0f);
    AddKey(curve, 1, 1.0f);
    EventLog log;
    curve.AddCallback(&EventLog::Record, &log);
    ASSERT_TRUE(curve.KeyOffset(false, Sec(1), 2.0f));
    EXPECT_EQ(curve.KeyGetTime(0), Sec(1));
    EXPECT_EQ(curve.KeyGetValue(0), 2.0f);
    EXPECT_EQ(curve.KeyGetTime(1), Sec(2));
    EXPECT_EQ(curve.KeyGetValue(1), 3.0f);
    EXPECT_EQ(curve.GetValue(), 4.0f);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].flags, 0x6010u);
    curve.RemoveCallback(&EventLog::Record, &log);
}

// Moving a single key can break the time order, so the key has to change its place among the
// others and not just its time.
TEST_F(KFCurveEditingTest, SelectedKeyOffsetPastItsNeighbourIsReinserted)
{
    KFCurve curve;
    AddKey(curve, 0, 5.0f);
    AddKey(curve, 0.5, 6.0f);
    AddKey(curve, 2, 7.0f);
    // Clears the selection first, so that the key flagged below is the only one the offset moves.
    curve.KeyUnselectAll();
    KFCurveKeyData selected = curve.KeyGet(0);
    selected.flags |= Flag::Selected;
    ASSERT_TRUE(curve.KeySet(0, selected));
    // The key at 0 s goes to 1 s, past the one at 0.5 s, so the two swap indexes: the value 5 is
    // now found at index 1.
    ASSERT_TRUE(curve.KeyOffset(true, Sec(1), 0.0f));
    EXPECT_EQ(curve.KeyGetTime(0), Sec(0.5));
    EXPECT_EQ(curve.KeyGetTime(1), Sec(1));
    EXPECT_EQ(curve.KeyGetValue(1), 5.0f);
    EXPECT_EQ(curve.KeyGetTime(2), Sec(2));

    // Earlier past a neighbour, with a value offset.
    ASSERT_TRUE(curve.KeyOffset(true, Sec(-0.75), 1.0f));
    // The key is still selected after its first move: 1 s less 0.75 s gives 0.25 s, and 5 plus 1
    // gives 6. It is back at index 0 and no key was lost or doubled on the way.
    EXPECT_EQ(curve.KeyGetTime(0), Sec(0.25));
    EXPECT_EQ(curve.KeyGetValue(0), 6.0f);
    EXPECT_EQ(curve.KeyGetTime(1), Sec(0.5));
    EXPECT_EQ(curve.KeyGetCount(), 3);
}

// Without keys the value edits act on the default value: 3 doubled is 6, assigning gives 1, and an
// offset of 2 gives 3. Scaling tangents leaves it alone, since a default value has no slope.
TEST_F(KFCurveEditingTest, ScalingWithoutKeys)
{
    KFCurve curve;
    curve.SetValue(3.0f);
    curve.KeyScaleValue(false, 2.0f);
    EXPECT_EQ(curve.GetValue(), 6.0f);
    curve.KeyScaleTangent(false, 2.0f);
    EXPECT_EQ(curve.GetValue(), 6.0f);
    curve.KeyAssignValue(false, 1.0f);
    EXPECT_EQ(curve.GetValue(), 1.0f);
    curve.KeyOffset(false, ZevTime(0), 2.0f);
    EXPECT_EQ(curve.GetValue(), 3.0f);
}

// Values and slopes grow by the same factor, so the shape is stretched as a whole: slope 2 becomes
// 4 and slope -1 becomes -2.
TEST_F(KFCurveEditingTest, ScaleValueAndTangentScalesSlopes)
{
    KFCurve curve;
    AddUserKey(curve, 0, 1.0f, 2.0f);
    AddUserKey(curve, 1, 3.0f, -1.0f);
    curve.KeyScaleValueAndTangent(false, 2.0f);
    EXPECT_EQ(curve.KeyGetValue(1), 6.0f);
    EXPECT_EQ(curve.KeyGetRightDerivative(0), 4.0f);
    EXPECT_EQ(curve.KeyGetLeftDerivative(1), -2.0f);
}

// The linear segments have slopes (2 - 0) / 1 = 2 and (3 - 2) / 2 = 0.5. Turning the keys cubic
// must write these into the keys, or the curve would take its slopes from elsewhere. The middle
// key touches both segments but can hold one slope, and ends up with 2.
TEST_F(KFCurveEditingTest, MassModeChangesKeepTheDerivatives)
{
    KFCurve curve;
    AddKey(curve, 0, 0.0f, Flag::Linear, Flag::TangeantUser);
    AddKey(curve, 1, 2.0f, Flag::Linear, Flag::TangeantUser);
    AddKey(curve, 3, 3.0f, Flag::Linear, Flag::TangeantUser);
    curve.KeySetInterpolationAll(false, Flag::Cubic);
    EXPECT_EQ(curve.KeyGetInterpolation(1), Flag::Cubic);
    EXPECT_FLOAT_EQ(curve.KeyGetRightDerivative(0), 2.0f);
    EXPECT_FLOAT_EQ(curve.KeyGetLeftDerivative(1), 2.0f);
    // A continuous user key has one slope: the one written last.
    EXPECT_FLOAT_EQ(curve.KeyGetRightDerivative(1), 2.0f);
    EXPECT_FLOAT_EQ(curve.KeyGetLeftDerivative(2), 0.5f);

    KFCurve automatic;
    AddKey(automatic, 0, 0.0f, Flag::Cubic, Flag::TangeantAuto);
    AddKey(automatic, 1, 2.0f, Flag::Cubic, Flag::TangeantAuto);
    AddKey(automatic, 3, 3.0f, Flag::Cubic, Flag::TangeantAuto);
    // Moves the middle key's slopes away from the plain automatic answer, so the conversion has to
    // carry over computed slopes that depend on the key's data.
    automatic.KeySetDataWord(1, 0, 40.0f);
    const float right1 = automatic.KeyGetRightDerivative(1);
    const float left2 = automatic.KeyGetLeftDerivative(2);
    const float left1 = automatic.KeyGetLeftDerivative(1);
    // A break key holds separate left and right slopes, so here both sides of the middle key can
    // be kept, unlike the continuous key above.
    automatic.KeySetTangentModeAll(false, Flag::TangeantUserBreak);
    EXPECT_EQ(automatic.KeyGetTangentMode(1), Flag::TangeantUserBreak);
    EXPECT_FLOAT_EQ(automatic.KeyGetLeftDerivative(1), left1);
    EXPECT_FLOAT_EQ(automatic.KeyGetRightDerivative(1), right1);
    EXPECT_FLOAT_EQ(automatic.KeyGetLeftDerivative(2), left2);
}

// Both bounds are inclusive: of the keys at 0, 0.5, 1 and 1.5 s, the span from 0 to 1 s takes
// three. The default value comes along too.
TEST_F(KFCurveEditingTest, CopyWithBoundsTakesTheKeysInside)
{
    KFCurve curve;
    curve.SetValue(8.0f);
    for (int i = 0; i < 4; ++i)
        AddKey(curve, i * 0.5, static_cast<float>(i));
    KFCurve* inside = curve.Copy(Sec(0), Sec(1));
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->KeyGetCount(), 3);
    EXPECT_EQ(inside->KeyGetTime(2), Sec(1));
    EXPECT_EQ(inside->GetValue(), 8.0f);
    inside->Destroy();
    // A span that holds no key still gives a curve and not null. It evaluates to the copied
    // default value of 8.
    KFCurve* none = curve.Copy(Sec(5), Sec(6));
    EXPECT_EQ(none->KeyGetCount(), 0);
    EXPECT_EQ(none->Evaluate(Sec(5)), 8.0f);
    none->Destroy();
    KFCurve* all = curve.Copy();
    EXPECT_EQ(all->KeyGetCount(), 4);
    all->Destroy();
}

// Copying adds references to the source's attribute records instead of making new ones, so the
// live count must not rise.
TEST_F(KFCurveEditingTest, CopyFromSharesTheAttributes)
{
    KFCurve source;
    for (int i = 0; i < 50; ++i)
        AddUserKey(source, i, static_cast<float>(i), static_cast<float>(i % 3));
    source.SetPostExtrapolation(KFCurveExtrapolation::MirrorRepetition);
    // Taken once the source is complete and before the copy is filled, so a difference afterwards
    // could come only from the copying.
    const int live = KFCurve::GetLiveAttributeCount();
    KFCurve copy;
    copy.CopyFrom(source, true);
    EXPECT_EQ(KFCurve::GetLiveAttributeCount(), live);
    EXPECT_EQ(copy.KeyGetCount(), 50);
    EXPECT_EQ(copy.KeyGetAttribute(7), source.KeyGetAttribute(7));
    // One reference from each curve. Neighbouring keys have different slopes (i % 3), so none of
    // them shares this record and adds to the count.
    EXPECT_EQ(copy.KeyGetAttribute(7)->refCount, 2);
    EXPECT_EQ(copy.GetPostExtrapolation(), KFCurveExtrapolation::MirrorRepetition);
    EXPECT_EQ(copy.Evaluate(Sec(20.5)), source.Evaluate(Sec(20.5)));
    EXPECT_TRUE(copy.IsValid());
    // Copying a curve onto itself must not clear the keys before they are read.
    copy.CopyFrom(copy, true);
    EXPECT_EQ(copy.KeyGetCount(), 50);
}

// The keys at 1, 1.5 and 2 s go, those on the bounds included, and the keys at 0 and 3 s stay.
TEST_F(KFCurveEditingTest, ReplaceByACurveWithoutKeysEmptiesTheSpan)
{
    KFCurve curve, empty;
    for (const double t : {0.0, 1.0, 1.5, 2.0, 3.0})
        AddKey(curve, t, static_cast<float>(t));
    curve.Replace(empty, Sec(1), Sec(2), false, false, ZevTime(0));
    ASSERT_EQ(curve.KeyGetCount(), 2);
    EXPECT_EQ(curve.KeyGetTime(1), Sec(3));
}

// The bounds take in the whole curve, so each key gives way to its copy at the same time. Keys
// left standing beside their copies would raise the count above six.
TEST_F(KFCurveEditingTest, ReplaceByAnIdenticalCopyChangesNothing)
{
    KFCurve curve;
    for (int i = 0; i < 6; ++i)
        AddUserKey(curve, i, static_cast<float>(i * i), static_cast<float>(i));
    KFCurve* copy = curve.Copy();
    curve.Replace(*copy, ZevTime(KFCurve::kMinusInfinity), ZevTime(KFCurve::kNoTime), false, false, ZevTime(0));
    ASSERT_EQ(curve.KeyGetCount(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(curve.KeyGetTime(i), Sec(i));
        EXPECT_EQ(curve.KeyGetValue(i), static_cast<float>(i * i));
    }
    copy->Destroy();
}

// A nonzero offset mirrors: value 3 becomes 10 - 3 = 7 and slope 1.5 becomes -1.5. With an offset
// of 0 the same call leaves both as they were. The count of five is the curve's two outer keys
// plus the three from the source.
TEST_F(KFCurveEditingTest, ReplaceOffsetMirrorsValuesAndUserSlopes)
{
    for (const float offset : {10.0f, 0.0f}) {
        KFCurve curve, source;
        AddKey(curve, 0, 1.0f);
        AddKey(curve, 5, 1.0f);
        AddUserKey(source, 2, 3.0f, 1.5f);
        AddUserKey(source, 2.5, 4.0f, 1.5f);
        AddUserKey(source, 3, 4.0f, 1.5f);
        curve.ReplaceOffset(source, Sec(2), Sec(3), offset, 0.0f, true, false, true, false, ZevTime(0));
        ASSERT_EQ(curve.KeyGetCount(), 5);
        EXPECT_EQ(curve.KeyGetValue(1), offset != 0.0f ? 7.0f : 3.0f);
        EXPECT_EQ(curve.KeyGetDataFloat(2, 0), offset != 0.0f ? -1.5f : 1.5f);
        // The source keeps its own slopes.
        EXPECT_EQ(source.KeyGetDataFloat(1, 0), 1.5f);
    }
}

// The factor runs from 1 at 1 s to 3 at 3 s, so it is 2 halfway. Each source value is 1, so the
// results show the factor itself.
TEST_F(KFCurveEditingTest, ReplaceScaledScalesAlongTheSpan)
{
    KFCurve curve, source;
    AddKey(curve, 0, 0.0f);
    AddKey(curve, 4, 0.0f);
    for (int i = 1; i <= 3; ++i)
        AddKey(source, i, 1.0f);
    curve.ReplaceScaled(source, Sec(1), Sec(3), 1.0f, 3.0f, true, false, ZevTime(0));
    ASSERT_EQ(curve.KeyGetCount(), 5);
    EXPECT_FLOAT_EQ(curve.KeyGetValue(1), 1.0f);
    EXPECT_FLOAT_EQ(curve.KeyGetValue(2), 2.0f);
    EXPECT_FLOAT_EQ(curve.KeyGetValue(3), 3.0f);
}

// A source without keys offers its default value, 5, which is held from one bound to the other.
// The curve must still be 0 at 0.5 s, so the step up may not reach back beyond the neighbouring
// key.
TEST_F(KFCurveEditingTest, ReplaceWithoutSourceKeysCanHoldAPlateau)
{
    KFCurve curve, empty;
    empty.SetValue(5.0f);
    for (int i = 0; i <= 4; ++i)
        AddUserKey(curve, i, 0.0f, 0.0f);
    curve.Replace(empty, Sec(1.5), Sec(2.5), true, true, ZevTime(0));
    EXPECT_FLOAT_EQ(curve.Evaluate(Sec(1.5)), 5.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(Sec(2.5)), 5.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(Sec(0.5)), 0.0f);
}

// The source's first key lands on the given time and the others keep their distance from it. At 2
// s, after the last key, the source is appended: 10 and 11 s become 2 and 3 s.
TEST_F(KFCurveEditingTest, InsertCurveAppendsOrMerges)
{
    KFCurve curve, source;
    AddKey(curve, 0, 0.0f);
    AddKey(curve, 1, 1.0f);
    AddKey(source, 10, 5.0f);
    AddKey(source, 11, 6.0f);
    curve.InsertCurve(source, Sec(2), KFCurveTangentInfo());
    ASSERT_EQ(curve.KeyGetCount(), 4);
    EXPECT_EQ(curve.KeyGetTime(2), Sec(2));
    EXPECT_EQ(curve.KeyGetValue(3), 6.0f);
    EXPECT_FALSE(curve.HasCandidate());

    // At 0.25 s the inserted keys fall at 0.25 and 1.25 s, on either side of the key at 1 s, so
    // they have to be interleaved with the existing ones.
    curve.InsertCurve(source, Sec(0.25), KFCurveTangentInfo());
    ASSERT_EQ(curve.KeyGetCount(), 6);
    EXPECT_EQ(curve.KeyGetTime(1), Sec(0.25));
    EXPECT_EQ(curve.KeyGetTime(2), Sec(1));
    EXPECT_EQ(curve.KeyGetTime(3), Sec(1.25));
    EXPECT_TRUE(curve.IsValid());
}
