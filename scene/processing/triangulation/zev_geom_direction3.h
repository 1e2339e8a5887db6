#pragma once

// A normalised 3D direction with a validity flag. Made from components, a
// vector or another direction, it is normalised at once: unit length and
// valid when the squared length exceeds 1e-24, otherwise all zero and
// invalid. A plain copy keeps the fields as they are; Make(direction) is
// the normalising copy.

#include "scene/processing/triangulation/zev_geom_point3.h"

struct ZevGeomDirection3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    bool valid = false;

    // All zero and invalid.
    ZevGeomDirection3() = default;
    ZevGeomDirection3(double xValue, double yValue, double zValue) { Make(xValue, yValue, zValue); }
    explicit ZevGeomDirection3(const ZevGeomPoint3& vector) { Make(vector); }

    void Make(double xValue, double yValue, double zValue);
    void Make(const ZevGeomPoint3& vector) { Make(vector.x, vector.y, vector.z); }
    void Make(const ZevGeomDirection3& direction) { Make(direction.x, direction.y, direction.z); }
    // In place; answers the new valid flag.
    bool Normalize();

    bool IsValid() const { return valid; }
    ZevGeomPoint3 ToPoint() const { return {x, y, z}; }
    // A direction serves wherever a vector is read.
    operator ZevGeomPoint3() const { return ToPoint(); }
    // Components negated, validity kept.
    ZevGeomDirection3 Reversed() const;
};

// The components only, not the flag.
inline bool operator==(const ZevGeomDirection3& a, const ZevGeomDirection3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline bool operator!=(const ZevGeomDirection3& a, const ZevGeomDirection3& b) { return !(a == b); }

// The normalisation rule of directions on three components: true with unit
// length, or false with all three set to 0. Non-finite components are
// invalid; finite ones whose squares overflow are scaled first.
bool ZevGeomNormalizeComponents(double& x, double& y, double& z);
