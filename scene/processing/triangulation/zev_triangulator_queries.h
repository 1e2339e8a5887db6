#pragma once

// Small queries over the triangulator's mesh that its stages do not need
// but callers inspecting a triangulation do.

#include "scene/processing/triangulation/zev_generic_array.h"
#include "scene/processing/triangulation/zev_keyed_rb_tree.h"
#include "scene/processing/triangulation/zev_triangulation_mesh.h"

// The face's half-edges in cycle order from its first one (pointer array)
// and the x, y of each origin (ZevGeomPoint2 array); both cleared first.
void ZevGetFaceCorners(const ZevTriangulationFace* face, ZevGenericArray& halfEdges, ZevGenericArray& points);
// x and y of the three corners of a triangular face, in cycle order.
void ZevGetTriangleCorners2D(const ZevTriangulationFace* face, ZevGeomPoint2& a, ZevGeomPoint2& b, ZevGeomPoint2& c);
// Clears the pointer array and appends every outgoing half-edge of the
// vertex in circulator order.
void ZevCollectOutgoingEdges(const ZevTriangulationVertex* vertex, ZevGenericArray& edges);
int ZevVertexValence(const ZevTriangulationVertex* vertex);
// Every face around the vertices of a circular vertex loop (pointer array)
// goes into the flag map with the value false unless it is there already.
void ZevRegisterFacesAroundLoop(const ZevGenericArray& vertexLoop, ZevKeyedRBTree& flagMap);
// Whether the other diagonal of the edge's two triangles would cross the
// edge, so that a flip keeps both triangles proper.
bool ZevIsEdgeFlippable(const ZevTriangulationHalfEdge* edge);
