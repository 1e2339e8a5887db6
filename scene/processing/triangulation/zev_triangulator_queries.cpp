/*
 * Answers questions about the triangulator's half-edge mesh: the corners of a face, the half-edges
 * and faces around a vertex, whether an edge can be flipped or lies on a contour, and whether the
 * mesh is fully triangulated. Face queries follow next around a cycle, and vertex queries go
 * through the circulator. Lists of results go into arrays or a map passed in by the caller. The
 * exception is SplitEdgeAndConnect, which changes the mesh through SplitEdge and SplitFace.
 */
#include "scene/processing/triangulation/zev_triangulator_queries.h"

#include "scene/processing/triangulation/zev_delaunay_predicates.h"
#include "scene/processing/triangulation/zev_polygon_triangulator.h"
#include "scene/processing/triangulation/zev_triangle_locator.h"

void ZevGetFaceCorners(const ZevTriangulationFace* face, ZevGenericArray& halfEdges, ZevGenericArray& points)
{
    halfEdges.Clear();
    points.Clear();
    const unsigned sides = ZevTriangulationMesh::FaceSideCount(face);
    ZevTriangulationHalfEdge* h = sides ? face->halfEdge : nullptr;
    for (unsigned i = 0; i < sides; ++i, h = h->next) {
        const ZevGeomPoint2 corner = ZevVertexPoint2(h->origin);
        halfEdges.PushBackPointer(h);
        points.PushBack(&corner);
    }
}

void ZevGetTriangleCorners2D(const ZevTriangulationFace* face, ZevGeomPoint2& a, ZevGeomPoint2& b, ZevGeomPoint2& c)
{
    const ZevTriangulationHalfEdge* h = face->halfEdge;
    a = ZevVertexPoint2(h->origin);
    b = ZevVertexPoint2(h->next->origin);
    c = ZevVertexPoint2(h->next->next->origin);
}

void ZevCollectOutgoingEdges(const ZevTriangulationVertex* vertex, ZevGenericArray& edges)
{
    edges.Clear();
    for (ZevTriangulationVertexCirculator around(vertex); around.Current(); around.Next())
        edges.PushBackPointer(around.Current());
}

int ZevVertexValence(const ZevTriangulationVertex* vertex)
{
    return static_cast<int>(ZevTriangulationMesh::Valence(vertex));
}

void ZevRegisterFacesAroundLoop(const ZevGenericArray& vertexLoop, ZevKeyedRBTree& flagMap)
{
    const uint8_t unflagged = 0;
    for (int i = 0; i < vertexLoop.GetCount(); ++i) {
        const auto* vertex = vertexLoop.Get<ZevTriangulationVertex*>(i);
        for (ZevTriangulationVertexCirculator around(vertex); around.Current(); around.Next()) {
            const ZevTriangulationFace* face = around.Current()->face;
            // The key is the face pointer itself, passed by address. A face touching two loop
            // vertices comes up twice, and the second insertion changes nothing.
            flagMap.InsertUnique(&face, &unflagged);
        }
    }
}

bool ZevIsEdgeFlippable(const ZevTriangulationHalfEdge* edge)
{
    if (!edge->twin)
        return false;
    const ZevGeomPoint2 p1 = ZevVertexPoint2(edge->origin);
    const ZevGeomPoint2 p2 = ZevVertexPoint2(edge->next->origin);
    const ZevGeomPoint2 p3 = ZevVertexPoint2(edge->previous->origin);
    const ZevGeomPoint2 p4 = ZevVertexPoint2(edge->twin->previous->origin);
    // The edge and the line through the two opposite corners must separate each other's ends. For
    // the edge (0,0)-(2,0), corners (1,1) and (1,-1) pass, because the line x = 1 has the edge's
    // ends on different sides. Corners (3,1) and (3,-1) fail: both ends lie on the same side of x
    // = 3.
    const int s3 = ZevSideOfLine(p3, p1, p2);
    const int s4 = ZevSideOfLine(p4, p1, p2);
    if (s3 == 0 && s4 == 0)
        return false;
    if (s3 == s4)
        return false;
    const int s1 = ZevSideOfLine(p1, p3, p4);
    const int s2 = ZevSideOfLine(p2, p3, p4);
    return s1 != s2 && !(s1 == 0 && s2 == 0);
}

bool ZevPolygonTriangulator::IsContourEdge(const ZevTriangulationHalfEdge* e, const ZevGenericArray& indices,
                                           const ZevGenericArray& sizes) const
{
    const int from = IndexOfVertex(e->origin);
    const int to = IndexOfVertex(e->next->origin);
    if (from < 0 || to < 0 || from > mPointCount + 2 || to > mPointCount + 2 || from == to)
        return false;
    // start is where the current contour begins in the flat index array: sizes 4 and 3 put the
    // second contour at 4. The first contour holding both indices decides the answer, and a
    // repeated index counts at its first place.
    int start = 0;
    for (int k = 0; k < sizes.GetCount(); ++k) {
        const int size = sizes.Get<int32_t>(k);
        int fromAt = -1;
        int toAt = -1;
        for (int i = 0; i < size && start + i < indices.GetCount(); ++i) {
            const int index = indices.Get<int32_t>(start + i);
            if (index == from && fromAt < 0)
                fromAt = i;
            if (index == to && toAt < 0)
                toAt = i;
        }
        if (fromAt >= 0 && toAt >= 0)
            return fromAt - toAt == 1 || toAt - fromAt == 1;
        start += size;
    }
    return false;
}

ZevTriangulationVertex* ZevPolygonTriangulator::SplitEdgeAndConnect(ZevTriangulationFace* face,
                                                                    ZevTriangulationHalfEdge* edge,
                                                                    const ZevGeomPoint3& position)
{
    if (!mMesh || edge->face != face)
        return nullptr;
    // Both opposite corners are noted before SplitEdge, which puts new half-edges into the cycles
    // they are found through.
    ZevTriangulationVertex* opposite = edge->previous->origin;
    ZevTriangulationHalfEdge* twin = edge->twin;
    ZevTriangulationVertex* twinOpposite = twin ? twin->previous->origin : nullptr;
    ZevTriangulationVertex* v = mMesh->SplitEdge(edge, position);
    if (!v)
        return nullptr;
    mMesh->SplitFace(face, v, opposite);
    if (twin)
        mMesh->SplitFace(twin->face, v, twinOpposite);
    return v;
}

bool ZevPolygonTriangulator::AllFacesAreTriangles() const
{
    for (const ZevTriangulationFace* face = mMesh.FirstFace(); face; face = face->next) {
        if (ZevTriangulationMesh::FaceSideCount(face) != 3)
            return false;
    }
    return true;
}

// Compares addresses without reading through vertex. The walk ends at null or on coming back to
// the first vertex, so it stops for an open list and a ring alike.
bool ZevPolygonTriangulator::ContainsVertex(const ZevTriangulationVertex* vertex) const
{
    const ZevTriangulationVertex* first = mMesh.FirstVertex();
    const ZevTriangulationVertex* v = first;
    while (v) {
        if (v == vertex)
            return true;
        v = v->next;
        if (v == first)
            return false;
    }
    return false;
}
