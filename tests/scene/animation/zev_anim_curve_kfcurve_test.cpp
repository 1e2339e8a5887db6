// The keyframe curve object: settings kept in step with its keyframe curve,
// key handles, the file form through the object, values through a
// connected property, and copying.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/animation/kfcurve.h"
#include "scene/animation/zev_anim_curve_kfcurve.h"
#include "scene/animation/zev_anim_curve_key_impl.h"
#include "scene/core/zev_memory_field_file.h"
#include "scene/model/zev_scene.h"

using AnimCurveKFCurveTest = ManagerTest;

namespace {

// EXPECT_NE only records a failure, so the pointer is returned even when it is null and the
// calling test goes on to use it. No test here destroys the curves it makes.
ZevAnimCurve* NewCurve(ZevManager* manager, const char* name)
{
    ZevAnimCurve* curve = ZevAnimCurve::Create(manager, name);
    EXPECT_NE(curve, nullptr);
    return curve;
}

// ASSERT_NE needs a function returning void, and on null it leaves only this helper: the calling
// test carries on. The types are taken as plain ints so that the codes held by the keyframe curve
// are compared directly.
void ExpectCurveExtrapolation(KFCurve* curve, int preType, int preCount, int postType, int postCount)
{
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->GetPreExtrapolation(), preType);
    EXPECT_EQ(curve->GetPreRepetition(), preCount);
    EXPECT_EQ(curve->GetPostExtrapolation(), postType);
    EXPECT_EQ(curve->GetPostRepetition(), postCount);
}

} // namespace

TEST_F(AnimCurveKFCurveTest, SettingsReachTheKeyframeCurveOnEveryChange)
{
    ZevAnimCurve* curve = NewCurve(manager, "curve");
    // Both sides of a fresh curve start with type 1 and count 0. The tests below rely on this to
    // tell a carried setting from a default.
    ExpectCurveExtrapolation(curve->GetKFCurve(), 1, 0, 1, 0);

    curve->SetPreExtrapolationType(ZevAnimCurveBase::eRepetition);
    curve->SetPreRepetitionCount(3);
    curve->SetPostExtrapolationType(ZevAnimCurveBase::eKeepSlope);
    curve->SetPostRepetitionCount(-1);
    KFCurve* keys = curve->GetKFCurve();
    // On the keyframe curve eRepetition reads as 2 and eKeepSlope as 4. The count of -1 passes
    // through unchanged.
    ExpectCurveExtrapolation(keys, 2, 3, 4, -1);

    // Changed behind the object's back: the next GetKFCurve puts it right.
    keys->SetPostExtrapolation(KFCurveExtrapolation::Constant);
    // The correction happens inside GetKFCurve, so the call has to be made again here. The
    // object's own settings win, which brings the post type back to 4.
    ExpectCurveExtrapolation(curve->GetKFCurve(), 2, 3, 4, -1);
}

TEST_F(AnimCurveKFCurveTest, KeysGoToTheKeyframeCurve)
{
    ZevAnimCurve* curve = NewCurve(manager, "curve");
    ZevTimeSpan span;
    EXPECT_EQ(curve->KeyAdd(ZevTime(10)), 0);
    // A single key spans no interval. The same call succeeds further down, once there are keys at
    // 10 and 30.
    EXPECT_FALSE(curve->GetTimeInterval(span));

    // Value and interpolation are moved off their defaults so that the replacement below can be
    // seen.
    curve->KeySetValue(0, 7.0f);
    curve->KeySetInterpolation(0, KFCurveKeyFlag::Linear);
    // A default key at the same time replaces the edited one.
    EXPECT_EQ(curve->KeyAdd(ZevTime(10)), 0);
    // The count stays at 1 and KeyAdd gave index 0 again, so the time was reused. The value goes
    // from 7 back to 0, and Linear back to Cubic with automatic tangents.
    ASSERT_EQ(curve->KeyGetCount(), 1);
    EXPECT_EQ(curve->KeyGetValue(0), 0.0f);
    EXPECT_EQ(curve->KeyGetInterpolation(0), KFCurveKeyFlag::Cubic);
    EXPECT_EQ(curve->KeyGetTangentMode(0), KFCurveKeyFlag::TangeantAuto);

    const ZevAnimCurveKey handle(ZevTime(30), 5.0f);
    ASSERT_NE(handle.GetImpl(), nullptr);
    // The handle brings its own value of 5. The result is 1 because the new key at 30 sorts after
    // the one at 10.
    EXPECT_EQ(curve->KeyAdd(ZevTime(30), handle), 1);
    // The order counts: (5 + 2) * 3 = 21, while multiplying first would give 17.
    curve->KeyIncValue(1, 2.0f);
    curve->KeyMultValue(1, 3.0f);
    EXPECT_EQ(curve->KeyGetValue(1), 21.0f);
    ASSERT_TRUE(curve->GetTimeInterval(span));
    EXPECT_EQ(span.GetStart().Get(), 10);
    EXPECT_EQ(span.GetStop().Get(), 30);

    const ZevAnimCurveKey copy = curve->KeyGet(1);
    ASSERT_NE(copy.GetImpl(), nullptr);
    EXPECT_EQ(copy.GetTime().Get(), 30);
    EXPECT_EQ(copy.GetImpl()->GetValue(), 21.0f);
    EXPECT_EQ(curve->Evaluate(ZevTime(30)), 21.0f);

    // A handle without a key object adds nothing.
    const ZevAnimCurveKeyBase bare(ZevTime(50));
    // The refusal shows as -1 instead of an index, and the count below stays at 2.
    EXPECT_EQ(curve->KeyAdd(ZevTime(50), bare), -1);
    EXPECT_FALSE(curve->KeySet(0, bare));
    EXPECT_EQ(curve->KeyGetCount(), 2);
    // KeyFind returns a double. A time that falls exactly on a key gives that key's whole index.
    EXPECT_EQ(curve->KeyFind(ZevTime(30)), 1.0);
}

TEST_F(AnimCurveKFCurveTest, StoreWritesTheLegacyOrCurrentKeyVersion)
{
    for (const bool legacy : {true, false}) {
        ZevAnimCurve* curve = NewCurve(manager, "curve");
        curve->KeyAdd(ZevTime(0));
        curve->KeyAdd(ZevTime(100));
        ZevMemoryFieldFile file;
        ASSERT_TRUE(curve->Store(&file, legacy));
        // Store wrote to this same file, so it has to be rewound before the field can be read from
        // the start.
        file.Rewind();
        // The fallback of 0 matches neither version, so a missing KeyVer field fails in both
        // passes.
        EXPECT_EQ(file.FieldReadNamedInt("KeyVer", 0), legacy ? 4007 : 4009);
    }
}

TEST_F(AnimCurveKFCurveTest, RetrieveTakesAllFourSettingsFromTheFile)
{
    ZevAnimCurve* written = NewCurve(manager, "written");
    written->KeyAdd(ZevTime(0));
    written->KeyAdd(ZevTime(100));
    written->KeySetValue(1, 4.0f);
    // All four settings differ from the defaults of 1, 0, 1, 0, so none of the checks on the read
    // curve can pass by leaving a default in place.
    written->SetPreExtrapolationType(ZevAnimCurveBase::eMirrorRepetition);
    written->SetPreRepetitionCount(2);
    written->SetPostExtrapolationType(ZevAnimCurveBase::eRelativeRepetition);
    written->SetPostRepetitionCount(5);
    ZevMemoryFieldFile file;
    ASSERT_TRUE(written->Store(&file));
    file.Rewind();

    ZevAnimCurve* read = NewCurve(manager, "read");
    ASSERT_TRUE(read->Retrieve(&file));
    EXPECT_EQ(read->KeyGetCount(), 2);
    EXPECT_EQ(read->KeyGetValue(1), 4.0f);
    EXPECT_EQ(read->GetPreExtrapolationType(), 3);
    EXPECT_EQ(read->GetPreRepetitionCount(), 2);
    EXPECT_EQ(read->GetPostExtrapolationType(), 5);
    EXPECT_EQ(read->GetPostRepetitionCount(), 5);
    // The settings must also have reached the keyframe curve, not just the object's getters.
    ExpectCurveExtrapolation(read->GetKFCurve(), 3, 2, 5, 5);
}

TEST_F(AnimCurveKFCurveTest, ValueComesFromTheConnectedPropertyWhenThereIsOne)
{
    ZevAnimCurve* curve = NewCurve(manager, "curve");
    // With no property connected, the value is kept on the keyframe curve itself.
    curve->SetValue(1.5f);
    EXPECT_EQ(curve->GetValue(), 1.5f);
    EXPECT_EQ(curve->GetKFCurve()->GetValue(), 1.5f);

    ZevObject* holder = ZevObject::Create(manager, "holder");
    ZevProperty channel = ZevProperty::Create(holder, ZevGetBuiltInDataType(ZevBuiltInDataType::Number), "X");
    ASSERT_TRUE(channel.IsValid());
    channel.Set(8.0);
    // From here the property takes over in both directions: GetValue reads its 8.0, and SetValue
    // writes 2.5 into it.
    ASSERT_TRUE(channel.ConnectSrcObject(curve));
    EXPECT_EQ(curve->GetValue(), 8.0f);
    curve->SetValue(2.5f);
    EXPECT_EQ(channel.Get<double>(), 2.5);
    // The keyframe curve still has the 1.5 from before the connection, since the later write went
    // to the property alone.
    EXPECT_EQ(curve->GetKFCurve()->GetValue(), 1.5f);
}

TEST_F(AnimCurveKFCurveTest, CopyTakesKeysAndSettingsOnlyFromAnotherCurve)
{
    ZevAnimCurve* source = NewCurve(manager, "source");
    source->KeyAdd(ZevTime(0));
    source->KeyAdd(ZevTime(20));
    source->SetPostExtrapolationType(ZevAnimCurveBase::eRepetition);
    ZevAnimCurve* target = NewCurve(manager, "target");
    target->KeyAdd(ZevTime(5));

    ZevObject* other = ZevObject::Create(manager, "other");
    // A plain object is not a curve, so the copy must leave the target's one key at 5 alone.
    target->Copy(*other);
    EXPECT_EQ(target->KeyGetCount(), 1);
    EXPECT_EQ(target->KeyGetTime(0).Get(), 5);

    target->Copy(*source);
    // Copying replaces the keys instead of merging them: 2 keys, not 3.
    EXPECT_EQ(target->KeyGetCount(), 2);
    EXPECT_EQ(target->GetPostExtrapolationType(), 2);
    ExpectCurveExtrapolation(target->GetKFCurve(), 1, 0, 2, 0);
}

TEST_F(AnimCurveKFCurveTest, ForwardingWithoutAKeyframeCurveGivesNeutralResults)
{
    // SetKFCurve is called through the derived type. The cast holds only as long as Create returns
    // that class.
    ZevAnimCurveKFCurve* curve = static_cast<ZevAnimCurveKFCurve*>(NewCurve(manager, "curve"));
    curve->SetKFCurve(nullptr);
    EXPECT_EQ(curve->KeyGetCount(), 0);
    EXPECT_EQ(curve->KeyFind(ZevTime(0)), -1.0);
    // INT64_MAX stands for no key here, so it cannot be confused with a key at time 0.
    EXPECT_EQ(curve->KeyGetTime(0).Get(), INT64_MAX);
    EXPECT_EQ(curve->KeyGetInterpolation(0), KFCurveKeyFlag::Cubic);
    EXPECT_EQ(curve->KeyGetTangentMode(0), 0x100u);
    EXPECT_EQ(curve->KeyGetLeftDerivativeInfo(0).weight, kKFCurveOneThird);
    EXPECT_EQ(curve->GetValue(), 0.0f);
    ZevMemoryFieldFile file;
    EXPECT_FALSE(curve->Store(&file));
    curve->SetPreExtrapolationType(2);
    // Changing a setting must neither fail without a keyframe curve nor bring a new one into
    // being.
    EXPECT_EQ(curve->GetKFCurve(), nullptr);
}
