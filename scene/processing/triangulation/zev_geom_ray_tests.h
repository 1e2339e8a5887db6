#pragma once

// Rays, triangles and cylinders against the kernel's shapes.

#include "scene/processing/triangulation/zev_geom_box.h"
#include "scene/processing/triangulation/zev_geom_line_plane.h"
#include "scene/processing/triangulation/zev_geom_segment.h"

// A 2D ray (origin, direction) against the segment a-b: t on the ray, u on
// the segment (0 at a). False for a direction shorter than 1e-12 or ends
// that agree within 1e-12. Crossing lines: t, u and single set, true when
// t >= 0 and 0 <= u <= 1. Parallel apart: false, t = u = 0, single set.
// Collinear: false when both ends lie behind the origin; true with single,
// t = 0 and u at that end when the ray starts at one end and the other
// lies behind; otherwise an overlap, true without single (t and u where it
// begins).
bool ZevGeomRaySegmentIntersection(const ZevGeomPoint2& origin, const ZevGeomPoint2& direction,
                                   const ZevGeomPoint2& a, const ZevGeomPoint2& b, double& t, double& u,
                                   bool& single);

// Whether the ray's stretch [t0, t1] may meet the box: an unset box gives
// true; the x and y slabs give entry and exit parameters, an axis whose
// direction component is below 1e-12 being left out.
bool ZevGeomRayBoxOverlap(const ZevGeomPoint2& origin, const ZevGeomPoint2& direction, const ZevGeomBox2& box,
                          double t0, double t1);

// Separating-axis test of a triangle against the box of a centre and half
// extents: the two box axes and the three edge normals.
bool ZevGeomTriangleBoxOverlap(const ZevGeomPoint2f triangle[3], const ZevGeomPoint2f& centre,
                               const ZevGeomPoint2f& halfExtents);
// The projections of a and b on the axis against the box's projected
// radius (|axis.x| hx + |axis.y| hy), the box centred at the origin.
bool ZevGeomAxisOverlapsPoints(const ZevGeomPoint2f& a, const ZevGeomPoint2f& b, const ZevGeomPoint2f& axis,
                               const ZevGeomPoint2f& halfExtents);
// The range of three values against [-d, d].
bool ZevGeomRangeOverlaps(float a, float b, float c, float d);

// The segment against the cylinder of the radius around the axis line:
// the number of segment parameters where it crosses the surface, 0 unless
// the quadratic has two roots, 1 when they differ by less than 1e-12
// (parameters[0]), else 2 (parameters[0] < parameters[1]).
int ZevGeomSegmentCylinderIntersection(const ZevGeomSegment3& segment, const ZevGeomLine3& axis, double radius,
                                       double parameters[2]);
