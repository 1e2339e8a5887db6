#pragma once

// A plane with two in-plane axes u and v (not necessarily of unit length):
// frame coordinates (s, t) stand for origin + s u + t v.

#include "scene/processing/triangulation/zev_geom_direction3.h"

struct ZevGeomFrame3 {
    ZevGeomPoint3 origin;
    ZevGeomDirection3 normal;
    ZevGeomPoint3 u;
    ZevGeomPoint3 v;

    ZevGeomFrame3() = default;
    // The fields copied, then Orthogonalize(rescale).
    ZevGeomFrame3(const ZevGeomPoint3& originValue, const ZevGeomDirection3& normalValue, const ZevGeomPoint3& uValue,
                  const ZevGeomPoint3& vValue, bool rescale);
    // Origin o, u = a - o, normal the normalised u x (b - o), v the part of
    // b - o perpendicular to u in the plane, as long as u.
    static ZevGeomFrame3 Through(const ZevGeomPoint3& o, const ZevGeomPoint3& a, const ZevGeomPoint3& b);

    // v becomes its component along the normalised normal x u; with
    // rescale it then takes the length of u (a null v stays null).
    void Orthogonalize(bool rescale);
    // Normal the normalised u x v, u and v as given, then Orthogonalize.
    void Make(const ZevGeomPoint3& originValue, const ZevGeomPoint3& uValue, const ZevGeomPoint3& vValue,
              bool rescale);

    ZevGeomPoint3 PointAt(double s, double t) const { return origin + u * s + v * t; }
    ZevGeomPoint3 PointAt(const ZevGeomPoint2& coordinates) const { return PointAt(coordinates.x, coordinates.y); }
    const ZevGeomDirection3& GetNormal() const { return normal; }
    // Both normals valid and parallel within the angular tolerance, and
    // origins, u axes and v axes each within 1e-12.
    bool IsWithin(const ZevGeomFrame3& other) const;
    // Normal and u negated; origin and v kept.
    ZevGeomFrame3 Reversed() const;
};

// Origin, normal components, u and v; not the valid flag.
bool operator==(const ZevGeomFrame3& a, const ZevGeomFrame3& b);
inline bool operator!=(const ZevGeomFrame3& a, const ZevGeomFrame3& b) { return !(a == b); }
// The origin moved by plus or minus a vector.
ZevGeomFrame3 operator+(const ZevGeomFrame3& frame, const ZevGeomPoint3& offset);
ZevGeomFrame3 operator-(const ZevGeomFrame3& frame, const ZevGeomPoint3& offset);
