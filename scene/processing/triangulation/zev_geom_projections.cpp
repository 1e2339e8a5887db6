/*
 * Splits points and vectors into a part along a direction, segment, plane normal or frame axis and
 * the part across it. Where the target is a unit direction, a dot product alone gives the distance
 * along it. Segment vectors and frame axes need not have unit length, so their paths go through
 * ZevGeomProjectionParameter, which divides by the squared length. The plane and frame functions
 * build on the same two steps, and no state is kept between calls.
 */
#include "scene/processing/triangulation/zev_geom_projections.h"

#include "scene/processing/triangulation/zev_geom_vector_math.h"

ZevGeomPoint3 ZevGeomProjectOnDirection(const ZevGeomPoint3& vector, const ZevGeomDirection3& direction)
{
    return direction.ToPoint() * ZevGeomDot(vector, direction);
}

double ZevGeomPointLineDistance(const ZevGeomPoint3& point, const ZevGeomLine3& line)
{
    const ZevGeomPoint3 offset = point - line.origin;
    // For the x axis and the point (3, 4, 0), removing the along part (3, 0, 0) leaves (0, 4, 0),
    // so the distance is 4.
    return (offset - ZevGeomProjectOnDirection(offset, line.direction)).Length();
}

double ZevGeomSegmentParameter(const ZevGeomPoint3& point, const ZevGeomSegment3& segment)
{
    return ZevGeomProjectionParameter(point - segment.start, segment.vector);
}

double ZevGeomSegmentParameter(const ZevGeomPoint2& point, const ZevGeomSegment2& segment)
{
    return ZevGeomProjectionParameter(point - segment.start, segment.vector);
}

ZevGeomPoint3 ZevGeomClosestPointOnSegment(const ZevGeomPoint3& point, const ZevGeomSegment3& segment,
                                           double& parameter)
{
    // The parameter is not held to [0, 1], so the point may lie beyond either end. Start (0, 0,
    // 0), vector (2, 0, 0) and point (5, 1, 0) give 10 / 4 = 2.5 and the point (5, 0, 0). Callers
    // that need a point within the segment use ClampedPoint.
    parameter = ZevGeomSegmentParameter(point, segment);
    return segment.PointAt(parameter);
}

ZevGeomPoint3 ZevGeomClosestPointOnLine(const ZevGeomPoint3& point, const ZevGeomLine3& line)
{
    double parameter = 0.0;
    return ZevGeomClosestPointOnLine(point, line, parameter);
}

ZevGeomPoint3 ZevGeomClosestPointOnLine(const ZevGeomPoint3& point, const ZevGeomLine3& line, double& parameter)
{
    // With a unit direction this parameter is a distance along the line, whereas a segment
    // parameter counts in multiples of the segment's vector.
    parameter = ZevGeomDot(point - line.origin, line.direction);
    return line.PointAt(parameter);
}

ZevGeomPoint3 ZevGeomProjectOnPlane(const ZevGeomPoint3& point, const ZevGeomPlane3& plane)
{
    return point - plane.normal.ToPoint() * plane.SignedDistance(point);
}

ZevGeomPoint3 ZevGeomProjectVectorOnPlane(const ZevGeomPoint3& vector, const ZevGeomPlane3& plane)
{
    return vector - ZevGeomProjectOnDirection(vector, plane.normal);
}

bool ZevGeomProjectLineOnPlane(const ZevGeomLine3& line, const ZevGeomPlane3& plane, ZevGeomLine3& projected)
{
    // Both parts are computed before the first write, so the caller may pass the same line as
    // input and output. The output is written even when the answer is false.
    const ZevGeomPoint3 origin = ZevGeomProjectOnPlane(line.origin, plane);
    const ZevGeomDirection3 direction(ZevGeomProjectVectorOnPlane(line.direction, plane));
    projected.origin = origin;
    projected.direction = direction;
    return direction.valid;
}

ZevGeomPoint2 ZevGeomPlaneFrameProject(const ZevGeomPoint3& point, const ZevGeomFrame3& frame)
{
    const ZevGeomPoint3 offset = point - frame.origin;
    // Each axis is projected on separately, which gives true frame coordinates only while u and v
    // are perpendicular.
    return {ZevGeomProjectionParameter(offset, frame.u), ZevGeomProjectionParameter(offset, frame.v)};
}

ZevGeomPoint3 ZevGeomProjectThroughFrame(const ZevGeomPoint3& point, const ZevGeomFrame3& frame,
                                         ZevGeomPoint2& coordinates)
{
    coordinates = ZevGeomPlaneFrameProject(point, frame);
    return frame.PointAt(coordinates);
}
