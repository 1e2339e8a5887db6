// Editing operations of the triangulation mesh beyond what the triangulator
// uses. Where a precondition is visibly broken they refuse and leave the
// mesh as it was rather than corrupt it.

#include "scene/processing/triangulation/zev_triangulation_mesh.h"

// The diagonal between neighbouring sides would only repeat an existing side, so these are
// refused. ReserveRecords runs last, once the arguments hold, and makes room for the two
// half-edges and the face taken below.
void ZevTriangulationMesh::SplitFaceAtHalfEdges(ZevTriangulationHalfEdge* p, ZevTriangulationHalfEdge* q)
{
    if (p == q || p->face != q->face || p->next == q || q->next == p || !ReserveRecords(0, 2, 1))
        return;
    ZevTriangulationHalfEdge* r = NewHalfEdge();
    ZevTriangulationHalfEdge* s = NewHalfEdge();
    LinkDiagonal(p, q, s, r, NewFace());
}

// Puts the new vertex beside the side h, not on it. With h running from a to b, the new face g
// becomes the triangle a, b, v out of h, bv and va, while face takes av and vb where h was: a
// four-sided face becomes a five-sided one plus a triangle. h keeps its own twin, so the neighbour
// across it is untouched.
ZevTriangulationVertex* ZevTriangulationMesh::AttachEdgeVertex(ZevTriangulationFace* face, ZevTriangulationHalfEdge* h,
                                                               const ZevGeomPoint3& point)
{
    if (h->face != face || !ReserveRecords(1, 4, 1))
        return nullptr;
    ZevTriangulationVertex* a = h->origin;
    ZevTriangulationVertex* b = h->next->origin;
    ZevTriangulationHalfEdge* before = h->previous;
    ZevTriangulationHalfEdge* after = h->next;
    ZevTriangulationVertex* v = AddVertex(point);
    ZevTriangulationHalfEdge* av = NewHalfEdge();
    ZevTriangulationHalfEdge* vb = NewHalfEdge();
    ZevTriangulationHalfEdge* va = NewHalfEdge();
    ZevTriangulationHalfEdge* bv = NewHalfEdge();
    ZevTriangulationFace* g = NewFace();
    av->origin = a;
    vb->origin = v;
    va->origin = v;
    bv->origin = b;
    before->next = av;
    av->previous = before;
    av->next = vb;
    vb->previous = av;
    vb->next = after;
    after->previous = vb;
    av->face = vb->face = face;
    // h now belongs to g, so face needs a first half-edge that is sure to stay with it.
    face->halfEdge = after;
    h->next = bv;
    bv->previous = h;
    bv->next = va;
    va->previous = bv;
    va->next = h;
    h->previous = va;
    h->face = bv->face = va->face = g;
    g->halfEdge = h;
    LinkTwins(av, va);
    LinkTwins(vb, bv);
    // SplitFaceAlongPath starts from this half-edge, counting on it to run from v to the far end
    // of h.
    v->halfEdge = vb;
    a->halfEdge = h;
    b->halfEdge = after;
    return v;
}

ZevTriangulationFace* ZevTriangulationMesh::SplitFaceAlongPath(ZevTriangulationFace* face, ZevTriangulationVertex* a,
                                                               ZevTriangulationVertex* b, const double* points,
                                                               int32_t pointCount)
{
    if (pointCount < 1 || a == b)
        return nullptr;
    auto pointAt = [points](int i) { return ZevGeomPoint3(points[3 * i], points[3 * i + 1], points[3 * i + 2]); };
    ZevTriangulationHalfEdge* fromA = FaceHalfEdgeFrom(face, a);
    ZevTriangulationHalfEdge* fromB = FaceHalfEdgeFrom(face, b);
    if (!fromA || !fromB)
        return nullptr;
    ZevTriangulationHalfEdge* current = nullptr;
    int first = 0;
    int step = 1;
    int remaining = pointCount;
    // If a side already joins a and b, a diagonal would only double it, so a path point is
    // attached beside that side instead. When the side runs from b to a the path is laid
    // backwards: of 3 points, point 2 is attached, then points 1 and 0 follow with step -1.
    if (fromA->next->origin == b || fromB->next->origin == a) {
        const bool forward = fromA->next->origin == b;
        first = forward ? 1 : pointCount - 2;
        step = forward ? 1 : -1;
        ZevTriangulationVertex* attached =
            AttachEdgeVertex(face, forward ? fromA : fromB, pointAt(forward ? 0 : pointCount - 1));
        if (!attached)
            return nullptr;
        current = attached->halfEdge;
        remaining = pointCount - 1;
    } else {
        current = SplitFace(face, a, b);
        if (!current)
            return nullptr;
    }
    for (int i = 0, index = first; i < remaining; ++i, index += step) {
        if (!SplitEdge(current, pointAt(index)))
            return nullptr;
        // The loop relies on SplitEdge leaving current as the part before the new vertex, so its
        // successor is the stretch the next point divides.
        current = current->next;
    }
    return current->twin ? current->twin->face : nullptr;
}

ZevTriangulationFace* ZevTriangulationMesh::RemoveVertex(ZevTriangulationVertex* v)
{
    if (!v || !v->halfEdge)
        return nullptr;
    const unsigned valence = Valence(v);
    if (valence == 1) {
        RemoveFace(v->halfEdge->face);
        if (!v->halfEdge)
            DeleteVertex(v);
        // Null here does not mean failure: the vertex's only face is gone and there is no triangle
        // to hand back.
        return nullptr;
    }
    if (valence != 3)
        return nullptr;
    ZevTriangulationFace* faces[3];
    ZevTriangulationVertex* far[3];
    ZevTriangulationHalfEdge* outer[3];
    int j = 0;
    // All checks and lookups finish before the mesh changes, since the far corners and outside
    // neighbours are reached through half-edges of the faces about to go. outer[j] lies across the
    // side that starts at far[j].
    for (ZevTriangulationVertexCirculator around(v); around.Current(); around.Next(), ++j) {
        ZevTriangulationHalfEdge* h = around.Current();
        if (FaceSideCount(h->face) != 3)
            return nullptr;
        faces[j] = h->face;
        far[j] = h->next->origin;
        outer[j] = h->next->twin;
    }
    // Room for the new triangle is secured while the old three still exist, so a refusal cannot
    // leave a hole.
    if (!ReserveRecords(0, 3, 1))
        return nullptr;
    for (ZevTriangulationFace* f : faces)
        RemoveFace(f);
    ZevTriangulationFace* triangle = AddTriangle(far[0], far[1], far[2]);
    ZevTriangulationHalfEdge* h = triangle->halfEdge;
    for (int i = 0; i < 3; ++i, h = h->next) {
        if (outer[i] && !outer[i]->twin && !h->twin)
            LinkTwins(h, outer[i]);
    }
    if (!v->halfEdge)
        DeleteVertex(v);
    return triangle;
}

void ZevTriangulationMesh::DissolveVertex(ZevTriangulationVertex* v)
{
    if (!v || !v->halfEdge)
        return;
    ZevTriangulationHalfEdge* h = v->halfEdge;
    ZevTriangulationHalfEdge* r = h->previous;
    ZevTriangulationHalfEdge* s = r->twin;
    // Each face at v loses one side, so a triangle would be left with only two.
    if (FaceSideCount(h->face) == 3 || (s && FaceSideCount(s->face) == 3))
        return;
    // Only a vertex inside a chain: exactly h and s leave it.
    if (Valence(v) != (s ? 2u : 1u) || (s && h->twin != s->previous))
        return;
    r->next = h->next;
    h->next->previous = r;
    if (h->face->halfEdge == h)
        h->face->halfEdge = r;
    if (s) {
        ZevTriangulationHalfEdge* beforeS = s->previous;
        beforeS->next = s->next;
        s->next->previous = beforeS;
        if (s->face->halfEdge == s)
            s->face->halfEdge = beforeS;
        // r now reaches to the old end of h, and beforeS to the old end of s, so the two cover the
        // same stretch in opposite directions.
        LinkTwins(beforeS, r);
        DeleteHalfEdge(s);
    } else if (h->twin) {
        h->twin->twin = nullptr;
    }
    DeleteHalfEdge(h);
    DeleteVertex(v);
}

void ZevTriangulationMesh::DissolveVertexIfRedundant(ZevTriangulationVertex* v)
{
    unsigned count = 0;
    bool withoutTwin = false;
    for (ZevTriangulationVertexCirculator around(v); around.Current(); around.Next()) {
        ++count;
        withoutTwin = !around.Current()->twin;
    }
    if (count == 2 || (count == 1 && withoutTwin))
        DissolveVertex(v);
}

ZevTriangulationVertex* ZevTriangulationMesh::CollapseVertex(const ZevTriangulationCollapse& collapse)
{
    ZevTriangulationVertex* v = collapse.vertex;
    ZevTriangulationVertex* u = collapse.p->origin;
    ZevTriangulationHalfEdge* t = collapse.q->twin;
    // Both neighbours are fetched first, because p and q cannot be followed once RemoveFace has
    // run.
    ZevTriangulationHalfEdge* formerTwinOfP = collapse.p->twin;
    RemoveFace(collapse.face);
    if (t) {
        SetFanOrigin(v);
        u->halfEdge = t;
        if (formerTwinOfP && formerTwinOfP != t)
            LinkTwins(t, formerTwinOfP);
    }
    DeleteVertex(v);
    return u;
}

void ZevTriangulationMesh::ZipEdges(ZevTriangulationHalfEdge* p, ZevTriangulationHalfEdge* q)
{
    if (p->twin || q->twin || p == q)
        return;
    ZevTriangulationVertex* a = p->origin;
    ZevTriangulationVertex* b = p->next->origin;
    ZevTriangulationVertex* c = q->origin;
    ZevTriangulationVertex* d = q->next->origin;
    // Sides that already touch share a corner: when q starts where p ends, c is b itself and must
    // be neither replaced nor deleted.
    const bool keepC = c == b;
    const bool keepD = d == a;
    if (!keepC) {
        q->origin = b;
        DeleteVertex(c);
    }
    if (!keepD) {
        q->next->origin = a;
        DeleteVertex(d);
    }
    // The former fan of d can be reached from a only across this new pair, so linking comes before
    // SetFanOrigin.
    LinkTwins(p, q);
    if (!keepD)
        SetFanOrigin(a);
    if (!keepC)
        SetFanOrigin(b);
}

void ZevTriangulationMesh::CutEdge(ZevTriangulationHalfEdge* h)
{
    ZevTriangulationHalfEdge* k = h->twin;
    if (!k || !ReserveRecords(2, 0, 0))
        return;
    ZevTriangulationVertex* a = h->origin;
    ZevTriangulationVertex* b = h->next->origin;
    h->twin = nullptr;
    k->twin = nullptr;
    a->halfEdge = h;
    b->halfEdge = h->next;
    ZevTriangulationVertex* aCopy = AddVertex(ZevGeomPoint3(a->x, a->y, a->z));
    ZevTriangulationVertex* bCopy = AddVertex(ZevGeomPoint3(b->x, b->y, b->z));
    aCopy->halfEdge = k->next;
    bCopy->halfEdge = k;
    SetFanOrigin(aCopy);
    SetFanOrigin(bCopy);
}

ZevTriangulationVertex* ZevTriangulationMesh::SplitVertexAtEdge(ZevTriangulationVertex* v, ZevTriangulationHalfEdge* h)
{
    ZevTriangulationHalfEdge* k = h->twin;
    if (!k || !ReserveRecords(1, 0, 0))
        return nullptr;
    h->twin = nullptr;
    k->twin = nullptr;
    v->halfEdge = h;
    ZevTriangulationVertex* copy = AddVertex(ZevGeomPoint3(v->x, v->y, v->z));
    copy->halfEdge = k->next;
    SetFanOrigin(copy);
    return copy;
}

void ZevTriangulationMesh::DetachVertexFan(ZevTriangulationVertex* v, ZevTriangulationHalfEdge* e)
{
    ZevTriangulationHalfEdge* g = v->halfEdge;
    if (!g || !ReserveRecords(1, 0, 0))
        return;
    // For an e that leaves v other than g, cutting at both opens the fan in two places. The walk
    // below starts at g and ends just before e, where the previous half-edge has no twin any more;
    // those half-edges move to the copy and the rest stay with v.
    if (e->twin) {
        e->twin->twin = nullptr;
        e->twin = nullptr;
    }
    if (g->twin) {
        g->twin->twin = nullptr;
        g->twin = nullptr;
    }
    v->halfEdge = nullptr;
    e->origin->halfEdge = e;
    ZevTriangulationVertex* copy = AddVertex(ZevGeomPoint3(e->origin->x, e->origin->y, e->origin->z));
    copy->halfEdge = g;
    ZevTriangulationHalfEdge* h = g;
    do {
        h->origin = copy;
        h = h->previous->twin;
    } while (h && h != g);
}
