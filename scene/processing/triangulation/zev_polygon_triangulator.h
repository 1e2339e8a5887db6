#pragma once

// Constrained Delaunay triangulation of planar contours. Points are
// inserted one by one into a half-edge mesh that starts as one triangle
// around them all, flipping edges to stay Delaunay; then every contour edge
// is forced in, the triangles outside the closed contours (outside the
// outer boundary, inside holes) are removed, and the triangles whose three
// corners are input points are written out, three point indices each,
// running in the run's orientation.
//
// Contours are index lists one after another; a closed contour repeats its
// first index at its end and bounds a region, a two-index list is a free
// segment whose failure does not fail the run. A run returns false, with
// no triangles, for invalid input (an index outside the points, contour
// sizes beyond the index list, a non-finite point), when a point cannot be
// placed, a contour edge cannot be forced in or an edge of a closed contour
// had to be skipped, when memory runs out, or when no triangle remains.
// Collinear input counts as success with no triangles.

#include "scene/processing/triangulation/zev_generic_array.h"
#include "scene/processing/triangulation/zev_geom_point2.h"
#include "scene/processing/triangulation/zev_keyed_rb_tree.h"
#include "scene/processing/triangulation/zev_triangulation_mesh.h"

#include <cstdint>

class ZevPolygonTriangulator {
public:
    ZevPolygonTriangulator();
    ~ZevPolygonTriangulator();
    ZevPolygonTriangulator(const ZevPolygonTriangulator&) = delete;
    ZevPolygonTriangulator& operator=(const ZevPolygonTriangulator&) = delete;

    // points: ZevGeomPoint2; indices, contour sizes and triangles: int32.
    // The start index (0 .. n) chooses the insertion order.
    bool Triangulate(const ZevGenericArray& points, int start, const ZevGenericArray& indices,
                     const ZevGenericArray& sizes, bool counterClockwise, ZevGenericArray& triangles);

    // ---- stages
    static bool ArePointsCollinear(const ZevGenericArray& points);
    void Reset();
    bool BuildSuperTriangle(const ZevGenericArray& points);
    void ComputeSuperTriangle(const ZevGenericArray& points, ZevGeomPoint2& c0, ZevGeomPoint2& c1,
                              ZevGeomPoint2& c2) const;
    bool InsertPoints(const ZevGenericArray& points, int start);
    bool LegalizeEdge(ZevTriangulationHalfEdge* e, ZevTriangulationVertex* v);
    bool NeedsSwap(const ZevTriangulationHalfEdge* e) const;
    bool EnforceContourEdges(const ZevGenericArray& indices, const ZevGenericArray& sizes);
    bool InsertConstraintEdge(ZevTriangulationVertex* a, ZevTriangulationVertex* b);
    void CollectVertexRing(ZevTriangulationVertex* a);
    static bool EdgeCrossesSegment(const ZevTriangulationHalfEdge* e, const ZevTriangulationVertex* a,
                                   const ZevTriangulationVertex* b);
    bool RetriangulateFace(ZevTriangulationFace* face, ZevTriangulationHalfEdge* base);
    bool RemoveOutsideTriangles(const ZevGenericArray& indices, const ZevGenericArray& sizes);
    bool CollectTriangles(ZevGenericArray& triangles);

    // ---- auxiliary queries (no stage calls them)
    bool IsContourEdge(const ZevTriangulationHalfEdge* e, const ZevGenericArray& indices,
                       const ZevGenericArray& sizes) const;
    ZevTriangulationVertex* SplitEdgeAndConnect(ZevTriangulationFace* face, ZevTriangulationHalfEdge* edge,
                                                const ZevGeomPoint3& position);
    bool AllFacesAreTriangles() const;
    bool ContainsVertex(const ZevTriangulationVertex* vertex) const;

    // ---- state
    int PointCount() const { return mPointCount; }
    bool IsCounterClockwise() const { return mCounterClockwise; }
    int SkippedConstraints() const { return mSkippedConstraints; }
    const ZevTriangulationMeshHandle& Mesh() const { return mMesh; }
    // The point index of a mesh vertex, or -1.
    int IndexOfVertex(const ZevTriangulationVertex* vertex) const;
    ZevTriangulationVertex* VertexOfIndex(int index) const;

private:
    // Index lists and points the run may read; false for bad input.
    static bool IsValidInput(const ZevGenericArray& points, const ZevGenericArray& indices,
                             const ZevGenericArray& sizes);
    // ArePointsCollinear, telling apart a set that could not be built.
    static bool PointsAreCollinear(const ZevGenericArray& points, bool& failed);
    bool RunStages(const ZevGenericArray& points, int start, const ZevGenericArray& indices,
                   const ZevGenericArray& sizes, ZevGenericArray& triangles);
    bool MapVertex(ZevTriangulationVertex* vertex, int index);
    bool PushScratch(ZevTriangulationHalfEdge* h);
    bool RetriangulateOne(ZevTriangulationFace* face, ZevTriangulationHalfEdge* base);
    bool Failed() const { return mAllocationFailed || (mMesh && mMesh->AllocationFailed()); }

    int32_t mPointCount = 0;
    bool mCounterClockwise = true;
    int32_t mSkippedConstraints = 0;
    ZevTriangulationMeshHandle mMesh;
    ZevKeyedRBTree mVertexIndexMap;
    ZevGenericArray mVertexTable;
    ZevGenericArray mScratchEdges;
    // Work lists of legalisation and re-triangulation, reused across runs.
    ZevGenericArray mLegalizeWork;
    ZevGenericArray mRetriangulateWork;
    // Edges of closed contours that had to be skipped in this run.
    int32_t mSkippedClosedConstraints = 0;
    bool mAllocationFailed = false;
};

// Points of three consecutive doubles, not owned.
struct ZevTriangulationPoints {
    const double* mPoints = nullptr;
    int32_t mCount = 0;

    // Finds the plane of the first contour, projects every point onto it
    // (counter-clockwise when the contour runs so about its normal) and
    // triangulates there.
    bool Triangulate(const ZevGenericArray& indices, const ZevGenericArray& sizes,
                     ZevGenericArray& triangles) const;
};

// The fan list[0], list[j-1], list[j] for j = 2 .. m-1; false below three
// indices.
bool ZevFanTriangulate(const ZevGenericArray& list, ZevGenericArray& triangles);
