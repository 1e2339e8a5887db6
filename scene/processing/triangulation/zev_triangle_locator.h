#pragma once

// Finds the triangle of the mesh that holds a point: a walk from a start
// face towards the point, bounded by the face count, then a scan of every
// face in creation order.

#include "scene/processing/triangulation/zev_geom_point2.h"
#include "scene/processing/triangulation/zev_triangulation_mesh.h"

struct ZevTriangleLocator {
    const ZevTriangulationMeshHandle* mesh;
    bool counterClockwise;

    bool Locate(const ZevGeomPoint2& point, ZevTriangulationFace* start, ZevTriangulationFace*& found) const;
    bool LocateExhaustive(const ZevGeomPoint2& point, ZevTriangulationFace*& found) const;
};

// x and y of a mesh vertex.
inline ZevGeomPoint2 ZevVertexPoint2(const ZevTriangulationVertex* v) { return {v->x, v->y}; }
