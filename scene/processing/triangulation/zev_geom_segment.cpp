/*
 * Projects a point onto a segment's line with the parameter held to a range, and instantiates the
 * segment template for 2D and 3D points.
 */
#include "scene/processing/triangulation/zev_geom_segment.h"

#include "scene/processing/triangulation/zev_geom_projections.h"

template <typename Point>
Point ZevGeomSegmentOf<Point>::ClampedPoint(const Point& point, double lo, double hi) const
{
    double t = ZevGeomSegmentParameter(point, *this);
    if (t < lo)
        t = lo;
    else if (!(t < hi))
        t = hi;
    return PointAt(t);
}

template struct ZevGeomSegmentOf<ZevGeomPoint2>;
template struct ZevGeomSegmentOf<ZevGeomPoint3>;
