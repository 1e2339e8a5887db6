/*
 * Keeps a half-edge mesh whose vertices, faces and directed edges come from three pools and are
 * also threaded on lists in creation order. A half-edge links to its neighbours round the face and
 * to its twin across the edge, and walks round a face or vertex follow those links alone. Each
 * walk round a vertex starts from the one outgoing half-edge stored there, so operations that
 * remove or turn that edge must replace it. Operations that build several records reserve them
 * first, so a shortage leaves the topology untouched.
 */
#include "scene/processing/triangulation/zev_triangulation_mesh.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_fallible_alloc.h"

#include <new>

// Visits the half-edges leaving a vertex. The first phase turns one way through previous and twin;
// if it meets a boundary, the second phase covers the remaining ones in the other direction from
// the start.
void ZevTriangulationVertexCirculator::Next()
{
    if (!mCurrent)
        return;
    if (!mFirstPhase) {
        mCurrent = mCurrent->twin ? mCurrent->twin->next : nullptr;
        return;
    }
    // The previous half-edge arrives at the vertex, so its twin leaves it again.
    ZevTriangulationHalfEdge* around = mCurrent->previous ? mCurrent->previous->twin : nullptr;
    // Read afresh at each step, so the vertex's halfEdge must not be changed while a walk is under
    // way.
    ZevTriangulationHalfEdge* start = mVertex->halfEdge;
    // Back at the start means a full turn with no boundary, so there is nothing left for a second
    // phase.
    if (around == start) {
        mFirstPhase = false;
        mCurrent = nullptr;
    } else if (!around) {
        // A boundary: walk the other way from the start.
        mFirstPhase = false;
        mCurrent = start->twin ? start->twin->next : nullptr;
    } else {
        mCurrent = around;
    }
}

// ---- lifecycle

ZevTriangulationMesh* ZevTriangulationMesh::Create()
{
    void* memory = ZevTryMalloc(sizeof(ZevTriangulationMesh));
    if (!memory)
        return nullptr;
    // Constructed in raw memory, which is why Destroy calls the destructor by hand before ZevFree;
    // a plain delete would not match.
    ZevTriangulationMesh* mesh = new (memory) ZevTriangulationMesh();
    if (!mesh->CreatePools()) {
        Destroy(mesh);
        return nullptr;
    }
    return mesh;
}

void ZevTriangulationMesh::Destroy(ZevTriangulationMesh* mesh)
{
    if (!mesh)
        return;
    // The pools go first, while the members that point to them still exist.
    mesh->ReleasePools();
    mesh->~ZevTriangulationMesh();
    ZevFree(mesh);
}

bool ZevTriangulationMesh::CreatePools()
{
    return ZevChunkAllocator::Create(&mVertexPool, sizeof(ZevTriangulationVertex), kChunkBytes) &&
           ZevChunkAllocator::Create(&mHalfEdgePool, sizeof(ZevTriangulationHalfEdge), kChunkBytes) &&
           ZevChunkAllocator::Create(&mFacePool, sizeof(ZevTriangulationFace), kChunkBytes);
}

// Records are not freed one by one, as their storage goes with the pools. The list ends and counts
// are reset so that nothing refers to it afterwards.
void ZevTriangulationMesh::ReleasePools()
{
    ZevChunkAllocator::Destroy(&mVertexPool);
    ZevChunkAllocator::Destroy(&mHalfEdgePool);
    ZevChunkAllocator::Destroy(&mFacePool);
    mFirstVertex = mLastVertex = nullptr;
    mFirstFace = mLastFace = nullptr;
    mFirstHalfEdge = mLastHalfEdge = nullptr;
    mVertexCount = mFaceCount = mHalfEdgeCount = 0;
}

// Returns each record to its pool but keeps the pools, so a following run can reuse their chunks.
// All pointers to vertices, faces and half-edges held outside become stale.
void ZevTriangulationMesh::Clear()
{
    for (ZevTriangulationVertex* v = mFirstVertex; v;) {
        // The link is read before Free, because the pool may overwrite a released record.
        ZevTriangulationVertex* next = v->next;
        mVertexPool->Free(v);
        v = next;
    }
    for (ZevTriangulationHalfEdge* h = mFirstHalfEdge; h;) {
        ZevTriangulationHalfEdge* next = h->listNext;
        mHalfEdgePool->Free(h);
        h = next;
    }
    for (ZevTriangulationFace* f = mFirstFace; f;) {
        ZevTriangulationFace* next = f->next;
        mFacePool->Free(f);
        f = next;
    }
    mFirstVertex = mLastVertex = nullptr;
    mFirstFace = mLastFace = nullptr;
    mFirstHalfEdge = mLastHalfEdge = nullptr;
    mVertexCount = mFaceCount = mHalfEdgeCount = 0;
    // The failure flag stays set until this point, so one shortage marks the whole run.
    mAllocationFailed = false;
}

int ZevTriangulationMesh::ChunkCount() const
{
    return mVertexPool->GetChunkCount() + mHalfEdgePool->GetChunkCount() + mFacePool->GetChunkCount();
}

// ---- records

namespace {

// Takes count elements from the pool and gives them back, so that the
// next count allocations cannot fail. The taken elements are chained
// through their first 8 bytes meanwhile.
bool ZevTriangulationPoolCanServe(ZevChunkAllocator* pool, int count)
{
    if (pool->GetAvailable() >= static_cast<size_t>(count))
        return true;
    void* chain = nullptr;
    bool served = true;
    // Taking the elements one by one makes the pool grow as needed. On a shortage the loop stops
    // early, and those already taken are still given back below.
    for (int i = 0; i < count; ++i) {
        void* element = pool->Allocate();
        if (!element) {
            served = false;
            break;
        }
        *static_cast<void**>(element) = chain;
        chain = element;
    }
    while (chain) {
        void* next = *static_cast<void**>(chain);
        pool->Free(chain);
        chain = next;
    }
    return served;
}

} // namespace

// Nothing is set aside by name: the guarantee holds only until other records are taken from the
// same pools. Callers must ask for their full need at once and then allocate no more than that.
bool ZevTriangulationMesh::ReserveRecords(int vertices, int halfEdges, int faces)
{
    if (ZevTriangulationPoolCanServe(mVertexPool, vertices) && ZevTriangulationPoolCanServe(mHalfEdgePool, halfEdges) &&
        ZevTriangulationPoolCanServe(mFacePool, faces))
        return true;
    mAllocationFailed = true;
    return false;
}

void* ZevTriangulationMesh::TakeRecord(ZevChunkAllocator* pool)
{
    void* record = pool->Allocate();
    if (!record)
        mAllocationFailed = true;
    return record;
}

ZevTriangulationVertex* ZevTriangulationMesh::NewVertex()
{
    auto* v = static_cast<ZevTriangulationVertex*>(TakeRecord(mVertexPool));
    if (!v)
        return nullptr;
    *v = ZevTriangulationVertex{0.0, 0.0, 0.0, nullptr, nullptr, mLastVertex};
    (mLastVertex ? mLastVertex->next : mFirstVertex) = v;
    // The old tail was stored as the new record's previous link and now points forward to it, so
    // the tail moves last.
    mLastVertex = v;
    ++mVertexCount;
    return v;
}

ZevTriangulationHalfEdge* ZevTriangulationMesh::NewHalfEdge()
{
    auto* h = static_cast<ZevTriangulationHalfEdge*>(TakeRecord(mHalfEdgePool));
    if (!h)
        return nullptr;
    *h = ZevTriangulationHalfEdge{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, mLastHalfEdge};
    (mLastHalfEdge ? mLastHalfEdge->listNext : mFirstHalfEdge) = h;
    mLastHalfEdge = h;
    ++mHalfEdgeCount;
    return h;
}

ZevTriangulationFace* ZevTriangulationMesh::NewFace()
{
    auto* f = static_cast<ZevTriangulationFace*>(TakeRecord(mFacePool));
    if (!f)
        return nullptr;
    *f = ZevTriangulationFace{nullptr, nullptr, mLastFace};
    (mLastFace ? mLastFace->next : mFirstFace) = f;
    mLastFace = f;
    ++mFaceCount;
    return f;
}

// Unlinks the record from the list only. Half-edges that still have this vertex as origin are not
// touched, so the caller must have dealt with them.
void ZevTriangulationMesh::DeleteVertex(ZevTriangulationVertex* v)
{
    (v->previous ? v->previous->next : mFirstVertex) = v->next;
    (v->next ? v->next->previous : mLastVertex) = v->previous;
    --mVertexCount;
    mVertexPool->Free(v);
}

// Repairs the creation list, not the face loop, twin or vertex links; JoinFaces and RemoveFace
// settle those before calling it.
void ZevTriangulationMesh::DeleteHalfEdge(ZevTriangulationHalfEdge* h)
{
    (h->listPrevious ? h->listPrevious->listNext : mFirstHalfEdge) = h->listNext;
    (h->listNext ? h->listNext->listPrevious : mLastHalfEdge) = h->listPrevious;
    --mHalfEdgeCount;
    mHalfEdgePool->Free(h);
}

void ZevTriangulationMesh::DeleteFace(ZevTriangulationFace* f)
{
    (f->previous ? f->previous->next : mFirstFace) = f->next;
    (f->next ? f->next->previous : mLastFace) = f->previous;
    --mFaceCount;
    mFacePool->Free(f);
}

void ZevTriangulationMesh::ReleaseVertexHalfEdge(ZevTriangulationHalfEdge* h)
{
    ReleaseVertexHalfEdgeAvoiding(h, nullptr);
}

void ZevTriangulationMesh::ReleaseVertexHalfEdgeAvoiding(ZevTriangulationHalfEdge* h, const ZevTriangulationFace* face)
{
    ZevTriangulationVertex* origin = h->origin;
    // Nothing to do unless the vertex stores exactly this half-edge.
    if (!origin || origin->halfEdge != h)
        return;
    ZevTriangulationHalfEdge* replacement = nullptr;
    // The search walks over previous and twin links, so it has to run before the caller unlinks or
    // deletes anything.
    for (ZevTriangulationVertexCirculator around(origin); around.Current(); around.Next()) {
        if (around.Current() != h && (!face || around.Current()->face != face)) {
            replacement = around.Current();
            break;
        }
    }
    // Stays null when no other half-edge leaves the vertex, which then counts as isolated.
    origin->halfEdge = replacement;
}

// The walk follows twin and face links rather than origins, so rewriting origins on the way does
// not disturb it.
void ZevTriangulationMesh::SetFanOrigin(ZevTriangulationVertex* v)
{
    for (ZevTriangulationVertexCirculator around(v); around.Current(); around.Next())
        around.Current()->origin = v;
}

void ZevTriangulationMesh::LinkTwins(ZevTriangulationHalfEdge* h, ZevTriangulationHalfEdge* k)
{
    h->twin = k;
    k->twin = h;
}

// ---- construction of topology

ZevTriangulationVertex* ZevTriangulationMesh::AddVertex(const ZevGeomPoint3& point)
{
    ZevTriangulationVertex* v = NewVertex();
    if (v) {
        v->x = point.x;
        v->y = point.y;
        v->z = point.z;
    }
    return v;
}

// Builds a face in three passes: make and chain the half-edges, give new vertices their first
// outgoing half-edge, then pair sides with neighbouring faces. Reserving count half-edges and one
// face first is what allows the results of NewFace and NewHalfEdge to be used unchecked.
ZevTriangulationFace* ZevTriangulationMesh::AddLoop(ZevTriangulationVertex* const* vertices, int count)
{
    if (count < 1 || !ReserveRecords(0, count, 1))
        return nullptr;
    ZevTriangulationFace* face = NewFace();
    ZevTriangulationHalfEdge* first = nullptr;
    ZevTriangulationHalfEdge* last = nullptr;
    for (int i = 0; i < count; ++i) {
        ZevTriangulationHalfEdge* h = NewHalfEdge();
        h->origin = vertices[i];
        h->face = face;
        if (last) {
            last->next = h;
            h->previous = last;
        } else {
            first = h;
        }
        last = h;
    }
    // Closes the ring; the passes below and every later face walk end on returning to their first
    // half-edge.
    last->next = first;
    first->previous = last;
    face->halfEdge = first;
    ZevTriangulationHalfEdge* h = first;
    // A vertex already in use keeps its half-edge. This pass comes before pairing because the
    // circulator finds nothing at a vertex without one.
    do {
        if (!h->origin->halfEdge)
            h->origin->halfEdge = h;
        h = h->next;
    } while (h != first);
    do {
        ZevTriangulationVertex* from = h->origin;
        // The twin of a side from A to B runs from B to A, so the search goes round B for a
        // half-edge ending at A. Sides without a match stay boundary.
        for (ZevTriangulationVertexCirculator around(h->next->origin); around.Current(); around.Next()) {
            ZevTriangulationHalfEdge* candidate = around.Current();
            // One already paired elsewhere would lose its partner.
            if (candidate != h && !candidate->twin && candidate->next->origin == from) {
                LinkTwins(h, candidate);
                break;
            }
        }
        h = h->next;
    } while (h != first);
    return face;
}

ZevTriangulationFace* ZevTriangulationMesh::AddTriangle(ZevTriangulationVertex* a, ZevTriangulationVertex* b,
                                                        ZevTriangulationVertex* c)
{
    ZevTriangulationVertex* corners[3] = {a, b, c};
    return AddLoop(corners, 3);
}

ZevTriangulationFace* ZevTriangulationMesh::AddQuad(ZevTriangulationVertex* a, ZevTriangulationVertex* b,
                                                    ZevTriangulationVertex* c, ZevTriangulationVertex* d)
{
    ZevTriangulationVertex* corners[4] = {a, b, c, d};
    return AddLoop(corners, 4);
}

ZevTriangulationFace* ZevTriangulationMesh::AddPolygon(ZevTriangulationVertex* const* vertices, int count)
{
    return AddLoop(vertices, count);
}

void ZevTriangulationMesh::RemoveFace(ZevTriangulationFace* face)
{
    ZevTriangulationHalfEdge* first = face->halfEdge;
    // Counted in advance because the second loop frees the half-edge that a test for the end of
    // the ring would rely on.
    const unsigned sides = FaceSideCount(face);
    ZevTriangulationHalfEdge* h = first;
    // A loop that passes a vertex twice must not hand it another of its own
    // half-edges, which go too.
    for (unsigned i = 0; i < sides; ++i, h = h->next)
        ReleaseVertexHalfEdgeAvoiding(h, face);
    h = first;
    for (unsigned i = 0; i < sides; ++i) {
        ZevTriangulationHalfEdge* next = h->next;
        // The neighbour's side becomes boundary; otherwise it would keep pointing at a freed
        // record.
        if (h->twin)
            h->twin->twin = nullptr;
        DeleteHalfEdge(h);
        h = next;
    }
    DeleteFace(face);
}

// Merges the face across h into h's own face and removes the edge between them. It refuses a
// boundary side, or an edge with the same face on both sides.
bool ZevTriangulationMesh::JoinFaces(ZevTriangulationHalfEdge* h)
{
    ZevTriangulationHalfEdge* k = h->twin;
    if (!k || k->face == h->face)
        return false;
    ZevTriangulationFace* f = h->face;
    ZevTriangulationFace* g = k->face;
    ZevTriangulationHalfEdge* walk = k;
    // The whole loop of g is relabelled while it is still closed; after the splice its half-edges
    // are part of f's loop.
    do {
        walk->face = f;
        walk = walk->next;
    } while (walk != k);
    // The face must not keep h as its entry, since h is about to be deleted.
    if (f->halfEdge == h)
        f->halfEdge = h->next;
    // Both ends look for another half-edge while the links round them are intact.
    ReleaseVertexHalfEdge(h);
    ReleaseVertexHalfEdge(k);
    // Four links splice the two loops together, so that each loop continues into the other where
    // the edge used to be.
    h->previous->next = k->next;
    h->next->previous = k->previous;
    k->next->previous = h->previous;
    k->previous->next = h->next;
    DeleteHalfEdge(h);
    DeleteHalfEdge(k);
    DeleteFace(g);
    return true;
}

// Turns the shared edge of two triangles to join their opposite corners. With h from a to b, faces
// (a, b, c) and (b, a, d) become (c, d, b) and (d, c, a). The same records are relinked and
// nothing is allocated, so pointers to them remain valid but their ends change.
bool ZevTriangulationMesh::FlipEdge(ZevTriangulationHalfEdge* h)
{
    ZevTriangulationHalfEdge* k = h->twin;
    // Going three steps on must lead back to the start, so both faces have to be triangles.
    if (!k || h->next->next->next != h || k->next->next->next != k)
        return false;
    ZevTriangulationHalfEdge* s = h->next;
    ZevTriangulationHalfEdge* r = s->next;
    ZevTriangulationHalfEdge* m = k->next;
    ZevTriangulationHalfEdge* n = m->next;
    ZevTriangulationVertex* a = h->origin;
    ZevTriangulationVertex* b = k->origin;
    ZevTriangulationVertex* c = r->origin;
    ZevTriangulationVertex* d = n->origin;
    // An existing edge between c and d would be doubled by the flip. Both directions are asked,
    // since a boundary edge has only one half-edge.
    if (c == d || FindHalfEdge(c, d) || FindHalfEdge(d, c))
        return false;
    ZevTriangulationFace* f = h->face;
    ZevTriangulationFace* g = k->face;
    h->origin = c;
    k->origin = d;
    h->next = n;
    n->next = s;
    s->next = h;
    h->previous = s;
    s->previous = n;
    n->previous = h;
    k->next = r;
    r->next = m;
    m->next = k;
    k->previous = m;
    m->previous = r;
    r->previous = k;
    // Only n and r change faces; s stays in f and m in g.
    n->face = f;
    r->face = g;
    f->halfEdge = h;
    g->halfEdge = k;
    // The old edge no longer leaves a or b, so each gets a half-edge that still does; c and d take
    // the turned ones.
    a->halfEdge = m;
    b->halfEdge = s;
    c->halfEdge = h;
    d->halfEdge = k;
    return true;
}

// Cuts one side only: h from a to b becomes h from a to v, followed by n from v to b.
bool ZevTriangulationMesh::InsertVertexOnHalfEdge(ZevTriangulationHalfEdge* h, ZevTriangulationVertex* v)
{
    ZevTriangulationHalfEdge* n = NewHalfEdge();
    if (!n)
        return false;
    n->origin = v;
    n->face = h->face;
    n->next = h->next;
    n->previous = h;
    h->next->previous = n;
    h->next = n;
    // The old twin spans the full length and matches neither half, so the pair is dissolved;
    // SplitEdge pairs the halves again after cutting the other side.
    if (h->twin) {
        h->twin->twin = nullptr;
        h->twin = nullptr;
    }
    if (!v->halfEdge)
        v->halfEdge = n;
    return true;
}

ZevTriangulationVertex* ZevTriangulationMesh::SplitEdge(ZevTriangulationHalfEdge* h, const ZevGeomPoint3& point)
{
    // Saved now, because the first insertion clears h's twin.
    ZevTriangulationHalfEdge* k = h->twin;
    if (!ReserveRecords(1, k ? 2 : 1, 0))
        return nullptr;
    ZevTriangulationVertex* v = AddVertex(point);
    InsertVertexOnHalfEdge(h, v);
    if (k) {
        ZevTriangulationHalfEdge* n = h->next;
        InsertVertexOnHalfEdge(k, v);
        // With h from a to b, the pairs are now a to v with v to a, and v to b with b to v.
        LinkTwins(h, k->next);
        LinkTwins(n, k);
    }
    return v;
}

// Replaces a face by triangles from each side to a new inner vertex. The original face record
// becomes the first triangle, so n sides need n - 1 new faces and 2n half-edges: a triangle takes
// 2 faces and 6 half-edges.
ZevTriangulationVertex* ZevTriangulationMesh::StarFace(ZevTriangulationFace* face, const ZevGeomPoint3& point)
{
    const int sides = static_cast<int>(FaceSideCount(face));
    if (sides < 3 || !ReserveRecords(1, 2 * sides, sides - 1))
        return nullptr;
    ZevTriangulationVertex* v = AddVertex(point);
    ZevTriangulationHalfEdge* current = face->halfEdge;
    ZevTriangulationHalfEdge* firstOut = nullptr;
    ZevTriangulationHalfEdge* previousIn = nullptr;
    for (int i = 0; i < sides; ++i) {
        // Read before this side's next link is rewritten.
        ZevTriangulationHalfEdge* following = current->next;
        ZevTriangulationFace* triangle = i == 0 ? face : NewFace();
        ZevTriangulationHalfEdge* in = NewHalfEdge();
        ZevTriangulationHalfEdge* out = NewHalfEdge();
        // For a side from p to q, in runs from q to the new vertex and out from there back to p,
        // closing the triangle.
        in->origin = following->origin;
        out->origin = v;
        current->next = in;
        in->previous = current;
        in->next = out;
        out->previous = in;
        out->next = current;
        current->previous = out;
        current->face = in->face = out->face = triangle;
        triangle->halfEdge = current;
        // This side starts where the previous one ended, so its outgoing spoke lies along the
        // previous incoming spoke.
        if (previousIn)
            LinkTwins(out, previousIn);
        else
            firstOut = out;
        previousIn = in;
        current = following;
    }
    // The first outgoing spoke had no predecessor in the loop and pairs with the last incoming
    // one, closing the fan.
    LinkTwins(firstOut, previousIn);
    v->halfEdge = firstOut;
    return v;
}

ZevTriangulationHalfEdge* ZevTriangulationMesh::SplitFace(ZevTriangulationFace* face, ZevTriangulationVertex* a,
                                                          ZevTriangulationVertex* b)
{
    ZevTriangulationHalfEdge* ha = FaceHalfEdgeFrom(face, a);
    ZevTriangulationHalfEdge* hb = FaceHalfEdgeFrom(face, b);
    // Both vertices must lie on the face and differ, and this is checked before anything is
    // reserved or linked.
    if (!ha || !hb || ha == hb || !ReserveRecords(0, 2, 1))
        return nullptr;
    ZevTriangulationHalfEdge* e = NewHalfEdge();
    ZevTriangulationHalfEdge* reverse = NewHalfEdge();
    LinkDiagonal(ha, hb, e, reverse, NewFace());
    return e;
}

// Splits a loop in two along a diagonal. For a square a, b, c, d cut from a to c, face keeps a, c,
// d through forward, and g gets c, a, b through backward. The caller supplies all new records, so
// this step cannot fail.
void ZevTriangulationMesh::LinkDiagonal(ZevTriangulationHalfEdge* ha, ZevTriangulationHalfEdge* hb,
                                        ZevTriangulationHalfEdge* forward, ZevTriangulationHalfEdge* backward,
                                        ZevTriangulationFace* g)
{
    ZevTriangulationFace* face = ha->face;
    // Both predecessors are read first, as the links written below replace them.
    ZevTriangulationHalfEdge* beforeA = ha->previous;
    ZevTriangulationHalfEdge* beforeB = hb->previous;
    forward->origin = ha->origin;
    backward->origin = hb->origin;
    beforeA->next = forward;
    forward->previous = beforeA;
    forward->next = hb;
    hb->previous = forward;
    beforeB->next = backward;
    backward->previous = beforeB;
    backward->next = ha;
    ha->previous = backward;
    forward->face = face;
    // The former entry half-edge may have gone to g, so the face is given one that certainly
    // stays.
    face->halfEdge = forward;
    g->halfEdge = backward;
    ZevTriangulationHalfEdge* walk = backward;
    // Only the part that went to g needs relabelling; the rest already carries face.
    do {
        walk->face = g;
        walk = walk->next;
    } while (walk != backward);
    LinkTwins(forward, backward);
}

// ---- queries

unsigned ZevTriangulationMesh::Valence(const ZevTriangulationVertex* v)
{
    unsigned count = 0;
    for (ZevTriangulationVertexCirculator around(v); around.Current(); around.Next())
        ++count;
    return count;
}

// Each boundary gap round a vertex leaves an outgoing half-edge without a twin, so testing
// outgoing ones is enough. A vertex with no half-edges gives false.
bool ZevTriangulationMesh::IsBoundaryVertex(const ZevTriangulationVertex* v)
{
    for (ZevTriangulationVertexCirculator around(v); around.Current(); around.Next()) {
        if (!around.Current()->twin)
            return true;
    }
    return false;
}

// Direction matters: the result runs from v to w. An edge that exists only from w to v is not
// found.
ZevTriangulationHalfEdge* ZevTriangulationMesh::FindHalfEdge(const ZevTriangulationVertex* v,
                                                             const ZevTriangulationVertex* w)
{
    for (ZevTriangulationVertexCirculator around(v); around.Current(); around.Next()) {
        if (around.Current()->next->origin == w)
            return around.Current();
    }
    return nullptr;
}

ZevTriangulationFace* ZevTriangulationMesh::FaceWithVertices(const ZevTriangulationVertex* v,
                                                             const ZevTriangulationVertex* w)
{
    for (ZevTriangulationVertexCirculator around(v); around.Current(); around.Next()) {
        // The two need not be joined by an edge; opposite corners of a quad also share its face.
        if (FaceHalfEdgeFrom(around.Current()->face, w))
            return around.Current()->face;
    }
    return nullptr;
}

ZevTriangulationVertex* ZevTriangulationMesh::CommonVertex(const ZevTriangulationHalfEdge* e,
                                                           const ZevTriangulationHalfEdge* f)
{
    // An edge and its own twin share both ends, so no single vertex could be named.
    if (f == e || f == e->twin)
        return nullptr;
    if (HasEndpoint(f, e->origin))
        return e->origin;
    if (HasEndpoint(f, e->next->origin))
        return e->next->origin;
    return nullptr;
}

bool ZevTriangulationMesh::HasEndpoint(const ZevTriangulationHalfEdge* h, const ZevTriangulationVertex* v)
{
    return h->origin == v || h->next->origin == v;
}

ZevTriangulationHalfEdge* ZevTriangulationMesh::FaceHalfEdgeFrom(const ZevTriangulationFace* face,
                                                                 const ZevTriangulationVertex* v)
{
    if (!face || !face->halfEdge)
        return nullptr;
    ZevTriangulationHalfEdge* h = face->halfEdge;
    do {
        if (h->origin == v)
            return h;
        h = h->next;
    } while (h != face->halfEdge);
    return nullptr;
}

// Returns the first side of f, counted from its entry half-edge, that borders g; faces sharing
// several sides yield just that one.
ZevTriangulationHalfEdge* ZevTriangulationMesh::FaceEdgeTowards(const ZevTriangulationFace* f,
                                                                const ZevTriangulationFace* g)
{
    ZevTriangulationHalfEdge* h = f->halfEdge;
    do {
        if (h->twin && h->twin->face == g)
            return h;
        h = h->next;
    } while (h != f->halfEdge);
    return nullptr;
}

unsigned ZevTriangulationMesh::FaceSideCount(const ZevTriangulationFace* face)
{
    if (!face || !face->halfEdge)
        return 0;
    unsigned count = 0;
    const ZevTriangulationHalfEdge* h = face->halfEdge;
    do {
        ++count;
        h = h->next;
    } while (h != face->halfEdge);
    return count;
}

// Averages the corners with equal weight, so for faces with more than three sides this need not be
// the centre of area. A face without sides gives the origin, avoiding a division by zero.
ZevGeomPoint3 ZevTriangulationMesh::FaceCentroid(const ZevTriangulationFace* face)
{
    ZevGeomPoint3 sum(0.0, 0.0, 0.0);
    const unsigned sides = FaceSideCount(face);
    if (sides == 0)
        return sum;
    const ZevTriangulationHalfEdge* h = face->halfEdge;
    for (unsigned i = 0; i < sides; ++i, h = h->next)
        sum = sum + ZevGeomPoint3(h->origin->x, h->origin->y, h->origin->z);
    return sum / static_cast<double>(sides);
}

// Keeps the first boundary half-edge found in either direction; both results stay null at an
// interior vertex.
void ZevTriangulationMesh::BoundaryEdgesAtVertex(const ZevTriangulationVertex* v, ZevTriangulationHalfEdge*& incoming,
                                                 ZevTriangulationHalfEdge*& outgoing)
{
    incoming = nullptr;
    outgoing = nullptr;
    for (ZevTriangulationVertexCirculator around(v); around.Current(); around.Next()) {
        ZevTriangulationHalfEdge* h = around.Current();
        if (!outgoing && !h->twin)
            outgoing = h;
        if (!incoming && h->previous && !h->previous->twin)
            incoming = h->previous;
    }
}

ZevTriangulationHalfEdge* ZevTriangulationMesh::BeginBoundaryWalk(const ZevTriangulationVertex* v, int tag,
                                                                  ZevTriangulationBoundaryWalker& walker)
{
    // Cleared first, so a walk that finds no boundary leaves an empty walker.
    walker = ZevTriangulationBoundaryWalker{};
    if (!v->halfEdge)
        return nullptr;
    for (ZevTriangulationVertexCirculator around(v); around.Current(); around.Next()) {
        if (!around.Current()->twin) {
            walker.start = walker.current = around.Current();
            walker.tag = tag;
            return around.Current();
        }
    }
    // An interior vertex still returns a half-edge, so a non-null result does not by itself mean
    // that a boundary was found; the walker's start tells.
    return v->halfEdge;
}

// ---- handle

bool ZevTriangulationMeshHandle::Create()
{
    // The old mesh is destroyed before the new one is made, so a failed Create leaves the handle
    // empty.
    Reset();
    mMesh = ZevTriangulationMesh::Create();
    return mMesh != nullptr;
}

void ZevTriangulationMeshHandle::Reset()
{
    ZevTriangulationMesh::Destroy(mMesh);
    mMesh = nullptr;
}

// Exchanges ownership of the two meshes without copying or allocating, so pointers into either
// mesh remain valid.
void ZevTriangulationMeshHandle::Swap(ZevTriangulationMeshHandle& other)
{
    ZevTriangulationMesh* mine = mMesh;
    mMesh = other.mMesh;
    other.mMesh = mine;
}
