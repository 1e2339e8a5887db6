/*
 * Checks a 4x4 affine matrix class against hand-written rotations, hand-worked points and its own
 * round trips. The tests pin down its conventions: row i of the upper 3x3 block is the image of
 * axis i, translation sits in row 3, angles are in degrees, and a product applies its right
 * operand first. AxisRotation, Scaling and Translation build the reference matrices, and
 * ExpectNear3 and ExpectMatrixNear compare results within a tolerance. The tests share no mutable
 * state, so they can run in any order.
 */
#include "scene/core/zev_affine_matrix.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

constexpr double kDegToRad = 0.017453292519943295;

// Ignores the fourth component, so a test that cares about w has to check it separately.
void ExpectNear3(const ZevVector4& v, double x, double y, double z, double tolerance = 1e-9)
{
    EXPECT_NEAR(v[0], x, tolerance);
    EXPECT_NEAR(v[1], y, tolerance);
    EXPECT_NEAR(v[2], z, tolerance);
}

void ExpectMatrixNear(const ZevAffineMatrix& a, const ZevAffineMatrix& b, double tolerance = 1e-9)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.Get(r, c), b.Get(r, c), tolerance) << "[" << r << "][" << c << "]";
    }
}

// Elementary rotation written out from its rows, independent of the class.
ZevAffineMatrix AxisRotation(int axis, double degrees)
{
    // Each row written below is the image of one axis. At 90 degrees about X, c = 0 and s = 1, so
    // row 1 becomes (0, 0, 1) and Y turns into Z.
    const double c = std::cos(degrees * kDegToRad), s = std::sin(degrees * kDegToRad);
    ZevAffineMatrix m;
    if (axis == 0) {
        m.SetRow(1, ZevVector4(0, c, s, 0));
        m.SetRow(2, ZevVector4(0, -s, c, 0));
    } else if (axis == 1) {
        m.SetRow(0, ZevVector4(c, 0, -s, 0));
        m.SetRow(2, ZevVector4(s, 0, c, 0));
    } else {
        m.SetRow(0, ZevVector4(c, s, 0, 0));
        m.SetRow(1, ZevVector4(-s, c, 0, 0));
    }
    return m;
}

ZevAffineMatrix Scaling(double x, double y, double z)
{
    ZevAffineMatrix m;
    m.SetRow(0, ZevVector4(x, 0, 0, 0));
    m.SetRow(1, ZevVector4(0, y, 0, 0));
    m.SetRow(2, ZevVector4(0, 0, z, 0));
    return m;
}

ZevAffineMatrix Translation(double x, double y, double z)
{
    ZevAffineMatrix m;
    m.SetTranslationOnly(ZevVector4(x, y, z, 0));
    return m;
}

// Row n lists the axes of Euler order n, the first one turned first: {1, 2, 0} for order 2 means
// Y, then Z, then X.
const int kOrderAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};

TEST(ZevAffineMatrix, ElementaryRotationsTurnRightHanded)
{
    ZevAffineMatrix m;
    m.SetRotationOnly(ZevVector4(90, 0, 0));
    ExpectNear3(m.TransformPoint(ZevVector4(0, 1, 0, 1)), 0, 0, 1);
    m.SetRotationOnly(ZevVector4(0, 0, 90));
    ExpectNear3(m.TransformPoint(ZevVector4(1, 0, 0, 1)), 0, 1, 0);
    m.SetRotationOnly(ZevVector4(0, 90, 0));
    ExpectNear3(m.TransformPoint(ZevVector4(0, 0, 1, 1)), 1, 0, 0);
}

TEST(ZevAffineMatrix, EulerXyzBlockRotatesAboutXThenYThenZ)
{
    ZevAffineMatrix m;
    m.SetRotationOnly(ZevVector4(25, -40, 110));
    ExpectMatrixNear(m, AxisRotation(2, 110) * AxisRotation(1, -40) * AxisRotation(0, 25));
}

TEST(ZevAffineMatrix, TrsConstructorAndInverse)
{
    const ZevAffineMatrix m(ZevVector4(1, 2, 3), ZevVector4(0, 0, 0), ZevVector4(2, 2, 2));
    // Scale, then translate: (1, 1, 1) * 2 + (1, 2, 3) = (3, 4, 5).
    ExpectNear3(m.TransformPoint(ZevVector4(1, 1, 1, 1)), 3, 4, 5);
    ExpectNear3(m.Inverse().TransformPoint(ZevVector4(3, 4, 5, 1)), 1, 1, 1);

    const ZevAffineMatrix general(ZevVector4(-4, 0.5, 9), ZevVector4(30, -60, 145), ZevVector4(1.5, -2, 0.25));
    ExpectMatrixNear(general * general.Inverse(), ZevAffineMatrix());
    ExpectMatrixNear(general.Inverse() * general, ZevAffineMatrix());
}

TEST(ZevAffineMatrix, ProductAppliesTheRightOperandFirst)
{
    const ZevAffineMatrix a = Translation(1, 0, 0);
    const ZevAffineMatrix b = Scaling(2, 2, 2);
    // Scaling first gives 2 and the shift then gives 3; the reversed product shifts to 2 and then
    // doubles to 4.
    ExpectNear3((a * b).TransformPoint(ZevVector4(1, 0, 0, 1)), 3, 0, 0);
    ExpectNear3((b * a).TransformPoint(ZevVector4(1, 0, 0, 1)), 4, 0, 0);

    const ZevAffineMatrix p(ZevVector4(1, -2, 3), ZevVector4(10, 20, 30), ZevVector4(1, 2, 3));
    const ZevAffineMatrix q(ZevVector4(-5, 4, 0.5), ZevVector4(-70, 5, 80), ZevVector4(0.5, 0.5, -1));
    const ZevVector4 point(0.3, -7, 2, 1);
    const ZevVector4 sequential = p.TransformPoint(q.TransformPoint(point));
    ExpectNear3((p * q).TransformPoint(point), sequential[0], sequential[1], sequential[2]);

    ZevAffineMatrix inPlace = p;
    inPlace *= q;
    // Tolerance zero: the in-place product must yield the same values as the binary one, not
    // merely close ones.
    ExpectMatrixNear(inPlace, p * q, 0.0);
    EXPECT_EQ(inPlace.Get(0, 3), 0.0);
    EXPECT_EQ(inPlace.Get(3, 3), 1.0);
}

TEST(ZevAffineMatrix, TransformPointKeepsW)
{
    const ZevAffineMatrix m = Translation(1, 2, 3);
    // The translation is added even though w is 0, so a direction passed here would be shifted
    // like a point; w itself comes back unchanged.
    const ZevVector4 p = m.TransformPoint(ZevVector4(1, 1, 1, 0));
    ExpectNear3(p, 2, 3, 4);
    EXPECT_EQ(p[3], 0.0);
}

TEST(ZevAffineMatrix, EulerOrdersComposeTheirAxesInOrder)
{
    // Angles go by position in the order, not by axis: in order 2 the 25 belongs to Y, the -40 to
    // Z and the 110 to X.
    const ZevVector4 angles(25, -40, 110);
    for (int order = 0; order < 6; ++order) {
        const int* axes = kOrderAxes[order];
        ZevAffineMatrix m = Translation(5, 5, 5);
        m.SetEulerRotation(angles, order);
        // First axis first: storage R_i * R_j * R_k is operator R_k * R_j * R_i.
        const ZevAffineMatrix expected =
            AxisRotation(axes[2], angles[2]) * AxisRotation(axes[1], angles[1]) * AxisRotation(axes[0], angles[0]);
        SCOPED_TRACE(order);
        ExpectMatrixNear(m, expected); // includes the reset translation
    }
}

TEST(ZevAffineMatrix, EulerOrdersRoundTrip)
{
    // The middle angle stays inside -90 to 90 and the outer ones inside -180 to 180, where a
    // rotation has a single set of angles; beyond that, extraction could return a different but
    // equivalent triple. With 89.9 and -89.5 the outer angles depend on very small matrix entries,
    // hence the looser tolerance below.
    const ZevVector4 angleSets[] = {
        ZevVector4(10, 20, 30),   ZevVector4(-45, 60, -120), ZevVector4(170, -80, 5),
        ZevVector4(0, 0, 0),      ZevVector4(30, 89.9, -15), ZevVector4(-179, -10, 179),
        ZevVector4(10, -89.5, 30),
    };
    for (int order = 0; order < 6; ++order) {
        for (const ZevVector4& angles : angleSets) {
            ZevAffineMatrix m;
            m.SetEulerRotation(angles, order);
            SCOPED_TRACE(::testing::Message() << "order " << order << " angles " << angles[0] << " " << angles[1]
                                              << " " << angles[2]);
            ExpectNear3(m.GetEulerRotation(order), angles[0], angles[1], angles[2], 1e-7);
        }
    }
}

// With the middle angle at 90 or -90 the first and last axes line up, and just the sum or
// difference of their angles is determined. The outer angles may come back different, so the test
// compares the middle angle and the matrix rebuilt from the extracted set.
TEST(ZevAffineMatrix, EulerOrdersAtGimbalLockRebuildTheSameBlock)
{
    for (int order = 0; order < 6; ++order) {
        for (double middle : {90.0, -90.0}) {
            ZevAffineMatrix m;
            m.SetEulerRotation(ZevVector4(10, middle, 30), order);
            const ZevVector4 extracted = m.GetEulerRotation(order);
            EXPECT_NEAR(extracted[1], middle, 1e-7);
            ZevAffineMatrix rebuilt;
            rebuilt.SetEulerRotation(extracted, order);
            SCOPED_TRACE(order);
            ExpectMatrixNear(rebuilt, m);
        }
    }
}

// Orders 7 and -1 lie outside 0 to 5 and must act as order 0 in the setter; for 7 the getter is
// checked too.
TEST(ZevAffineMatrix, OrderOutsideTheTableIsXyz)
{
    const ZevVector4 angles(12, 34, 56);
    ZevAffineMatrix xyz, seven, negative, block;
    xyz.SetEulerRotation(angles, 0);
    seven.SetEulerRotation(angles, 7);
    negative.SetEulerRotation(angles, -1);
    block.SetRotationOnly(angles);
    ExpectMatrixNear(seven, xyz, 0.0);
    ExpectMatrixNear(negative, xyz, 0.0);
    ExpectMatrixNear(block, xyz, 1e-15);
    ExpectNear3(seven.GetEulerRotation(7), 12, 34, 56);
}

TEST(ZevAffineMatrix, XyzExtractionTakesTheSingularBranchAtNinetyDegrees)
{
    ZevAffineMatrix m;
    m.SetRotationOnly(ZevVector4(10, 90, 30));
    const ZevVector4 angles = m.GetRotationOnly();
    // At Y = 90 the X and Z turns act about the same line in opposite senses. The extraction sets
    // Z to 0 and puts the difference into X: 10 - 30 = -20.
    ExpectNear3(angles, -20, 90, 0);
    EXPECT_EQ(angles[3], 0.0);
    ZevAffineMatrix rebuilt;
    rebuilt.SetRotationOnly(angles);
    ExpectMatrixNear(rebuilt, m);
}

TEST(ZevAffineMatrix, QuaternionBlockRoundTrip)
{
    const double h = std::sqrt(0.5);
    // Components run x, y, z, w, so (h, 0, 0, h) is a quarter turn about X.
    const ZevQuaternion cases[] = {
        ZevQuaternion(),          ZevQuaternion(h, 0, 0, h), ZevQuaternion(1, 0, 0, 0), // half turns: trace <= 0
        ZevQuaternion(0, 1, 0, 0), ZevQuaternion(0, 0, 1, 0), ZevQuaternion(0.1, -0.7, 0.7, 0.1),
    };
    for (const ZevQuaternion& q : cases) {
        ZevAffineMatrix m;
        m.SetQuaternionOnly(q);
        const ZevQuaternion back = m.GetQuaternionOnly();
        const double length = std::sqrt(q.DotProduct(q));
        // q and -q describe the same rotation, so either may come back; the dot product picks the
        // sign that lines them up.
        const double sign = back.DotProduct(q) < 0 ? -1.0 : 1.0;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(sign * back[i], q[i] / length, 1e-12) << i;
        EXPECT_NEAR(m.Determinant(), 1.0, 1e-12);
    }
}

TEST(ZevAffineMatrix, QuaternionNeedNotBeUnitAndZeroGivesIdentity)
{
    ZevAffineMatrix unit, scaled;
    unit.SetQuaternionOnly(ZevQuaternion(0.2, 0.4, -0.4, 0.8));
    scaled.SetQuaternionOnly(ZevQuaternion(0.6, 1.2, -1.2, 2.4));
    ExpectMatrixNear(unit, scaled, 1e-12);

    // Starts scaled by 3, so an identity at the end shows that the block was overwritten and not
    // just left alone.
    ZevAffineMatrix zero = Scaling(3, 3, 3);
    zero.SetQuaternionOnly(ZevQuaternion(0, 0, 0, 0));
    EXPECT_TRUE(zero.IsIdentity(1e-15));
}

TEST(ZevAffineMatrix, TrsDecompositionRoundTrip)
{
    const ZevVector4 t(4, -5, 6), r(20, -35, 150), s(2, 0.5, 3);
    const ZevAffineMatrix m(t, r, s);
    ExpectNear3(m.GetTranslation(), 4, -5, 6);
    ExpectNear3(m.GetScaling(), 2, 0.5, 3);
    ExpectNear3(m.GetRotation(), 20, -35, 150);
    EXPECT_EQ(m.GetTranslation()[3], 0.0);

    // The quaternion read from the scaled matrix must be free of its scale, or applying s again
    // would count it twice.
    ZevAffineMatrix fromQuaternion(t, m.GetQuaternion(), s);
    ExpectMatrixNear(fromQuaternion, m);
    ZevAffineMatrix viaSetter;
    viaSetter.SetTransform(t, m.GetQuaternion(), s);
    ExpectMatrixNear(viaSetter, m);
}

TEST(ZevAffineMatrix, MirroredMatrixDecomposesIntoNegativeFactors)
{
    ZevAffineMatrix mirror = Scaling(-1, 1, 1);
    // A negative determinant is expressed by making the three factors negative together. Here
    // diag(-1, 1, 1) splits into the scale (-1, -1, -1) and a half turn about X, whose diagonal is
    // (1, -1, -1).
    ExpectNear3(mirror.GetScaling(), -1, -1, -1);
    EXPECT_LT(mirror.Determinant(), 0.0);

    const ZevAffineMatrix before = mirror;
    mirror.SetTranslation(ZevVector4(7, 8, 9));
    ExpectNear3(mirror.GetTranslation(), 7, 8, 9);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(mirror.Get(r, c), before.Get(r, c), 1e-12);
    }

    // A rotated, unevenly mirrored matrix survives decomposition and rebuild.
    const ZevAffineMatrix m(ZevVector4(1, 2, 3), ZevVector4(10, 20, 30), ZevVector4(2, -3, 4));
    const ZevVector4 scaling = m.GetScaling();
    // The factors (2, -3, 4) do not come back as given; the rotation absorbs the two changed
    // signs, so the rebuilt matrix still matches.
    ExpectNear3(scaling, -2, -3, -4);
    ExpectMatrixNear(ZevAffineMatrix(m.GetTranslation(), m.GetRotation(), scaling), m);
}

TEST(ZevAffineMatrix, SettersReplaceOneComponent)
{
    ZevAffineMatrix m(ZevVector4(1, 2, 3), ZevVector4(10, 20, 30), ZevVector4(2, 3, 4));

    m.SetRotation(ZevVector4(-5, 15, 45));
    ExpectNear3(m.GetRotation(), -5, 15, 45);
    ExpectNear3(m.GetScaling(), 2, 3, 4);
    ExpectNear3(m.GetTranslation(), 1, 2, 3);

    m.SetScaling(ZevVector4(1, 1, 0.5));
    ExpectNear3(m.GetScaling(), 1, 1, 0.5);
    ExpectNear3(m.GetRotation(), -5, 15, 45);

    const double h = std::sqrt(0.5);
    // A quarter turn about Z: the sine and cosine of half of 90 degrees are both sqrt(0.5).
    m.SetQuaternion(ZevQuaternion(0, 0, h, h));
    ExpectNear3(m.GetRotation(), 0, 0, 90);
    ExpectNear3(m.GetScaling(), 1, 1, 0.5);
    ExpectNear3(m.GetTranslation(), 1, 2, 3);
}

TEST(ZevAffineMatrix, SetterDropsShear)
{
    ZevAffineMatrix sheared;
    // Rows 0 and 1 now have a dot product of 0.5, which a scale followed by a rotation cannot
    // produce, since it keeps the rows perpendicular.
    sheared.SetRow(1, ZevVector4(0.5, 1, 0, 0));
    sheared.SetRow(0, ZevVector4(1, 0, 0, 0.25)); // column 3 out of line too
    // The setter rebuilds the matrix from translation, rotation and scale, so it alters the block
    // and column 3 of a sheared matrix as well.
    sheared.SetTranslation(ZevVector4(1, 1, 1));
    EXPECT_EQ(sheared.Get(0, 3), 0.0);
    EXPECT_NEAR(std::fabs(sheared.GetRow(0).DotProduct(sheared.GetRow(1))), 0.0, 1e-12);
}

TEST(ZevAffineMatrix, SingularMatrices)
{
    // A determinant of 1e-17 counts as zero, and Inverse then returns the exact identity instead
    // of huge entries.
    ZevAffineMatrix nearlyFlat = Scaling(1e-17, 1, 1);
    EXPECT_TRUE(nearlyFlat.Inverse().IsIdentity(0.0));

    // A collapsed axis: decomposition stays finite and setters keep the collapse.
    ZevAffineMatrix flat(ZevVector4(1, 2, 3), ZevVector4(0, 0, 0), ZevVector4(0, 2, 1));
    // The X row has length 0 and so no direction of its own; dividing it by its length would give
    // NaN angles.
    const ZevVector4 rotation = flat.GetRotation();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::isfinite(rotation[i])) << i;
    flat.SetTranslation(ZevVector4(-1, -2, -3));
    ExpectMatrixNear(flat, ZevAffineMatrix(ZevVector4(-1, -2, -3), ZevVector4(0, 0, 0), ZevVector4(0, 2, 1)));

    const double h = std::sqrt(0.5);
    ZevAffineMatrix quaternionFlat;
    quaternionFlat.SetTransform(ZevVector4(0, 0, 0), ZevQuaternion(0, 0, h, h), ZevVector4(0, 1, 1));
    // The scale leaves (0, 1, 0) as it is and the quarter turn takes it to (-1, 0, 0). Were the
    // scale applied after the turn, the zero X factor would wipe it out.
    ExpectNear3(quaternionFlat.TransformPoint(ZevVector4(0, 1, 0, 1)), -1, 0, 0);
}

TEST(ZevAffineMatrix, ScalarOperators)
{
    const ZevAffineMatrix m(ZevVector4(1, 2, 3), ZevVector4(0, 0, 0), ZevVector4(1, 1, 1));
    const ZevAffineMatrix doubled = m * 2.0;
    // The binary form does not carry the translation over, while the in-place form below keeps it
    // at (1, 2, 3).
    ExpectNear3(doubled.GetTranslation(), 0, 0, 0);
    EXPECT_EQ(doubled.Get(1, 1), 2.0);
    EXPECT_EQ((m / 4.0).Get(2, 2), 0.25);

    ZevAffineMatrix inPlace = m;
    inPlace *= 2.0;
    ExpectNear3(inPlace.GetTranslation(), 1, 2, 3);
    EXPECT_EQ(inPlace.Get(0, 0), 2.0);
    inPlace /= 4.0;
    EXPECT_EQ(inPlace.Get(0, 0), 0.5);
    EXPECT_EQ(inPlace.Get(3, 3), 1.0);

    const ZevAffineMatrix negated = -m;
    EXPECT_EQ(negated.Get(3, 3), -1.0);
    EXPECT_EQ(negated.Get(3, 2), -3.0);
}

TEST(ZevAffineMatrix, ComparisonAndIdentity)
{
    ZevAffineMatrix off;
    off[2][1] = 5e-7;
    EXPECT_TRUE(off.IsIdentity(1e-6));
    EXPECT_FALSE(off.IsIdentity(0.0));
    // The equality operators accept a difference of 5e-7 but not the 2e-6 set below.
    EXPECT_TRUE(off == ZevAffineMatrix());

    off[2][1] = 2e-6;
    EXPECT_FALSE(off == ZevAffineMatrix());
    EXPECT_TRUE(off != ZevAffineMatrix());

    ZevAffineMatrix negativeZero;
    negativeZero[3][0] = -0.0;
    // As doubles, -0.0 and 0.0 are equal, yet Compare with tolerance 0.0 tells them apart; a tiny
    // tolerance makes them match.
    EXPECT_NE(negativeZero.Compare(ZevAffineMatrix(), 0.0), 0);
    EXPECT_EQ(negativeZero.Compare(ZevAffineMatrix(), 1e-12), 0);
}

TEST(ZevAffineMatrix, TransposeDeterminantRowsAndColumns)
{
    const ZevAffineMatrix m(ZevVector4(7, 8, 9), ZevVector4(0, 0, 0), ZevVector4(2, 3, 4));
    const ZevAffineMatrix t = m.Transpose();
    EXPECT_EQ(t.Get(0, 3), 7.0);
    EXPECT_EQ(t.Get(2, 3), 9.0);
    EXPECT_EQ(t.Get(3, 0), 0.0);
    EXPECT_DOUBLE_EQ(m.Determinant(), 24.0);
    EXPECT_DOUBLE_EQ(Scaling(2, -3, 4).Determinant(), -24.0);

    const ZevVector4 column = m.GetColumn(0);
    EXPECT_EQ(column[0], 2.0);
    EXPECT_EQ(column[3], 7.0);
    const ZevVector4 row = m.GetRow(3);
    EXPECT_EQ(row[1], 8.0);
    EXPECT_EQ(row[3], 1.0);
}

TEST(ZevAffineMatrix, SlerpGivesAPureRotation)
{
    // The inputs have translations and scales of 3 and 2, and the result must show none of them,
    // just the rotation between 0 and 90 degrees.
    const ZevAffineMatrix from(ZevVector4(5, 5, 5), ZevVector4(0, 0, 0), ZevVector4(3, 3, 3));
    const ZevAffineMatrix to(ZevVector4(-1, 0, 0), ZevVector4(0, 0, 90), ZevVector4(2, 2, 2));
    const ZevAffineMatrix half = from.Slerp(to, 0.5);
    ExpectNear3(half.GetTranslation(), 0, 0, 0);
    ExpectNear3(half.GetScaling(), 1, 1, 1);
    ExpectNear3(half.GetRotation(), 0, 0, 45);
    ExpectNear3(from.Slerp(to, 1.0).GetRotation(), 0, 0, 90);
}

TEST(ZevAffineMatrix, ComposeOperations)
{
    const ZevAffineMatrix m(ZevVector4(1, 1, 1), ZevVector4(0, 0, 30), ZevVector4(2, 2, 2));
    // These calls return the combined value and leave the const matrix alone: 30 + 60 = 90
    // degrees, then 2 * 3 = 6 per axis.
    ExpectNear3(m.ComposeRotation(ZevVector4(0, 0, 60)), 0, 0, 90);
    ExpectNear3(m.ComposeScaling(ZevVector4(3, 3, 3)), 6, 6, 6);

    ZevAffineMatrix turn;
    turn.SetRotationOnly(ZevVector4(0, 0, 30));
    // A quaternion holds the sine and cosine of half the angle, so 30 here means a turn of 60;
    // added to the 30 already in the matrix it makes 90.
    const double s = std::sin(30 * kDegToRad), c = std::cos(30 * kDegToRad);
    const ZevQuaternion composed = turn.ComposeQuaternion(ZevQuaternion(0, 0, s, c)); // 60 more degrees
    ZevAffineMatrix result;
    result.SetQuaternionOnly(composed);
    ExpectNear3(result.GetRotationOnly(), 0, 0, 90);
}

} // namespace
