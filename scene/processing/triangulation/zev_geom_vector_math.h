#pragma once

// Arithmetic of the kernel's points and vectors: averages and weighted
// sums, distances, products, angles, rotation about an axis and the
// interpolation of directions. Pure functions; nothing allocates.

#include "scene/processing/triangulation/zev_geom_direction3.h"

// ---- products
inline double ZevGeomDot(const ZevGeomPoint3& a, const ZevGeomPoint3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double ZevGeomDot(const ZevGeomPoint2& a, const ZevGeomPoint2& b) { return a.x * b.x + a.y * b.y; }
inline float ZevGeomDot(const ZevGeomPoint2f& a, const ZevGeomPoint2f& b) { return a.x * b.x + a.y * b.y; }
// Directions convert to vectors, so any mix of the two is accepted.
inline ZevGeomPoint3 ZevGeomCross(const ZevGeomPoint3& a, const ZevGeomPoint3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline ZevGeomPoint3f ZevGeomCross(const ZevGeomPoint3f& a, const ZevGeomPoint3f& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The z of the 3D cross product of (a, 0) and (b, 0).
inline double ZevGeomCross(const ZevGeomPoint2& a, const ZevGeomPoint2& b) { return a.x * b.y - a.y * b.x; }

// (a . b) / |b|^2; 0 when |b| < 1e-12.
double ZevGeomProjectionParameter(const ZevGeomPoint3& a, const ZevGeomPoint3& b);
double ZevGeomProjectionParameter(const ZevGeomPoint2& a, const ZevGeomPoint2& b);

// ---- averages: (a + b) x 0.5
ZevGeomPoint3 ZevGeomMidpoint(const ZevGeomPoint3& a, const ZevGeomPoint3& b);
ZevGeomPoint2 ZevGeomMidpoint(const ZevGeomPoint2& a, const ZevGeomPoint2& b);
ZevGeomPoint3f ZevGeomMidpoint(const ZevGeomPoint3f& a, const ZevGeomPoint3f& b);
ZevGeomPoint2f ZevGeomMidpoint(const ZevGeomPoint2f& a, const ZevGeomPoint2f& b);
ZevGeomPoint4 ZevGeomMidpoint(const ZevGeomPoint4& a, const ZevGeomPoint4& b);

// wa a + wb b
ZevGeomPoint3 ZevGeomWeightedPair(const ZevGeomPoint3& a, double wa, const ZevGeomPoint3& b, double wb);
ZevGeomPoint2 ZevGeomWeightedPair(const ZevGeomPoint2& a, double wa, const ZevGeomPoint2& b, double wb);
ZevGeomPoint3f ZevGeomWeightedPair(const ZevGeomPoint3f& a, float wa, const ZevGeomPoint3f& b, float wb);
ZevGeomPoint2f ZevGeomWeightedPair(const ZevGeomPoint2f& a, float wa, const ZevGeomPoint2f& b, float wb);
ZevGeomPoint4 ZevGeomWeightedPair(const ZevGeomPoint4& a, double wa, const ZevGeomPoint4& b, double wb);

// w_0 p_0, then w_i p_i added in order; count >= 1.
ZevGeomPoint3 ZevGeomWeightedSum(const ZevGeomPoint3* points, const double* weights, int count);
ZevGeomPoint2 ZevGeomWeightedSum(const ZevGeomPoint2* points, const double* weights, int count);
ZevGeomPoint3f ZevGeomWeightedSum(const ZevGeomPoint3f* points, const float* weights, int count);
ZevGeomPoint2f ZevGeomWeightedSum(const ZevGeomPoint2f* points, const float* weights, int count);
ZevGeomPoint4 ZevGeomWeightedSum(const ZevGeomPoint4* points, const double* weights, int count);

// The points summed in order, times 1 / count; count >= 1.
ZevGeomPoint3 ZevGeomCentroid(const ZevGeomPoint3* points, int count);
ZevGeomPoint2 ZevGeomCentroid(const ZevGeomPoint2* points, int count);
ZevGeomPoint3f ZevGeomCentroid(const ZevGeomPoint3f* points, int count);
ZevGeomPoint2f ZevGeomCentroid(const ZevGeomPoint2f* points, int count);
ZevGeomPoint4 ZevGeomCentroid(const ZevGeomPoint4* points, int count);

// ---- distances
double ZevGeomDistance(const ZevGeomPoint3& a, const ZevGeomPoint3& b);
double ZevGeomDistance(const ZevGeomPoint2& a, const ZevGeomPoint2& b);
float ZevGeomDistance(const ZevGeomPoint3f& a, const ZevGeomPoint3f& b);
float ZevGeomDistance(const ZevGeomPoint2f& a, const ZevGeomPoint2f& b);
double ZevGeomSquaredDistance(const ZevGeomPoint3& a, const ZevGeomPoint3& b);
double ZevGeomSquaredDistance(const ZevGeomPoint2& a, const ZevGeomPoint2& b);
float ZevGeomSquaredDistance(const ZevGeomPoint3f& a, const ZevGeomPoint3f& b);
float ZevGeomSquaredDistance(const ZevGeomPoint2f& a, const ZevGeomPoint2f& b);

// ---- extremes
double ZevGeomMax3(double a, double b, double c);
double ZevGeomMax4(double a, double b, double c, double d);
double ZevGeomMin3(double a, double b, double c);
double ZevGeomMin4(double a, double b, double c, double d);

// ---- angles (radians)
double ZevGeomDegreesToRadians(double degrees);
double ZevGeomRadiansToDegrees(double radians);
// acos of the dot product, clamped to [-1, 1].
double ZevGeomAngleBetween(const ZevGeomDirection3& a, const ZevGeomDirection3& b);
// As above; false and pi/2 when either direction is invalid.
bool ZevGeomAngleBetweenChecked(const ZevGeomDirection3& a, const ZevGeomDirection3& b, double& angle);
// The angle that turns a onto b counter-clockwise about the axis (their
// parts across the axis), in [-pi, pi], or [0, 2 pi) with positiveOnly; 0
// for an invalid axis.
double ZevGeomSignedAngle(const ZevGeomPoint3& a, const ZevGeomPoint3& b, const ZevGeomDirection3& axis,
                          bool positiveOnly);
// Both valid and |a . b| >= tolerance (a cosine, such as
// ZevGeomTolerance::AngularCosine()).
bool ZevGeomAreParallel(const ZevGeomDirection3& a, const ZevGeomDirection3& b, double tolerance);
// Both valid and |a . b| <= tolerance.
bool ZevGeomArePerpendicular(const ZevGeomDirection3& a, const ZevGeomDirection3& b, double tolerance);

// ---- rotation and interpolation
// A vector perpendicular to n, not normalised; null only for a null n.
ZevGeomPoint3 ZevGeomAnyPerpendicular(const ZevGeomPoint3& n);
// The point or vector turned about an axis through the coordinate origin
// (counter-clockwise seen from the axis tip); an invalid axis changes
// nothing.
ZevGeomPoint3 ZevGeomRotateAboutAxis(const ZevGeomPoint3& point, const ZevGeomDirection3& axis, double angle);
// The direction a fraction of the way from a to b along the great circle;
// a when either is invalid or they coincide.
ZevGeomDirection3 ZevGeomInterpolateDirection(const ZevGeomDirection3& a, const ZevGeomDirection3& b,
                                              double fraction);
// The directions interpolated, the length blended linearly.
ZevGeomPoint3 ZevGeomInterpolateVector(const ZevGeomPoint3& a, const ZevGeomPoint3& b, double fraction);
