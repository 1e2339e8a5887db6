// Whole-mesh copies and the record correspondence they leave behind.

#include "scene/processing/triangulation/zev_keyed_rb_tree_descriptors.h"
#include "scene/processing/triangulation/zev_triangulation_mesh.h"

namespace {

// Gives the copy recorded for a source record. A null source gives null, so a boundary edge
// without a twin, or a vertex without a half-edge, keeps that null in the copy.
template <typename Record>
Record* ZevMeshCopyImage(const ZevKeyedRBTree& map, const Record* source)
{
    if (!source)
        return nullptr;
    const void* key = source;
    ZevKeyedRBTreeNode* node = map.Find(&key);
    return node == map.End() ? nullptr : static_cast<Record*>(map.ValueAs<void*>(node));
}

// The map takes key and value by address, hence the addresses of the two parameters. A null result
// means the pair was not stored, which CopyFrom treats as an allocation failure.
bool ZevMeshCopyRecord(ZevKeyedRBTree& map, const void* source, void* copy)
{
    return map.InsertUnique(&source, &copy) != nullptr;
}

void ZevMeshCopyPrepareMap(ZevKeyedRBTree& map)
{
    if (map.GetDescriptor() != &ZevPointerMapDescriptor)
        map.Init(&ZevPointerMapDescriptor);
    else
        map.Clear();
}

} // namespace

// Works in two passes: first every record is created and paired in the maps, then the links are
// translated. Links can point forward in the lists: in a triangle created as h0, h1, h2, h0's next
// is h1, which has no copy yet when h0 is copied.
bool ZevTriangulationMesh::CopyFrom(const ZevTriangulationMesh& source, ZevKeyedRBTree& vertexMap,
                                    ZevKeyedRBTree& halfEdgeMap, ZevKeyedRBTree& faceMap)
{
    if (&source == this)
        return true;
    ReleasePools();
    mAllocationFailed = false;
    ZevMeshCopyPrepareMap(vertexMap);
    ZevMeshCopyPrepareMap(halfEdgeMap);
    ZevMeshCopyPrepareMap(faceMap);
    // Reserving the full source counts up front means the creation loops below can fail only on a
    // map insertion.
    if (!CreatePools() ||
        !ReserveRecords(source.mVertexCount, source.mHalfEdgeCount, source.mFaceCount)) {
        ReleasePools();
        CreatePools();
        mAllocationFailed = true;
        return false;
    }
    bool mapped = true;
    // Walking each source list from its head makes the copy enumerate its records in the same
    // order.
    for (const ZevTriangulationHalfEdge* h = source.mFirstHalfEdge; h && mapped; h = h->listNext)
        mapped = ZevMeshCopyRecord(halfEdgeMap, h, NewHalfEdge());
    for (const ZevTriangulationVertex* v = source.mFirstVertex; v && mapped; v = v->next) {
        ZevTriangulationVertex* copy = AddVertex(ZevGeomPoint3(v->x, v->y, v->z));
        mapped = ZevMeshCopyRecord(vertexMap, v, copy);
    }
    for (const ZevTriangulationFace* f = source.mFirstFace; f && mapped; f = f->next)
        mapped = ZevMeshCopyRecord(faceMap, f, NewFace());
    // The records made so far have no translated links, so they are all dropped, and the maps are
    // emptied so that no entry leads to a returned record.
    if (!mapped) {
        Clear();
        vertexMap.Clear();
        halfEdgeMap.Clear();
        faceMap.Clear();
        mAllocationFailed = true;
        return false;
    }
    // The image is dereferenced untested because the first pass mapped every source vertex.
    for (const ZevTriangulationVertex* v = source.mFirstVertex; v; v = v->next)
        ZevMeshCopyImage(vertexMap, v)->halfEdge = ZevMeshCopyImage(halfEdgeMap, v->halfEdge);
    for (const ZevTriangulationFace* f = source.mFirstFace; f; f = f->next)
        ZevMeshCopyImage(faceMap, f)->halfEdge = ZevMeshCopyImage(halfEdgeMap, f->halfEdge);
    for (const ZevTriangulationHalfEdge* h = source.mFirstHalfEdge; h; h = h->listNext) {
        ZevTriangulationHalfEdge* copy = ZevMeshCopyImage(halfEdgeMap, h);
        copy->origin = ZevMeshCopyImage(vertexMap, h->origin);
        copy->next = ZevMeshCopyImage(halfEdgeMap, h->next);
        copy->previous = ZevMeshCopyImage(halfEdgeMap, h->previous);
        copy->twin = ZevMeshCopyImage(halfEdgeMap, h->twin);
        copy->face = ZevMeshCopyImage(faceMap, h->face);
    }
    return true;
}

// Fills a separate mesh and takes it over last, so a failure destroys only that copy. Handing over
// the pointer keeps the map values valid.
bool ZevTriangulationMeshHandle::AssignWithMaps(const ZevTriangulationMeshHandle& other, ZevKeyedRBTree& vertexMap,
                                                ZevKeyedRBTree& halfEdgeMap, ZevKeyedRBTree& faceMap)
{
    if (&other == this)
        return true;
    if (!other.mMesh) {
        Reset();
        return true;
    }
    ZevTriangulationMesh* copy = ZevTriangulationMesh::Create();
    if (!copy)
        return false;
    if (!copy->CopyFrom(*other.mMesh, vertexMap, halfEdgeMap, faceMap)) {
        ZevTriangulationMesh::Destroy(copy);
        return false;
    }
    Reset();
    mMesh = copy;
    return true;
}

bool ZevTriangulationMeshHandle::Assign(const ZevTriangulationMeshHandle& other)
{
    ZevKeyedRBTree vertexMap(&ZevPointerMapDescriptor);
    ZevKeyedRBTree halfEdgeMap(&ZevPointerMapDescriptor);
    ZevKeyedRBTree faceMap(&ZevPointerMapDescriptor);
    return AssignWithMaps(other, vertexMap, halfEdgeMap, faceMap);
}

// Resetting first leaves the handle empty on failure, where Assign alone would keep the old mesh.
bool ZevTriangulationMeshHandle::CopyConstruct(const ZevTriangulationMeshHandle& other)
{
    Reset();
    return Assign(other);
}
