/*
 * Builds, compares and moves infinite lines and planes, each held as an anchor point and a
 * direction. The constructors normalise the direction, and the distance functions rely on that
 * unit length. A degenerate construction is not reported at once but leaves an invalid direction
 * for later tests to notice. Reversing and moving go through templates shared by both types.
 */
#include "scene/processing/triangulation/zev_geom_line_plane.h"

#include "scene/processing/triangulation/zev_geom_anchored_moves.h"
#include "scene/processing/triangulation/zev_geom_projections.h"
#include "scene/processing/triangulation/zev_geom_tolerance.h"
#include "scene/processing/triangulation/zev_geom_vector_math.h"

#include <cmath>

namespace {

// Lines and planes share their layout: an origin and a direction.
bool SameOriginAndDirection(const ZevGeomPoint3& origin, const ZevGeomDirection3& direction,
                            const ZevGeomPoint3& otherOrigin, const ZevGeomDirection3& otherDirection)
{
    return origin == otherOrigin && direction == otherDirection;
}

bool DirectionsParallel(const ZevGeomDirection3& a, const ZevGeomDirection3& b)
{
    // Takes the cosine limit, not the sine one; opposite directions count as parallel too.
    return ZevGeomAreParallel(a, b, ZevGeomTolerance::AngularCosine());
}

} // namespace

// ---- lines

ZevGeomLine3::ZevGeomLine3(const ZevGeomPoint3& originValue, const ZevGeomDirection3& directionValue)
    : origin(originValue)
{
    direction.Make(directionValue);
}

ZevGeomLine3 ZevGeomLine3::Through(const ZevGeomPoint3& a, const ZevGeomPoint3& b)
{
    // Normalising drops the length of b - a, so parameters on this line are distances from a and
    // not fractions of a-b.
    return ZevGeomLine3(a, ZevGeomDirection3(b - a));
}

void ZevGeomLine3::MakeNormalized(const ZevGeomLine3& other)
{
    origin = other.origin;
    direction.Make(other.direction);
}

bool ZevGeomLine3::Coincides(const ZevGeomLine3& other) const
{
    // Once the directions are parallel, one point near the other line is enough; the distance is
    // not computed otherwise.
    return DirectionsParallel(direction, other.direction) &&
           ZevGeomPointLineDistance(origin, other) < ZevGeomTolerance::Zero();
}

ZevGeomLine3 ZevGeomLine3::Reversed() const
{
    return ZevGeomReversedDirection<ZevGeomLine3, &ZevGeomLine3::direction>(*this);
}

bool operator==(const ZevGeomLine3& a, const ZevGeomLine3& b)
{
    return SameOriginAndDirection(a.origin, a.direction, b.origin, b.direction);
}

ZevGeomLine3 operator+(const ZevGeomLine3& line, const ZevGeomPoint3& offset)
{
    return ZevGeomMovedAnchor<ZevGeomLine3, &ZevGeomLine3::origin>(line, offset);
}

ZevGeomLine3 operator-(const ZevGeomLine3& line, const ZevGeomPoint3& offset) { return line + -offset; }

// ---- planes

ZevGeomPlane3::ZevGeomPlane3(const ZevGeomPoint3& originValue, const ZevGeomDirection3& normalValue)
    : origin(originValue)
{
    normal.Make(normalValue);
}

ZevGeomPlane3 ZevGeomPlane3::Through(const ZevGeomPoint3& a, const ZevGeomPoint3& b, const ZevGeomPoint3& c)
{
    // The order of the points sets the side the normal faces: (0, 0, 0), (1, 0, 0), (0, 1, 0) give
    // (0, 0, 1), and swapping the last two flips it. Collinear points give no valid normal.
    return FromVectors(a, b - a, c - a);
}

ZevGeomPlane3 ZevGeomPlane3::FromVectors(const ZevGeomPoint3& originValue, const ZevGeomPoint3& u,
                                         const ZevGeomPoint3& v)
{
    return ZevGeomPlane3(originValue, ZevGeomDirection3(ZevGeomCross(u, v)));
}

// For the normal (0, 0, 1) and an origin at height 2 this is -2.
double ZevGeomPlane3::Offset() const { return -ZevGeomDot(normal, origin); }

// Positive on the side the normal points to. It is a true distance only while the normal has unit
// length.
double ZevGeomPlane3::SignedDistance(const ZevGeomPoint3& point) const { return ZevGeomDot(point - origin, normal); }

double ZevGeomPlane3::Distance(const ZevGeomPoint3& point) const { return std::fabs(SignedDistance(point)); }

bool ZevGeomPlane3::IsNotBelow(const ZevGeomPoint3& point, double tolerance) const
{
    // With a tolerance of 0.1 a point 0.05 under the plane still passes, while a NaN distance
    // fails.
    return SignedDistance(point) >= -tolerance;
}

bool ZevGeomPlane3::Coincides(const ZevGeomPlane3& other) const
{
    return DirectionsParallel(normal, other.normal) && other.Distance(origin) < ZevGeomTolerance::Zero();
}

ZevGeomPlane3 ZevGeomPlane3::Reversed() const
{
    return ZevGeomReversedDirection<ZevGeomPlane3, &ZevGeomPlane3::normal>(*this);
}

bool operator==(const ZevGeomPlane3& a, const ZevGeomPlane3& b)
{
    return SameOriginAndDirection(a.origin, a.normal, b.origin, b.normal);
}

ZevGeomPlane3 operator+(const ZevGeomPlane3& plane, const ZevGeomPoint3& offset)
{
    return ZevGeomMovedAnchor<ZevGeomPlane3, &ZevGeomPlane3::origin>(plane, offset);
}

ZevGeomPlane3 operator-(const ZevGeomPlane3& plane, const ZevGeomPoint3& offset) { return plane + -offset; }
