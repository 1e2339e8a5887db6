#pragma once

// Flattening one polygon onto the plane of its dominant normal axis, so
// that a planar triangulator can cut it: Newell's normal, the axis choice
// with its tie rules, and the projection that keeps the winding
// counter-clockwise seen from where the normal points.

#include "scene/core/zev_vector.h"

// Newell's normal of the polygon, normalised; (0, 0, 0) when it has no
// length. corners[j] < 0 counts as the origin.
ZevVector4 ComputeNewellPolygonNormal(const ZevVector4* points, const int* corners, int cornerCount);

// Whether the corners span a plane: false when they all lie on one point or
// one line (or one is not finite), the only polygons without area. A
// self-crossing polygon whose lobes cancel has a zero normal yet area.
// corners[j] < 0 counts as the origin.
bool PolygonCornersSpanAPlane(const ZevVector4* points, const int* corners, int cornerCount);

// The projection row chosen for a normal: 0 (x, y), 1 (x, -y), 2 (-x, z),
// 3 (x, z), 4 (y, z), 5 (-y, z).
int ChoosePolygonProjection(const ZevVector4& normal);

// The 2-D point of a 3-D point under a projection row.
void ProjectPolygonPoint(int projection, const ZevVector4& point, double& u, double& v);
