#pragma once

// The half-edge mesh the polygon triangulator builds on. It is purely
// topological: positions are stored, never looked at. Records come from
// three chunk pools (one per record kind) and are chained in creation order,
// which is how faces and vertices are enumerated.
//
// Every completed operation keeps four invariants: loops are consistent
// (next/previous agree, one face per loop, the face's half-edge in it),
// twins run opposite ways between the same vertices, a vertex's half-edge
// starts at it, and each list holds exactly the live records (counts equal
// list lengths). Loops keep the order their creator gave them.
//
// Operations that add records first make sure the pools can hand them out;
// when a pool cannot grow they answer null (or false) with the mesh
// unchanged and raise the allocation-failed flag.

#include "scene/processing/triangulation/zev_chunk_allocator.h"
#include "scene/processing/triangulation/zev_geom_point3.h"

#include <cstdint>

class ZevKeyedRBTree;
struct ZevTriangulationHalfEdge;

struct ZevTriangulationVertex {
    double x, y, z;
    ZevTriangulationHalfEdge* halfEdge;
    ZevTriangulationVertex* next;
    ZevTriangulationVertex* previous;
};

struct ZevTriangulationFace;

struct ZevTriangulationHalfEdge {
    ZevTriangulationVertex* origin;
    ZevTriangulationHalfEdge* next;
    ZevTriangulationHalfEdge* previous;
    ZevTriangulationHalfEdge* twin;
    ZevTriangulationFace* face;
    ZevTriangulationHalfEdge* listNext;
    ZevTriangulationHalfEdge* listPrevious;
};

struct ZevTriangulationFace {
    ZevTriangulationHalfEdge* halfEdge;
    ZevTriangulationFace* next;
    ZevTriangulationFace* previous;
};

// Walks the outgoing half-edges of a vertex: around through previous.twin,
// and after a boundary back from the start through twin.next.
class ZevTriangulationVertexCirculator {
public:
    explicit ZevTriangulationVertexCirculator(const ZevTriangulationVertex* vertex)
        : mVertex(vertex), mCurrent(vertex ? vertex->halfEdge : nullptr), mFirstPhase(true)
    {
    }
    ZevTriangulationHalfEdge* Current() const { return mCurrent; }
    void Next();

private:
    const ZevTriangulationVertex* mVertex;
    ZevTriangulationHalfEdge* mCurrent;
    bool mFirstPhase;
};

// What CollapseVertex deletes and keeps.
struct ZevTriangulationCollapse {
    ZevTriangulationVertex* vertex;
    ZevTriangulationHalfEdge* p;
    ZevTriangulationHalfEdge* q;
    ZevTriangulationFace* face;
};

// The boundary walker that BeginBoundaryWalk fills.
struct ZevTriangulationBoundaryWalker {
    ZevTriangulationHalfEdge* start = nullptr;
    ZevTriangulationHalfEdge* current = nullptr;
    int tag = 0;
};

class ZevTriangulationMesh {
public:
    static constexpr size_t kChunkBytes = 1048576;

    // A new empty mesh; null when the object or a pool cannot be had.
    static ZevTriangulationMesh* Create();
    // Releases the pools (every record at once) and frees the mesh.
    static void Destroy(ZevTriangulationMesh* mesh);

    // Every record back to its pool; the chunks stay for the next use.
    void Clear();

    // ---- lists and counts
    ZevTriangulationVertex* FirstVertex() const { return mFirstVertex; }
    ZevTriangulationFace* FirstFace() const { return mFirstFace; }
    ZevTriangulationHalfEdge* FirstHalfEdge() const { return mFirstHalfEdge; }
    int VertexCount() const { return mVertexCount; }
    int FaceCount() const { return mFaceCount; }
    int HalfEdgeCount() const { return mHalfEdgeCount; }
    // Set when an operation was refused because a pool could not grow.
    bool AllocationFailed() const { return mAllocationFailed; }
    // Chunks held by the three pools together.
    int ChunkCount() const;

    // ---- construction of topology
    ZevTriangulationVertex* AddVertex(const ZevGeomPoint3& point);
    ZevTriangulationFace* AddTriangle(ZevTriangulationVertex* a, ZevTriangulationVertex* b, ZevTriangulationVertex* c);
    ZevTriangulationFace* AddQuad(ZevTriangulationVertex* a, ZevTriangulationVertex* b, ZevTriangulationVertex* c,
                                  ZevTriangulationVertex* d);
    ZevTriangulationFace* AddPolygon(ZevTriangulationVertex* const* vertices, int count);
    void RemoveFace(ZevTriangulationFace* face);
    bool JoinFaces(ZevTriangulationHalfEdge* h);
    bool FlipEdge(ZevTriangulationHalfEdge* h);
    ZevTriangulationVertex* SplitEdge(ZevTriangulationHalfEdge* h, const ZevGeomPoint3& point);
    ZevTriangulationVertex* StarFace(ZevTriangulationFace* face, const ZevGeomPoint3& point);
    ZevTriangulationHalfEdge* SplitFace(ZevTriangulationFace* face, ZevTriangulationVertex* a, ZevTriangulationVertex* b);
    // False when the new half-edge cannot be had.
    bool InsertVertexOnHalfEdge(ZevTriangulationHalfEdge* h, ZevTriangulationVertex* v);

    // ---- queries
    static unsigned Valence(const ZevTriangulationVertex* v);
    static bool IsBoundaryVertex(const ZevTriangulationVertex* v);
    static ZevTriangulationHalfEdge* FindHalfEdge(const ZevTriangulationVertex* v, const ZevTriangulationVertex* w);
    static ZevTriangulationFace* FaceWithVertices(const ZevTriangulationVertex* v, const ZevTriangulationVertex* w);
    static ZevTriangulationVertex* CommonVertex(const ZevTriangulationHalfEdge* e, const ZevTriangulationHalfEdge* f);
    static bool HasEndpoint(const ZevTriangulationHalfEdge* h, const ZevTriangulationVertex* v);
    static ZevTriangulationHalfEdge* FaceHalfEdgeFrom(const ZevTriangulationFace* face, const ZevTriangulationVertex* v);
    static ZevTriangulationHalfEdge* FaceEdgeTowards(const ZevTriangulationFace* f, const ZevTriangulationFace* g);
    static unsigned FaceSideCount(const ZevTriangulationFace* face);
    static ZevGeomPoint3 FaceCentroid(const ZevTriangulationFace* face);
    static void BoundaryEdgesAtVertex(const ZevTriangulationVertex* v, ZevTriangulationHalfEdge*& incoming,
                                      ZevTriangulationHalfEdge*& outgoing);
    static ZevTriangulationHalfEdge* BeginBoundaryWalk(const ZevTriangulationVertex* v, int tag,
                                                       ZevTriangulationBoundaryWalker& walker);

    // ---- records
    ZevTriangulationVertex* NewVertex();
    ZevTriangulationHalfEdge* NewHalfEdge();
    ZevTriangulationFace* NewFace();
    void DeleteVertex(ZevTriangulationVertex* v);
    void DeleteHalfEdge(ZevTriangulationHalfEdge* h);
    void DeleteFace(ZevTriangulationFace* f);
    static void ReleaseVertexHalfEdge(ZevTriangulationHalfEdge* h);
    static void SetFanOrigin(ZevTriangulationVertex* v);
    static void LinkTwins(ZevTriangulationHalfEdge* h, ZevTriangulationHalfEdge* k);
    // True when the pools can hand out that many records of each kind
    // without failing; raises the allocation-failed flag otherwise.
    bool ReserveRecords(int vertices, int halfEdges, int faces);

    // ---- surgery
    void SplitFaceAtHalfEdges(ZevTriangulationHalfEdge* p, ZevTriangulationHalfEdge* q);
    ZevTriangulationVertex* AttachEdgeVertex(ZevTriangulationFace* face, ZevTriangulationHalfEdge* h,
                                             const ZevGeomPoint3& point);
    ZevTriangulationFace* SplitFaceAlongPath(ZevTriangulationFace* face, ZevTriangulationVertex* a,
                                             ZevTriangulationVertex* b, const double* points, int32_t pointCount);
    ZevTriangulationFace* RemoveVertex(ZevTriangulationVertex* v);
    void DissolveVertex(ZevTriangulationVertex* v);
    void DissolveVertexIfRedundant(ZevTriangulationVertex* v);
    ZevTriangulationVertex* CollapseVertex(const ZevTriangulationCollapse& collapse);
    void ZipEdges(ZevTriangulationHalfEdge* p, ZevTriangulationHalfEdge* q);
    void CutEdge(ZevTriangulationHalfEdge* h);
    ZevTriangulationVertex* SplitVertexAtEdge(ZevTriangulationVertex* v, ZevTriangulationHalfEdge* h);
    void DetachVertexFan(ZevTriangulationVertex* v, ZevTriangulationHalfEdge* e);

    // ---- copying
    // Replaces the content by a copy of the source, filling the three
    // pointer maps (source record -> copy). False, with this mesh empty,
    // when records or map nodes cannot be had.
    bool CopyFrom(const ZevTriangulationMesh& source, ZevKeyedRBTree& vertexMap, ZevKeyedRBTree& halfEdgeMap,
                  ZevKeyedRBTree& faceMap);

private:
    ZevTriangulationMesh() = default;
    ~ZevTriangulationMesh() = default;
    bool CreatePools();
    // ReleaseVertexHalfEdge that never picks a half-edge of the face.
    static void ReleaseVertexHalfEdgeAvoiding(ZevTriangulationHalfEdge* h, const ZevTriangulationFace* face);
    void ReleasePools();
    // Half-edges a[i] -> a[(i+1) % n] in a new face, twins searched.
    ZevTriangulationFace* AddLoop(ZevTriangulationVertex* const* vertices, int count);
    // Cuts ha's face between the origins of ha and hb with the given new
    // records: forward (ha's origin to hb's) stays in the face, backward
    // and the loop from ha go to g.
    void LinkDiagonal(ZevTriangulationHalfEdge* ha, ZevTriangulationHalfEdge* hb, ZevTriangulationHalfEdge* forward,
                      ZevTriangulationHalfEdge* backward, ZevTriangulationFace* g);
    // Record without the reservation step (the caller reserved).
    void* TakeRecord(ZevChunkAllocator* pool);

    ZevChunkAllocator* mVertexPool = nullptr;
    ZevChunkAllocator* mHalfEdgePool = nullptr;
    ZevChunkAllocator* mFacePool = nullptr;
    ZevTriangulationVertex* mFirstVertex = nullptr;
    ZevTriangulationVertex* mLastVertex = nullptr;
    ZevTriangulationFace* mFirstFace = nullptr;
    ZevTriangulationFace* mLastFace = nullptr;
    ZevTriangulationHalfEdge* mFirstHalfEdge = nullptr;
    ZevTriangulationHalfEdge* mLastHalfEdge = nullptr;
    int32_t mVertexCount = 0;
    int32_t mFaceCount = 0;
    int32_t mHalfEdgeCount = 0;
    bool mAllocationFailed = false;
};

// The owning cell through which the triangulator reaches its mesh.
class ZevTriangulationMeshHandle {
public:
    ZevTriangulationMeshHandle() = default;
    ~ZevTriangulationMeshHandle() { Reset(); }
    ZevTriangulationMeshHandle(const ZevTriangulationMeshHandle&) = delete;
    ZevTriangulationMeshHandle& operator=(const ZevTriangulationMeshHandle&) = delete;

    // A new empty mesh in place of the old one; false (handle empty) when
    // it cannot be had.
    bool Create();
    void Reset();
    // Copy construction into an empty handle; false (handle empty) when
    // the copy cannot be made.
    bool CopyConstruct(const ZevTriangulationMeshHandle& other);
    // The copy is built before the old mesh goes; false leaves the old one.
    bool Assign(const ZevTriangulationMeshHandle& other);
    bool AssignWithMaps(const ZevTriangulationMeshHandle& other, ZevKeyedRBTree& vertexMap,
                        ZevKeyedRBTree& halfEdgeMap, ZevKeyedRBTree& faceMap);
    void Swap(ZevTriangulationMeshHandle& other);

    ZevTriangulationMesh* Get() const { return mMesh; }
    ZevTriangulationMesh* operator->() const { return mMesh; }
    explicit operator bool() const { return mMesh != nullptr; }

    int VertexCount() const { return mMesh ? mMesh->VertexCount() : 0; }
    int FaceCount() const { return mMesh ? mMesh->FaceCount() : 0; }
    int HalfEdgeCount() const { return mMesh ? mMesh->HalfEdgeCount() : 0; }
    ZevTriangulationVertex* FirstVertex() const { return mMesh ? mMesh->FirstVertex() : nullptr; }
    ZevTriangulationFace* FirstFace() const { return mMesh ? mMesh->FirstFace() : nullptr; }
    ZevTriangulationHalfEdge* FirstHalfEdge() const { return mMesh ? mMesh->FirstHalfEdge() : nullptr; }

private:
    ZevTriangulationMesh* mMesh = nullptr;
};
