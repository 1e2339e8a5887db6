// The kernel's affine transform: post-multiplying builders, rotations that
// invert to their transpose, refused inversions that change nothing, the
// normal matrix, boxes, and every application form writing over its own
// input.

#include "scene/processing/triangulation/zev_geom_affine3.h"
#include "scene/processing/triangulation/zev_geom_vector_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kAffinePi = 3.14159265358979323846;

void ExpectAffinePointNear(const ZevGeomPoint3& expected, const ZevGeomPoint3& actual, double tolerance = 1e-12)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// A transform with a bit of everything, invertible.
ZevGeomAffine3 MixedAffineTransform()
{
    // The determinant is 2 * 0.5 * -3 = -3, since rotations contribute 1. The transform therefore
    // mirrors as well as stretches, and its final rotation keeps the uneven scale from lining up
    // with the coordinate axes.
    ZevGeomAffine3 transform;
    transform.Translate(1.0, -2.0, 3.0);
    // The axis is given with length 3; the direction type brings it to unit length.
    transform.RotateAxis(0.7, ZevGeomDirection3(1.0, 2.0, 2.0));
    transform.Scale(2.0, 0.5, -3.0);
    transform.RotateX(0.3);
    return transform;
}

} // namespace

TEST(GeomAffineTest, BuildersPostMultiply)
{
    ZevGeomAffine3 rotation;
    // A positive quarter turn about z takes x to y, which fixes the sense of rotation the rest of
    // the test relies on.
    rotation.RotateZ(kAffinePi / 2.0);
    ExpectAffinePointNear({0, 1, 0}, rotation.TransformPoint({1, 0, 0}));

    // Translate first, then rotate: the rotation acts on the point first.
    ZevGeomAffine3 composed;
    composed.Translate(1, 0, 0);
    composed.RotateZ(kAffinePi / 2.0);
    // The point turns to (0, 1, 0) and is then shifted to (1, 1, 0). With the opposite order it
    // would be shifted to (2, 0, 0) first and end at (0, 2, 0).
    ExpectAffinePointNear({1, 1, 0}, composed.TransformPoint({1, 0, 0}));
    // A vector takes the linear part only, so the shift leaves no trace.
    ExpectAffinePointNear({0, 1, 0}, composed.TransformVector({1, 0, 0}));

    struct RotationCase {
        const char* name;
        void (ZevGeomAffine3::*rotate)(double);
        ZevGeomPoint3 from, to;
    };
    // Each row gives a point and its image after a positive quarter turn about the named axis.
    const RotationCase rotations[] = {
        {"x", &ZevGeomAffine3::RotateX, {0, 1, 0}, {0, 0, 1}},
        {"y", &ZevGeomAffine3::RotateY, {0, 0, 1}, {1, 0, 0}},
        {"z", &ZevGeomAffine3::RotateZ, {1, 0, 0}, {0, 1, 0}},
    };
    for (const RotationCase& c : rotations) {
        ZevGeomAffine3 elementary;
        (elementary.*c.rotate)(kAffinePi / 2.0);
        ExpectAffinePointNear(c.to, elementary.TransformPoint(c.from));
        ZevGeomAffine3 aboutAxis;
        // The cross product of a point and its quarter-turn image is the axis itself: y cross z is
        // x. The general rotation must then match the elementary one in all its entries.
        aboutAxis.RotateAxis(kAffinePi / 2.0, ZevGeomCross(c.from, c.to));
        EXPECT_TRUE(aboutAxis.IsEqual(elementary, 1e-12)) << c.name;
    }

    ZevGeomAffine3 mirror;
    // Mirroring in the plane z = 1 maps z to 2 - z, so 0 becomes 2 and 3 becomes -1.
    mirror.Reflect(ZevGeomPlane3({0, 0, 1}, ZevGeomDirection3(0, 0, 1)));
    ExpectAffinePointNear({0, 0, 2}, mirror.TransformPoint({0, 0, 0}));
    ExpectAffinePointNear({3, 4, -1}, mirror.TransformPoint({3, 4, 3}));

    ZevGeomAffine3 aboutLine;
    // The line is parallel to z through x = 1, so a half turn maps x to 2 - x. A rotation about
    // the origin would give -2 instead of 0.
    aboutLine.RotateAboutLine(kAffinePi, ZevGeomLine3({1, 0, 0}, ZevGeomDirection3(0, 0, 1)));
    ExpectAffinePointNear({0, 0, 5}, aboutLine.TransformPoint({2, 0, 5}));

    ZevGeomAffine3 scaled;
    scaled.Scale(2.0);
    // The factors multiply up to 2, 6 and 2, which gives the determinant 24.
    scaled.Scale(1.0, 3.0, 1.0);
    ExpectAffinePointNear({2, 6, 2}, scaled.TransformPoint({1, 1, 1}));
    EXPECT_NEAR(24.0, scaled.Determinant(), 1e-12);
}

TEST(GeomAffineTest, RotateBetweenDirections)
{
    struct Case {
        ZevGeomDirection3 a, b;
    };
    // The first two pairs are opposite, so their cross product is zero and cannot supply the axis;
    // another perpendicular has to be found, both along a coordinate axis and off it.
    const Case cases[] = {
        {ZevGeomDirection3(1, 0, 0), ZevGeomDirection3(-1, 0, 0)},
        {ZevGeomDirection3(1, 1, 1), ZevGeomDirection3(-1, -1, -1)},
        {ZevGeomDirection3(1, 0, 0), ZevGeomDirection3(0, 1, 0)},
        {ZevGeomDirection3(0.3, -2, 1), ZevGeomDirection3(0, 0, 1)},
    };
    for (const Case& c : cases) {
        ZevGeomAffine3 turn;
        turn.RotateBetween(c.a, c.b);
        ExpectAffinePointNear(c.b, turn.TransformVector(c.a));
        // A reflection could also carry a onto b, but it would have determinant -1.
        EXPECT_NEAR(1.0, turn.Determinant(), 1e-12);
    }
    ZevGeomAffine3 unchanged = MixedAffineTransform();
    unchanged.RotateBetween(ZevGeomDirection3(0, 1, 0), ZevGeomDirection3(0, 1, 0));
    // Compared exactly: for equal directions not even rounding may disturb the existing transform.
    EXPECT_EQ(MixedAffineTransform(), unchanged);
}

TEST(GeomAffineTest, InversionAndItsRefusal)
{
    ZevGeomAffine3 rotation;
    rotation.RotateAxis(1.1, ZevGeomDirection3(2, -1, 0.5));
    rotation.RotateX(-0.4);
    // A product of rotations is orthogonal, so its inverse must be its transpose. This checks
    // Invert against a result that needs no elimination.
    ZevGeomAffine3 transpose = rotation;
    transpose.TransposeLinear();
    ZevGeomAffine3 inverted = rotation;
    ASSERT_TRUE(inverted.Invert());
    EXPECT_TRUE(inverted.IsEqual(transpose, 1e-12));

    ZevGeomAffine3 shift;
    shift.Translate(3, -4, 5);
    ZevGeomAffine3 back;
    back.Translate(-3, 4, -5);
    EXPECT_TRUE(shift.Inverse().IsEqual(back, 1e-12));

    const ZevGeomAffine3 mixed = MixedAffineTransform();
    // The two inversion methods are compared on a transform with translation, uneven scale and
    // mirroring, so an error in one would show as a difference.
    ZevGeomAffine3 byElimination = mixed;
    ZevGeomAffine3 byCofactors = mixed;
    ASSERT_TRUE(byElimination.Invert());
    ASSERT_TRUE(byCofactors.InvertByCofactors());
    EXPECT_TRUE(byElimination.IsEqual(byCofactors, 1e-12));
    EXPECT_TRUE(ZevGeomAffine3::Compose(mixed, byElimination).IsEqual(ZevGeomAffine3(), 1e-12));
    ExpectAffinePointNear({1, 2, 3}, byElimination.TransformPoint(mixed.TransformPoint({1, 2, 3})));

    // A zero column, and a NaN entry: refused, unchanged.
    ZevGeomAffine3 singular;
    // The first argument is the translation, so the zero vector is the y column and the
    // determinant is 0.
    singular.SetColumns({1, 2, 3}, {1, 0, 0}, {0, 0, 0}, {0, 0, 1});
    ZevGeomAffine3 withNaN;
    withNaN.SetColumns({0, 0, 0}, {1, 0, 0}, {0, std::nan(""), 0}, {0, 0, 1});
    for (const ZevGeomAffine3& refused : {singular, withNaN}) {
        ZevGeomAffine3 eliminated = refused;
        EXPECT_FALSE(eliminated.Invert());
        ZevGeomAffine3 cofactors = refused;
        EXPECT_FALSE(cofactors.InvertByCofactors());
        // NaN does not compare equal to itself, so the exact comparisons can be made only for the
        // singular transform; for the other one just the refusal is checked.
        if (refused == singular) {
            EXPECT_EQ(refused, eliminated);
            EXPECT_EQ(refused, cofactors);
            // Inverse has no success flag and hands back the transform itself on refusal, so
            // callers must ask IsInvertible or use Invert to tell the difference.
            EXPECT_EQ(refused, refused.Inverse());
        }
    }
    EXPECT_FALSE(singular.IsInvertible());
    EXPECT_TRUE(mixed.IsInvertible());
}

TEST(GeomAffineTest, NormalMatrices)
{
    ZevGeomAffine3 flip;
    flip.SetUniformScale(-1.0);
    bool ok = false;
    // The inverse transpose of minus identity is minus identity. The oriented form takes out the
    // negative sign of the determinant, so normals keep their side and the result is the identity.
    const ZevGeomAffine3 oriented = flip.OrientedNormalMatrix(ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(ZevGeomAffine3(), oriented);

    // Normals stay perpendicular to the plane under a non-uniform scale.
    ZevGeomAffine3 squash;
    squash.Scale(1.0, 4.0, 1.0);
    squash.Translate(0, 0, 2);
    const ZevGeomPlane3 slope = ZevGeomPlane3::Through({0, 0, 0}, {1, 1, 0}, {0, 0, 1});
    const ZevGeomPlane3 moved = squash.TransformPlane(slope);
    // The direction (1, 1, 0) becomes (1, 4, 0). Moving the normal (1, -1, 0) like a vector would
    // give (1, -4, 0), whose dot product with it is -15; the inverse transpose gives a multiple of
    // (1, -0.25, 0) and a dot product of 0.
    const ZevGeomPoint3 inPlane = squash.TransformVector(ZevGeomPoint3(1, 1, 0));
    EXPECT_NEAR(0.0, ZevGeomDot(moved.normal, inPlane), 1e-12);
    // The shift was added last and so acts first: (2, 2, 7) moves to (2, 8, 9), which must lie on
    // the moved plane.
    EXPECT_NEAR(0.0, moved.SignedDistance(squash.TransformPoint({2, 2, 7})), 1e-12);

    // A singular transform has no normal matrix: the normal is lost.
    ZevGeomAffine3 flatten;
    flatten.Scale(1.0, 1.0, 0.0);
    // On failure the transform itself comes back, so the result means nothing without the flag.
    const ZevGeomAffine3 unchanged = flatten.NormalMatrix(ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(flatten, unchanged);
    EXPECT_FALSE(flatten.TransformPlane(slope).normal.valid);
    ZevGeomFrame3 frame;
    frame.Make({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, false); // normal (0, -1, 0), kept by the flattening
    EXPECT_FALSE(flatten.TransformFrame(frame).normal.valid);
}

TEST(GeomAffineTest, EveryFormMayWriteOverItsInput)
{
    const ZevGeomAffine3 transform = MixedAffineTransform();

    ZevGeomPoint3 point(1, 2, 3);
    // In each block the returning form runs first, on untouched input. The second form then writes
    // into that same object and must match exactly, which fails if a coordinate is stored before
    // the others have read it.
    const ZevGeomPoint3 pointExpected = transform.TransformPoint(point);
    transform.TransformPoint(point, point);
    EXPECT_EQ(pointExpected, point);

    ZevGeomPoint3 vector(-1, 0.5, 2);
    const ZevGeomPoint3 vectorExpected = transform.TransformVector(vector);
    transform.TransformVector(vector, vector);
    EXPECT_EQ(vectorExpected, vector);

    ZevGeomPoint4 homogeneous(1, 2, 3, 0.5);
    const ZevGeomPoint4 homogeneousExpected = transform.TransformPoint4(homogeneous);
    transform.TransformPoint4(homogeneous, homogeneous);
    EXPECT_EQ(homogeneousExpected, homogeneous);
    EXPECT_EQ(0.5, homogeneous.d);
    // The translation is weighted by the fourth coordinate, 0.5, so the result is half the image
    // of the point (2, 4, 6), which is (1, 2, 3) divided by 0.5.
    ExpectAffinePointNear(transform.TransformPoint({2, 4, 6}) * 0.5, {homogeneous.a, homogeneous.b, homogeneous.c});

    ZevGeomLine3 line = ZevGeomLine3::Through({0, 1, 0}, {1, 1, 1});
    const ZevGeomLine3 lineExpected = transform.TransformLine(line);
    transform.TransformLine(line, line);
    EXPECT_EQ(lineExpected, line);

    ZevGeomSegment3 segment = ZevGeomSegment3::Between({0, 1, 0}, {1, 1, 1});
    const ZevGeomSegment3 segmentExpected = transform.TransformSegment(segment);
    transform.TransformSegment(segment, segment);
    EXPECT_EQ(segmentExpected, segment);

    ZevGeomPlane3 plane = ZevGeomPlane3::Through({0, 0, 1}, {1, 0, 1}, {0, 1, 2});
    const ZevGeomPlane3 planeExpected = transform.TransformPlane(plane);
    transform.TransformPlane(plane, plane);
    EXPECT_EQ(planeExpected, plane);
    bool ok = false;
    ZevGeomPlane3 shared = ZevGeomPlane3::Through({0, 0, 1}, {1, 0, 1}, {0, 1, 2});
    // The form that takes a ready normal matrix must give the same plane as the one that derives
    // it.
    transform.TransformPlane(shared, shared, transform.NormalMatrix(ok));
    EXPECT_EQ(planeExpected, shared);

    ZevGeomFrame3 frame = ZevGeomFrame3::Through({1, 0, 0}, {2, 0, 0}, {1, 3, 1});
    const ZevGeomFrame3 frameExpected = transform.TransformFrame(frame);
    transform.TransformFrame(frame, frame);
    EXPECT_EQ(frameExpected, frame);
    EXPECT_NEAR(0.0, ZevGeomDot(frame.normal, frame.u), 1e-12);
    // Uneven scaling does not keep right angles, so moving u and v separately would not be enough
    // to leave them perpendicular.
    EXPECT_NEAR(0.0, ZevGeomDot(frame.u, frame.v), 1e-9);

    ZevGeomBox3 box(0, 0, 0, 1, 2, 3);
    const ZevGeomBox3 boxExpected = transform.TransformBox(box);
    transform.TransformBox(box, box);
    EXPECT_EQ(boxExpected, box);
}

TEST(GeomAffineTest, BoxesColumnsAndConversions)
{
    // An unset box has no corners to move and must stay unset instead of turning into a real box.
    EXPECT_TRUE(MixedAffineTransform().TransformBox(ZevGeomBox3()).IsUnset());
    ZevGeomAffine3 turn;
    turn.Translate(10, 0, 0);
    turn.RotateZ(kAffinePi / 4.0);
    const ZevGeomBox3 turned = turn.TransformBox(ZevGeomBox3(0, 0, 0, 1, 1, 1));
    const double diagonal = std::sqrt(2.0);
    // The square's corners turn to (0, 0), (0.707, 0.707), (-0.707, 0.707) and (0, 1.414) before
    // the shift by 10, which gives the limits checked here.
    EXPECT_NEAR(10.0 - diagonal / 2.0, turned.xmin, 1e-12);
    EXPECT_NEAR(10.0 + diagonal / 2.0, turned.xmax, 1e-12);
    EXPECT_NEAR(0.0, turned.ymin, 1e-12);
    EXPECT_NEAR(diagonal, turned.ymax, 1e-12);
    EXPECT_NEAR(1.0, turned.zmax, 1e-12);

    // The first three rows are the axis columns and the fourth is the translation. The nines in
    // the last column must not reach the result.
    const double rowMajor[16] = {1, 2, 3, 9, 4, 5, 6, 9, 7, 8, 10, 9, 11, 12, 13, 1};
    const ZevGeomAffine3 fromRows = ZevGeomAffine3::FromRowMajor4x4(rowMajor);
    ZevGeomPoint3 translation, x, y, z;
    fromRows.GetColumns(translation, x, y, z);
    EXPECT_EQ(ZevGeomPoint3(11, 12, 13), translation);
    EXPECT_EQ(ZevGeomPoint3(1, 2, 3), x);
    EXPECT_EQ(ZevGeomPoint3(7, 8, 10), z);
    EXPECT_EQ(ZevGeomPoint3(11, 12, 13), fromRows.GetTranslation());
    ZevGeomAffine3f single;
    single.translation = {0.5f, 1.5f, 2.5f};
    EXPECT_EQ(ZevGeomPoint3(0.5, 1.5, 2.5), ZevGeomAffine3::FromFloat(single).GetTranslation());
    // The values are exactly representable in binary, so subtracting and adding them back restores
    // the identity without rounding.
    EXPECT_EQ(ZevGeomAffine3(), ZevGeomAffine3::FromFloat(ZevGeomAffine3f()) - ZevGeomAffine3::FromFloat(single) +
                                    ZevGeomAffine3::FromFloat(single));

    const ZevGeomPoint3 a(1, 2, 3);
    const ZevGeomPoint3 b(-2, 0, 5);
    const ZevGeomPoint3 v(0.5, -1, 4);
    // The outer product scales b by the dot product of a and v: here 10.5, giving (-21, 0, 52.5).
    ExpectAffinePointNear(b * ZevGeomDot(a, v), ZevGeomAffine3::OuterProduct(a, b).TransformPoint(v));
    // The operand order matters: the matrix of a yields v cross a, the negative of a cross v.
    ExpectAffinePointNear(ZevGeomCross(v, a), ZevGeomAffine3::CrossMatrix(a).TransformPoint(v));

    // Multiply, Compose, ApplyAfter and ApplyBefore agree on what goes first.
    const ZevGeomAffine3 first = MixedAffineTransform();
    ZevGeomAffine3 second;
    second.Translate(0, 5, 0);
    second.Scale(2.0);
    ZevGeomAffine3 product;
    // The argument acts first and the object second. Compose lists the transforms in the order
    // they act, ApplyAfter adds one behind the object and ApplyBefore one ahead of it; the results
    // must agree bit for bit.
    second.Multiply(product, first);
    ExpectAffinePointNear(second.TransformPoint(first.TransformPoint(v)), product.TransformPoint(v), 1e-9);
    EXPECT_EQ(product, ZevGeomAffine3::Compose(first, second));
    ZevGeomAffine3 after = first;
    after.ApplyAfter(second);
    EXPECT_EQ(product, after);
    ZevGeomAffine3 before = second;
    before.ApplyBefore(first);
    EXPECT_EQ(product, before);
    EXPECT_TRUE((first * 2.0).IsEqual(first + first, 1e-12));

    ZevGeomAffine3 zero;
    // A default transform is the identity, so zeroing has to clear the diagonal too.
    zero.SetZero();
    EXPECT_EQ(0.0, zero.Determinant());
}
