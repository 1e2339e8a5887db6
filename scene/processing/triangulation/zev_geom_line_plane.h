#pragma once

// Infinite lines and planes of the triangulation kernel. Both are an
// origin and a direction (the plane's normal); the plane's offset is
// -(normal . origin). Exact comparisons cover the origin and the three
// direction components, not the valid flag.

#include "scene/processing/triangulation/zev_geom_direction3.h"

struct ZevGeomLine3 {
    ZevGeomPoint3 origin;
    ZevGeomDirection3 direction;

    ZevGeomLine3() = default;
    // The direction is normalised.
    ZevGeomLine3(const ZevGeomPoint3& originValue, const ZevGeomDirection3& directionValue);
    // Origin a, direction the normalised b - a (invalid when a = b).
    static ZevGeomLine3 Through(const ZevGeomPoint3& a, const ZevGeomPoint3& b);
    // The normalising copy: origin copied, direction normalised again.
    void MakeNormalized(const ZevGeomLine3& other);

    ZevGeomPoint3 PointAt(double t) const { return origin + direction.ToPoint() * t; }
    // A normalised copy of the direction.
    ZevGeomDirection3 GetDirection() const { return ZevGeomDirection3(direction.ToPoint()); }
    bool IsValid() const { return direction.valid; }
    // Both directions valid and parallel within the angular tolerance
    // (opposite ones too), and this origin within 1e-12 of the other line.
    bool Coincides(const ZevGeomLine3& other) const;
    // Direction negated, validity kept.
    ZevGeomLine3 Reversed() const;
};

bool operator==(const ZevGeomLine3& a, const ZevGeomLine3& b);
inline bool operator!=(const ZevGeomLine3& a, const ZevGeomLine3& b) { return !(a == b); }
// The origin moved by plus or minus a vector.
ZevGeomLine3 operator+(const ZevGeomLine3& line, const ZevGeomPoint3& offset);
ZevGeomLine3 operator-(const ZevGeomLine3& line, const ZevGeomPoint3& offset);

struct ZevGeomPlane3 {
    ZevGeomPoint3 origin;
    ZevGeomDirection3 normal;

    ZevGeomPlane3() = default;
    // The normal is normalised.
    ZevGeomPlane3(const ZevGeomPoint3& originValue, const ZevGeomDirection3& normalValue);
    // Origin a, normal the normalised (b - a) x (c - a).
    static ZevGeomPlane3 Through(const ZevGeomPoint3& a, const ZevGeomPoint3& b, const ZevGeomPoint3& c);
    // Normal the normalised u x v.
    static ZevGeomPlane3 FromVectors(const ZevGeomPoint3& originValue, const ZevGeomPoint3& u, const ZevGeomPoint3& v);

    // The d of n . x + d = 0.
    double Offset() const;
    // (p - origin) . normal.
    double SignedDistance(const ZevGeomPoint3& point) const;
    double Distance(const ZevGeomPoint3& point) const;
    // Signed distance >= -tolerance.
    bool IsNotBelow(const ZevGeomPoint3& point, double tolerance) const;
    // Both normals valid and parallel within the angular tolerance, and
    // this origin closer than 1e-12 to the other plane.
    bool Coincides(const ZevGeomPlane3& other) const;
    // Normal negated, validity kept.
    ZevGeomPlane3 Reversed() const;
};

bool operator==(const ZevGeomPlane3& a, const ZevGeomPlane3& b);
inline bool operator!=(const ZevGeomPlane3& a, const ZevGeomPlane3& b) { return !(a == b); }
ZevGeomPlane3 operator+(const ZevGeomPlane3& plane, const ZevGeomPoint3& offset);
ZevGeomPlane3 operator-(const ZevGeomPlane3& plane, const ZevGeomPoint3& offset);
