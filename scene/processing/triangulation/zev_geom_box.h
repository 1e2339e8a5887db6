#pragma once

// Axis-aligned boxes of the triangulation kernel. xmin > xmax is the unset
// state, made as (1, 1, 0, 0) in 2D and (1, 1, 1, 0, 0, 0) in 3D: it
// stands for "everything" (it contains and overlaps all, extending it
// changes nothing, distances to it are 0, its sizes are -1). A box becomes
// set when made from a point, so a bounding box starts at its first point
// and is extended by the others. A point on the border is inside.

#include "scene/processing/triangulation/zev_geom_point3.h"

struct ZevGeomBox2 {
    double xmin = 1.0;
    double ymin = 1.0;
    double xmax = 0.0;
    double ymax = 0.0;

    // Unset.
    ZevGeomBox2() = default;
    constexpr ZevGeomBox2(double xminValue, double yminValue, double xmaxValue, double ymaxValue)
        : xmin(xminValue), ymin(yminValue), xmax(xmaxValue), ymax(ymaxValue)
    {
    }
    // Min = max = the point.
    static ZevGeomBox2 AtPoint(double x, double y) { return {x, y, x, y}; }
    static ZevGeomBox2 AtPoint(const ZevGeomPoint2& point) { return AtPoint(point.x, point.y); }
    static ZevGeomBox2 AtPoint(const ZevGeomPoint2f& point) { return AtPoint(point.x, point.y); }
    static ZevGeomBox2 FromCorners(const ZevGeomPoint2& min, const ZevGeomPoint2& max)
    {
        return {min.x, min.y, max.x, max.y};
    }
    // The box of a extended by b.
    static ZevGeomBox2 FromPoints(const ZevGeomPoint2& a, const ZevGeomPoint2& b);

    bool IsUnset() const { return xmin > xmax; }
    ZevGeomPoint2 Centre() const { return {(xmin + xmax) / 2.0, (ymin + ymax) / 2.0}; }
    ZevGeomPoint2 Min() const { return {xmin, ymin}; }
    ZevGeomPoint2 Max() const { return {xmax, ymax}; }
    // Max - min per coordinate; -1 each when unset.
    ZevGeomPoint2 Size() const;
    // -1 when unset.
    double Area() const;

    // Unset stays unset.
    void Extend(double x, double y);
    void Extend(const ZevGeomPoint2& point) { Extend(point.x, point.y); }
    void Extend(const ZevGeomPoint2f& point) { Extend(point.x, point.y); }
    // An unset other makes this unset; an unset this stays unset.
    void Union(const ZevGeomBox2& other);
    // An unset other changes nothing; an unset this becomes the other. The
    // result may be unset.
    void Intersect(const ZevGeomBox2& other);

    bool Contains(const ZevGeomPoint2& point, double tolerance = 0.0) const;
    bool Contains(const ZevGeomBox2& other, double tolerance = 0.0) const;
    bool Overlaps(const ZevGeomBox2& other, double tolerance = 0.0) const;
    // Length of the per-coordinate gaps; 0 inside or when unset.
    double Distance(const ZevGeomPoint2& point) const;
    double Distance(const ZevGeomBox2& other) const;
    // Both corners within the tolerance.
    bool IsWithin(const ZevGeomBox2& other, double tolerance) const
    {
        return Min().IsWithin(other.Min(), tolerance) && Max().IsWithin(other.Max(), tolerance);
    }
};

inline bool operator==(const ZevGeomBox2& a, const ZevGeomBox2& b)
{
    return a.xmin == b.xmin && a.ymin == b.ymin && a.xmax == b.xmax && a.ymax == b.ymax;
}
inline bool operator!=(const ZevGeomBox2& a, const ZevGeomBox2& b) { return !(a == b); }

struct ZevGeomBox3 {
    double xmin = 1.0;
    double ymin = 1.0;
    double zmin = 1.0;
    double xmax = 0.0;
    double ymax = 0.0;
    double zmax = 0.0;

    // Unset.
    ZevGeomBox3() = default;
    constexpr ZevGeomBox3(double xminValue, double yminValue, double zminValue, double xmaxValue, double ymaxValue,
                          double zmaxValue)
        : xmin(xminValue), ymin(yminValue), zmin(zminValue), xmax(xmaxValue), ymax(ymaxValue), zmax(zmaxValue)
    {
    }
    static ZevGeomBox3 AtPoint(double x, double y, double z) { return {x, y, z, x, y, z}; }
    static ZevGeomBox3 AtPoint(const ZevGeomPoint3& point) { return AtPoint(point.x, point.y, point.z); }
    static ZevGeomBox3 AtPoint(const ZevGeomPoint3f& point) { return AtPoint(point.x, point.y, point.z); }
    static ZevGeomBox3 FromCorners(const ZevGeomPoint3& min, const ZevGeomPoint3& max)
    {
        return {min.x, min.y, min.z, max.x, max.y, max.z};
    }
    static ZevGeomBox3 FromPoints(const ZevGeomPoint3& a, const ZevGeomPoint3& b);

    bool IsUnset() const { return xmin > xmax; }
    ZevGeomPoint3 Centre() const { return {(xmin + xmax) / 2.0, (ymin + ymax) / 2.0, (zmin + zmax) / 2.0}; }
    ZevGeomPoint3 Min() const { return {xmin, ymin, zmin}; }
    ZevGeomPoint3 Max() const { return {xmax, ymax, zmax}; }
    ZevGeomPoint3 Size() const;
    double Volume() const;

    void Extend(double x, double y, double z);
    void Extend(const ZevGeomPoint3& point) { Extend(point.x, point.y, point.z); }
    void Extend(const ZevGeomPoint3f& point) { Extend(point.x, point.y, point.z); }
    void Union(const ZevGeomBox3& other);
    void Intersect(const ZevGeomBox3& other);

    bool Contains(const ZevGeomPoint3& point, double tolerance = 0.0) const;
    bool Contains(const ZevGeomBox3& other, double tolerance = 0.0) const;
    bool Overlaps(const ZevGeomBox3& other, double tolerance = 0.0) const;
    double Distance(const ZevGeomPoint3& point) const;
    double Distance(const ZevGeomBox3& other) const;
    bool IsWithin(const ZevGeomBox3& other, double tolerance) const
    {
        return Min().IsWithin(other.Min(), tolerance) && Max().IsWithin(other.Max(), tolerance);
    }
};

inline bool operator==(const ZevGeomBox3& a, const ZevGeomBox3& b)
{
    return a.xmin == b.xmin && a.ymin == b.ymin && a.zmin == b.zmin && a.xmax == b.xmax && a.ymax == b.ymax &&
           a.zmax == b.zmax;
}
inline bool operator!=(const ZevGeomBox3& a, const ZevGeomBox3& b) { return !(a == b); }
