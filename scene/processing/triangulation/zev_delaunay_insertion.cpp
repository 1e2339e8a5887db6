// Incremental Delaunay insertion: every point is located, its triangle is
// starred around it, and the edges opposite the new vertex are flipped
// until the angles across them are legal again.

#include "scene/processing/triangulation/zev_delaunay_predicates.h"
#include "scene/processing/triangulation/zev_polygon_triangulator.h"
#include "scene/processing/triangulation/zev_triangle_locator.h"
#include "scene/processing/triangulation/zev_triangulator_work_item.h"

namespace {

// How a legalisation work item finds its edge: given directly, or as the
// side opposite the new vertex in the face of, or across, a flipped edge
// (read only when the item comes up, after the work before it).
enum ZevLegalizeEdgeSource : int32_t { kLegalizeDirect = 0, kLegalizeInFace = 1, kLegalizeAcross = 2 };

ZevTriangulationHalfEdge* ZevOppositeSideOf(const ZevTriangulationFace* face, const ZevTriangulationVertex* v)
{
    ZevTriangulationHalfEdge* from = ZevTriangulationMesh::FaceHalfEdgeFrom(face, v);
    return from ? from->next : nullptr;
}

} // namespace

bool ZevPolygonTriangulator::NeedsSwap(const ZevTriangulationHalfEdge* e) const
{
    if (!e->twin)
        return false;
    const ZevGeomPoint2 p1 = ZevVertexPoint2(e->origin);
    const ZevGeomPoint2 p2 = ZevVertexPoint2(e->next->origin);
    ZevGeomPoint2 p3 = ZevVertexPoint2(e->previous->origin);
    ZevGeomPoint2 p4 = ZevVertexPoint2(e->twin->previous->origin);
    if (!mCounterClockwise) {
        const ZevGeomPoint2 swap = p3;
        p3 = p4;
        p4 = swap;
    }
    return ZevDelaunaySwapTest(p1, p2, p3, p4);
}

// Legalising e: no swap needed gives true, a refused flip false; after a
// flip the side in e's face is legalised (its result dropped), then the
// side across e, whose result is the answer. The work list runs those
// steps depth first in that order; only the items on the answering chain
// set the result.
bool ZevPolygonTriangulator::LegalizeEdge(ZevTriangulationHalfEdge* e, ZevTriangulationVertex* v)
{
    mLegalizeWork.Clear();
    ZevTriangulatorWorkItem root = {e, nullptr, kLegalizeDirect, 1};
    if (!mLegalizeWork.PushBack(&root)) {
        mAllocationFailed = true;
        return false;
    }
    // Each flip adds an edge at v; more flips than half-edges means the
    // arithmetic went round in circles.
    int flipsLeft = mMesh->HalfEdgeCount() + 16;
    bool result = true;
    while (!mLegalizeWork.IsEmpty()) {
        const ZevTriangulatorWorkItem item = mLegalizeWork.Get<ZevTriangulatorWorkItem>(mLegalizeWork.GetCount() - 1);
        mLegalizeWork.PopBack();
        auto* edge = static_cast<ZevTriangulationHalfEdge*>(item.first);
        if (item.mode == kLegalizeInFace)
            edge = ZevOppositeSideOf(edge->face, v);
        else if (item.mode == kLegalizeAcross)
            edge = edge->twin ? ZevOppositeSideOf(edge->twin->face, v) : nullptr;
        if (!edge) {
            if (item.counts)
                result = false;
            continue;
        }
        if (!NeedsSwap(edge)) {
            if (item.counts)
                result = true;
            continue;
        }
        if (--flipsLeft < 0 || !mMesh->FlipEdge(edge)) {
            if (item.counts)
                result = false;
            continue;
        }
        const ZevTriangulatorWorkItem across = {edge, nullptr, kLegalizeAcross, item.counts};
        const ZevTriangulatorWorkItem inFace = {edge, nullptr, kLegalizeInFace, 0};
        if (!mLegalizeWork.PushBack(&across) || !mLegalizeWork.PushBack(&inFace)) {
            mAllocationFailed = true;
            return false;
        }
    }
    return result;
}

bool ZevPolygonTriangulator::InsertPoints(const ZevGenericArray& points, int start)
{
    if (!mMesh || mMesh->FaceCount() != 1)
        return false;
    ZevInsertionOrder order(start, mPointCount);
    const int first = order.First();
    if (first < 0)
        return false;
    const ZevGeomPoint2& firstPoint = points.Get<ZevGeomPoint2>(first);
    ZevTriangulationVertex* v = mMesh->StarFace(mMesh->FirstFace(), ZevGeomPoint3(firstPoint.x, firstPoint.y, 0.0));
    if (!v || !MapVertex(v, first))
        return false;
    mVertexTable.Get<ZevTriangulationVertex*>(first) = v;
    ZevTriangulationFace* lastTriangle = v->halfEdge->face;
    const ZevTriangleLocator locator{&mMesh, mCounterClockwise};
    bool ok = true;
    for (int draw = 1; draw < mPointCount && ok; ++draw) {
        const int d = order.Next();
        if (d < 0)
            return false;
        const ZevGeomPoint2& point = points.Get<ZevGeomPoint2>(d);
        ZevTriangulationFace* found = nullptr;
        if (!locator.Locate(point, lastTriangle, found))
            return false;
        v = mMesh->StarFace(found, ZevGeomPoint3(point.x, point.y, 0.0));
        if (!v || !MapVertex(v, d))
            return false;
        mVertexTable.Get<ZevTriangulationVertex*>(d) = v;
        lastTriangle = v->halfEdge->face;
        mScratchEdges.Clear();
        for (ZevTriangulationVertexCirculator around(v); around.Current(); around.Next()) {
            if (!PushScratch(around.Current()))
                return false;
        }
        for (int i = 0; i < mScratchEdges.GetCount(); ++i) {
            ZevTriangulationHalfEdge* e = mScratchEdges.Get<ZevTriangulationHalfEdge*>(i)->next;
            if (!NeedsSwap(e)) {
                ok = true;
            } else if (!mMesh->FlipEdge(e)) {
                ok = false;
            } else {
                ZevTriangulationHalfEdge* inFace = ZevOppositeSideOf(e->face, v);
                if (inFace)
                    LegalizeEdge(inFace, v);
                ZevTriangulationHalfEdge* across = e->twin ? ZevOppositeSideOf(e->twin->face, v) : nullptr;
                ok = across && LegalizeEdge(across, v);
            }
            if (Failed())
                return false;
        }
    }
    return ok;
}
