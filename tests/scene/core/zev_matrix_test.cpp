/*
 * Checks the 4x4 matrix class: products, inverses, determinants, projection, look-at views and the
 * split into translation, rotation, shear, scale and sign. Points are row vectors, so the
 * translation sits in row 3 and the right operand of a product acts first. Small helpers build
 * simple matrices, and Compose reverses GetElements so that the pieces can be checked by
 * rebuilding the matrix. Equality with == allows a small difference, so tests that need more
 * precision use the near helpers or Compare with a tolerance of their own.
 */
#include "scene/core/zev_matrix.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

// The default of 1e-9 is much stricter than ==, which still accepts a difference of 5e-7.
void ExpectMatrixNear(const ZevMatrix& a, const ZevMatrix& b, double tolerance = 1e-9)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.Get(r, c), b.Get(r, c), tolerance) << "[" << r << "][" << c << "]";
    }
}

void ExpectNear3(const ZevVector4& v, double x, double y, double z, double tolerance = 1e-9)
{
    EXPECT_NEAR(v[0], x, tolerance);
    EXPECT_NEAR(v[1], y, tolerance);
    EXPECT_NEAR(v[2], z, tolerance);
}

// Starts from the identity that the default constructor gives and fills row 3, where a row vector
// picks up its translation.
ZevMatrix Translation(double x, double y, double z)
{
    ZevMatrix m;
    m.SetRow(3, ZevVector4(x, y, z, 1));
    return m;
}

ZevMatrix Scaling(double x, double y, double z)
{
    ZevMatrix m;
    m.Set(0, 0, x);
    m.Set(1, 1, y);
    m.Set(2, 2, z);
    return m;
}

TEST(ZevMatrix, ProductAppliesTheRightOperandFirst)
{
    const ZevMatrix t = Translation(10, 0, 0);
    const ZevMatrix s = Scaling(2, 2, 2);
    const ZevVector4 p(1, 1, 1, 1);
    // With t * s, (1, 1, 1) is scaled to (2, 2, 2) and then moved, so x = 2 + 10 = 12. With s * t,
    // x = (1 + 10) * 2 = 22.
    ExpectNear3((t * s).MultNormalize(p), 12, 2, 2); // scaled, then moved
    ExpectNear3((s * t).MultNormalize(p), 22, 2, 2); // moved, then scaled

    ZevMatrix m(t);
    // Multiplying in place puts s on the right, so the new factor acts before what m already held.
    m *= s;
    EXPECT_EQ(m, t * s);

    // Full 4x4 product, the fourth column included.
    const ZevMatrix a(1, 2, 0, 1, 0, 1, 3, 0, 2, 0, 1, 1, 1, 1, 1, 2);
    const ZevMatrix b(0, 1, 0, 2, 1, 0, 1, 0, 3, 1, 0, 1, 0, 2, 1, 1);
    // For row 0, b's row is (0, 1, 0, 2), so the result is a's row 1 plus twice a's row 3: (0, 1,
    // 3, 0) + (2, 2, 2, 4) = (2, 3, 5, 4).
    const ZevMatrix expected(2, 3, 5, 4, 3, 2, 1, 2, 4, 8, 4, 5, 3, 3, 8, 3); // row i: b's row i weighting the rows of a
    EXPECT_EQ(a * b, expected);
}

TEST(ZevMatrix, InverseOfGeneralMatrices)
{
    const ZevMatrix cases[] = {
        ZevMatrix(ZevVector4(1, -2, 3), ZevVector4(30, 45, 60), ZevVector4(2, 0.5, 3)),
        // Zero in the first pivot position: needs a row swap.
        ZevMatrix(0, 2, 1, 0, 1, 0, 0, 3, 4, 1, 0, 0, 0, 0, 2, 1),
        // Projective: non-zero fourth column.
        ZevMatrix(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1.5, 1, 0, 0, -0.75, 0),
    };
    for (const ZevMatrix& m : cases) {
        ExpectMatrixNear(m * m.Inverse(), ZevMatrix());
        ExpectMatrixNear(m.Inverse() * m, ZevMatrix());
    }
}

TEST(ZevMatrix, SingularMatrixInvertsToIdentity)
{
    const ZevMatrix zeroRow(1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 1, 0, 0, 1);
    // A tolerance of zero demands the exact identity, which == would not; 0 is the result for
    // equal matrices.
    EXPECT_EQ(zeroRow.Inverse().Compare(ZevMatrix(), 0.0), 0);
    // Row 1 is twice row 0, so no row is zero at the start and the matrix proves singular only
    // during elimination.
    const ZevMatrix repeatedRow(1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 1, 0);
    EXPECT_EQ(repeatedRow.Inverse().Compare(ZevMatrix(), 0.0), 0);
    EXPECT_EQ(ZevMatrix() * 0.0, ZevMatrix(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ((ZevMatrix() * 0.0).Inverse().Compare(ZevMatrix(), 0.0), 0);
}

TEST(ZevMatrix, DeterminantSignOfAMirror)
{
    EXPECT_DOUBLE_EQ(Scaling(-1, 1, 1).Determinant(), -1.0);
    EXPECT_DOUBLE_EQ(Scaling(2, 3, 4).Determinant(), 24.0);
    // Only the 3x3 block counts.
    EXPECT_DOUBLE_EQ((Scaling(2, 3, 4) * Translation(5, 6, 7)).Determinant(), 24.0);
}

TEST(ZevMatrix, MultNormalizeDividesByTheFourthComponent)
{
    ZevMatrix m = Scaling(2, 2, 2);
    // The new column also clears the last element of row 3, so the input's fourth component, 99,
    // adds nothing. The point (1, 2, 4) scales to (2, 4, 8) with w' = 4, and the division gives
    // (0.5, 1, 2).
    m.SetColumn(3, ZevVector4(0, 0, 1, 0)); // w' = z
    const ZevVector4 p = m.MultNormalize(ZevVector4(1, 2, 4, 99));
    ExpectNear3(p, 0.5, 1, 2);
    EXPECT_EQ(p[3], 1.0);
    EXPECT_EQ(m.GetColumn(3)[2], 1.0);
}

TEST(ZevMatrix, LookAtMovesTheEyeToTheOrigin)
{
    const ZevVector4 eye(1, 2, -5), target(1, 2, 5), up(0, 1, 0);
    ZevMatrix lh, rh;
    lh.SetLookAtLH(eye, target, up);
    rh.SetLookAtRH(eye, target, up);
    ExpectNear3(lh.MultNormalize(eye), 0, 0, 0);
    // The eye is at z = -5 and the target at z = 5, so the target lands 10 units ahead.
    ExpectNear3(lh.MultNormalize(target), 0, 0, 10); // ahead is +z
    ExpectNear3(rh.MultNormalize(target), 0, 0, -10); // ahead is -z
    ExpectNear3(lh.MultNormalize(ZevVector4(1, 3, -5)), 0, 1, 0); // up stays up

    ZevMatrix to;
    // LookTo takes a direction instead of a target point. Its length must not matter: (0, 0, 3)
    // gives the same view as the target 10 units away.
    to.SetLookToLH(eye, ZevVector4(0, 0, 3), up);
    EXPECT_EQ(to, lh);
    // The right-handed view puts what is ahead on -z, so looking the opposite way gives the same
    // matrix as the left-handed view.
    to.SetLookToRH(eye, ZevVector4(0, 0, -3), up);
    EXPECT_EQ(to, lh);
}

TEST(ZevMatrix, BuiltLikeTheAffineMatrix)
{
    const ZevVector4 t(1, 2, 3), r(10, 20, 30), s(1, 2, 3);
    const ZevAffineMatrix affine(t, r, s);
    EXPECT_EQ(ZevMatrix(t, r, s), affine);
    EXPECT_EQ(ZevMatrix(affine), affine);
    const ZevQuaternion q(ZevVector4(0, 1, 0), 50);
    ZevMatrix m;
    m.SetTQS(t, q, s);
    EXPECT_EQ(m, ZevAffineMatrix(t, q, s));
    // Shows that the quaternion's rotation differs from the Euler one, so the comparison above
    // could not pass with the earlier angles.
    EXPECT_NE(m, affine);
    EXPECT_EQ(m.Transpose().Transpose(), m);
    EXPECT_EQ(m.Transpose().Get(0, 3), m.Get(3, 0));
}

TEST(ZevMatrix, ElementwiseArithmeticAndComparison)
{
    const ZevMatrix a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_EQ(a + a, a * 2.0);
    EXPECT_EQ(a - a, a * 0.0);
    EXPECT_EQ(-a + a, a * 0.0);
    ZevMatrix b(a);
    // The change lies between the two tolerances: == ignores 5e-7, while Compare with 1e-9 reports
    // it.
    b.Set(2, 1, b.Get(2, 1) + 5e-7);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.Compare(b, 1e-9), 1);
    EXPECT_NE(a.Compare(b, 0.0), 0);
    EXPECT_EQ(a.Compare(a, 0.0), 0);
}

// Builds sign * diag(scale) * shear * rotation with the translation row.
ZevMatrix Compose(const ZevVector4& t, const ZevVector4& euler, const ZevVector4& shear, const ZevVector4& scale,
                  double sign)
{
    ZevAffineMatrix rotation;
    rotation.SetRotationOnly(euler);
    const ZevVector4 r0 = rotation.GetRow(0), r1 = rotation.GetRow(1), r2 = rotation.GetRow(2);
    ZevMatrix m;
    // The sign multiplies all three rows, so -1 flips the determinant. A sign of -1 with a scale
    // of 1.5 multiplies row 0 by -1.5.
    m.SetRow(0, r0 * (sign * scale[0]));
    m.SetRow(1, (r1 + r0 * shear[0]) * (sign * scale[1]));
    // shear[0] adds row 0 to row 1, shear[1] adds row 0 to row 2, and shear[2] adds row 1 to row
    // 2. The unscaled rotation rows are used, so the scale is applied last.
    m.SetRow(2, (r2 + r0 * shear[1] + r1 * shear[2]) * (sign * scale[2]));
    // Clears whatever the row arithmetic left in the fourth column, so that the matrix stays
    // affine.
    for (int r = 0; r < 3; ++r)
        m.Set(r, 3, 0.0);
    m.SetRow(3, ZevVector4(t[0], t[1], t[2], 1));
    return m;
}

TEST(ZevMatrix, ElementsRoundTrip)
{
    struct Case {
        ZevVector4 translation, euler, shear, scale;
        double sign;
    };
    const Case cases[] = {
        {ZevVector4(0, 0, 0), ZevVector4(0, 0, 0), ZevVector4(0, 0, 0), ZevVector4(1, 1, 1), 1},
        {ZevVector4(1, -2, 3), ZevVector4(30, -20, 75), ZevVector4(0, 0, 0), ZevVector4(2, 3, 0.5), 1},
        {ZevVector4(5, 6, 7), ZevVector4(10, 40, -60), ZevVector4(0.25, -0.5, 0.125), ZevVector4(1, 2, 3), 1},
        {ZevVector4(-1, 0, 4), ZevVector4(-45, 15, 20), ZevVector4(0.3, 0, -0.2), ZevVector4(1.5, 0.5, 2), -1},
    };
    for (const Case& c : cases) {
        const ZevMatrix m = Compose(c.translation, c.euler, c.shear, c.scale, c.sign);
        // The 9s must be overwritten, while the 42s must survive in the fourth components.
        ZevVector4 t, euler, shear(9, 9, 9, 42), scale(9, 9, 9, 42);
        double sign = 0.0;
        m.GetElements(t, euler, shear, scale, sign);
        ExpectNear3(t, c.translation[0], c.translation[1], c.translation[2]);
        EXPECT_EQ(t[3], 1.0);
        ExpectNear3(euler, c.euler[0], c.euler[1], c.euler[2], 1e-7);
        ExpectNear3(shear, c.shear[0], c.shear[1], c.shear[2]);
        ExpectNear3(scale, c.scale[0], c.scale[1], c.scale[2]);
        EXPECT_EQ(shear[3], 42.0); // only x, y, z are written
        EXPECT_EQ(scale[3], 42.0);
        EXPECT_EQ(sign, c.sign);

        ZevQuaternion q;
        m.GetElements(t, q, shear, scale, sign);
        ZevAffineMatrix fromQuaternion, fromEuler;
        fromQuaternion.SetQuaternionOnly(q);
        fromEuler.SetRotationOnly(c.euler);
        // The rotations are compared as matrices because q and -q stand for the same rotation, so
        // comparing components could fail on a correct result.
        EXPECT_EQ(fromQuaternion, fromEuler);
    }
}

TEST(ZevMatrix, MirroredMatrixGivesSignAndProperRotation)
{
    // A mirror on X alone: the rotation left over must be proper and the
    // pieces must rebuild the original.
    const ZevMatrix m = Scaling(-2, 3, 4) * Translation(1, 2, 3);
    ZevVector4 t, euler, shear, scale;
    double sign = 0.0;
    m.GetElements(t, euler, shear, scale, sign);
    // The sign covers all three axes, so a mirror on X becomes -1 times diag(1, -1, -1). What
    // remains is a half turn about X with determinant 1, and the scales stay positive.
    EXPECT_EQ(sign, -1.0);
    ExpectNear3(scale, 2, 3, 4);
    ExpectNear3(shear, 0, 0, 0);
    ZevAffineMatrix rotation;
    rotation.SetRotationOnly(euler);
    EXPECT_NEAR(rotation.Determinant(), 1.0, 1e-12);
    ExpectMatrixNear(Compose(t, euler, shear, scale, sign), m);

    // A singular block leaves the sign alone and writes no NaN.
    sign = 7.0;
    // The middle row is zero, so dividing it by its length would give NaN. 7 is a marker that no
    // decomposition produces, so it shows whether sign was written.
    Scaling(1, 0, 1).GetElements(t, euler, shear, scale, sign);
    EXPECT_EQ(sign, 7.0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(std::isnan(shear[i]));
        EXPECT_FALSE(std::isnan(euler[i]));
    }
}

} // namespace
