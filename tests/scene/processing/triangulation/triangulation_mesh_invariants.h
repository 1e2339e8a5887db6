/*
 * Checks a triangulation mesh in two stages and reports the first fault as a short text. The three
 * record lists are walked first, comparing back links and counts and collecting the address of
 * each record. The links between records are then tested against those collected addresses, which
 * is why the lists have to come first.
 */
#pragma once

// The four invariants of the triangulation mesh, checked over the whole
// mesh: loop links and faces, opposite twins, vertex half-edges starting at
// their vertex, and lists that hold exactly the counted records.

#include "scene/processing/triangulation/zev_triangulation_mesh.h"

#include <set>
#include <sstream>
#include <string>

// Empty when every invariant holds, else the first broken one.
inline std::string TriangulationMeshInvariantFault(const ZevTriangulationMesh& mesh)
{
    std::set<const void*> vertices, halfEdges, faces;
    int count = 0;
    const ZevTriangulationVertex* previousVertex = nullptr;
    for (const ZevTriangulationVertex* v = mesh.FirstVertex(); v; v = v->next, ++count) {
        // This also ends the walk of a list that loops, since a record reached a second time has a
        // different predecessor.
        if (v->previous != previousVertex)
            return "vertex list back link";
        previousVertex = v;
        vertices.insert(v);
    }
    if (count != mesh.VertexCount())
        return "vertex count";
    count = 0;
    const ZevTriangulationFace* previousFace = nullptr;
    for (const ZevTriangulationFace* f = mesh.FirstFace(); f; f = f->next, ++count) {
        if (f->previous != previousFace)
            return "face list back link";
        previousFace = f;
        faces.insert(f);
    }
    if (count != mesh.FaceCount())
        return "face count";
    count = 0;
    const ZevTriangulationHalfEdge* previousHalfEdge = nullptr;
    for (const ZevTriangulationHalfEdge* h = mesh.FirstHalfEdge(); h; h = h->listNext, ++count) {
        if (h->listPrevious != previousHalfEdge)
            return "half-edge list back link";
        previousHalfEdge = h;
        halfEdges.insert(h);
    }
    if (count != mesh.HalfEdgeCount())
        return "half-edge count";
    for (const ZevTriangulationHalfEdge* h = mesh.FirstHalfEdge(); h; h = h->listNext) {
        // Checked before next and previous are followed below. A null link fails too, as null is
        // never in the sets.
        if (!halfEdges.count(h->next) || !halfEdges.count(h->previous) || !faces.count(h->face) ||
            !vertices.count(h->origin))
            return "half-edge link to a dead record";
        if (h->next->previous != h || h->previous->next != h)
            return "loop links";
        // Comparing with the next half-edge is enough: going round the loop, all of them must then
        // share one face.
        if (h->next->face != h->face)
            return "loop face";
        // A half-edge may have no twin.
        if (h->twin) {
            if (!halfEdges.count(h->twin) || h->twin->twin != h)
                return "twin not mutual";
            // Twins run opposite ways: if h goes from A to B, its twin starts at B and the twin's
            // next starts at A.
            if (h->twin->origin != h->next->origin || h->twin->next->origin != h->origin)
                return "twin ends";
        }
    }
    for (const ZevTriangulationFace* f = mesh.FirstFace(); f; f = f->next) {
        if (!halfEdges.count(f->halfEdge) || f->halfEdge->face != f)
            return "face half-edge";
    }
    for (const ZevTriangulationVertex* v = mesh.FirstVertex(); v; v = v->next) {
        // A vertex with no half-edge is accepted.
        if (v->halfEdge && (!halfEdges.count(v->halfEdge) || v->halfEdge->origin != v))
            return "vertex half-edge";
    }
    return {};
}
