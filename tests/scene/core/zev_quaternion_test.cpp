/*
 * Checks quaternion algebra, rotations, interpolation and the conversion to and from spherical
 * angles. Components are stored as x, y, z, w, with the scalar part last. Expected numbers come
 * from closed forms or from identities such as a product undone by its inverse. Several rotation
 * tests go through the Rotate helper, which relies on the product and the conjugate, so a fault in
 * either makes those tests fail too.
 */
#include "scene/core/zev_quaternion.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

void ExpectQuaternionNear(const ZevQuaternion& q, double x, double y, double z, double w, double tolerance = 1e-12)
{
    EXPECT_NEAR(q[0], x, tolerance);
    EXPECT_NEAR(q[1], y, tolerance);
    EXPECT_NEAR(q[2], z, tolerance);
    EXPECT_NEAR(q[3], w, tolerance);
}

// q v q* for a pure quaternion v, computed with the product under test.
ZevVector4 Rotate(const ZevQuaternion& q, const ZevVector4& v)
{
    // The conjugate equals the inverse only at unit length, so q has to be normalized by the
    // caller; otherwise the result is also scaled by the squared length of q.
    const ZevQuaternion r = q * ZevQuaternion(v[0], v[1], v[2], 0.0) * q.Conjugated();
    return ZevVector4(r[0], r[1], r[2], 0.0);
}

TEST(ZevQuaternion, HamiltonProductOfBasisUnits)
{
    const ZevQuaternion i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0), one;
    struct Case {
        ZevQuaternion a, b, product;
    };
    // The j, i row guards the order of the factors, which flips the sign of k. In the last row w
    // is 4*8 - 1*5 - 2*6 - 3*7 = -6 and x is 4*5 + 1*8 + 2*7 - 3*6 = 24.
    const Case cases[] = {
        {i, j, k},
        {j, k, i},
        {k, i, j},
        {j, i, -k},
        {i, i, -one},
        {one, ZevQuaternion(0.1, -0.2, 0.3, 0.9), ZevQuaternion(0.1, -0.2, 0.3, 0.9)},
        {ZevQuaternion(1, 2, 3, 4), ZevQuaternion(5, 6, 7, 8), ZevQuaternion(24, 48, 48, -6)},
    };
    for (const Case& c : cases) {
        const ZevQuaternion p = c.a * c.b;
        ExpectQuaternionNear(p, c.product[0], c.product[1], c.product[2], c.product[3]);
    }
}

TEST(ZevQuaternion, InverseUndoesTheProduct)
{
    // The squared length is 15.5, so an inverse that only conjugated would give 15.5 for w instead
    // of 1.
    const ZevQuaternion q(0.5, -1.5, 2.0, 3.0); // not a unit quaternion
    ExpectQuaternionNear(q * q.Inversed(), 0, 0, 0, 1);
    ExpectQuaternionNear(q.Inversed() * q, 0, 0, 0, 1);
    ExpectQuaternionNear(q / q, 0, 0, 0, 1);

    const ZevQuaternion r(0.2, 0.1, -0.4, 0.7);
    // Division multiplies by the inverse on the right, which is why it cancels an r that was also
    // multiplied on the right.
    ExpectQuaternionNear((q * r) / r, q[0], q[1], q[2], q[3]);

    ZevQuaternion zero(0, 0, 0, 0);
    // A zero quaternion has no inverse. It stays zero instead of filling up with NaN from a
    // division by zero.
    zero.Inverse();
    ExpectQuaternionNear(zero, 0, 0, 0, 0, 0.0);
}

TEST(ZevQuaternion, ScalarArithmeticMovesOnlyWForSums)
{
    const ZevQuaternion q(1, 2, 3, 4);
    ExpectQuaternionNear(q + 1.0, 1, 2, 3, 5);
    ExpectQuaternionNear(q - 1.0, 1, 2, 3, 3);
    ExpectQuaternionNear(q * 2.0, 2, 4, 6, 8);
    ExpectQuaternionNear(q / 4.0, 0.25, 0.5, 0.75, 1);
    ZevQuaternion p(q);
    // The sum touches w alone and the factor scales all four: w goes 4, 6, 3 while x goes 1, 1,
    // 0.5.
    p += 2.0;
    p *= 0.5;
    ExpectQuaternionNear(p, 0.5, 1, 1.5, 3);
    EXPECT_DOUBLE_EQ(q.Length(), std::sqrt(30.0));
}

TEST(ZevQuaternion, AxisAngleIsNormalized)
{
    const double h = std::sqrt(0.5);
    // The quaternion holds half the angle, so a 90 degree turn gives the sine and cosine of 45
    // degrees, both sqrt(0.5).
    ExpectQuaternionNear(ZevQuaternion(ZevVector4(0, 0, 1), 90), 0, 0, h, h);
    // A long axis is not normalized first, only the result is: the turn
    // stays about the axis but the angle is not 90 any more.
    const ZevQuaternion longAxis(ZevVector4(0, 0, 5), 90);
    // Before normalizing, z to w is 5 to 1, and the length of that pair is sqrt(26). The half
    // angle becomes atan(5), about 78.7 degrees, so the turn is about 157 degrees.
    ExpectQuaternionNear(longAxis, 0, 0, 5 / std::sqrt(26.0), 1 / std::sqrt(26.0));
    ExpectQuaternionNear(ZevQuaternion(ZevVector4(1, 0, 0), 0), 0, 0, 0, 1);

    const ZevVector4 turned = Rotate(ZevQuaternion(ZevVector4(0, 0, 1), 90), ZevVector4(1, 0, 0));
    EXPECT_NEAR(turned[0], 0, 1e-12);
    EXPECT_NEAR(turned[1], 1, 1e-12);
}

TEST(ZevQuaternion, RotationBetweenTurnsOneDirectionOntoTheOther)
{
    const ZevVector4 pairs[][2] = {
        {ZevVector4(1, 0, 0), ZevVector4(0, 1, 0)},
        {ZevVector4(2, 0, 0), ZevVector4(0, 0, 3)},
        {ZevVector4(1, 1, 0), ZevVector4(0, 1, 1)},
    };
    for (const auto& pair : pairs) {
        ZevQuaternion q;
        q.SetRotationBetween(pair[0], pair[1]);
        // Needed before Rotate, which expects unit length. The directions are normalized as well,
        // because a rotation cannot turn a vector of length 2 into one of length 3.
        q.Normalize();
        ZevVector4 from = pair[0], to = pair[1];
        from.Normalize();
        to.Normalize();
        const ZevVector4 turned = Rotate(q, from);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(turned[i], to[i], 1e-12);
    }
}

TEST(ZevQuaternion, SlerpEndpointsAndMidpoint)
{
    const ZevQuaternion a(ZevVector4(0, 0, 1), 20);
    const ZevQuaternion b(ZevVector4(0, 1, 0), 70);
    EXPECT_EQ(a.Slerp(b, 0.0), a);
    EXPECT_EQ(a.Slerp(b, 1.0), b);

    const ZevQuaternion quarter(ZevVector4(0, 0, 1), 90);
    // Halfway from the identity to a 90 degree turn is a 45 degree turn about the same axis.
    EXPECT_EQ(ZevQuaternion().Slerp(quarter, 0.5), ZevQuaternion(ZevVector4(0, 0, 1), 45));

    // Shortest path: with a negative dot product the far end is -b.
    const ZevQuaternion flipped = -b;
    EXPECT_EQ(a.Slerp(flipped, 1.0), b);
    const ZevQuaternion half = a.Slerp(flipped, 0.5);
    EXPECT_EQ(half, a.Slerp(b, 0.5));
    EXPECT_NEAR(half.Length(), 1.0, 1e-12);
}

TEST(ZevQuaternion, SlerpOfOppositeQuaternions)
{
    // Identity to its negation: nothing to interpolate, the far end is returned.
    const ZevQuaternion minusOne(0, 0, 0, -1);
    ExpectQuaternionNear(ZevQuaternion().Slerp(minusOne, 0.5), 0, 0, 0, -1, 0.0);

    // q to -q goes through the perpendicular (-y, x, -w, z) halfway.
    const ZevQuaternion q(ZevVector4(0, 0, 1), 60);
    const ZevQuaternion mid = q.Slerp(-q, 0.5);
    // For 60 degrees about Z, q is (0, 0, 0.5, 0.866), so the midpoint is (0, 0, -0.866, 0.5), and
    // its dot product with q cancels to 0.
    ExpectQuaternionNear(mid, -q[1], q[0], -q[3], q[2]);
    EXPECT_NEAR(mid.DotProduct(q), 0.0, 1e-12);
}

TEST(ZevQuaternion, SphericalAnglesRoundTrip)
{
    const double angles[][3] = {{0, 0, 0}, {40, 0, 0}, {0, 30, 0}, {0, 0, -30}, {20, 30, 0}, {10, 20, 30},
                                {-35, 15, -25}};
    for (const auto& a : angles) {
        ZevQuaternion q;
        // The fourth component, 7.0, must have no influence: the result still has unit length, and
        // decomposing gives 0 there.
        q.ComposeSphericalXYZ(ZevVector4(a[0], a[1], a[2], 7.0));
        EXPECT_NEAR(q.Length(), 1.0, 1e-12);
        const ZevVector4 back = q.DecomposeSphericalXYZ();
        EXPECT_NEAR(back[0], a[0], 1e-9) << a[0] << " " << a[1] << " " << a[2];
        EXPECT_NEAR(back[1], a[1], 1e-9) << a[0] << " " << a[1] << " " << a[2];
        EXPECT_NEAR(back[2], a[2], 1e-9) << a[0] << " " << a[1] << " " << a[2];
        EXPECT_EQ(back[3], 0.0);
    }
}

TEST(ZevQuaternion, SphericalAnglesOfPlainRotations)
{
    struct Case {
        ZevVector4 axis;
        double degrees;
        double x, y, z;
    };
    const Case cases[] = {
        {ZevVector4(1, 0, 0), 0, 0, 0, 0},
        {ZevVector4(1, 0, 0), 40, 40, 0, 0},
        {ZevVector4(0, 1, 0), 30, 0, 30, 0},
        {ZevVector4(0, 0, 1), -50, 0, 0, -50},
    };
    for (const Case& c : cases) {
        // Scaling the quaternion must not matter: the copy is normalized first.
        const ZevVector4 angles = (ZevQuaternion(c.axis, c.degrees) * 3.0).DecomposeSphericalXYZ();
        EXPECT_NEAR(angles[0], c.x, 1e-9);
        EXPECT_NEAR(angles[1], c.y, 1e-9);
        EXPECT_NEAR(angles[2], c.z, 1e-9);
    }
    // A half turn about X has w = 0: the twist is taken as 180.
    EXPECT_NEAR(ZevQuaternion(1, 0, 0, 0).DecomposeSphericalXYZ()[0], 180.0, 1e-9);
}

TEST(ZevQuaternion, ComparisonTolerances)
{
    const ZevQuaternion q(0.1, 0.2, 0.3, 0.4);
    EXPECT_TRUE(q == ZevQuaternion(0.1 + 5e-7, 0.2, 0.3, 0.4));
    EXPECT_TRUE(q != ZevQuaternion(0.1, 0.2, 0.3, 0.4 + 2e-6));
    // The w components differ by 0.05, which is inside 0.1 but outside 0.01. Compare returns 0 for
    // a match, so its result must not be read as a truth value for equality.
    EXPECT_EQ(q.Compare(ZevQuaternion(0.1, 0.2, 0.3, 0.45), 0.1), 0);
    EXPECT_EQ(q.Compare(ZevQuaternion(0.1, 0.2, 0.3, 0.45), 0.01), 1);
    EXPECT_EQ(q.Compare(q, 0.0), 0);
    // nextafter gives the closest larger double, so a tolerance of 0 accepts identical values
    // only.
    EXPECT_NE(q.Compare(ZevQuaternion(0.1, 0.2, 0.3, std::nextafter(0.4, 1.0)), 0.0), 0);

    ZevQuaternion c(q);
    c.Conjugate();
    ExpectQuaternionNear(c, -0.1, -0.2, -0.3, 0.4, 0.0);
    c.SetAt(3, 9.0);
    EXPECT_EQ(c.GetAt(3), 9.0);
}

TEST(ZevQuaternion, ProductComposesRotations)
{
    // Rotating by b, then a, equals rotating by a * b.
    const ZevQuaternion a(ZevVector4(1, 2, 3), 35);
    const ZevQuaternion b(ZevVector4(-1, 0, 2), 80);
    const ZevVector4 v(0.3, -1.2, 2.5);
    // Neither axis has unit length, but the constructor normalizes its result, so Rotate still
    // applies. The axes differ, so the two turns do not commute and b * a would fail here.
    const ZevVector4 twice = Rotate(a, Rotate(b, v));
    const ZevVector4 once = Rotate(a * b, v);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(twice[i], once[i], 1e-12);
}

} // namespace
