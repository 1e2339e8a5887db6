#pragma once

// Projections of the triangulation kernel: onto directions, lines,
// segments, planes and plane frames.

#include "scene/processing/triangulation/zev_geom_frame3.h"
#include "scene/processing/triangulation/zev_geom_line_plane.h"
#include "scene/processing/triangulation/zev_geom_segment.h"

// (v . d) d.
ZevGeomPoint3 ZevGeomProjectOnDirection(const ZevGeomPoint3& vector, const ZevGeomDirection3& direction);
// Distance of p from the line: the length of the part of p - origin that
// is perpendicular to the direction.
double ZevGeomPointLineDistance(const ZevGeomPoint3& point, const ZevGeomLine3& line);

// ((p - start) . vector) / |vector|^2, not clamped; 0 for a segment shorter
// than 1e-12.
double ZevGeomSegmentParameter(const ZevGeomPoint3& point, const ZevGeomSegment3& segment);
double ZevGeomSegmentParameter(const ZevGeomPoint2& point, const ZevGeomSegment2& segment);
// The point of the segment's line at that parameter, and the parameter.
ZevGeomPoint3 ZevGeomClosestPointOnSegment(const ZevGeomPoint3& point, const ZevGeomSegment3& segment,
                                           double& parameter);

// origin + ((p - origin) . d) d, and that parameter.
ZevGeomPoint3 ZevGeomClosestPointOnLine(const ZevGeomPoint3& point, const ZevGeomLine3& line);
ZevGeomPoint3 ZevGeomClosestPointOnLine(const ZevGeomPoint3& point, const ZevGeomLine3& line, double& parameter);

// p - ((p - origin) . n) n.
ZevGeomPoint3 ZevGeomProjectOnPlane(const ZevGeomPoint3& point, const ZevGeomPlane3& plane);
// v - (v . n) n.
ZevGeomPoint3 ZevGeomProjectVectorOnPlane(const ZevGeomPoint3& vector, const ZevGeomPlane3& plane);
// The projected origin and the normalised projected direction; answers
// the direction's valid flag (false for a line along the normal).
bool ZevGeomProjectLineOnPlane(const ZevGeomLine3& line, const ZevGeomPlane3& plane, ZevGeomLine3& projected);

// Frame coordinates of p: s = (d . u) / |u|^2, t = (d . v) / |v|^2 with
// d = p - origin, each 0 for an axis shorter than 1e-12.
ZevGeomPoint2 ZevGeomPlaneFrameProject(const ZevGeomPoint3& point, const ZevGeomFrame3& frame);
// Those coordinates turned back into the point of the frame's plane.
ZevGeomPoint3 ZevGeomProjectThroughFrame(const ZevGeomPoint3& point, const ZevGeomFrame3& frame,
                                         ZevGeomPoint2& coordinates);
