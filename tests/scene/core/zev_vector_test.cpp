/*
 * Checks the arithmetic, comparison, normalising and angle functions of the four- and
 * two-component vectors. The four-component tests often put a striking number in w, to show
 * whether an operation uses, keeps or resets it. Angle results are compared with known turns and
 * also applied through a matrix to see where a direction ends up. The two vector types differ in
 * equality: one allows a small tolerance on x, y and z, the other is exact.
 */
#include "scene/core/zev_vector.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_quaternion.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Compares component by component because the vector's own == ignores w and accepts small
// differences. EXPECT_DOUBLE_EQ allows a few units of rounding and treats -0.0 as equal to 0.0.
void ExpectVector(const ZevVector4& v, double x, double y, double z, double w)
{
    EXPECT_DOUBLE_EQ(v[0], x);
    EXPECT_DOUBLE_EQ(v[1], y);
    EXPECT_DOUBLE_EQ(v[2], z);
    EXPECT_DOUBLE_EQ(v[3], w);
}

// Leaves w to the caller and allows an absolute error, as angles and turned points pass through
// trigonometry.
void ExpectNear3(const ZevVector4& v, double x, double y, double z, double tolerance = 1e-9)
{
    EXPECT_NEAR(v[0], x, tolerance);
    EXPECT_NEAR(v[1], y, tolerance);
    EXPECT_NEAR(v[2], z, tolerance);
}

TEST(ZevVector4, ArithmeticUsesAllFourComponents)
{
    const ZevVector4 a(1, 2, 3, 4);
    const ZevVector4 b(1, 1, 1, 1);
    ExpectVector(a + b, 2, 3, 4, 5);
    ExpectVector(a - b, 0, 1, 2, 3);
    ExpectVector(a * ZevVector4(2, 3, 4, 5), 2, 6, 12, 20);
    ExpectVector(a / ZevVector4(1, 2, 3, 4), 1, 1, 1, 1);
    ExpectVector(a * 2.0, 2, 4, 6, 8);
    ExpectVector(a / 2.0, 0.5, 1, 1.5, 2);
    ExpectVector(a + 1.0, 2, 3, 4, 5);
    ExpectVector(a - 1.0, 0, 1, 2, 3);
    ExpectVector(-a, -1, -2, -3, -4);

    // Traced step by step: (2,3,4,5), then (4,6,8,10), then (4,6,8,0), and at last (2,3,4,0).
    ZevVector4 c = a;
    c += b;
    c *= 2.0;
    c -= ZevVector4(0, 0, 0, 10);
    c /= ZevVector4(2, 2, 2, 2);
    ExpectVector(c, 2, 3, 4, 0);
}

// The cross product sets w to 1 whatever the inputs hold, and Normalize leaves w as it was. The
// dot product is 4 + 10 + 18 = 32; counting w would add 10000.
TEST(ZevVector4, ThreeComponentOperationsIgnoreW)
{
    ExpectVector(ZevVector4(1, 0, 0, 7).CrossProduct(ZevVector4(0, 1, 0, 9)), 0, 0, 1, 1);
    ExpectVector(ZevVector4(0, 0, 1, 0).CrossProduct(ZevVector4(1, 0, 0, 0)), 0, 1, 0, 1);
    EXPECT_DOUBLE_EQ(ZevVector4(1, 2, 3, 100).DotProduct(ZevVector4(4, 5, 6, 100)), 32.0);
    EXPECT_DOUBLE_EQ(ZevVector4(3, 4, 0, 5).Length(), 5.0);
    EXPECT_DOUBLE_EQ(ZevVector4(3, 4, 0, 5).SquareLength(), 25.0);
    EXPECT_DOUBLE_EQ(ZevVector4(1, 1, 1, 50).Distance(ZevVector4(4, 5, 1, -50)), 5.0);

    ZevVector4 n(3, 0, 4, 9);
    n.Normalize();
    ExpectVector(n, 0.6, 0, 0.8, 9);

    ZevVector4 zero(0, 0, 0, 5);
    zero.Normalize();
    ExpectVector(zero, 0, 0, 0, 5);
}

TEST(ZevVector4, EqualityToleranceOnXyzOnly)
{
    struct Case {
        ZevVector4 other;
        bool equal;
    };
    // The tolerance lies between 5e-7, which still counts as equal, and 2e-6, which does not.
    const ZevVector4 base(1, 2, 3, 0);
    const Case cases[] = {
        {ZevVector4(1 + 5e-7, 2, 3, 99), true},
        {ZevVector4(1 + 2e-6, 2, 3, 0), false},
        {ZevVector4(1, 2, 3 - 2e-6, 0), false},
        {ZevVector4(kNaN, 2, 3, 0), true}, // a NaN difference is not "greater"
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base == c.other, c.equal) << c.other[0] << " " << c.other[2];
        EXPECT_EQ(base != c.other, !c.equal);
    }
}

// At threshold zero, -0.0 and 0.0 differ because their sign bits do. With a threshold, the
// difference of 0.5 counts against 0.4 but not against 0.6.
TEST(ZevVector4, CompareIsBytewiseOnlyAtThresholdZero)
{
    const ZevVector4 plus(0, 0, 0, 1);
    const ZevVector4 minus(-0.0, 0, 0, 2);
    EXPECT_NE(plus.Compare(minus), 0);
    EXPECT_EQ(plus.Compare(minus, 1e-9), 0);
    EXPECT_EQ(plus.Compare(ZevVector4(0, 0, 0, 7)), 0); // w is not compared
    EXPECT_EQ(plus.Compare(ZevVector4(0, 0.5, 0, 1), 0.4), 1);
    EXPECT_EQ(plus.Compare(ZevVector4(0, 0.5, 0, 1), 0.6), 0);
}

TEST(ZevVector4, IsZeroChecksBitsOfTheFirstComponents)
{
    const ZevVector4 v(0, 0, 0, 1);
    EXPECT_TRUE(v.IsZero(3));
    EXPECT_FALSE(v.IsZero(4));
    EXPECT_FALSE(ZevVector4(0, -0.0, 0, 0).IsZero(3));
    // A count of zero examines no component, so the result is true even though x is 5.
    EXPECT_TRUE(ZevVector4(5, 0, 0, 0).IsZero(0));
    EXPECT_FALSE(v.IsZero(9)); // clamped to four
}

TEST(ZevVector4, FixIncorrectValueClearsNonFiniteXyz)
{
    ZevVector4 v(kNaN, kInf, 2, kNaN);
    v.FixIncorrectValue();
    EXPECT_EQ(v[0], 0.0);
    EXPECT_EQ(v[1], 0.0);
    EXPECT_EQ(v[2], 2.0);
    EXPECT_TRUE(std::isnan(v[3]));

    ZevVector4 negative(-kInf, 1, -3, 0);
    negative.FixIncorrectValue();
    ExpectVector(negative, 0, 1, -3, 0);
}

// Three doubles set w to 1, even when assigned over a vector whose w was 9. Four doubles bring
// their own w, so a zero tuple gives w = 0.
TEST(ZevVector4, ConstructionFromTuples)
{
    ExpectVector(ZevVector4(ZevDouble3(1, 2, 3)), 1, 2, 3, 1);
    ExpectVector(ZevVector4(ZevDouble4(1, 2, 3, 4)), 1, 2, 3, 4);
    ZevVector4 v(9, 9, 9, 9);
    v = ZevDouble3(4, 5, 6);
    ExpectVector(v, 4, 5, 6, 1);
    const ZevDouble4 zeros;
    ExpectVector(ZevVector4(zeros), 0, 0, 0, 0);
    EXPECT_EQ(ZevVector4(1, 2, 3, 4).Buffer()[3], 4.0);
}

TEST(ZevVector4, EulerAnglesFromQuaternion)
{
    // This is both the sine and the cosine of 45 degrees, the half angle of a 90-degree turn. The
    // scalar part of the quaternion comes last.
    const double h = std::sqrt(0.5);
    struct Case {
        ZevQuaternion q;
        double x, y, z;
    };
    const Case cases[] = {
        {ZevQuaternion(), 0, 0, 0},
        {ZevQuaternion(h, 0, 0, h), 90, 0, 0},
        {ZevQuaternion(0, h, 0, h), 0, 90, 0},
        {ZevQuaternion(0, 0, h, h), 0, 0, 90},
        {ZevQuaternion(0, 0, 2 * h, 2 * h), 0, 0, 90}, // length does not matter
    };
    for (const Case& c : cases) {
        ZevVector4 v(7, 7, 7, 7);
        v.SetEulerXYZFromQuaternion(c.q);
        ExpectNear3(v, c.x, c.y, c.z);
        EXPECT_EQ(v[3], 0.0);
    }
}

// The first point is the common origin of both directions. From (1,1,1) to (1,2,1) the direction
// is (0,1,0), and turning (1,0,0) onto it takes 90 degrees about z. The w of the output is left
// alone.
TEST(ZevVector4, AlignmentAngles)
{
    struct Case {
        ZevVector4 to;
        double x, y, z;
    };
    const ZevVector4 a(1, 1, 1, 1);
    const ZevVector4 b(2, 1, 1, 1); // direction (1, 0, 0)
    const Case cases[] = {
        {ZevVector4(3, 1, 1, 1), 0, 0, 0},
        {ZevVector4(0, 1, 1, 1), 180, 0, 0},
        {ZevVector4(1, 2, 1, 1), 0, 0, 90},
        {ZevVector4(1, 1, 2, 1), 0, -90, 0},
    };
    for (const Case& c : cases) {
        ZevVector4 out(5, 5, 5, 42);
        EXPECT_TRUE(ZevVector4::AlignmentAngles(a, b, c.to, out));
        ExpectNear3(out, c.x, c.y, c.z);
        EXPECT_EQ(out[3], 42.0);
    }
}

// Checks the effect of the angles instead of their values, since different angles can describe the
// same turn. Both directions are normalised because a rotation does not change length.
TEST(ZevVector4, AlignmentAnglesTurnTheFirstDirectionOntoTheSecond)
{
    const ZevVector4 origin(0, 0, 0, 1);
    const ZevVector4 from(1, 2, -0.5, 1);
    const ZevVector4 targets[] = {ZevVector4(-3, 0.25, 2, 1), ZevVector4(0, -1, 0, 1), ZevVector4(1, 2.1, -0.4, 1)};
    for (const ZevVector4& to : targets) {
        ZevVector4 angles;
        ZevVector4::AlignmentAngles(origin, from, to, angles);
        ZevAffineMatrix turn;
        turn.SetRotationOnly(angles);
        ZevVector4 expected = to;
        expected.Normalize();
        ZevVector4 start = from;
        start.Normalize();
        ExpectNear3(turn.TransformPoint(start), expected[0], expected[1], expected[2]);
    }
}

TEST(ZevVector2, ArithmeticAndComparison)
{
    const ZevVector2 a(1, 2);
    EXPECT_EQ(a + ZevVector2(1, 1), ZevVector2(2, 3));
    EXPECT_EQ(a - 1.0, ZevVector2(0, 1));
    EXPECT_EQ(a * ZevVector2(3, 4), ZevVector2(3, 8));
    EXPECT_EQ(a / 2.0, ZevVector2(0.5, 1));
    EXPECT_EQ(-a, ZevVector2(-1, -2));
    ZevVector2 b = a;
    b *= 2.0;
    b += ZevVector2(1, 1);
    EXPECT_EQ(b, ZevVector2(3, 5));

    EXPECT_NE(a, ZevVector2(1 + 1e-12, 2)); // exact, no tolerance
    EXPECT_NE(ZevVector2(kNaN, 0), ZevVector2(kNaN, 0));
    EXPECT_DOUBLE_EQ(ZevVector2(3, 4).Length(), 5.0);
    EXPECT_DOUBLE_EQ(a.DotProduct(ZevVector2(3, 4)), 11.0);
    EXPECT_DOUBLE_EQ(ZevVector2(1, 1).Distance(ZevVector2(4, 5)), 5.0);
}

TEST(ZevVector2, NormalizeReturnsTheLength)
{
    ZevVector2 v(3, 4);
    EXPECT_DOUBLE_EQ(v.Normalize(), 5.0);
    // The comparison is exact, so the result depends on how the division is done: 3 / 5 gives 0.6,
    // but 3 * 0.2 would give 0.6000000000000001.
    EXPECT_EQ(v, ZevVector2(0.6, 0.8));

    ZevVector2 zero;
    EXPECT_EQ(zero.Normalize(), 0.0);
    EXPECT_TRUE(zero.IsZero(2)); // stays zero, no NaN
}

TEST(ZevVector2, IsZeroAndFixIncorrectValue)
{
    EXPECT_TRUE(ZevVector2(0, 1).IsZero(1));
    EXPECT_FALSE(ZevVector2(0, 1).IsZero(2));
    EXPECT_FALSE(ZevVector2(-0.0, 0).IsZero(1));
    // A count above two still finds the 1 in y.
    EXPECT_FALSE(ZevVector2(0, 1).IsZero(5));

    ZevVector2 v(kNaN, -kInf);
    v.FixIncorrectValue();
    EXPECT_EQ(v, ZevVector2(0, 0));
}

} // namespace
