/*
 * Supplies the kernel's shared arithmetic on points and directions: projection parameters,
 * averages, distances, extremes, angles, rotation and interpolation. The averages are written once
 * in a private template, and the public overloads only choose the point type and its precision.
 * Vector interpolation calls direction interpolation, which finds an axis and an angle and hands
 * them to the rotation. Angles are in radians except in the two conversion functions. The
 * functions keep no state, and the array versions read the caller's arrays without changing them.
 */
#include "scene/processing/triangulation/zev_geom_vector_math.h"

#include "scene/processing/triangulation/zev_geom_tolerance.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kGeomPi = 3.14159265358979323846;
constexpr double kGeomHalfPi = 1.5707963267948966;
constexpr double kGeomTwoPi = 6.283185307179586;
constexpr double kGeomDegreesPerRadian = 57.29577951308232;

// The averaging families once for every point type; Scalar is the point's
// own precision.
template <typename Point, typename Scalar>
struct PointAverages {
    static Point Midpoint(const Point& a, const Point& b) { return (a + b) * Scalar(0.5); }

    static Point WeightedPair(const Point& a, Scalar wa, const Point& b, Scalar wb) { return a * wa + b * wb; }

    static Point WeightedSum(const Point* points, const Scalar* weights, int count)
    {
        // The first point is read before the loop, so count must be at least 1. The weights are
        // not divided by their sum, so the result is a weighted mean only when they add up to 1.
        Point sum = points[0] * weights[0];
        for (int i = 1; i < count; ++i)
            sum = sum + points[i] * weights[i];
        return sum;
    }

    static Point Centroid(const Point* points, int count)
    {
        Point sum = points[0];
        for (int i = 1; i < count; ++i)
            sum = sum + points[i];
        // The sum is scaled once at the end, in the point's own precision. As the first point is
        // read unconditionally, an empty array is not allowed.
        return sum * (Scalar(1) / static_cast<Scalar>(count));
    }
};

using Point3Averages = PointAverages<ZevGeomPoint3, double>;
using Point2Averages = PointAverages<ZevGeomPoint2, double>;
using Point3fAverages = PointAverages<ZevGeomPoint3f, float>;
using Point2fAverages = PointAverages<ZevGeomPoint2f, float>;
using Point4Averages = PointAverages<ZevGeomPoint4, double>;

// Rounding can push the dot product of two unit vectors slightly past 1 or -1, where acos would
// return NaN. The clamp turns such values into exactly 0 or pi.
double ClampedAcos(double cosine) { return std::acos(std::clamp(cosine, -1.0, 1.0)); }

} // namespace

double ZevGeomProjectionParameter(const ZevGeomPoint3& a, const ZevGeomPoint3& b)
{
    const double squared = b.SquaredLength();
    // The length is compared, not its square, because the tolerance is a length. The negated form
    // sends a NaN length to 0 as well, and the check keeps the division below away from zero.
    if (!(std::sqrt(squared) >= ZevGeomTolerance::Zero()))
        return 0.0;
    // The result counts in multiples of b: a = (3, 4, 0) and b = (2, 0, 0) give 6 / 4 = 1.5,
    // though a reaches 3 units along b.
    return ZevGeomDot(a, b) / squared;
}

double ZevGeomProjectionParameter(const ZevGeomPoint2& a, const ZevGeomPoint2& b)
{
    const double squared = b.SquaredLength();
    // The same cut-off as in 3D, so segments and frame axes of either dimension treat a vanishing
    // vector alike.
    if (!(std::sqrt(squared) >= ZevGeomTolerance::Zero()))
        return 0.0;
    return ZevGeomDot(a, b) / squared;
}

// ---- averages

ZevGeomPoint3 ZevGeomMidpoint(const ZevGeomPoint3& a, const ZevGeomPoint3& b) { return Point3Averages::Midpoint(a, b); }
ZevGeomPoint2 ZevGeomMidpoint(const ZevGeomPoint2& a, const ZevGeomPoint2& b) { return Point2Averages::Midpoint(a, b); }
ZevGeomPoint3f ZevGeomMidpoint(const ZevGeomPoint3f& a, const ZevGeomPoint3f& b)
{
    return Point3fAverages::Midpoint(a, b);
}
ZevGeomPoint2f ZevGeomMidpoint(const ZevGeomPoint2f& a, const ZevGeomPoint2f& b)
{
    return Point2fAverages::Midpoint(a, b);
}
ZevGeomPoint4 ZevGeomMidpoint(const ZevGeomPoint4& a, const ZevGeomPoint4& b) { return Point4Averages::Midpoint(a, b); }

// The weights are applied as given; 1 - t and t make this a linear interpolation from a to b.
ZevGeomPoint3 ZevGeomWeightedPair(const ZevGeomPoint3& a, double wa, const ZevGeomPoint3& b, double wb)
{
    return Point3Averages::WeightedPair(a, wa, b, wb);
}
ZevGeomPoint2 ZevGeomWeightedPair(const ZevGeomPoint2& a, double wa, const ZevGeomPoint2& b, double wb)
{
    return Point2Averages::WeightedPair(a, wa, b, wb);
}
ZevGeomPoint3f ZevGeomWeightedPair(const ZevGeomPoint3f& a, float wa, const ZevGeomPoint3f& b, float wb)
{
    return Point3fAverages::WeightedPair(a, wa, b, wb);
}
ZevGeomPoint2f ZevGeomWeightedPair(const ZevGeomPoint2f& a, float wa, const ZevGeomPoint2f& b, float wb)
{
    return Point2fAverages::WeightedPair(a, wa, b, wb);
}
ZevGeomPoint4 ZevGeomWeightedPair(const ZevGeomPoint4& a, double wa, const ZevGeomPoint4& b, double wb)
{
    return Point4Averages::WeightedPair(a, wa, b, wb);
}

ZevGeomPoint3 ZevGeomWeightedSum(const ZevGeomPoint3* points, const double* weights, int count)
{
    return Point3Averages::WeightedSum(points, weights, count);
}
ZevGeomPoint2 ZevGeomWeightedSum(const ZevGeomPoint2* points, const double* weights, int count)
{
    return Point2Averages::WeightedSum(points, weights, count);
}
ZevGeomPoint3f ZevGeomWeightedSum(const ZevGeomPoint3f* points, const float* weights, int count)
{
    return Point3fAverages::WeightedSum(points, weights, count);
}
ZevGeomPoint2f ZevGeomWeightedSum(const ZevGeomPoint2f* points, const float* weights, int count)
{
    return Point2fAverages::WeightedSum(points, weights, count);
}
ZevGeomPoint4 ZevGeomWeightedSum(const ZevGeomPoint4* points, const double* weights, int count)
{
    return Point4Averages::WeightedSum(points, weights, count);
}

ZevGeomPoint3 ZevGeomCentroid(const ZevGeomPoint3* points, int count)
{
    return Point3Averages::Centroid(points, count);
}
ZevGeomPoint2 ZevGeomCentroid(const ZevGeomPoint2* points, int count)
{
    return Point2Averages::Centroid(points, count);
}
ZevGeomPoint3f ZevGeomCentroid(const ZevGeomPoint3f* points, int count)
{
    return Point3fAverages::Centroid(points, count);
}
ZevGeomPoint2f ZevGeomCentroid(const ZevGeomPoint2f* points, int count)
{
    return Point2fAverages::Centroid(points, count);
}
ZevGeomPoint4 ZevGeomCentroid(const ZevGeomPoint4* points, int count)
{
    return Point4Averages::Centroid(points, count);
}

// ---- distances

double ZevGeomDistance(const ZevGeomPoint3& a, const ZevGeomPoint3& b) { return (a - b).Length(); }
double ZevGeomDistance(const ZevGeomPoint2& a, const ZevGeomPoint2& b) { return (a - b).Length(); }
float ZevGeomDistance(const ZevGeomPoint3f& a, const ZevGeomPoint3f& b) { return (a - b).Length(); }
float ZevGeomDistance(const ZevGeomPoint2f& a, const ZevGeomPoint2f& b) { return (a - b).Length(); }
// The squared forms skip the square root, which is enough for comparing distances with each other
// or with a squared limit.
double ZevGeomSquaredDistance(const ZevGeomPoint3& a, const ZevGeomPoint3& b) { return (a - b).SquaredLength(); }
double ZevGeomSquaredDistance(const ZevGeomPoint2& a, const ZevGeomPoint2& b) { return (a - b).SquaredLength(); }
float ZevGeomSquaredDistance(const ZevGeomPoint3f& a, const ZevGeomPoint3f& b) { return (a - b).SquaredLength(); }
float ZevGeomSquaredDistance(const ZevGeomPoint2f& a, const ZevGeomPoint2f& b) { return (a - b).SquaredLength(); }

// ---- extremes

double ZevGeomMax3(double a, double b, double c) { return std::max(std::max(a, b), c); }
double ZevGeomMax4(double a, double b, double c, double d) { return std::max(ZevGeomMax3(a, b, c), d); }
double ZevGeomMin3(double a, double b, double c) { return std::min(std::min(a, b), c); }
double ZevGeomMin4(double a, double b, double c, double d) { return std::min(ZevGeomMin3(a, b, c), d); }

// ---- angles

double ZevGeomDegreesToRadians(double degrees) { return degrees * kGeomPi / 180.0; }
double ZevGeomRadiansToDegrees(double radians) { return radians * kGeomDegreesPerRadian; }

double ZevGeomAngleBetween(const ZevGeomDirection3& a, const ZevGeomDirection3& b)
{
    // The answer lies in [0, pi] and carries no sense of rotation. The valid flags are not looked
    // at here; ZevGeomAngleBetweenChecked does that first.
    return ClampedAcos(ZevGeomDot(a, b));
}

bool ZevGeomAngleBetweenChecked(const ZevGeomDirection3& a, const ZevGeomDirection3& b, double& angle)
{
    if (!a.valid || !b.valid) {
        // The angle is written on failure too, so a caller that ignores the answer still reads a
        // defined value, a right angle.
        angle = kGeomHalfPi;
        return false;
    }
    angle = ZevGeomAngleBetween(a, b);
    return true;
}

double ZevGeomSignedAngle(const ZevGeomPoint3& a, const ZevGeomPoint3& b, const ZevGeomDirection3& axis,
                          bool positiveOnly)
{
    if (!axis.valid)
        return 0.0;
    // Measured between the parts of a and b across the axis: the triple
    // product gives the sine part, the dot product of those parts the
    // cosine part.
    const double sine = ZevGeomDot(axis, ZevGeomCross(a, b));
    // Subtracting the product of the two axis components leaves the dot product of the parts
    // across the axis, which relies on the axis having unit length.
    const double cosine = ZevGeomDot(a, b) - ZevGeomDot(a, axis) * ZevGeomDot(b, axis);
    // Sine and cosine part carry the same factor, the product of the two across lengths, so a and
    // b need no normalising. For a = (1, 0, 0), b = (0, 1, 0) and the z axis they are 1 and 0,
    // giving pi / 2; swapping a and b gives -pi / 2.
    const double angle = std::atan2(sine, cosine);
    // Negative angles move up by a full turn, so -pi / 2 becomes 3 pi / 2 and the range runs from
    // 0 to 2 pi.
    if (positiveOnly && angle < 0.0)
        return angle + kGeomTwoPi;
    return angle;
}

bool ZevGeomAreParallel(const ZevGeomDirection3& a, const ZevGeomDirection3& b, double tolerance)
{
    // The tolerance is a cosine near 1, such as ZevGeomTolerance::AngularCosine, and a larger
    // value is stricter. The absolute value makes opposite directions count as parallel.
    return a.valid && b.valid && std::fabs(ZevGeomDot(a, b)) >= tolerance;
}

bool ZevGeomArePerpendicular(const ZevGeomDirection3& a, const ZevGeomDirection3& b, double tolerance)
{
    // Here the tolerance is a cosine near 0 and a smaller value is stricter, so it cannot be
    // shared with the parallel test.
    return a.valid && b.valid && std::fabs(ZevGeomDot(a, b)) <= tolerance;
}

// ---- rotation and interpolation

ZevGeomPoint3 ZevGeomAnyPerpendicular(const ZevGeomPoint3& n)
{
    // The cyclic permutation is never parallel to n unless all three
    // components are equal; negating one component breaks that case.
    ZevGeomPoint3 w(n.z, n.x, n.y);
    // The condition holds when all three components have the same sign, which covers the equal
    // case without comparing doubles. Flipping one component then gives w mixed signs, so it
    // cannot be parallel to n: (1, 1, 1) gives w = (-1, 1, 1) and the result (0, 2, -2).
    if (n.x * n.y > 0.0 && n.z * n.y > 0.0)
        w.x = -w.x;
    // The result is not normalised, and a zero n gives a zero vector. Callers that need a unit
    // axis must normalise it, as ZevGeomInterpolateDirection does through Make.
    return ZevGeomCross(w, n);
}

ZevGeomPoint3 ZevGeomRotateAboutAxis(const ZevGeomPoint3& point, const ZevGeomDirection3& axis, double angle)
{
    if (!axis.valid)
        return point;
    // Only the part across the axis turns; the part along it is kept. The cross product below is
    // the across part turned by a quarter, with the same length because the axis is a unit vector.
    // Turning (1, 0, 2) by pi / 2 about z keeps (0, 0, 2) and takes (1, 0, 0) to (0, 1, 0), giving
    // (0, 1, 2).
    const ZevGeomPoint3 along = axis.ToPoint() * ZevGeomDot(point, axis);
    const ZevGeomPoint3 across = point - along;
    return along + across * std::cos(angle) + ZevGeomCross(axis, across) * std::sin(angle);
}

ZevGeomDirection3 ZevGeomInterpolateDirection(const ZevGeomDirection3& a, const ZevGeomDirection3& b,
                                              double fraction)
{
    if (!a.valid || !b.valid)
        return a;
    // The cross product vanishes for equal and for opposite directions alike, so an invalid axis
    // alone cannot tell them apart; the angle does that below.
    ZevGeomDirection3 axis(ZevGeomCross(a, b));
    const double angle = ClampedAcos(ZevGeomDot(a, b));
    if (!axis.valid) {
        // Nearly equal directions need no turn, so a serves for every fraction.
        if (!(angle > kGeomHalfPi))
            return a;
        // Opposite directions: any perpendicular serves as the axis.
        axis.Make(ZevGeomAnyPerpendicular(a));
    }
    // Turning by a share of the angle gives even angular steps: fraction 0 gives a and 1 gives b,
    // and values outside that range turn further along the same circle. From (1, 0, 0) to (-1, 0,
    // 0) the chosen axis is (0, 0, -1), so one half gives (0, -1, 0).
    return ZevGeomDirection3(ZevGeomRotateAboutAxis(a, axis, fraction * angle));
}

ZevGeomPoint3 ZevGeomInterpolateVector(const ZevGeomPoint3& a, const ZevGeomPoint3& b, double fraction)
{
    const ZevGeomDirection3 direction =
        ZevGeomInterpolateDirection(ZevGeomDirection3(a), ZevGeomDirection3(b), fraction);
    // Direction and length are interpolated separately, so the length does not dip midway as it
    // would on the straight chord. From (2, 0, 0) to (0, 4, 0), one half gives length 3 at 45
    // degrees, while plain averaging gives (1, 2, 0) with length about 2.24. If b is too short to
    // have a direction, a's direction is kept.
    return direction.ToPoint() * ((1.0 - fraction) * a.Length() + fraction * b.Length());
}
