// The kernel's predicates: direction validity, the segment intersection
// and box classification the triangulator decides with, the quadratic
// roots, projections, meetings of lines and planes, rays, and the families
// of vector arithmetic. Non-finite input must come back "not found".

#include "scene/processing/triangulation/zev_geom_intersections.h"
#include "scene/processing/triangulation/zev_geom_projections.h"
#include "scene/processing/triangulation/zev_geom_ray_tests.h"
#include "scene/processing/triangulation/zev_geom_vector_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Comparisons with NaN are false, so a check written as "reject if greater than the limit" would
// let it through. The rows using it guard against that.
constexpr double kPredicateNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPredicateInfinity = std::numeric_limits<double>::infinity();
constexpr double kPredicatePi = 3.14159265358979323846;

void ExpectPoint3Near(const ZevGeomPoint3& expected, const ZevGeomPoint3& actual, double tolerance = 1e-12)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

} // namespace

TEST(GeomPredicateTest, DirectionsAreUnitOrInvalidAndZero)
{
    struct Case {
        ZevGeomPoint3 vector;
        bool valid;
        ZevGeomPoint3 expected;
    };
    // The shortest accepted length lies between 1e-13 and 1e-11. The row with 1e200 has squares
    // that overflow to infinity, so the length must be found without squaring the raw values. An
    // infinite component has no usable unit vector and is refused like NaN.
    const Case cases[] = {
        {{0.0, 0.0, 0.0}, false, {0.0, 0.0, 0.0}},
        {{1e-13, 0.0, 0.0}, false, {0.0, 0.0, 0.0}},
        {{0.0, 1e-11, 0.0}, true, {0.0, 1.0, 0.0}},
        {{3.0, 0.0, 4.0}, true, {0.6, 0.0, 0.8}},
        {{1e200, 0.0, -1e200}, true, {std::sqrt(0.5), 0.0, -std::sqrt(0.5)}},
        {{kPredicateNaN, 1.0, 0.0}, false, {0.0, 0.0, 0.0}},
        {{kPredicateInfinity, 1.0, 0.0}, false, {0.0, 0.0, 0.0}},
    };
    for (const Case& c : cases) {
        const ZevGeomDirection3 direction(c.vector);
        EXPECT_EQ(c.valid, direction.valid) << c.vector.x;
        // An invalid direction must hold zeros, so code that uses it without looking at the flag
        // gets a null vector and not leftover values.
        ExpectPoint3Near(c.expected, direction);
    }
    // A segment of length 1e-13 has parameter 0 everywhere.
    const ZevGeomSegment3 tiny = ZevGeomSegment3::Between({0.0, 0.0, 0.0}, {1e-13, 0.0, 0.0});
    // Dividing by the real length would give a parameter of 5e13.
    EXPECT_EQ(0.0, ZevGeomSegmentParameter(ZevGeomPoint3(5.0, 0.0, 0.0), tiny));
}

TEST(GeomPredicateTest, SegmentIntersectionCases)
{
    // The parameter t runs from p to q and is -1 when the segments do not meet. The point x is
    // expected only for a single meeting point.
    struct Case {
        const char* name;
        ZevGeomPoint3 p, q, a, b;
        double tolerance;
        bool meets;
        bool single;
        double t;
        ZevGeomPoint3 x;
    };
    // Collinear segments count as meeting only if they share a stretch: touching at one end is a
    // miss, while the same touch at an angle is a hit. An overlap shorter than the tolerance, such
    // as 0.9995 to 1 with 1e-3, becomes a single point. For a longer overlap t is where it begins,
    // at x = 1 on a segment of length 2, so 0.5.
    const Case cases[] = {
        {"crossing diagonals", {0, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 0}, 1e-6, true, true, 0.5, {0.5, 0.5, 0}},
        {"end contact", {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, 1e-6, true, true, 1.0, {1, 0, 0}},
        {"collinear overlap", {0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {3, 0, 0}, 1e-6, true, false, 0.5, {}},
        {"overlap shrunk to a point", {0, 0, 0}, {1, 0, 0}, {0.9995, 0, 0}, {2, 0, 0}, 1e-3, true, true, 0.9995,
         {0.9995, 0, 0}},
        {"collinear end touch", {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}, 1e-6, false, false, -1.0, {}},
        {"parallel apart", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, 1e-6, false, false, -1.0, {}},
        {"apart, not parallel", {0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, -1, 0}, 1e-6, false, true, -1.0, {}},
        {"stops short within tolerance", {0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, 1e-7, 0}, 1e-6, true, true, 0.5,
         {0.5, 0, 0}},
        {"stops short beyond tolerance", {0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, 1e-7, 0}, 1e-9, false, true, -1.0,
         {}},
        {"null segment", {0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, 1e-6, false, false, -1.0, {}},
        {"NaN end", {0, 0, 0}, {1, 1, 0}, {kPredicateNaN, 1, 0}, {1, 0, 0}, 1e-6, false, false, -1.0, {}},
        {"infinite end", {0, 0, 0}, {1, 1, 0}, {0, 1, 0}, {kPredicateInfinity, 0, 0}, 1e-6, false, false, -1.0, {}},
    };
    for (const Case& c : cases) {
        double t = 0.0;
        ZevGeomPoint3 x;
        bool single = false;
        EXPECT_EQ(c.meets, ZevGeomSegmentIntersection(c.p, c.q, c.a, c.b, c.tolerance, t, x, single)) << c.name;
        // The flag can be true without a meeting, as for segments that are apart but not parallel,
        // so it has to be read together with the return value.
        EXPECT_EQ(c.single, single) << c.name;
        EXPECT_NEAR(c.t, t, 1e-12) << c.name;
        // An overlap has no one meeting point, so x is not compared there.
        if (c.meets && c.single) {
            ExpectPoint3Near(c.x, x);
        }
    }
}

TEST(GeomPredicateTest, SegmentBoxClassesAndQuadraticRoots)
{
    const ZevGeomBox2 box(0.0, 0.0, 1.0, 1.0);
    struct SegmentCase {
        ZevGeomPoint2 a, b;
        int expected;
    };
    // The classes 0 to 3 are the cases that can be settled from the positions of the ends. Class 4
    // is what remains, and it does not say whether the box is hit. The NaN row lands there
    // although its other end is inside, so it is not taken for a segment with one end in the box.
    const SegmentCase segments[] = {
        {{-1.0, 0.2}, {-2.0, 0.8}, 0}, // both left
        {{0.0, 0.0}, {1.0, 0.5}, 1},   // both inside, border included
        {{0.5, 0.5}, {3.0, 0.5}, 2},   // one inside
        {{-1.0, 0.5}, {2.0, 0.5}, 3},  // left and right at mid height
        {{-1.0, -1.0}, {2.0, 0.5}, 4}, // below-left and right
        {{kPredicateNaN, 0.5}, {0.5, 0.5}, 4},
    };
    for (const SegmentCase& c : segments)
        EXPECT_EQ(c.expected, ZevGeomClassifySegmentBox(box, c.a, c.b)) << c.a.x << "," << c.a.y;

    struct RootCase {
        double a, b, c;
        int count;
        double first, second;
    };
    // A double root is reported as two equal roots, and two roots come in ascending order even
    // when a is negative. With a = 0 the equation is linear: 2x - 4 gives the one root 2. The row
    // 1, 0, 0 has both roots at zero, where getting the second by dividing c by the first would be
    // 0 / 0.
    const RootCase roots[] = {
        {1.0, 0.0, -1.0, 2, -1.0, 1.0},   {1.0, -3.0, 2.0, 2, 1.0, 2.0},  {1.0, 2.0, 1.0, 2, -1.0, -1.0},
        {1.0, 0.0, 1.0, 0, 0.0, 0.0},     {1.0, 0.0, 0.0, 2, 0.0, 0.0},   {0.0, 2.0, -4.0, 1, 2.0, 0.0},
        {0.0, 0.0, 1.0, 0, 0.0, 0.0},     {-1.0, 0.0, 1.0, 2, -1.0, 1.0}, {-1.0, 0.0, -1.0, 0, 0.0, 0.0},
        {kPredicateNaN, 1.0, 1.0, 0, 0.0, 0.0},
    };
    for (const RootCase& c : roots) {
        // The starting values match no expected root, so a count returned without its roots being
        // stored would be noticed.
        double found[2] = {123.0, 456.0};
        ASSERT_EQ(c.count, ZevGeomCircleLineRoots(c.a, c.b, c.c, found)) << c.a << " " << c.b << " " << c.c;
        if (c.count >= 1) {
            EXPECT_NEAR(c.first, found[0], 1e-12);
        }
        if (c.count == 2) {
            EXPECT_NEAR(c.second, found[1], 1e-12);
        }
    }
}

TEST(GeomPredicateTest, ProjectionsAndPerpendiculars)
{
    const ZevGeomLine3 xAxis = ZevGeomLine3::Through({0, 0, 0}, {2, 0, 0});
    EXPECT_NEAR(5.0, ZevGeomPointLineDistance({3.0, 5.0, 0.0}, xAxis), 1e-12);
    double parameter = 0.0;
    ExpectPoint3Near({3.0, 0.0, 0.0}, ZevGeomClosestPointOnLine({3.0, 5.0, 1.0}, xAxis, parameter));
    // The parameter is a distance along the unit direction; measured in multiples of the two given
    // points' spacing it would be 1.5.
    EXPECT_NEAR(3.0, parameter, 1e-12);

    const ZevGeomSegment3 segment = ZevGeomSegment3::Between({0, 0, 0}, {4, 0, 0});
    ExpectPoint3Near({6.0, 0.0, 0.0}, ZevGeomClosestPointOnSegment({6.0, 2.0, 0.0}, segment, parameter));
    // Here the parameter is a fraction of the segment: 6 / 4 = 1.5, beyond the end at 1. Callers
    // that need a point on the segment must limit it themselves.
    EXPECT_NEAR(1.5, parameter, 1e-12); // not clamped

    ZevGeomFrame3 frame;
    frame.origin = {1.0, 1.0, 0.0};
    frame.normal = ZevGeomDirection3(0.0, 0.0, 1.0);
    frame.u = {2.0, 0.0, 0.0};
    frame.v = {0.0, 3.0, 0.0};
    // The offset from the origin is (2, 3, 5). Each coordinate is the dot product with an axis
    // over that axis's squared length, 4 / 4 and 9 / 9, so axes need not be unit vectors; the
    // height of 5 drops out.
    const ZevGeomPoint2 st = ZevGeomPlaneFrameProject({3.0, 4.0, 5.0}, frame);
    EXPECT_NEAR(1.0, st.x, 1e-12);
    EXPECT_NEAR(1.0, st.y, 1e-12);
    ZevGeomPoint2 coordinates;
    ExpectPoint3Near({3.0, 4.0, 0.0}, ZevGeomProjectThroughFrame({3.0, 4.0, 5.0}, frame, coordinates));
    // A null axis would mean dividing by zero; its coordinate must come out as 0.
    frame.v = {0.0, 0.0, 0.0};
    EXPECT_EQ(0.0, ZevGeomPlaneFrameProject({3.0, 4.0, 5.0}, frame).y); // null axis

    const ZevGeomPlane3 ground({0.0, 0.0, 1.0}, ZevGeomDirection3(0.0, 0.0, 2.0));
    ExpectPoint3Near({3.0, 4.0, 1.0}, ZevGeomProjectOnPlane({3.0, 4.0, 7.0}, ground));
    // The plane was given a normal of length 2, yet the distance is -2 and not -4, because the
    // direction was normalised.
    EXPECT_NEAR(-2.0, ground.SignedDistance({0.0, 0.0, -1.0}), 1e-12);
    // The point is 1e-9 under the plane, which the tolerance of 1e-6 still accepts.
    EXPECT_TRUE(ground.IsNotBelow({0.0, 0.0, 1.0 - 1e-9}, 1e-6));
    ZevGeomLine3 projected;
    EXPECT_TRUE(ZevGeomProjectLineOnPlane(ZevGeomLine3::Through({0, 0, 5}, {1, 0, 6}), ground, projected));
    ExpectPoint3Near({1.0, 0.0, 0.0}, projected.direction);
    // A line along the normal projects to a single point and has no direction left, so the call
    // must fail.
    EXPECT_FALSE(ZevGeomProjectLineOnPlane(ZevGeomLine3::Through({0, 0, 5}, {0, 0, 6}), ground, projected));

    const double third = 1.0 / std::sqrt(3.0);
    // The rows cover equal components, both signs and single axes, where a perpendicular built
    // from a fixed pair of components could come out as zero.
    const ZevGeomPoint3 normals[] = {{third, third, third}, {-third, -third, -third}, {1, 0, 0}, {0, 0, 1},
                                     {1, -2, 3},            {0.5, 0.5, 0},            {0, -1, -1}};
    for (const ZevGeomPoint3& n : normals) {
        const ZevGeomPoint3 w = ZevGeomAnyPerpendicular(n);
        EXPECT_NEAR(0.0, ZevGeomDot(w, n), 1e-12) << n.x << "," << n.y << "," << n.z;
        // The result need not have unit length, but it must be long enough to be normalised.
        EXPECT_GT(w.Length(), 0.1);
    }
}

TEST(GeomPredicateTest, LinesAndPlanesMeet)
{
    const ZevGeomLine3 xAxis({0, 0, 0}, ZevGeomDirection3(1, 0, 0));
    const ZevGeomLine3 skew({2, 0, 1}, ZevGeomDirection3(0, 1, 0));
    ZevGeomPoint3 point;
    EXPECT_TRUE(ZevGeomLineLineClosestPoint(xAxis, skew, 1e-12, point));
    // The lines do not touch: the nearest points are (2, 0, 0) and (2, 0, 1). The one returned
    // lies on the second line, so swapping the arguments changes the answer.
    ExpectPoint3Near({2, 0, 1}, point);
    const ZevGeomLine3 parallel({0, 1, 0}, ZevGeomDirection3(-1, 0, 0));
    EXPECT_FALSE(ZevGeomLineLineClosestPoint(xAxis, parallel, 1e-12, point));
    // The output is overwritten on failure too; the earlier (2, 0, 1) must not remain.
    ExpectPoint3Near({0, 0, 0}, point);

    const ZevGeomPlane3 atTwo({0, 0, 2}, ZevGeomDirection3(0, 0, 1));
    EXPECT_TRUE(ZevGeomLinePlaneIntersection(ZevGeomLine3({1, 1, 0}, ZevGeomDirection3(0, 0, 1)), atTwo, 1e-12,
                                             point));
    ExpectPoint3Near({1, 1, 2}, point);
    EXPECT_FALSE(ZevGeomLinePlaneIntersection(xAxis, atTwo, 1e-12, point));
    ZevGeomLine3 nanLine;
    // The direction is valid and not parallel to the plane, so the NaN in the origin has to be
    // caught separately.
    nanLine.origin = {kPredicateNaN, 0.0, 0.0};
    nanLine.direction = ZevGeomDirection3(0, 0, 1);
    EXPECT_FALSE(ZevGeomLinePlaneIntersection(nanLine, atTwo, 1e-12, point));

    const ZevGeomPlane3 yz({3, 5, 7}, ZevGeomDirection3(1, 0, 0));
    ZevGeomLine3 line;
    ASSERT_TRUE(ZevGeomPlanePlaneIntersection(atTwo, yz, line));
    EXPECT_NEAR(0.0, atTwo.SignedDistance(line.origin), 1e-12);
    EXPECT_NEAR(0.0, yz.SignedDistance(line.origin), 1e-12);
    // The planes z = 2 and x = 3 meet in a line along y. Which way it points is left open, hence
    // the absolute value.
    EXPECT_NEAR(1.0, std::fabs(line.direction.y), 1e-12);
    EXPECT_FALSE(ZevGeomPlanePlaneIntersection(atTwo, atTwo + ZevGeomPoint3(0, 0, 1), line));
    // Parallel planes share no line, and the output origin falls back to that of the first plane.
    EXPECT_EQ(atTwo.origin, line.origin);

    const ZevGeomPlane3 xz({0, 4, 0}, ZevGeomDirection3(0, 1, 0));
    EXPECT_TRUE(ZevGeomThreePlaneIntersection(atTwo, yz, xz, point));
    ExpectPoint3Near({3, 4, 2}, point);

    const ZevGeomBox3 unit(0, 0, 0, 1, 1, 1);
    const ZevGeomInterval through =
        ZevGeomLineBoxInterval(ZevGeomLine3({-5, 0.5, 0.5}, ZevGeomDirection3(1, 0, 0)), unit);
    // The limits are distances along the line: from x = -5 it enters at 0 after 5 and leaves at 1
    // after 6.
    EXPECT_NEAR(5.0, through.low, 1e-12);
    EXPECT_NEAR(6.0, through.high, 1e-12);
    // The line passes beside the box at y = 3, and the miss is reported as an unset interval.
    EXPECT_TRUE(ZevGeomLineBoxInterval(ZevGeomLine3({-5, 3, 0.5}, ZevGeomDirection3(1, 0, 0)), unit).IsUnset());
}

TEST(GeomPredicateTest, PlanarRaysTrianglesAndCylinders)
{
    // The ray parameter is t, and u runs from a to b.
    struct RayCase {
        const char* name;
        ZevGeomPoint2 origin, direction, a, b;
        bool meets, single;
        double t, u;
    };
    // A segment behind the ray still gets its line parameters, t = -2, so t alone does not signal
    // a hit. A ray starting on an end of the segment does meet it, with u telling which end. For a
    // collinear overlap the values belong to the nearest shared point, t = 2 at a.
    const RayCase rays[] = {
        {"crossing", {0, 0}, {1, 0}, {2, -1}, {2, 1}, true, true, 2.0, 0.5},
        {"segment behind", {0, 0}, {1, 0}, {-2, -1}, {-2, 1}, false, true, -2.0, 0.5},
        {"parallel apart", {0, 0}, {1, 0}, {0, 1}, {2, 1}, false, true, 0.0, 0.0},
        {"collinear behind", {0, 0}, {1, 0}, {-3, 0}, {-1, 0}, false, false, 0.0, 0.0},
        {"starts at an end", {0, 0}, {1, 0}, {0, 0}, {-2, 0}, true, true, 0.0, 0.0},
        {"starts at the other end", {0, 0}, {1, 0}, {-2, 0}, {0, 0}, true, true, 0.0, 1.0},
        {"collinear overlap", {0, 0}, {1, 0}, {2, 0}, {4, 0}, true, false, 2.0, 0.0},
        {"null direction", {0, 0}, {0, 0}, {2, -1}, {2, 1}, false, false, 0.0, 0.0},
        {"NaN end", {0, 0}, {1, 0}, {kPredicateNaN, -1}, {2, 1}, false, false, 0.0, 0.0},
    };
    for (const RayCase& c : rays) {
        // The starting values differ from every expected one, so the test also proves that both
        // outputs are written on a miss.
        double t = -9.0;
        double u = -9.0;
        bool single = false;
        EXPECT_EQ(c.meets, ZevGeomRaySegmentIntersection(c.origin, c.direction, c.a, c.b, t, u, single)) << c.name;
        EXPECT_EQ(c.single, single) << c.name;
        EXPECT_NEAR(c.t, t, 1e-12) << c.name;
        EXPECT_NEAR(c.u, u, 1e-12) << c.name;
    }

    const ZevGeomBox2 box(1, 1, 2, 2);
    EXPECT_TRUE(ZevGeomRayBoxOverlap({0, 0}, {1, 1}, box, 0.0, 10.0));
    // The diagonal ray enters the box at parameter 1, after the range ends at 0.5.
    EXPECT_FALSE(ZevGeomRayBoxOverlap({0, 0}, {1, 1}, box, 0.0, 0.5)); // stops before it
    EXPECT_FALSE(ZevGeomRayBoxOverlap({0, 0}, {1, -1}, box, 0.0, 10.0));
    // An unset box counts as overlapped, even by the direction that missed the real box, so it
    // never rules anything out.
    EXPECT_TRUE(ZevGeomRayBoxOverlap({0, 0}, {1, -1}, ZevGeomBox2(), 0.0, 10.0));

    const ZevGeomPoint2f centre(0.0f, 0.0f);
    // Half sizes, so the box reaches from -1 to 1 on both axes.
    const ZevGeomPoint2f half(1.0f, 1.0f);
    const ZevGeomPoint2f inside[3] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.0f, 0.5f}};
    const ZevGeomPoint2f offToTheSide[3] = {{2.0f, 0.0f}, {3.0f, 0.0f}, {2.5f, 1.0f}};
    // Every corner lies beyond neither box side, but the long edge cuts
    // the corner of the box off.
    const ZevGeomPoint2f pastTheCorner[3] = {{0.9f, 3.0f}, {3.0f, 0.9f}, {3.0f, 3.0f}};
    EXPECT_TRUE(ZevGeomTriangleBoxOverlap(inside, centre, half));
    EXPECT_FALSE(ZevGeomTriangleBoxOverlap(offToTheSide, centre, half));
    // On x and on y the triangle spans 0.9 to 3 and so overlaps the box. Only the long edge
    // separates them: x + y is 3.9 on it but at most 2 in the box.
    EXPECT_FALSE(ZevGeomTriangleBoxOverlap(pastTheCorner, centre, half));
    EXPECT_TRUE(ZevGeomRangeOverlaps(-5.0f, 0.5f, 7.0f, 1.0f));
    // The three values are tested against the range from -1 to 1, and all lie above it. In the
    // call before, they spread across it.
    EXPECT_FALSE(ZevGeomRangeOverlaps(1.5f, 2.0f, 7.0f, 1.0f));

    struct CylinderCase {
        const char* name;
        ZevGeomPoint3 from, to;
        ZevGeomLine3 axis;
        int count;
        double first, second;
    };
    const ZevGeomLine3 zAxis({0, 0, 0}, ZevGeomDirection3(0, 0, 1));
    // The radius is 1 and most segments run from -2 to 2, so the crossings at -1 and 1 have the
    // parameters 0.25 and 0.75. Touching counts once, unlike the double root of the quadratic. A
    // segment parallel to the axis gives none even when it lies inside, and reversing the axis
    // changes nothing.
    const CylinderCase cylinders[] = {
        {"across", {-2, 0, 5}, {2, 0, 5}, zAxis, 2, 0.25, 0.75},
        {"tangent", {-2, 1, 0}, {2, 1, 0}, zAxis, 1, 0.5, 0.0},
        {"missing", {-2, 3, 0}, {2, 3, 0}, zAxis, 0, 0.0, 0.0},
        {"along the axis", {0.5, 0, -1}, {0.5, 0, 1}, zAxis, 0, 0.0, 0.0},
        {"axis along x", {5, -2, 0}, {5, 2, 0}, ZevGeomLine3({1, 0, 0}, ZevGeomDirection3(1, 0, 0)), 2, 0.25, 0.75},
        {"axis along -z", {-2, 0, 5}, {2, 0, 5}, ZevGeomLine3({0, 0, 0}, ZevGeomDirection3(0, 0, -1)), 2, 0.25, 0.75},
    };
    for (const CylinderCase& c : cylinders) {
        double parameters[2] = {0.0, 0.0};
        ASSERT_EQ(c.count, ZevGeomSegmentCylinderIntersection(ZevGeomSegment3::Between(c.from, c.to), c.axis, 1.0,
                                                              parameters))
            << c.name;
        if (c.count >= 1) {
            EXPECT_NEAR(c.first, parameters[0], 1e-9) << c.name;
        }
        if (c.count == 2) {
            EXPECT_NEAR(c.second, parameters[1], 1e-9) << c.name;
        }
    }
}

TEST(GeomPredicateTest, CrossingParametersCollinearityAndTolerantIntersections)
{
    double t = 0.0;
    double u = 0.0;
    bool inRange = false;
    // The segments meet at (1, 1), halfway along the first and a quarter of the way along the
    // second.
    EXPECT_TRUE(ZevGeomSegmentCrossingParameters(ZevGeomSegment2::Between({0, 0}, {2, 2}),
                                                 ZevGeomSegment2::Between({0, 2}, {4, -2}), t, u, inRange));
    EXPECT_NEAR(0.5, t, 1e-12);
    EXPECT_NEAR(0.25, u, 1e-12);
    EXPECT_TRUE(inRange);
    EXPECT_FALSE(ZevGeomSegmentCrossingParameters(ZevGeomSegment2::Between({0, 0}, {1, 0}),
                                                  ZevGeomSegment2::Between({0, 1}, {1, 1}), t, u, inRange));
    // The flag was true from the call before, so a failed call must reset it.
    EXPECT_FALSE(inRange);

    struct CollinearCase {
        ZevGeomPoint3 a, b, c;
        bool collinear;
    };
    // If two of the points agree within the tolerance, the third may be anywhere, since any line
    // through it and the shared point will do.
    const CollinearCase triples[] = {
        {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, true},
        {{0, 0, 0}, {2, 0, 0}, {1, 0.0005, 0}, true},  // within 1e-3 of the 2-long side per unit
        {{0, 0, 0}, {2, 0, 0}, {1, 0.01, 0}, false},
        {{0, 0, 0}, {0.0001, 0, 0}, {5, 5, 5}, true},  // two points agree
    };
    for (const CollinearCase& c : triples)
        EXPECT_EQ(c.collinear, ZevGeomArePointsCollinear(c.a, c.b, c.c, 1e-3)) << c.c.y;

    struct IntervalCase {
        ZevGeomInterval a, b;
        ZevGeomInterval expected;
    };
    // The tolerance is 0.5. The gap from 1 to 1.2 comes back in ascending order whichever operand
    // is first, while the gap of 4 collapses to 0, 0. An unset operand sets no limit, so the other
    // one is returned.
    const IntervalCase intervals[] = {
        {{0, 2}, {1, 3}, {1, 2}},   // overlap
        {{0, 1}, {1.2, 3}, {1, 1.2}}, // narrow gap: the gap itself
        {{1.2, 3}, {0, 1}, {1, 1.2}},
        {{0, 1}, {5, 6}, {0, 0}},   // wide gap
        {{}, {5, 6}, {5, 6}},       // unset operand
        {{5, 6}, {}, {5, 6}},
    };
    for (const IntervalCase& c : intervals) {
        const ZevGeomInterval result = ZevGeomIntersectWithin(c.a, c.b, 0.5);
        EXPECT_NEAR(c.expected.low, result.low, 1e-12);
        EXPECT_NEAR(c.expected.high, result.high, 1e-12);
    }
    const ZevGeomBox2 boxes = ZevGeomIntersectWithin(ZevGeomBox2(0, 0, 2, 1), ZevGeomBox2(1, 1.25, 3, 5), 0.5);
    // Each axis is handled separately: x overlaps from 1 to 2, and y has a gap of 0.25, which is
    // returned as 1 to 1.25.
    EXPECT_EQ(ZevGeomBox2(1, 1, 2, 1.25), boxes);
    const ZevGeomBox3 volumes =
        ZevGeomIntersectWithin(ZevGeomBox3(0, 0, 0, 2, 2, 2), ZevGeomBox3(1, 1, 9, 3, 3, 10), 0.5);
    // The z gap of 7 is too wide and becomes 0 to 0, but x and y keep their overlap. The result is
    // therefore not marked as empty as a whole.
    EXPECT_EQ(ZevGeomBox3(1, 1, 0, 2, 2, 0), volumes);
}

TEST(GeomPredicateTest, AveragesAnglesRotationsAndInterpolation)
{
    const ZevGeomPoint3 points[] = {{0, 0, 0}, {2, 0, 0}, {2, 4, 0}, {0, 4, 8}};
    ExpectPoint3Near({1, 2, 2}, ZevGeomCentroid(points, 4));
    const double weights[] = {1.0, 0.5, 0.25, 0.0};
    // The weights add up to 1.75 and the sum is not divided by that: x is 0.5 * 2 + 0.25 * 2 =
    // 1.5.
    ExpectPoint3Near({1.5, 1.0, 0.0}, ZevGeomWeightedSum(points, weights, 4));
    ExpectPoint3Near({1, 2, 0}, ZevGeomMidpoint(points[1], points[3] - ZevGeomPoint3(0, 0, 8)));
    const ZevGeomPoint4 four = ZevGeomWeightedPair(ZevGeomPoint4(1, 2, 3, 4), 2.0, ZevGeomPoint4(1, 1, 1, 1), -1.0);
    EXPECT_EQ(ZevGeomPoint4(1, 3, 5, 7), four);
    const ZevGeomPoint2f floats[] = {{1.0f, 1.0f}, {3.0f, 5.0f}};
    EXPECT_EQ(ZevGeomPoint2f(2.0f, 3.0f), ZevGeomCentroid(floats, 2));
    EXPECT_NEAR(5.0, ZevGeomDistance(ZevGeomPoint2(0, 0), ZevGeomPoint2(3, 4)), 1e-12);
    EXPECT_EQ(4.0, ZevGeomMax4(1, 4, -2, 3));
    EXPECT_EQ(-2.0, ZevGeomMin3(1, -2, 3));

    const ZevGeomDirection3 x(1, 0, 0);
    const ZevGeomDirection3 y(0, 1, 0);
    const ZevGeomDirection3 z(0, 0, 1);
    EXPECT_NEAR(kPredicatePi / 2.0, ZevGeomAngleBetween(x, y), 1e-12);
    double angle = 0.0;
    EXPECT_FALSE(ZevGeomAngleBetweenChecked(x, ZevGeomDirection3(), angle));
    // An invalid direction has no angle, but the output is still set, to a right angle, so the
    // return value must be checked.
    EXPECT_EQ(1.5707963267948966, angle);
    EXPECT_NEAR(180.0, ZevGeomRadiansToDegrees(ZevGeomDegreesToRadians(180.0)), 1e-12);
    // The turn from a to b about the axis, counter-clockwise positive.
    EXPECT_NEAR(kPredicatePi / 2.0, ZevGeomSignedAngle(x, y, z, false), 1e-12);
    EXPECT_NEAR(-kPredicatePi / 2.0, ZevGeomSignedAngle(y, x, z, false), 1e-12);
    // The last argument chooses the range: the same clockwise quarter turn is a negative angle
    // without it and three quarters of a full turn with it.
    EXPECT_NEAR(1.5 * kPredicatePi, ZevGeomSignedAngle(y, x, z, true), 1e-12);
    // Only the parts perpendicular to the axis count: (2, 0) and (1, 1) are 45 degrees apart,
    // whatever their heights.
    EXPECT_NEAR(kPredicatePi / 4.0, ZevGeomSignedAngle({2, 0, 1}, {1, 1, 5}, z, false), 1e-12);
    EXPECT_EQ(0.0, ZevGeomSignedAngle(x, y, ZevGeomDirection3(), false));
    // Opposite directions still count as parallel.
    EXPECT_TRUE(ZevGeomAreParallel(x, x.Reversed(), 0.999));
    EXPECT_TRUE(ZevGeomArePerpendicular(x, y, 1e-9));
    // The dot product with an invalid, all-zero direction is 0, which alone would pass as
    // perpendicular, so validity has to be checked as well.
    EXPECT_FALSE(ZevGeomArePerpendicular(x, ZevGeomDirection3(), 1e-9));

    ExpectPoint3Near({0, 1, 5}, ZevGeomRotateAboutAxis({1, 0, 5}, z, kPredicatePi / 2.0));
    // Without a valid axis the point is returned unturned.
    ExpectPoint3Near({1, 0, 5}, ZevGeomRotateAboutAxis({1, 0, 5}, ZevGeomDirection3(), 1.0));

    const double half = std::sqrt(0.5);
    ExpectPoint3Near({half, half, 0}, ZevGeomInterpolateDirection(x, y, 0.5));
    // Opposite directions have no unique arc between them. The halfway result is only required to
    // be valid and perpendicular to both.
    const ZevGeomDirection3 acrossOpposite = ZevGeomInterpolateDirection(x, x.Reversed(), 0.5);
    EXPECT_TRUE(acrossOpposite.valid);
    EXPECT_NEAR(0.0, ZevGeomDot(acrossOpposite, x), 1e-12);
    // With no angle between the ends, dividing by its sine would fail; the input must come back
    // exactly.
    EXPECT_EQ(x, ZevGeomInterpolateDirection(x, x, 0.7));
    // An invalid end leaves the valid one as the answer.
    EXPECT_EQ(x, ZevGeomInterpolateDirection(x, ZevGeomDirection3(), 0.7));
    // Direction and length are blended separately: halfway between x and y, with length (2 + 4) /
    // 2 = 3. A straight blend would give (1, 2, 0).
    ExpectPoint3Near({3 * half, 3 * half, 0}, ZevGeomInterpolateVector({2, 0, 0}, {0, 4, 0}, 0.5));
}
