/*
 * Checks the transform data of a node: which settings count as present, how DoF values become
 * local translations and rotations and come back, and how local scaling and the global matrix are
 * formed. Each test builds its own object, and the matrices fed in come from two small helpers.
 * Several tests change a setting and convert again, so the order of the calls within a test
 * matters.
 */
#include "scene/animation/zev_transform.h"

#include <gtest/gtest.h>

namespace {

void ExpectVectorNear(const ZevVector4& a, double x, double y, double z)
{
    EXPECT_NEAR(a[0], x, 1e-9);
    EXPECT_NEAR(a[1], y, 1e-9);
    EXPECT_NEAR(a[2], z, 1e-9);
}

ZevAffineMatrix Rotation(double x, double y, double z)
{
    ZevAffineMatrix m;
    m.SetRotationOnly(ZevVector4(x, y, z));
    return m;
}

ZevAffineMatrix Scaling(double x, double y, double z)
{
    ZevAffineMatrix m;
    m.SetScaling(ZevVector4(x, y, z));
    return m;
}

TEST(ZevTransform, ConstructionClearsEverything)
{
    const ZevNodeTransformData data;
    EXPECT_EQ(data.GetInheritType(), 0);
    EXPECT_FALSE(data.HasROffset() || data.HasRPivot() || data.HasSOffset() || data.HasSPivot());
    EXPECT_FALSE(data.HasPreRM() || data.HasPostRM());
    // A tolerance of 0 asks for an exact identity, not one that is merely close.
    EXPECT_TRUE(data.GetRotationSpace().GetPreRM().IsIdentity(0.0));
    EXPECT_EQ(data.GetRotationOrder().GetOrder(), 0);
    EXPECT_EQ(data.GetRotationLimits().GetMask(), 0);
}

TEST(ZevTransform, OffsetFlagsFollowXYZOnly)
{
    ZevTransform data;
    // The fourth component is stored and handed back, but it does not make the offset count as
    // present.
    data.SetROffset(ZevVector4(0, 0, 0, 5));
    EXPECT_FALSE(data.HasROffset());
    EXPECT_EQ(data.GetROffset()[3], 5.0);
    data.SetSPivot(ZevVector4(0, 1, 0));
    EXPECT_TRUE(data.HasSPivot());
    data.SetPreRM(ZevVector4(0, 0, 90));
    EXPECT_TRUE(data.HasPreRM());
    // The flag follows the value and not the fact that a setter was called: setting zeros clears
    // it again.
    data.SetPreRM(ZevVector4(0, 0, 0));
    EXPECT_FALSE(data.HasPreRM());
}

TEST(ZevTransform, PivotOffsetOfTheLocalTranslation)
{
    ZevTransform data;
    const ZevAffineMatrix lrm = Rotation(0, 0, 90);
    const ZevAffineMatrix lsm = Scaling(2, 2, 2);
    ZevVector4 lt;
    // Without pivots or offsets the translation passes through unchanged, whatever the rotation
    // and scaling are.
    data.DoF2LT(lt, ZevVector4(1, 2, 3), lrm, lsm);
    ExpectVectorNear(lt, 1, 2, 3);

    data.SetRPivot(ZevVector4(1, 0, 0));
    data.DoF2LT(lt, ZevVector4(0, 0, 0), lrm, lsm);
    // p - R p with R turning x into y.
    ExpectVectorNear(lt, 1, -1, 0);

    data.SetSPivot(ZevVector4(0, 1, 0));
    data.SetROffset(ZevVector4(0, 0, 5));
    ZevVector4 dof;
    data.DoF2LT(lt, ZevVector4(3, 3, 3), lrm, lsm);
    // The rotation pivot set above is still in force, so both pivots and the rotation offset take
    // part. Only the way back is checked: it must undo all of them with the same two matrices.
    data.LT2DoF(dof, lt, lrm, lsm);
    ExpectVectorNear(dof, 3, 3, 3);
}

TEST(ZevTransform, RotationSpaceOnlyWhileRotationLimitsAreActive)
{
    ZevTransform data;
    data.SetPreRM(ZevVector4(90, 0, 0));
    ZevAffineMatrix plain, spaced;
    data.DoF2LRM(plain, ZevVector4(0, 0, 0));
    EXPECT_TRUE(plain.IsIdentity(1e-12));
    // Until the limits are active the pre-rotation of 90 degrees has no effect on the result.
    data.GetRotationLimits().SetActive(true);
    data.DoF2LRM(spaced, ZevVector4(0, 0, 0));
    EXPECT_FALSE(spaced.IsIdentity(1e-6));
    ZevVector4 back;
    // The way back has to take the pre-rotation off again, otherwise it would turn up in the
    // angles as 90 degrees about X.
    data.LRM2DoF(back, spaced);
    ExpectVectorNear(back, 0, 0, 0);

    // With this switch on, the last argument decides: false leaves the pre-rotation out even
    // though the limits are still active, and true brings it in.
    data.SetRotationSpaceForLimitOnly(true);
    data.DoF2LRM(plain, ZevVector4(0, 0, 0), false);
    EXPECT_TRUE(plain.IsIdentity(1e-12));
    data.DoF2LRM(spaced, ZevVector4(0, 0, 0), true);
    EXPECT_FALSE(spaced.IsIdentity(1e-6));
}

TEST(ZevTransform, InheritTypeTwoDropsTheParentsLocalScaling)
{
    ZevTransform data;
    data.SetInheritType(2);
    const ZevAffineMatrix parentScaling = Scaling(3, 3, 3);
    const ZevAffineMatrix lsm = Scaling(2, 1, 1);
    ZevAffineMatrix gsm;
    // The parent's scaling of 3 is passed both as a matrix and as a vector, and type 2 must cancel
    // it, leaving the local (2, 1, 1). Type 0 below keeps it, so the first entry becomes 3 * 2 =
    // 6.
    data.LSM2GSM(gsm, parentScaling, lsm, Rotation(0, 30, 0), ZevVector4(3, 3, 3));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(gsm[r][c], lsm[r][c], 1e-9);
    data.SetInheritType(0);
    data.LSM2GSM(gsm, parentScaling, lsm, Rotation(0, 30, 0), ZevVector4(3, 3, 3));
    EXPECT_NEAR(gsm[0][0], 6.0, 1e-9);
}

TEST(ZevTransform, GlobalMatrixCarriesTheTranslation)
{
    ZevTransform data;
    ZevAffineMatrix gx;
    // A uniform scaling commutes with the rotation, so the expected scaling does not depend on the
    // order in which the two are multiplied.
    for (int type : {0, 1}) {
        data.SetInheritType(type);
        data.GTRSM2GX(gx, ZevVector4(4, 5, 6), Rotation(0, 0, 90), Scaling(2, 2, 2));
        ExpectVectorNear(gx.GetTranslation(), 4, 5, 6);
        ExpectVectorNear(gx.GetScaling(), 2, 2, 2);
    }
}

} // namespace
