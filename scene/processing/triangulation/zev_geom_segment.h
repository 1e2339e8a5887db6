#pragma once

// Segments of the triangulation kernel: a start and a vector (end minus
// start, not normalised); parameter 0 is the start and 1 the end. One
// template serves ZevGeomSegment2 and ZevGeomSegment3.

#include "scene/processing/triangulation/zev_geom_point3.h"

template <typename Point>
struct ZevGeomSegmentOf {
    Point start;
    Point vector;

    ZevGeomSegmentOf() = default;
    // Start a, vector b - a.
    static ZevGeomSegmentOf Between(const Point& a, const Point& b)
    {
        ZevGeomSegmentOf segment;
        segment.start = a;
        segment.vector = b - a;
        return segment;
    }

    const Point& GetVector() const { return vector; }
    Point End() const { return start + vector; }
    Point PointAt(double t) const { return start + vector * t; }
    Point StartPlus(const Point& offset) const { return start + offset; }
    // The point at the projection parameter of p (0 for a segment shorter
    // than 1e-12), held to [lo, hi].
    Point ClampedPoint(const Point& point, double lo, double hi) const;
    // Start and vector each within the tolerance.
    bool IsWithin(const ZevGeomSegmentOf& other, double tolerance) const
    {
        return start.IsWithin(other.start, tolerance) && vector.IsWithin(other.vector, tolerance);
    }

    friend bool operator==(const ZevGeomSegmentOf& a, const ZevGeomSegmentOf& b)
    {
        return a.start == b.start && a.vector == b.vector;
    }
    friend bool operator!=(const ZevGeomSegmentOf& a, const ZevGeomSegmentOf& b) { return !(a == b); }
    // The start moved by plus or minus a vector.
    friend ZevGeomSegmentOf operator+(const ZevGeomSegmentOf& segment, const Point& offset)
    {
        ZevGeomSegmentOf moved = segment;
        moved.start = segment.start + offset;
        return moved;
    }
    friend ZevGeomSegmentOf operator-(const ZevGeomSegmentOf& segment, const Point& offset)
    {
        return segment + (Point() - offset);
    }
};

using ZevGeomSegment2 = ZevGeomSegmentOf<ZevGeomPoint2>;
using ZevGeomSegment3 = ZevGeomSegmentOf<ZevGeomPoint3>;

// ClampedPoint is compiled once for each dimension.
extern template struct ZevGeomSegmentOf<ZevGeomPoint2>;
extern template struct ZevGeomSegmentOf<ZevGeomPoint3>;
