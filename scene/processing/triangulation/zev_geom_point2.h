#pragma once

// A 2D point or vector of the triangulation kernel, in double precision.
// Arrays of points copy it as 16 plain bytes.

struct ZevGeomPoint2 {
    double x;
    double y;
};

static_assert(sizeof(ZevGeomPoint2) == 16, "point arrays copy 16 plain bytes per point");
