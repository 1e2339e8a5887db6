#include "scene/processing/triangulation/zev_geom_segment.h"

#include "scene/processing/triangulation/zev_geom_projections.h"

namespace {

// t when t lies in [lo, hi]; lo below it, else hi.
double ClampSegmentParameter(double t, double lo, double hi)
{
    if (t < lo)
        return lo;
    return t < hi ? t : hi;
}

} // namespace

ZevGeomPoint3 ZevGeomSegment3::ClampedPoint(const ZevGeomPoint3& point, double lo, double hi) const
{
    return PointAt(ClampSegmentParameter(ZevGeomSegmentParameter(point, *this), lo, hi));
}

ZevGeomPoint2 ZevGeomSegment2::ClampedPoint(const ZevGeomPoint2& point, double lo, double hi) const
{
    return PointAt(ClampSegmentParameter(ZevGeomSegmentParameter(point, *this), lo, hi));
}

ZevGeomSegment3 operator+(const ZevGeomSegment3& segment, const ZevGeomPoint3& offset)
{
    ZevGeomSegment3 moved = segment;
    moved.start = segment.start + offset;
    return moved;
}

ZevGeomSegment3 operator-(const ZevGeomSegment3& segment, const ZevGeomPoint3& offset) { return segment + -offset; }
