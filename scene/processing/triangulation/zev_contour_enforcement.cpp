// Forcing contour edges into the Delaunay mesh, and cutting it to the
// closed contours.

#include "scene/processing/triangulation/zev_delaunay_predicates.h"
#include "scene/processing/triangulation/zev_geom_box.h"
#include "scene/processing/triangulation/zev_geom_intersections.h"
#include "scene/processing/triangulation/zev_keyed_rb_tree_descriptors.h"
#include "scene/processing/triangulation/zev_polygon_triangulator.h"
#include "scene/processing/triangulation/zev_triangle_locator.h"
#include "scene/processing/triangulation/zev_triangulator_work_item.h"

namespace {

// A closed contour repeats its first index at the end: a triangle is 0, 1, 2, 0, hence the minimum
// of four entries.
bool ZevContourIsClosed(const ZevGenericArray& indices, int start, int size)
{
    return size >= 4 && indices.Get<int32_t>(start) == indices.Get<int32_t>(start + size - 1);
}

} // namespace

// Walks the flat index array run by run, with sizes giving the length of each run, and hands
// consecutive pairs that have no edge yet to InsertConstraintEdge. A failed edge ends both loops,
// except in a two-point contour.
bool ZevPolygonTriangulator::EnforceContourEdges(const ZevGenericArray& indices, const ZevGenericArray& sizes)
{
    bool ok = true;
    int start = 0;
    for (int k = 0; k < sizes.GetCount() && ok; ++k) {
        const int size = sizes.Get<int32_t>(k);
        const int end = start + size;
        const bool segment = size == 2;
        const bool closed = ZevContourIsClosed(indices, start, size);
        for (int i = start; i <= end - 2 && ok; ++i) {
            const int a = indices.Get<int32_t>(i);
            const int b = indices.Get<int32_t>(i + 1);
            ZevTriangulationVertex* va = VertexOfIndex(a);
            ZevTriangulationVertex* vb = VertexOfIndex(b);
            if (a == b || ZevTriangulationMesh::FindHalfEdge(va, vb))
                continue;
            // InsertConstraintEdge returns true for a constraint it passes over, so only the
            // change in this counter shows that a closed contour has a gap.
            const int skippedBefore = mSkippedConstraints;
            ok = InsertConstraintEdge(va, vb);
            if (Failed())
                return false;
            if (closed && mSkippedConstraints != skippedBefore)
                ++mSkippedClosedConstraints;
            if (!ok && segment)
                ok = true;
        }
        start = end;
    }
    return ok;
}

// Fills mScratchEdges with the half-edges leaving a, stepping from e to the twin of the side that
// enters a. The ring is all or nothing: a border, a missing face or a non-triangle empties the
// list, which InsertConstraintEdge treats as no wedge found.
void ZevPolygonTriangulator::CollectVertexRing(ZevTriangulationVertex* a)
{
    mScratchEdges.Clear();
    ZevTriangulationHalfEdge* first = a->halfEdge;
    ZevTriangulationHalfEdge* e = first;
    if (!e)
        return;
    const int limit = mMesh->HalfEdgeCount();
    do {
        if (!PushScratch(e) || mScratchEdges.GetCount() > limit || !e->face ||
            ZevTriangulationMesh::FaceSideCount(e->face) != 3 || !e->previous || !e->previous->twin) {
            mScratchEdges.Clear();
            return;
        }
        e = e->previous->twin;
    } while (e != first);
}

bool ZevPolygonTriangulator::EdgeCrossesSegment(const ZevTriangulationHalfEdge* e, const ZevTriangulationVertex* a,
                                                const ZevTriangulationVertex* b)
{
    const ZevGeomPoint2 p = ZevVertexPoint2(e->origin);
    const ZevGeomPoint2 q = ZevVertexPoint2(e->next->origin);
    if (ZevGeomClassifySegmentBox(ZevGeomBox2::FromPoints(p, q), ZevVertexPoint2(a), ZevVertexPoint2(b)) == 0)
        return false;
    double t = 0.0;
    ZevGeomPoint3 meeting;
    bool single = false;
    return ZevGeomSegmentIntersection(ZevGeomPoint3(p.x, p.y, 0.0), ZevGeomPoint3(q.x, q.y, 0.0),
                                      ZevGeomPoint3(a->x, a->y, 0.0), ZevGeomPoint3(b->x, b->y, 0.0), 1e-6, t,
                                      meeting, single) &&
           single;
}

// Works in three stages: find the triangle at a through which a-b leaves, collect the edges
// crossed on the way to b, then replace them. mScratchEdges holds first the ring and then the
// crossed edges, so the ring is gone once the walk begins.
bool ZevPolygonTriangulator::InsertConstraintEdge(ZevTriangulationVertex* a, ZevTriangulationVertex* b)
{
    CollectVertexRing(a);
    const int r = mScratchEdges.GetCount();
    const ZevGeomPoint2 pa = ZevVertexPoint2(a);
    const ZevGeomPoint2 pb = ZevVertexPoint2(b);
    // The ring turns in the mesh's own direction, so b must be past one spoke and short of the
    // next. Counter-clockwise with a at (0,0), spokes to (1,0) and (0,1) and b at (2,2), the codes
    // are 1 then 2, and crossed becomes the side from (1,0) to (0,1).
    const int enteringSide = mCounterClockwise ? 1 : 2;
    const int leavingSide = mCounterClockwise ? 2 : 1;
    auto farEnd = [this](int i) { return ZevVertexPoint2(mScratchEdges.Get<ZevTriangulationHalfEdge*>(i)->next->origin); };
    ZevTriangulationHalfEdge* crossed = nullptr;
    if (r >= 1) {
        int m = ZevSideOfLine(pb, pa, farEnd(0));
        // Running up to r with i % r also compares the last spoke with the first, which closes the
        // ring.
        for (int i = 1; i <= r; ++i) {
            const int d = ZevSideOfLine(pb, pa, farEnd(i % r));
            if (m == enteringSide && d == leavingSide) {
                crossed = mScratchEdges.Get<ZevTriangulationHalfEdge*>(i - 1)->next;
                break;
            }
            m = d;
        }
    }
    if (!crossed) {
        // B lies on the ray through a neighbour of A (or the ring is open):
        // no strict wedge; the edge stays missing.
        ++mSkippedConstraints;
        return true;
    }
    ZevTriangulationFace* firstFace = crossed->face;
    // If b were a corner of this triangle, a-b would already be one of its sides.
    if (!ZevTriangulationMesh::FaceHalfEdgeFrom(firstFace, a) || ZevTriangulationMesh::FaceHalfEdgeFrom(firstFace, b))
        return false;
    mScratchEdges.Clear();
    const int limit = mMesh->HalfEdgeCount();
    // Each round steps over crossed into the next triangle. Unless b is a corner there, the
    // segment must leave by one of the two other sides.
    for (;;) {
        if (!PushScratch(crossed) || mScratchEdges.GetCount() > limit)
            return false;
        ZevTriangulationHalfEdge* twin = crossed->twin;
        if (!twin || !twin->face)
            return false;
        if (ZevTriangulationMesh::FaceHalfEdgeFrom(twin->face, b))
            break;
        if (EdgeCrossesSegment(twin->next, a, b))
            crossed = twin->next;
        else if (EdgeCrossesSegment(twin->previous, a, b))
            crossed = twin->previous;
        else
            return false;
    }
    const int k = mScratchEdges.GetCount();
    // One crossed edge means two triangles forming a quadrilateral, whose other diagonal is a-b.
    if (k == 1) {
        mMesh->FlipEdge(mScratchEdges.Get<ZevTriangulationHalfEdge*>(0));
    } else {
        // Joining across k edges merges k + 1 triangles into a polygon of k + 3 sides: 2 edges, 3
        // triangles, 5 sides. region is used after the joins, so the face of the first crossed
        // edge must be the one that survives them.
        ZevTriangulationFace* region = mScratchEdges.Get<ZevTriangulationHalfEdge*>(0)->face;
        for (int i = 0; i < k; ++i) {
            if (!mMesh->JoinFaces(mScratchEdges.Get<ZevTriangulationHalfEdge*>(i)))
                return false;
        }
        ZevTriangulationHalfEdge* n = mMesh->SplitFace(region, a, b);
        if (!n)
            return false;
        const bool ok1 = RetriangulateFace(region, n);
        const bool ok2 = n->twin && RetriangulateFace(n->twin->face, n->twin);
        if (!ok1 || !ok2)
            return false;
    }
    return ZevTriangulationMesh::FindHalfEdge(a, b) != nullptr;
}

// Cuts the triangle over base whose circle holds no other corner off the
// face; answers the pieces left over through part1 and part2 (null when
// none), or false when the face does not end as that triangle.
bool ZevPolygonTriangulator::RetriangulateOne(ZevTriangulationFace* face, ZevTriangulationHalfEdge* base)
{
    ZevTriangulationVertex* a = base->origin;
    ZevTriangulationVertex* b = base->next->origin;
    ZevTriangulationHalfEdge* candidate = base->next->next;
    ZevTriangulationVertex* c = candidate->origin;
    // Each corner on or inside the circle through a, b and the present c takes over as c. The sign
    // test follows the winding, since ZevIncircle changes sign for clockwise corners.
    for (candidate = candidate->next; candidate != base; candidate = candidate->next) {
        const double det = ZevIncircle(ZevVertexPoint2(a), ZevVertexPoint2(b), ZevVertexPoint2(c),
                                       ZevVertexPoint2(candidate->origin));
        if (mCounterClockwise ? det >= 0 : det <= 0)
            c = candidate->origin;
    }
    ZevTriangulatorWorkItem parts[2] = {{nullptr, nullptr, 0, 0}, {nullptr, nullptr, 0, 0}};
    // In a pentagon a, b, x, c, y, the cut b-c takes off b, x, c and the cut c-a takes off c, y,
    // a, leaving the triangle in face. When c is next to b or a, that edge exists and no piece
    // arises.
    if (!ZevTriangulationMesh::FindHalfEdge(b, c)) {
        ZevTriangulationHalfEdge* e = mMesh->SplitFace(face, b, c);
        if (!e)
            return false;
        parts[0] = {e->twin->face, e->twin, 0, 0};
    }
    if (!ZevTriangulationMesh::FindHalfEdge(c, a)) {
        ZevTriangulationHalfEdge* e = mMesh->SplitFace(face, c, a);
        if (!e)
            return false;
        parts[1] = {e->twin->face, e->twin, 0, 0};
    }
    if (ZevTriangulationMesh::FaceSideCount(face) != 3)
        return false;
    // The second part waits below the first, so the first is finished
    // before the second starts.
    for (int i = 1; i >= 0; --i) {
        if (parts[i].first && !mRetriangulateWork.PushBack(&parts[i])) {
            mAllocationFailed = true;
            return false;
        }
    }
    return true;
}

bool ZevPolygonTriangulator::RetriangulateFace(ZevTriangulationFace* face, ZevTriangulationHalfEdge* base)
{
    // The list replaces recursion: RetriangulateOne pushes its leftover pieces onto it. It is a
    // member cleared on entry, so one run must finish before another begins.
    mRetriangulateWork.Clear();
    const ZevTriangulatorWorkItem root = {face, base, 0, 0};
    if (!mRetriangulateWork.PushBack(&root)) {
        mAllocationFailed = true;
        return false;
    }
    while (!mRetriangulateWork.IsEmpty()) {
        // Taken by value before the pop, because RetriangulateOne pushes onto this array and may
        // move its storage.
        const ZevTriangulatorWorkItem item =
            mRetriangulateWork.Get<ZevTriangulatorWorkItem>(mRetriangulateWork.GetCount() - 1);
        mRetriangulateWork.PopBack();
        auto* piece = static_cast<ZevTriangulationFace*>(item.first);
        if (ZevTriangulationMesh::FaceSideCount(piece) == 3)
            continue;
        if (!RetriangulateOne(piece, static_cast<ZevTriangulationHalfEdge*>(item.second)))
            return false;
    }
    return true;
}

// Turns around each corner of a closed contour, from the twin of the incoming edge to the outgoing
// edge, and flags the triangles passed. These lie on the twin side, so the contour's direction
// decides which side is cut away.
bool ZevPolygonTriangulator::RemoveOutsideTriangles(const ZevGenericArray& indices, const ZevGenericArray& sizes)
{
    ZevKeyedRBTree outside(&ZevPointerFlagMapDescriptor);
    const uint8_t flagged = 1;
    const int limit = mMesh->HalfEdgeCount();
    int start = 0;
    for (int k = 0; k < sizes.GetCount(); ++k) {
        const int size = sizes.Get<int32_t>(k);
        if (ZevContourIsClosed(indices, start, size)) {
            // The repeated last index is left out and neighbours wrap: with size 5, m is 4, and
            // corner 0 has position 3 before it and 1 after it.
            const int m = size - 1;
            for (int j = 0; j < m; ++j) {
                ZevTriangulationVertex* previous = VertexOfIndex(indices.Get<int32_t>(start + (j + m - 1) % m));
                ZevTriangulationVertex* corner = VertexOfIndex(indices.Get<int32_t>(start + j));
                ZevTriangulationVertex* following = VertexOfIndex(indices.Get<int32_t>(start + (j + 1) % m));
                ZevTriangulationHalfEdge* in = ZevTriangulationMesh::FindHalfEdge(previous, corner);
                ZevTriangulationHalfEdge* out = ZevTriangulationMesh::FindHalfEdge(corner, following);
                if (!in || !out)
                    continue;
                int steps = 0;
                for (ZevTriangulationHalfEdge* q = in->twin; q && q != out && steps <= limit;
                     q = q->previous->twin, ++steps) {
                    const ZevTriangulationFace* face = q->face;
                    if (!outside.InsertUnique(&face, &flagged)) {
                        mAllocationFailed = true;
                        return true;
                    }
                }
            }
        }
        start += size;
    }
    // Removal waits until all corners are done, since the turns above need intact twin and
    // previous links.
    for (ZevKeyedRBTreeNode* node = outside.First(); node != outside.End(); node = outside.Next(node))
        mMesh->RemoveFace(outside.KeyAs<ZevTriangulationFace*>(node));
    return true;
}
