/*
 * Finds the face holding a point by stepping across whichever side has the point beyond it, and
 * falls back to scanning the face list when the walk stalls. The walk only reads the mesh, so a
 * poor start face costs steps but does not change the mesh.
 */
#include "scene/processing/triangulation/zev_triangle_locator.h"

#include "scene/processing/triangulation/zev_delaunay_predicates.h"

bool ZevTriangleLocator::Locate(const ZevGeomPoint2& point, ZevTriangulationFace* start,
                                ZevTriangulationFace*& found) const
{
    // The side code that means outside depends on which way the triangles run.
    const int outside = counterClockwise ? 2 : 1;
    const int limit = mesh->FaceCount();
    int steps = 0;
    ZevTriangulationFace* face = start;
    while (face && face->halfEdge) {
        ZevTriangulationHalfEdge* h0 = face->halfEdge;
        ZevTriangulationHalfEdge* h1 = h0->next;
        ZevTriangulationHalfEdge* h2 = h1->next;
        const ZevGeomPoint2 c0 = ZevVertexPoint2(h0->origin);
        const ZevGeomPoint2 c1 = ZevVertexPoint2(h1->origin);
        const ZevGeomPoint2 c2 = ZevVertexPoint2(h2->origin);
        const int s0 = ZevSideOfLine(point, c0, c1);
        // Once one side is crossed the others are not computed; their placeholder 0 cannot reach
        // the all-zero test, because the crossed side is matched first.
        const int s1 = s0 == outside ? 0 : ZevSideOfLine(point, c1, c2);
        const int s2 = s0 == outside || s1 == outside ? 0 : ZevSideOfLine(point, c2, c0);
        ZevTriangulationHalfEdge* crossed = nullptr;
        if (s0 == outside)
            crossed = h0;
        else if (s1 == outside)
            crossed = h1;
        else if (s2 == outside)
            crossed = h2;
        else if (s0 == 0 && s1 == 0 && s2 == 0)
            break;
        else {
            // A 0 is not outside, so a point on a side or corner is accepted here.
            found = face;
            return true;
        }
        // Only a super-triangle side lacks a twin; points never lie beyond
        // it, unless the coordinates are too large to compare.
        if (!crossed->twin)
            break;
        face = crossed->twin->face;
        // Stops a walk that circles: with 5 faces, the sixth crossing ends it.
        if (++steps > limit)
            break;
    }
    return LocateExhaustive(point, found);
}

bool ZevTriangleLocator::LocateExhaustive(const ZevGeomPoint2& point, ZevTriangulationFace*& found) const
{
    for (ZevTriangulationFace* face = mesh->FirstFace(); face; face = face->next) {
        const ZevTriangulationHalfEdge* h0 = face->halfEdge;
        if (ZevClassifyPointInTriangle(point, ZevVertexPoint2(h0->origin), ZevVertexPoint2(h0->next->origin),
                                       ZevVertexPoint2(h0->next->next->origin), counterClockwise) == 1) {
            found = face;
            return true;
        }
    }
    return false;
}
