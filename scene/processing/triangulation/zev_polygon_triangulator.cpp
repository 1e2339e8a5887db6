/*
 * Drives a triangulation run from checked input to a list of point indices. The stages share one
 * mesh and two opposite lookups, from index to vertex and from vertex address to index, which must
 * be filled together. Slots after the input points hold the corners of an enclosing triangle, and
 * that numbering is how the final collection tells helper corners from real ones. Memory failures
 * are latched in a flag that is examined after the stages, so a partial result is discarded.
 */
#include "scene/processing/triangulation/zev_polygon_triangulator.h"

#include "scene/processing/triangulation/zev_array_descriptors.h"
#include "scene/processing/triangulation/zev_geom_box.h"
#include "scene/processing/triangulation/zev_geom_line_plane.h"
#include "scene/processing/triangulation/zev_geom_projections.h"
#include "scene/processing/triangulation/zev_keyed_rb_tree_descriptors.h"
#include "scene/processing/triangulation/zev_plain_array_element.h"
#include "scene/processing/triangulation/zev_triangulator_work_item.h"

#include <cmath>
#include <cstring>

// Work items are moved with memcpy, so ZevTriangulatorWorkItem has to stay trivially copyable and
// own nothing.
const ZevGenericArrayDescriptor ZevTriangulatorWorkItemDescriptor = {
    ZevPlainArrayElement<ZevTriangulatorWorkItem>::CopyOne,
    ZevPlainArrayElement<ZevTriangulatorWorkItem>::CopyEach,
    nullptr,
    nullptr,
    ZevPlainArrayElement<ZevTriangulatorWorkItem>::Distance,
    sizeof(ZevTriangulatorWorkItem),
};

namespace {

// Passed to Resize as the filler for new slots, so that VertexOfIndex gives null for an index
// whose vertex has not been stored yet.
void ZevTriangulatorNullEntries(void* first, int count)
{
    std::memset(first, 0, static_cast<size_t>(count) * sizeof(void*));
}

const ZevGeomPoint2& ZevTriangulatorPointAt(const ZevGenericArray& points, int index)
{
    return points.Get<ZevGeomPoint2>(index);
}

} // namespace

// No mesh is made here; the first Reset creates it, and a failure there is reported by the run.
ZevPolygonTriangulator::ZevPolygonTriangulator()
    : mVertexIndexMap(&ZevPointerIntMapDescriptor),
      mVertexTable(&ZevPointerArrayDescriptor),
      mScratchEdges(&ZevPointerArrayDescriptor),
      mLegalizeWork(&ZevTriangulatorWorkItemDescriptor),
      mRetriangulateWork(&ZevTriangulatorWorkItemDescriptor)
{
}

ZevPolygonTriangulator::~ZevPolygonTriangulator()
{
    mMesh.Reset();
    mScratchEdges.Destroy();
    mVertexTable.Destroy();
    mLegalizeWork.Destroy();
    mRetriangulateWork.Destroy();
}

bool ZevPolygonTriangulator::IsValidInput(const ZevGenericArray& points, const ZevGenericArray& indices,
                                          const ZevGenericArray& sizes)
{
    const int n = points.GetCount();
    // An empty array may have any element size, since no element of it is read.
    if ((n > 0 && points.GetDescriptor()->mElementSize != sizeof(ZevGeomPoint2)) ||
        (indices.GetCount() > 0 && indices.GetDescriptor()->mElementSize != sizeof(int32_t)) ||
        (sizes.GetCount() > 0 && sizes.GetDescriptor()->mElementSize != sizeof(int32_t)))
        return false;
    for (int i = 0; i < n; ++i) {
        const ZevGeomPoint2& p = ZevTriangulatorPointAt(points, i);
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
    }
    // The 64-bit sum cannot wrap, and it is checked after each size: sizes 4 and 3 over 6 indices
    // fail at the second contour, where the total reaches 7.
    long long total = 0;
    for (int k = 0; k < sizes.GetCount(); ++k) {
        const int32_t size = sizes.Get<int32_t>(k);
        total += size;
        if (size < 0 || total > indices.GetCount())
            return false;
    }
    // The upper bound also keeps contours away from slots n to n + 2, which belong to the
    // enclosing triangle.
    for (int i = 0; i < indices.GetCount(); ++i) {
        const int32_t index = indices.Get<int32_t>(i);
        if (index < 0 || index >= n)
            return false;
    }
    return true;
}

bool ZevPolygonTriangulator::Triangulate(const ZevGenericArray& points, int start, const ZevGenericArray& indices,
                                         const ZevGenericArray& sizes, bool counterClockwise,
                                         ZevGenericArray& triangles)
{
    mPointCount = points.GetCount();
    mCounterClockwise = counterClockwise;
    mSkippedClosedConstraints = 0;
    mAllocationFailed = false;
    // Emptied before the checks, so that an early return cannot leave the triangles of a previous
    // run behind.
    triangles.Clear();
    if (!IsValidInput(points, indices, sizes) || start < 0 || start > mPointCount)
        return false;
    if (mPointCount == 3) {
        Reset();
        if (!mMesh)
            return false;
        mVertexTable.Resize(3, ZevTriangulatorNullEntries);
        if (mVertexTable.GetCount() != 3) {
            mAllocationFailed = true;
            return false;
        }
        // Both lookups are filled here too, because AddTriangle needs the vertices and
        // CollectTriangles turns them back into indices.
        for (int i = 0; i < 3; ++i) {
            const ZevGeomPoint2& p = ZevTriangulatorPointAt(points, i);
            ZevTriangulationVertex* v = mMesh->AddVertex(ZevGeomPoint3(p.x, p.y, 0.0));
            if (!v || !MapVertex(v, i))
                return false;
            mVertexTable.Get<ZevTriangulationVertex*>(i) = v;
        }
        if (!mMesh->AddTriangle(VertexOfIndex(0), VertexOfIndex(1), VertexOfIndex(2)) || !CollectTriangles(triangles)) {
            triangles.Clear();
            return false;
        }
        return true;
    }
    // Separates a test that ran out of memory from a definite no; without it, the former would go
    // on into the stages.
    bool collinearUnknown = false;
    if (PointsAreCollinear(points, collinearUnknown))
        return true;
    if (collinearUnknown)
        return false;
    // Failed is asked even after success, and the list is cleared because collection may already
    // have written to it.
    if (!RunStages(points, start, indices, sizes, triangles) || Failed()) {
        triangles.Clear();
        return false;
    }
    return true;
}

bool ZevPolygonTriangulator::RunStages(const ZevGenericArray& points, int start, const ZevGenericArray& indices,
                                       const ZevGenericArray& sizes, ZevGenericArray& triangles)
{
    if (!BuildSuperTriangle(points) || !InsertPoints(points, start) || !EnforceContourEdges(indices, sizes))
        return false;
    // This result is not tested directly; the counter of skipped closed edges and the failure flag
    // decide whether collection may go ahead.
    RemoveOutsideTriangles(indices, sizes);
    // A closed contour with a missing edge cannot tell inside from outside
    // along that edge; its triangles would spill out of the polygon.
    if (mSkippedClosedConstraints > 0 || Failed())
        return false;
    return CollectTriangles(triangles);
}

bool ZevPolygonTriangulator::ArePointsCollinear(const ZevGenericArray& points)
{
    bool failed = false;
    return PointsAreCollinear(points, failed);
}

bool ZevPolygonTriangulator::PointsAreCollinear(const ZevGenericArray& points, bool& failed)
{
    failed = false;
    if (points.GetCount() < 3)
        return true;
    // The set merges repeated points and sorts the rest, so duplicates neither count towards the
    // three needed nor yield a line without direction.
    ZevKeyedRBTree set(&ZevPoint2SetDescriptor);
    for (int i = 0; i < points.GetCount(); ++i) {
        if (!set.InsertUnique(&ZevTriangulatorPointAt(points, i))) {
            failed = true;
            return false;
        }
    }
    if (set.GetCount() < 3)
        return true;
    ZevKeyedRBTreeNode* node = set.First();
    // The two smallest keys differ, so their difference gives the line a usable direction.
    const ZevGeomPoint2 p0 = set.KeyAs<ZevGeomPoint2>(node);
    node = set.Next(node);
    const ZevGeomPoint2 p1 = set.KeyAs<ZevGeomPoint2>(node);
    const ZevGeomLine3 line(ZevGeomPoint3(p0.x, p0.y, 0.0), ZevGeomDirection3(p1.x - p0.x, p1.y - p0.y, 0.0));
    for (node = set.Next(node); node != set.End(); node = set.Next(node)) {
        const ZevGeomPoint2& p = set.KeyAs<ZevGeomPoint2>(node);
        // The tolerance is an absolute distance, not scaled to the input. With (0, 0) and (1, 0)
        // on the line, (2, 1e-13) still counts as collinear and (2, 1e-11) does not.
        if (ZevGeomPointLineDistance(ZevGeomPoint3(p.x, p.y, 0.0), line) > 1e-12)
            return false;
    }
    return true;
}

void ZevPolygonTriangulator::Reset()
{
    // The last mesh's records go back to its pools, whose chunks serve the
    // next run.
    if (mMesh)
        mMesh->Clear();
    else if (!mMesh.Create())
        mAllocationFailed = true;
    // The map is keyed by vertex address, and the pools may hand the same addresses out again; a
    // stale entry would give a new vertex an old index.
    mVertexIndexMap.Clear();
    mVertexTable.Clear();
    mSkippedConstraints = 0;
}

void ZevPolygonTriangulator::ComputeSuperTriangle(const ZevGenericArray& points, ZevGeomPoint2& c0, ZevGeomPoint2& c1,
                                                  ZevGeomPoint2& c2) const
{
    ZevGeomBox2 box = ZevGeomBox2::AtPoint(ZevTriangulatorPointAt(points, 0));
    for (int i = 1; i < points.GetCount(); ++i)
        box.Extend(ZevTriangulatorPointAt(points, i));
    const ZevGeomPoint2 centre = box.Centre();
    // With r as twice the half diagonal of the box, the corners form an equilateral triangle whose
    // inscribed circle has radius r, well clear of the points. For a box from (0, 0) to (2, 2), r
    // is about 2.83, the top corner (1, 6.66) and the lower ones (5.90, -1.83) and (-3.90, -1.83).
    const double r = 2.0 * (ZevGeomPoint2(box.xmax, box.ymax) - centre).Length();
    const double root3 = 1.732050807568;
    c0 = centre + r * ZevGeomPoint2(0.0, 2.0);
    const ZevGeomPoint2 plus = centre + r * ZevGeomPoint2(root3, -1.0);
    const ZevGeomPoint2 minus = centre + r * ZevGeomPoint2(-root3, -1.0);
    // From the top corner, going to the lower left first runs counter-clockwise, and to the lower
    // right first clockwise.
    c1 = mCounterClockwise ? minus : plus;
    c2 = mCounterClockwise ? plus : minus;
}

bool ZevPolygonTriangulator::BuildSuperTriangle(const ZevGenericArray& points)
{
    Reset();
    if (!mMesh || points.GetCount() < 1)
        return false;
    ZevGeomPoint2 corners[3];
    ComputeSuperTriangle(points, corners[0], corners[1], corners[2]);
    for (const ZevGeomPoint2& corner : corners) {
        // Coordinates so large that the enclosing triangle overflows.
        if (!std::isfinite(corner.x) || !std::isfinite(corner.y))
            return false;
    }
    const int n = mPointCount;
    // With 5 points the table gets 8 slots: 0 to 4 start null and 5 to 7 take the enclosing
    // corners.
    mVertexTable.Resize(n + 3, ZevTriangulatorNullEntries);
    // A failed Resize shows only in the count, so the count is compared before any slot is
    // written.
    if (mVertexTable.GetCount() != n + 3) {
        mAllocationFailed = true;
        return false;
    }
    for (int j = 0; j < 3; ++j) {
        ZevTriangulationVertex* v = mMesh->AddVertex(ZevGeomPoint3(corners[j].x, corners[j].y, 0.0));
        if (!v || !MapVertex(v, n + j))
            return false;
        mVertexTable.Get<ZevTriangulationVertex*>(n + j) = v;
    }
    return mMesh->AddTriangle(VertexOfIndex(n), VertexOfIndex(n + 1), VertexOfIndex(n + 2)) != nullptr;
}

bool ZevPolygonTriangulator::CollectTriangles(ZevGenericArray& triangles)
{
    if (!mMesh)
        return false;
    // An upper bound, as some faces are skipped below. Reserving it in advance means a shortage is
    // found before the first triangle is written. Existing entries are kept and appended to.
    const int wanted = triangles.GetCount() + 3 * mMesh->FaceCount();
    triangles.Reserve(wanted);
    if (triangles.GetCapacity() < wanted) {
        mAllocationFailed = true;
        return false;
    }
    bool written = false;
    for (const ZevTriangulationFace* face = mMesh->FirstFace(); face; face = face->next) {
        if (ZevTriangulationMesh::FaceSideCount(face) != 3)
            continue;
        const ZevTriangulationHalfEdge* h = face->halfEdge;
        const int32_t corners[3] = {IndexOfVertex(h->origin), IndexOfVertex(h->next->origin),
                                    IndexOfVertex(h->next->next->origin)};
        // A face touching the enclosing triangle has a corner index of mPointCount or more, and an
        // unmapped vertex gives -1; either drops the face.
        bool inside = true;
        for (int32_t corner : corners)
            inside = inside && corner >= 0 && corner < mPointCount;
        if (!inside)
            continue;
        for (int32_t corner : corners)
            triangles.PushBack(&corner);
        written = true;
    }
    // False when no face qualified, which makes the run fail rather than succeed with an empty
    // list.
    return written;
}

bool ZevPolygonTriangulator::MapVertex(ZevTriangulationVertex* vertex, int index)
{
    const int32_t value = index;
    // The key is the pointer itself, so its address is passed, as in IndexOfVertex.
    if (mVertexIndexMap.InsertUnique(&vertex, &value))
        return true;
    mAllocationFailed = true;
    return false;
}

int ZevPolygonTriangulator::IndexOfVertex(const ZevTriangulationVertex* vertex) const
{
    ZevKeyedRBTreeNode* node = mVertexIndexMap.Find(&vertex);
    return node == mVertexIndexMap.End() ? -1 : mVertexIndexMap.ValueAs<int32_t>(node);
}

ZevTriangulationVertex* ZevPolygonTriangulator::VertexOfIndex(int index) const
{
    return index >= 0 && index < mVertexTable.GetCount() ? mVertexTable.Get<ZevTriangulationVertex*>(index) : nullptr;
}

bool ZevPolygonTriangulator::PushScratch(ZevTriangulationHalfEdge* h)
{
    const int before = mScratchEdges.GetCount();
    mScratchEdges.PushBackPointer(h);
    // The count is the evidence that the push took place; if it did not grow, the failure is
    // latched for Failed.
    if (mScratchEdges.GetCount() == before + 1)
        return true;
    mAllocationFailed = true;
    return false;
}

bool ZevFanTriangulate(const ZevGenericArray& list, ZevGenericArray& triangles)
{
    const int m = list.GetCount();
    if (m < 3)
        return false;
    // A list that is too short has returned by now with triangles unchanged. The two arrays must
    // be distinct, since the output is emptied before the list is read.
    triangles.Clear();
    triangles.Reserve(3 * (m - 2));
    if (triangles.GetCapacity() < 3 * (m - 2))
        return false;
    // Five entries give three triangles: (0, 1, 2), (0, 2, 3) and (0, 3, 4), as positions in the
    // list.
    for (int j = 2; j < m; ++j) {
        triangles.PushBack(list.At(0));
        triangles.PushBack(list.At(j - 1));
        triangles.PushBack(list.At(j));
    }
    return true;
}
