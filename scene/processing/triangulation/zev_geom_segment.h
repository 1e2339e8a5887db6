#pragma once

// Segments of the triangulation kernel: a start and a vector (end minus
// start, not normalised); parameter 0 is the start and 1 the end.

#include "scene/processing/triangulation/zev_geom_point3.h"

struct ZevGeomSegment3 {
    ZevGeomPoint3 start;
    ZevGeomPoint3 vector;

    ZevGeomSegment3() = default;
    // Start a, vector b - a.
    static ZevGeomSegment3 Between(const ZevGeomPoint3& a, const ZevGeomPoint3& b)
    {
        ZevGeomSegment3 segment;
        segment.start = a;
        segment.vector = b - a;
        return segment;
    }

    const ZevGeomPoint3& GetVector() const { return vector; }
    ZevGeomPoint3 End() const { return start + vector; }
    ZevGeomPoint3 PointAt(double t) const { return start + vector * t; }
    // The point at the projection parameter of p, held to [lo, hi].
    ZevGeomPoint3 ClampedPoint(const ZevGeomPoint3& point, double lo, double hi) const;
    // Start and vector each within the tolerance.
    bool IsWithin(const ZevGeomSegment3& other, double tolerance) const
    {
        return start.IsWithin(other.start, tolerance) && vector.IsWithin(other.vector, tolerance);
    }
};

inline bool operator==(const ZevGeomSegment3& a, const ZevGeomSegment3& b)
{
    return a.start == b.start && a.vector == b.vector;
}
inline bool operator!=(const ZevGeomSegment3& a, const ZevGeomSegment3& b) { return !(a == b); }
// The start moved by plus or minus a vector.
ZevGeomSegment3 operator+(const ZevGeomSegment3& segment, const ZevGeomPoint3& offset);
ZevGeomSegment3 operator-(const ZevGeomSegment3& segment, const ZevGeomPoint3& offset);

struct ZevGeomSegment2 {
    ZevGeomPoint2 start;
    ZevGeomPoint2 vector;

    ZevGeomSegment2() = default;
    static ZevGeomSegment2 Between(const ZevGeomPoint2& a, const ZevGeomPoint2& b)
    {
        ZevGeomSegment2 segment;
        segment.start = a;
        segment.vector = b - a;
        return segment;
    }

    const ZevGeomPoint2& GetVector() const { return vector; }
    ZevGeomPoint2 End() const { return start + vector; }
    ZevGeomPoint2 PointAt(double t) const { return start + vector * t; }
    ZevGeomPoint2 StartPlus(const ZevGeomPoint2& offset) const { return start + offset; }
    ZevGeomPoint2 ClampedPoint(const ZevGeomPoint2& point, double lo, double hi) const;
    bool IsWithin(const ZevGeomSegment2& other, double tolerance) const
    {
        return start.IsWithin(other.start, tolerance) && vector.IsWithin(other.vector, tolerance);
    }
};

inline bool operator==(const ZevGeomSegment2& a, const ZevGeomSegment2& b)
{
    return a.start == b.start && a.vector == b.vector;
}
inline bool operator!=(const ZevGeomSegment2& a, const ZevGeomSegment2& b) { return !(a == b); }
