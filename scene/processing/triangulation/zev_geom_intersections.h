#pragma once

// Meetings of the triangulation kernel's lines, planes, segments and boxes,
// and the classifications the triangulator decides with. Failure is a
// returned flag; non-finite input gives "not found" (or an undecided
// class), never a crash.

#include "scene/processing/triangulation/zev_geom_box.h"
#include "scene/processing/triangulation/zev_geom_interval.h"
#include "scene/processing/triangulation/zev_geom_line_plane.h"
#include "scene/processing/triangulation/zev_geom_segment.h"

// Where the line meets the plane. Not found when |direction . normal| is
// below the tolerance; the result is then the line's origin.
bool ZevGeomLinePlaneIntersection(const ZevGeomLine3& line, const ZevGeomPlane3& plane, double tolerance,
                                  ZevGeomPoint3& result);
// The point of line 2 nearest to line 1 (their crossing when coplanar).
// Not found for lines whose directions' cross product has a squared length
// below the tolerance; the result is then line 1's origin.
bool ZevGeomLineLineClosestPoint(const ZevGeomLine3& line1, const ZevGeomLine3& line2, double tolerance,
                                 ZevGeomPoint3& result);
// The line where two planes meet. Parallel planes: not found, and the line
// takes the first plane's origin and normal.
bool ZevGeomPlanePlaneIntersection(const ZevGeomPlane3& plane1, const ZevGeomPlane3& plane2, ZevGeomLine3& line);
// The point where three planes meet.
bool ZevGeomThreePlaneIntersection(const ZevGeomPlane3& plane1, const ZevGeomPlane3& plane2,
                                   const ZevGeomPlane3& plane3, ZevGeomPoint3& point);
// The range of line parameters ((X - origin) . d / |d|^2) inside the box;
// unset (1, 0) when the line misses it.
ZevGeomInterval ZevGeomLineBoxInterval(const ZevGeomLine3& line, const ZevGeomBox3& box);

// Segment P-Q against segment A-B (the triangulator passes z = 0).
// True when they meet: t is the parameter on P-Q, x the meeting point when
// single is set (one point: a crossing, an end contact, or a collinear
// overlap that shrinks to a point). A collinear overlap of positive length
// is true without single; collinear segments that only touch at an end,
// parallel ones and null ones are false. Ends within the tolerance count
// as on the other segment.
bool ZevGeomSegmentIntersection(const ZevGeomPoint3& p, const ZevGeomPoint3& q, const ZevGeomPoint3& a,
                                const ZevGeomPoint3& b, double tolerance, double& t, ZevGeomPoint3& x,
                                bool& single);

// Segment a-b against a box: 0 both ends beyond one side, 1 both inside
// (border included), 2 one inside, 3 beyond opposite sides (one side
// each), 4 undecided without an intersection test (also for non-finite
// ends).
int ZevGeomClassifySegmentBox(const ZevGeomBox2& box, const ZevGeomPoint2& a, const ZevGeomPoint2& b);

// Real roots of a x^2 + b x + c = 0 (zero tolerance 1e-12), smaller first;
// answers their number (0 for non-finite coefficients).
int ZevGeomCircleLineRoots(double a, double b, double c, double roots[2]);

// Parameters t (first) and u (second) where the lines of two 2D segments
// cross, and whether both lie in [0, 1]. Parallel segments: false with
// t = u = 0 and inRange false.
bool ZevGeomSegmentCrossingParameters(const ZevGeomSegment2& first, const ZevGeomSegment2& second, double& t,
                                      double& u, bool& inRange);

// True when two of the points agree within the tolerance, or the third
// lies within tolerance x length of the line of the longest side.
bool ZevGeomArePointsCollinear(const ZevGeomPoint3& a, const ZevGeomPoint3& b, const ZevGeomPoint3& c,
                               double tolerance);

// Intersection that tolerates a gap: an unset operand gives the other,
// overlapping ones their overlap, a gap narrower than the tolerance the
// gap itself, a wider one (0, 0). Boxes do this per axis.
ZevGeomInterval ZevGeomIntersectWithin(const ZevGeomInterval& a, const ZevGeomInterval& b, double tolerance);
ZevGeomBox2 ZevGeomIntersectWithin(const ZevGeomBox2& a, const ZevGeomBox2& b, double tolerance);
ZevGeomBox3 ZevGeomIntersectWithin(const ZevGeomBox3& a, const ZevGeomBox3& b, double tolerance);
