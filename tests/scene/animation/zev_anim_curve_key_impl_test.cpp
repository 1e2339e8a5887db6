/*
 * Checks how a single animation key stores its tangent data and what its setters change besides
 * their own field. Slopes are read back as floats, while weights are packed as whole 9999ths in
 * half columns, so the tests read both GetDataFloat and the packed column to see clamping and
 * truncation. The tangent mode decides the layout: a TCB key keeps plain floats where other keys
 * keep packed weights, so the mode has to be set before the data. The last test covers the create,
 * clone and destroy functions.
 */
#include "scene/animation/zev_anim_curve_key_impl.h"

#include <gtest/gtest.h>

using Flag = KFCurveKeyFlag;

TEST(ZevAnimCurveKeyImplTest, NewKeyHoldsTheDefaults)
{
    ZevAnimCurveKeyImpl key;
    EXPECT_EQ(key.GetInterpolation(), 8u);
    // Passing true returns extra mode bits on top of the base mode, here 0x2000 over 0x100.
    EXPECT_EQ(key.GetTangentMode(false), 0x100u);
    EXPECT_EQ(key.GetTangentMode(true), 0x2100u);
    EXPECT_EQ(key.GetTangentWeightMode(), 0u);
    EXPECT_FLOAT_EQ(key.GetDataFloat(2), 0.33333334f);
    EXPECT_FLOAT_EQ(key.GetDataFloat(3), 0.33333334f);
    EXPECT_EQ(key.GetDataFloat(4), 0.0f);
    EXPECT_EQ(key.GetDataFloat(5), 0.0f);
}

TEST(ZevAnimCurveKeyImplTest, WeightsAreClampedAndEncodedIn9999ths)
{
    ZevAnimCurveKeyImpl key;
    key.SetTangentMode(Flag::TangeantUser, false);
    key.SetDataFloat(2, 1.5f);
    // The weight is limited to 0.99, and 0.99 * 9999 = 9899.01 is cut to 9899. At the low end 0 is
    // stored as 1, so a weight never reads back as zero.
    EXPECT_EQ(KFCurveGetHalfColumn(key.GetKeyData().data, 2), 9899);
    key.SetDataFloat(2, 0.0f);
    EXPECT_EQ(KFCurveGetHalfColumn(key.GetKeyData().data, 2), 1);
    EXPECT_FLOAT_EQ(key.GetDataFloat(2), 1.0f / 9999.0f);
    key.SetDataFloat(4, -2.0f);
    // Column 4 is packed at the same scale but without the weight limits: -2 * 9999 = -19998.
    EXPECT_EQ(KFCurveGetHalfColumn(key.GetKeyData().data, 4), -19998);
}

TEST(ZevAnimCurveKeyImplTest, TCBKeyKeepsItsBiasAsAFloat)
{
    ZevAnimCurveKeyImpl key;
    key.SetTCB(ZevTime(5), 2.0f, 0.1f, 0.2f, 0.37f);
    EXPECT_EQ(key.GetTangentMode(true), 0x200u);
    key.SetDataFloat(2, 0.55f);
    // Packed in 9999ths, 0.55 would become 5499 and read back as about 0.54996. The exact match
    // proves that this column holds a float in a TCB key.
    EXPECT_EQ(key.GetDataFloat(2), 0.55f);
    EXPECT_EQ(key.GetDataFloat(0), 0.1f);
}

TEST(ZevAnimCurveKeyImplTest, SmallWeightAdjustsTheSlope)
{
    ZevAnimCurveKeyImpl key;
    key.SetTangentMode(Flag::TangeantUser, false);
    key.SetDataFloat(0, 2.0f);
    key.SetTangentWeightAndAdjustTangent(2, 0.005);
    // 0.005 * 9999 = 49.995 is cut to 49, a loss of about 2 percent. The slope grows by 49.995 /
    // 49, from 2 to about 2.0406, so that slope times weight stays the same.
    EXPECT_EQ(KFCurveGetHalfColumn(key.GetKeyData().data, 2), 49);
    EXPECT_FLOAT_EQ(key.GetDataFloat(0), static_cast<float>(2.0 * 0.005f * 9999.0 / 49));
    EXPECT_GT(key.GetDataFloat(0), 2.04f);
    key.SetDataFloat(0, 2.0f);
    key.SetTangentWeightAndAdjustTangent(2, 0.5);
    // 4999.5 is cut to 4999 too, but this weight is not small, so the slope stays exactly 2.
    EXPECT_EQ(KFCurveGetHalfColumn(key.GetKeyData().data, 2), 4999);
    EXPECT_EQ(key.GetDataFloat(0), 2.0f);
}

TEST(ZevAnimCurveKeyImplTest, BecomingCubicResetsWeightsOnlyFromAnotherInterpolation)
{
    ZevAnimCurveKeyImpl key;
    key.SetDataFloat(2, 0.5f);
    // A new key is already cubic, so this call changes nothing and the weight of 0.5 survives as
    // 4999. Only the later move from linear to cubic puts back the default third, 3333, and clears
    // the weight mode.
    key.SetInterpolation(Flag::Cubic);
    EXPECT_EQ(KFCurveGetHalfColumn(key.GetKeyData().data, 2), 4999);
    key.SetInterpolation(Flag::Linear);
    key.SetTangentWeightMode(Flag::WeightedRight, Flag::WeightedMask);
    key.SetInterpolation(Flag::Cubic);
    EXPECT_EQ(KFCurveGetHalfColumn(key.GetKeyData().data, 2), 3333);
    EXPECT_EQ(key.GetTangentWeightMode(), 0u);
}

TEST(ZevAnimCurveKeyImplTest, SetGivesAnAutoTimeIndependentKey)
{
    ZevAnimCurveKeyImpl key;
    // A different mode is set first, so the check shows that Set replaces it with the default
    // 0x2100.
    key.SetTangentMode(Flag::TangeantUserBreak, false);
    key.Set(ZevTime(7), 3.0f);
    EXPECT_EQ(key.GetTangentMode(true), 0x2100u);
    EXPECT_EQ(key.GetTime(), ZevTime(7));
    EXPECT_EQ(key.GetValue(), 3.0f);
}

TEST(ZevAnimCurveKeyImplTest, CallbacksCreateCloneAndDestroy)
{
    ZevAnimCurveKeyImpl* key = ZevAnimCurveKeyImplCreate();
    ASSERT_NE(key, nullptr);
    key->SetTCB(ZevTime(11), 4.0f, 0.5f, 0.0f, 0.0f);
    // The clone is a separate key with its own copy of time, flags and data, so each of the two is
    // destroyed once. Destroying null must do nothing.
    ZevAnimCurveKeyImpl* copy = ZevAnimCurveKeyImplClone(key);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetTime(), ZevTime(11));
    EXPECT_EQ(copy->GetKeyData().flags, key->GetKeyData().flags);
    EXPECT_EQ(copy->GetDataFloat(0), 0.5f);
    ZevAnimCurveKeyImplDestroy(copy);
    ZevAnimCurveKeyImplDestroy(key);
    ZevAnimCurveKeyImplDestroy(nullptr);
}
