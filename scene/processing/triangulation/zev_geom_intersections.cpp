/*
 * Finds where lines, planes, segments and boxes meet, and sorts segments against boxes. The
 * line-plane meeting is the base: the nearest point of two lines, the line of two planes, the
 * point of three and the line-box range are all reduced to it. Segment intersection builds on the
 * nearest point of two lines, after treating collinear overlap on its own. Nothing is kept between
 * calls; results go to out parameters, which get a fallback value before or along with a false
 * answer.
 */
#include "scene/processing/triangulation/zev_geom_intersections.h"

#include "scene/processing/triangulation/zev_geom_axis_rules.h"
#include "scene/processing/triangulation/zev_geom_box_axes.h"
#include "scene/processing/triangulation/zev_geom_projections.h"
#include "scene/processing/triangulation/zev_geom_tolerance.h"
#include "scene/processing/triangulation/zev_geom_vector_math.h"

#include <algorithm>
#include <cmath>

namespace {

// x and y each strictly closer than the tolerance; z is not looked at.
bool AgreeInPlane(const ZevGeomPoint3& a, const ZevGeomPoint3& b, double tolerance)
{
    return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance;
}

bool InUnitRange(double parameter) { return parameter >= 0.0 && parameter <= 1.0; }

// A meeting point outside [0, 1] still counts when it lies at the end it
// overshoots. NaN never counts.
bool OnSegmentOrAtItsEnd(double parameter, const ZevGeomPoint3& point, const ZevGeomPoint3& start,
                         const ZevGeomPoint3& end, double tolerance)
{
    if (InUnitRange(parameter))
        return true;
    // The overshoot is judged by distance because the parameter's scale depends on the segment's
    // length: -0.01 is 0.1 units before the start of a 10 unit segment but 10 units before that of
    // a 1000 unit one.
    if (parameter < 0.0)
        return AgreeInPlane(point, start, tolerance);
    if (parameter > 1.0)
        return AgreeInPlane(point, end, tolerance);
    return false;
}

// Region code of a point against a box: 1 left, 2 right, plus 4 below,
// 8 above; 0 inside.
int SegmentBoxRegion(const ZevGeomBox2& box, const ZevGeomPoint2& point)
{
    // x and y use separate bits, so the sum works as a mask: left and below gives 1 + 4 = 5, and &
    // between two codes finds a shared side.
    int code = 0;
    if (point.x < box.xmin)
        code = 1;
    else if (point.x > box.xmax)
        code = 2;
    if (point.y < box.ymin)
        code += 4;
    else if (point.y > box.ymax)
        code += 8;
    return code;
}

// One body serves 2D and 3D boxes through the member pointer tables of the axis traits. Axes are
// decided separately, so the result can be an overlap on one axis and a gap on another.
template <typename Box>
Box IntersectBoxesWithin(const Box& a, const Box& b, double tolerance)
{
    using Axes = ZevGeomBoxAxes<Box>;
    if (a.IsUnset())
        return b;
    if (b.IsUnset())
        return a;
    Box result;
    for (int i = 0; i < Axes::kCount; ++i) {
        ZevGeomAxisIntersectWithin(a.*Axes::kMin[i], a.*Axes::kMax[i], b.*Axes::kMin[i], b.*Axes::kMax[i], tolerance,
                                   result.*Axes::kMin[i], result.*Axes::kMax[i]);
    }
    return result;
}

} // namespace

bool ZevGeomLinePlaneIntersection(const ZevGeomLine3& line, const ZevGeomPlane3& plane, double tolerance,
                                  ZevGeomPoint3& result)
{
    result = line.origin;
    const double along = ZevGeomDot(line.direction, plane.normal);
    // Written as a negated >= so that a NaN product is rejected too.
    if (!(std::fabs(along) >= tolerance))
        return false;
    // Solves normal . (origin + t direction) + offset = 0 for t. From height 5 straight down to
    // the plane z = 2 with normal (0, 0, 1): along = -1, offset = -2, t = -(5 - 2) / -1 = 3.
    const double t = -(ZevGeomDot(plane.normal, line.origin) + plane.Offset()) / along;
    // A tiny divisor can overflow t; the result then keeps the line's origin set above.
    if (!std::isfinite(t))
        return false;
    result = line.PointAt(t);
    return true;
}

bool ZevGeomLineLineClosestPoint(const ZevGeomLine3& line1, const ZevGeomLine3& line2, double tolerance,
                                 ZevGeomPoint3& result)
{
    result = line1.origin;
    const ZevGeomPoint3 common = ZevGeomCross(line1.direction, line2.direction);
    // For unit directions this squared length is the squared sine of the angle between the lines,
    // so the tolerance has to be a squared sine as well.
    if (!(common.SquaredLength() >= tolerance))
        return false;
    // This plane holds line 1 and the common normal; line 2 crosses it at
    // its point nearest to line 1.
    const ZevGeomPlane3 plane(line1.origin, ZevGeomDirection3(ZevGeomCross(common, line1.direction)));
    return ZevGeomLinePlaneIntersection(line2, plane, tolerance, result);
}

bool ZevGeomPlanePlaneIntersection(const ZevGeomPlane3& plane1, const ZevGeomPlane3& plane2, ZevGeomLine3& line)
{
    const ZevGeomDirection3 direction(ZevGeomCross(plane1.normal, plane2.normal));
    if (!direction.valid) {
        line.origin = plane1.origin;
        line.direction = plane1.normal;
        return false;
    }
    // A line in plane 2, as steep towards plane 1 as possible, finds a
    // point on both.
    const ZevGeomPoint3 towardFirst =
        plane1.normal.ToPoint() - plane2.normal.ToPoint() * ZevGeomDot(plane1.normal, plane2.normal);
    // Taking plane 2's normal component out of plane 1's normal leaves a vector in plane 2. For
    // plane 1 z = 0 and plane 2 through (3, 0, 5) with normal (1, 0, 0) it is (0, 0, 1), and the
    // line meets plane 1 at (3, 0, 0).
    const ZevGeomLine3 inSecond(plane2.origin, ZevGeomDirection3(towardFirst));
    ZevGeomPoint3 point;
    const bool found =
        ZevGeomLinePlaneIntersection(inSecond, plane1, ZevGeomTolerance::SquaredLengthFloor(), point);
    // Both fields are written even when nothing was found; the origin is then plane 2's.
    line.origin = point;
    line.direction = direction;
    return found;
}

bool ZevGeomThreePlaneIntersection(const ZevGeomPlane3& plane1, const ZevGeomPlane3& plane2,
                                   const ZevGeomPlane3& plane3, ZevGeomPoint3& point)
{
    ZevGeomLine3 line;
    if (!ZevGeomPlanePlaneIntersection(plane1, plane2, line)) {
        point = plane1.origin;
        return false;
    }
    // When the shared line runs parallel to plane 3, the point left behind is that line's origin,
    // which lies on planes 1 and 2 only.
    return ZevGeomLinePlaneIntersection(line, plane3, ZevGeomTolerance::AngularSineSquared(), point);
}

ZevGeomInterval ZevGeomLineBoxInterval(const ZevGeomLine3& line, const ZevGeomBox3& box)
{
    if (box.IsUnset())
        return ZevGeomInterval();
    const ZevGeomPoint3 min = box.Min();
    const ZevGeomPoint3 max = box.Max();
    const ZevGeomPlane3 faces[6] = {
        {min, ZevGeomDirection3(0.0, 0.0, 1.0)}, {max, ZevGeomDirection3(0.0, 0.0, 1.0)},
        {min, ZevGeomDirection3(1.0, 0.0, 0.0)}, {max, ZevGeomDirection3(1.0, 0.0, 0.0)},
        {min, ZevGeomDirection3(0.0, 1.0, 0.0)}, {max, ZevGeomDirection3(0.0, 1.0, 0.0)},
    };
    const double tolerance = ZevGeomTolerance::Zero();
    ZevGeomInterval span;
    int hits = 0;
    for (const ZevGeomPlane3& face : faces) {
        ZevGeomPoint3 meeting;
        // The face planes are infinite, so a meeting counts only if it also lies in the box. Faces
        // parallel to the line are skipped here.
        if (!ZevGeomLinePlaneIntersection(line, face, tolerance, meeting) || !box.Contains(meeting, tolerance))
            continue;
        const double parameter = ZevGeomProjectionParameter(meeting - line.origin, line.direction);
        // The first hit must set the span, because extending an unset interval does nothing.
        if (hits++ == 0)
            span.SetValue(parameter);
        else
            span.Extend(parameter);
    }
    // For the unit cube and a line from (-1, 0.5, 0.5) along x, the faces x = 0 and x = 1 give the
    // span 1 to 2. A line through a corner or across a flat box hits several faces at one point
    // and gives a span of zero length.
    return hits < 2 ? ZevGeomInterval() : span;
}

bool ZevGeomSegmentIntersection(const ZevGeomPoint3& p, const ZevGeomPoint3& q, const ZevGeomPoint3& a,
                                const ZevGeomPoint3& b, double tolerance, double& t, ZevGeomPoint3& x,
                                bool& single)
{
    t = -1.0;
    single = false;
    x = p;
    const ZevGeomSegment3 first = ZevGeomSegment3::Between(p, q);
    const ZevGeomSegment3 second = ZevGeomSegment3::Between(a, b);
    const ZevGeomLine3 firstLine = ZevGeomLine3::Through(p, q);
    const ZevGeomLine3 secondLine = ZevGeomLine3::Through(a, b);
    if (!firstLine.IsValid() || !secondLine.IsValid())
        return false;

    double ta = 0.0;
    double tb = 0.0;
    const ZevGeomPoint3 aOnFirst = ZevGeomClosestPointOnSegment(a, first, ta);
    const ZevGeomPoint3 bOnFirst = ZevGeomClosestPointOnSegment(b, first, tb);
    const double squaredTolerance = tolerance * tolerance;
    // The comparison is strict, so a tolerance of 0 turns this branch off and collinear segments
    // end as parallel lines below.
    if ((a - aOnFirst).SquaredLength() < squaredTolerance && (b - bOnFirst).SquaredLength() < squaredTolerance) {
        // A-B lies on the line of P-Q: they meet where the parameter ranges
        // overlap; touching at an end is no overlap.
        const double low = std::min(ta, tb);
        const double high = std::max(ta, tb);
        if (!(high > 0.0 && low < 1.0))
            return false;
        const double from = std::max(low, 0.0);
        const double to = std::min(high, 1.0);
        // 0.001 is a share of P-Q, not a length, so the distance test must still confirm that the
        // two ends merge into one point.
        if (to - from < 0.001) {
            const ZevGeomPoint3 fromPoint = first.PointAt(from);
            if (fromPoint.IsWithin(first.PointAt(to), tolerance)) {
                single = true;
                x = fromPoint;
            }
        }
        // t is where the overlap starts on P-Q: ranges 0.4 to 1.6 give from 0.4, to 1 and t 0.4.
        // Without single, x is still P.
        t = from;
        return true;
    }

    // single may stay true when the range test below fails, so it has a meaning only together with
    // a true result.
    single = ZevGeomLineLineClosestPoint(firstLine, secondLine, ZevGeomTolerance::AngularSineSquared(), x);
    if (!single)
        return false;
    const double g = ZevGeomSegmentParameter(x, first);
    const double k = ZevGeomSegmentParameter(x, second);
    if (!OnSegmentOrAtItsEnd(g, x, p, q, tolerance) || !OnSegmentOrAtItsEnd(k, x, a, b, tolerance))
        return false;
    // An accepted end contact keeps its raw parameter, so t can lie slightly outside 0 to 1.
    t = g;
    return true;
}

int ZevGeomClassifySegmentBox(const ZevGeomBox2& box, const ZevGeomPoint2& a, const ZevGeomPoint2& b)
{
    // NaN fails the region comparisons and would otherwise pass for a point inside.
    if (std::isnan(a.x) || std::isnan(a.y) || std::isnan(b.x) || std::isnan(b.y))
        return 4;
    const int codeA = SegmentBoxRegion(box, a);
    const int codeB = SegmentBoxRegion(box, b);
    if ((codeA & codeB) != 0)
        return 0;
    if (codeA == 0 && codeB == 0)
        return 1;
    if (codeA == 0 || codeB == 0)
        return 2;
    // Only pure side codes qualify: both ends then lie within the box's range on the other axis,
    // so the segment goes right through. From lower left (5) to right (2) it may miss the box,
    // hence 4.
    const bool oppositeSides = (codeA == 1 && codeB == 2) || (codeA == 2 && codeB == 1) ||
                               (codeA == 4 && codeB == 8) || (codeA == 8 && codeB == 4);
    if (oppositeSides)
        return 3;
    return 4;
}

int ZevGeomCircleLineRoots(double a, double b, double c, double roots[2])
{
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c))
        return 0;
    const double e = ZevGeomTolerance::Zero();
    if (std::fabs(a) < e) {
        // Without a and b no single x can be named, so even c = 0 answers no roots.
        if (std::fabs(b) < e)
            return 0;
        roots[0] = -c / b;
        return 1;
    }
    const double halfB = b / (2.0 * a);
    // The linear term is negligible here, and dividing by this product below would blow up.
    if (std::fabs(halfB * halfB * a) < e) {
        if (std::fabs(c) < e) {
            roots[0] = roots[1] = 0.0;
            return 2;
        }
        // a x^2 + c = 0: real roots only when -c / a is positive.
        const double square = -c / a;
        if (!(square > 0.0))
            return 0;
        roots[1] = std::sqrt(square);
        roots[0] = -roots[1];
        return 2;
    }
    const double scaledC = c / (halfB * halfB * a);
    if (1.0 - scaledC < 0.0)
        return 0;
    const double f = std::sqrt(1.0 - scaledC);
    const double r1 = (-1.0 - f) * halfB;
    // The second root comes from the product of the roots, c / a, which avoids subtracting nearly
    // equal numbers. For x^2 - 5x + 6: halfB = -2.5, scaledC = 0.96, f = 0.2, r1 = 3, r2 = 2. A
    // double root is returned twice.
    const double r2 = scaledC * halfB / (-1.0 - f);
    roots[0] = std::min(r1, r2);
    roots[1] = std::max(r1, r2);
    return 2;
}

bool ZevGeomSegmentCrossingParameters(const ZevGeomSegment2& first, const ZevGeomSegment2& second, double& t,
                                      double& u, bool& inRange)
{
    t = u = 0.0;
    inRange = false;
    const double d = ZevGeomCross(first.vector, second.vector);
    // The product grows with both lengths, so very short segments also count as parallel.
    if (!(std::fabs(d) >= ZevGeomTolerance::Zero()))
        return false;
    const ZevGeomPoint2 between = second.start - first.start;
    // Crossing the equation of the two lines with one vector removes that line's unknown. With (0,
    // 0) + t (4, 0) and (1, -1) + u (0, 2): d = 8, t = 2 / 8 = 0.25, u = 4 / 8 = 0.5.
    t = ZevGeomCross(between, second.vector) / d;
    u = ZevGeomCross(between, first.vector) / d;
    inRange = InUnitRange(t) && InUnitRange(u);
    return true;
}

bool ZevGeomArePointsCollinear(const ZevGeomPoint3& a, const ZevGeomPoint3& b, const ZevGeomPoint3& c,
                               double tolerance)
{
    if (a.IsWithin(b, tolerance) || b.IsWithin(c, tolerance) || c.IsWithin(a, tolerance))
        return true;
    const double ab = ZevGeomDistance(a, b);
    const double bc = ZevGeomDistance(b, c);
    const double ca = ZevGeomDistance(c, a);
    // The longest side gives the steadiest line and the smallest height. The limit scales with it:
    // a side of 10 and a tolerance of 0.01 allow a height of 0.1.
    if (ab >= bc && ab >= ca)
        return ZevGeomPointLineDistance(c, ZevGeomLine3::Through(a, b)) <= tolerance * ab;
    if (bc >= ca)
        return ZevGeomPointLineDistance(a, ZevGeomLine3::Through(b, c)) <= tolerance * bc;
    return ZevGeomPointLineDistance(b, ZevGeomLine3::Through(c, a)) <= tolerance * ca;
}

ZevGeomInterval ZevGeomIntersectWithin(const ZevGeomInterval& a, const ZevGeomInterval& b, double tolerance)
{
    if (a.IsUnset())
        return b;
    if (b.IsUnset())
        return a;
    ZevGeomInterval result;
    ZevGeomAxisIntersectWithin(a.low, a.high, b.low, b.high, tolerance, result.low, result.high);
    return result;
}

ZevGeomBox2 ZevGeomIntersectWithin(const ZevGeomBox2& a, const ZevGeomBox2& b, double tolerance)
{
    return IntersectBoxesWithin(a, b, tolerance);
}

ZevGeomBox3 ZevGeomIntersectWithin(const ZevGeomBox3& a, const ZevGeomBox3& b, double tolerance)
{
    return IntersectBoxesWithin(a, b, tolerance);
}
