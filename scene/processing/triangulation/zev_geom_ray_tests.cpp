/*
 * Decides whether and where rays, triangles and segments meet simple shapes. The ray and segment
 * test solves with 2D cross products and turns to projection parameters when both lie on one line.
 * The box test for rays narrows a parameter interval one slab at a time, while the triangle test
 * looks for an axis that separates the shapes. The cylinder test moves the cylinder's axis onto z,
 * which leaves a quadratic in x and y. Results go out through the return value and reference or
 * array parameters, and nothing is kept between calls.
 */
#include "scene/processing/triangulation/zev_geom_ray_tests.h"

#include "scene/processing/triangulation/zev_geom_affine3.h"
#include "scene/processing/triangulation/zev_geom_intersections.h"
#include "scene/processing/triangulation/zev_geom_tolerance.h"
#include "scene/processing/triangulation/zev_geom_vector_math.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool IsFinitePoint2(const ZevGeomPoint2& point) { return std::isfinite(point.x) && std::isfinite(point.y); }

// Narrows [entry, exit] to the parameters where the ray is inside one slab;
// an axis along which the ray hardly moves is left out.
void ClipRayToSlab(double origin, double direction, double lo, double hi, double& entry, double& exit)
{
    // The negated comparison also leaves out a NaN direction. A skipped axis never rejects the
    // ray, even one running beside the slab, so the overall answer means "may meet".
    if (!(std::fabs(direction) >= ZevGeomTolerance::Zero()))
        return;
    const double atLo = (lo - origin) / direction;
    const double atHi = (hi - origin) / direction;
    // With a negative direction the ray reaches hi first, hence the min and max. Origin 5,
    // direction -1 and slab [0, 2] give atLo = 5 and atHi = 3, so entry becomes at least 3 and
    // exit at most 5.
    entry = std::max(entry, std::min(atLo, atHi));
    exit = std::min(exit, std::max(atLo, atHi));
}

} // namespace

bool ZevGeomRaySegmentIntersection(const ZevGeomPoint2& origin, const ZevGeomPoint2& direction,
                                   const ZevGeomPoint2& a, const ZevGeomPoint2& b, double& t, double& u,
                                   bool& single)
{
    t = u = 0.0;
    single = false;
    const double e = ZevGeomTolerance::Zero();
    if (!IsFinitePoint2(origin) || !IsFinitePoint2(direction) || !IsFinitePoint2(a) || !IsFinitePoint2(b))
        return false;
    if (!(direction.Length() >= e) || a.IsWithin(b, e))
        return false;

    const ZevGeomPoint2 segment = b - a;
    const ZevGeomPoint2 toA = a - origin;
    // Neither vector is normalised, so this value grows with both lengths as well as with the sine
    // of the angle between them.
    const double turn = ZevGeomCross(direction, segment);
    if (std::fabs(turn) >= e) {
        // From origin + t * direction = a + u * segment, crossing with segment removes u and
        // crossing with direction removes t. Origin (0, 0), direction (1, 0), a (2, -1) and b (2,
        // 3) give turn 4, t = 8 / 4 = 2 and u = 1 / 4. Both values stay set when the range check
        // below answers false.
        t = ZevGeomCross(toA, segment) / turn;
        u = ZevGeomCross(toA, direction) / turn;
        single = true;
        return t >= 0.0 && u >= 0.0 && u <= 1.0;
    }
    // This quotient is the distance of the ray's origin from the segment's line. The divisor
    // cannot be zero because ends that nearly coincide have already been turned away.
    if (std::fabs(ZevGeomCross(toA, segment)) / segment.Length() >= e) {
        single = true;
        return false;
    }

    // On one line: where do the ends lie along the ray?
    const double atA = ZevGeomProjectionParameter(toA, direction);
    const double atB = ZevGeomProjectionParameter(b - origin, direction);
    // Ends within the tolerance of the origin count as at it, not behind it, so rounding cannot
    // turn a touching end into a miss.
    const bool aAtOrigin = std::fabs(atA) < e;
    const bool bAtOrigin = std::fabs(atB) < e;
    const bool aBehind = atA < 0.0 && !aAtOrigin;
    const bool bBehind = atB < 0.0 && !bAtOrigin;
    if (aBehind && bBehind)
        return false;
    if ((aAtOrigin && bBehind) || (bAtOrigin && aBehind)) {
        single = true;
        u = aAtOrigin ? 0.0 : 1.0;
        return true;
    }
    // The overlap begins at the nearer end, or at the origin when the ends lie on both sides of
    // it. With direction (1, 0) from (0, 0), a (-2, 0) and b (6, 0), t is 0 and u is 16 / 64 =
    // 0.25.
    t = std::max(0.0, std::min(atA, atB));
    u = ZevGeomProjectionParameter(origin + direction * t - a, segment);
    return true;
}

bool ZevGeomRayBoxOverlap(const ZevGeomPoint2& origin, const ZevGeomPoint2& direction, const ZevGeomBox2& box,
                          double t0, double t1)
{
    if (box.IsUnset())
        return true;
    double entry = -std::numeric_limits<double>::infinity();
    double exit = std::numeric_limits<double>::infinity();
    ClipRayToSlab(origin.x, direction.x, box.xmin, box.xmax, entry, exit);
    ClipRayToSlab(origin.y, direction.y, box.ymin, box.ymax, entry, exit);
    // Entry beyond exit means the ray leaves one slab before it enters the other.
    if (!(entry <= exit))
        return false;
    // The comparisons are strict, so a stretch that merely touches the entry or exit parameter
    // does not count.
    return t1 > entry && t0 < exit;
}

bool ZevGeomRangeOverlaps(float a, float b, float c, float d)
{
    const float low = std::min({a, b, c});
    const float high = std::max({a, b, c});
    // Touching counts as overlap: a range that starts exactly at d is accepted.
    return !(low > d || high < -d);
}

bool ZevGeomAxisOverlapsPoints(const ZevGeomPoint2f& a, const ZevGeomPoint2f& b, const ZevGeomPoint2f& axis,
                               const ZevGeomPoint2f& halfExtents)
{
    const float onA = ZevGeomDot(a, axis);
    const float onB = ZevGeomDot(b, axis);
    // The axis needs no unit length, since the projections and this radius scale with it alike.
    const float radius = std::fabs(axis.x) * halfExtents.x + std::fabs(axis.y) * halfExtents.y;
    return !(std::min(onA, onB) > radius || std::max(onA, onB) < -radius);
}

bool ZevGeomTriangleBoxOverlap(const ZevGeomPoint2f triangle[3], const ZevGeomPoint2f& centre,
                               const ZevGeomPoint2f& halfExtents)
{
    // The range tests assume a box centred at the origin, so the triangle is moved there first.
    const ZevGeomPoint2f corners[3] = {triangle[0] - centre, triangle[1] - centre, triangle[2] - centre};
    if (!ZevGeomRangeOverlaps(corners[0].x, corners[1].x, corners[2].x, halfExtents.x) ||
        !ZevGeomRangeOverlaps(corners[0].y, corners[1].y, corners[2].y, halfExtents.y))
        return false;
    for (int i = 0; i < 3; ++i) {
        // Both ends of an edge project alike on its normal; the opposite
        // corner gives the other end of the triangle's range.
        const ZevGeomPoint2f& from = corners[i];
        const ZevGeomPoint2f& opposite = corners[(i + 2) % 3];
        // Two equal corners give a zero normal, on which everything projects to 0, so that edge
        // can never separate the shapes.
        const ZevGeomPoint2f normal = (corners[(i + 1) % 3] - from).Perpendicular();
        if (!ZevGeomAxisOverlapsPoints(from, opposite, normal, halfExtents))
            return false;
    }
    return true;
}

int ZevGeomSegmentCylinderIntersection(const ZevGeomSegment3& segment, const ZevGeomLine3& axis, double radius,
                                       double parameters[2])
{
    if (!axis.direction.valid)
        return 0;
    // Move the axis onto the z axis; the surface is then x^2 + y^2 = r^2.
    ZevGeomAffine3 toAxis;
    toAxis.SetIdentity();
    toAxis.RotateBetween(axis.direction, ZevGeomDirection3(0.0, 0.0, 1.0));
    toAxis.Translate(-axis.origin);
    const ZevGeomSegment3 moved = toAxis.TransformSegment(segment);
    const ZevGeomPoint3& s = moved.start;
    const ZevGeomPoint3& v = moved.vector;
    // These are the coefficients of (s + t * v) put into x^2 + y^2 = r^2. Start (-2, 0, 0), vector
    // (4, 0, 0) and radius 1 give 16, -16 and 3, with roots 0.25 and 0.75.
    const int count = ZevGeomCircleLineRoots(v.x * v.x + v.y * v.y, 2.0 * (s.x * v.x + s.y * v.y),
                                             s.x * s.x + s.y * s.y - radius * radius, parameters);
    if (count != 2)
        return 0;
    // The parameters are not compared with [0, 1] here, so a caller that cares about the segment's
    // ends must check them.
    return std::fabs(parameters[1] - parameters[0]) < ZevGeomTolerance::Zero() ? 1 : 2;
}
