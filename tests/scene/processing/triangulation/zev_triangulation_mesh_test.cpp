// The half-edge mesh: twin search, valences, flips, splits, stars, joins,
// face removal, the surgery operations and copies, with the invariants
// checked after every step of a seeded random edit sequence.

#include "tests/scene/processing/triangulation/triangulation_mesh_invariants.h"

#include "scene/processing/triangulation/zev_keyed_rb_tree_descriptors.h"
#include "scene/processing/triangulation/zev_triangulation_mesh.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Owns one mesh for the length of a test. The vertex pointers it hands out belong to that mesh,
// and all vertices lie at z = 0, so tests can think in two dimensions.
struct MeshFixture {
    ZevTriangulationMeshHandle handle;
    MeshFixture() { handle.Create(); }
    ZevTriangulationMesh& mesh() { return *handle.Get(); }
    ZevTriangulationVertex* Vertex(double x, double y) { return mesh().AddVertex(ZevGeomPoint3(x, y, 0.0)); }
};

// Both halves of a linked edge are counted, hence the division by two. A boundary half-edge has a
// null twin and adds nothing.
int TwinPairCount(const ZevTriangulationMesh& mesh)
{
    int linked = 0;
    for (const ZevTriangulationHalfEdge* h = mesh.FirstHalfEdge(); h; h = h->listNext)
        linked += h->twin ? 1 : 0;
    return linked / 2;
}

// The corners come in loop order, beginning at whichever half-edge the face happens to hold, so
// callers must not rely on the first entry. The do-while is needed because the start is also the
// stop, and the walk ends only if the `next` links form a closed ring.
std::vector<const ZevTriangulationVertex*> LoopOrigins(const ZevTriangulationFace* face)
{
    std::vector<const ZevTriangulationVertex*> origins;
    const ZevTriangulationHalfEdge* h = face->halfEdge;
    do {
        origins.push_back(h->origin);
        h = h->next;
    } while (h != face->halfEdge);
    return origins;
}

} // namespace

TEST(TriangulationMesh, SecondTriangleOverTwoVerticesLinksOneTwinPair)
{
    MeshFixture m;
    ZevTriangulationVertex* a = m.Vertex(0, 0);
    ZevTriangulationVertex* b = m.Vertex(1, 0);
    ZevTriangulationVertex* c = m.Vertex(0, 1);
    ZevTriangulationVertex* d = m.Vertex(1, 1);
    ZevTriangulationFace* first = m.mesh().AddTriangle(a, b, c);
    EXPECT_EQ(m.mesh().FaceCount(), 1);
    EXPECT_EQ(TwinPairCount(m.mesh()), 0);
    EXPECT_EQ(a->halfEdge->face, first);
    EXPECT_EQ(b->halfEdge->origin, b);
    // This triangle runs from c to b where the first ran from b to c. Opposite directions over the
    // same two vertices are what makes the halves twins.
    m.mesh().AddTriangle(c, b, d);
    EXPECT_EQ(TwinPairCount(m.mesh()), 1);
    ZevTriangulationHalfEdge* bc = ZevTriangulationMesh::FindHalfEdge(b, c);
    ASSERT_NE(bc, nullptr);
    ASSERT_NE(bc->twin, nullptr);
    EXPECT_EQ(bc->twin->origin, c);
    EXPECT_EQ(TriangulationMeshInvariantFault(m.mesh()), "");
}

TEST(TriangulationMesh, ValenceOfIsolatedCornerAndClosedFan)
{
    MeshFixture m;
    ZevTriangulationVertex* isolated = m.Vertex(5, 5);
    ZevTriangulationVertex* centre = m.Vertex(0, 0);
    // The ring runs counter-clockwise, and the modulo in the loop closes it with a fourth triangle
    // from the last vertex back to the first. Without that one the centre would lie on the
    // boundary.
    ZevTriangulationVertex* ring[4] = {m.Vertex(1, 0), m.Vertex(0, 1), m.Vertex(-1, 0), m.Vertex(0, -1)};
    for (int i = 0; i < 4; ++i)
        m.mesh().AddTriangle(centre, ring[i], ring[(i + 1) % 4]);
    EXPECT_EQ(ZevTriangulationMesh::Valence(isolated), 0u);
    EXPECT_EQ(ZevTriangulationMesh::Valence(centre), 4u);
    EXPECT_FALSE(ZevTriangulationMesh::IsBoundaryVertex(centre));
    MeshFixture single;
    ZevTriangulationVertex* corner = single.Vertex(0, 0);
    single.mesh().AddTriangle(corner, single.Vertex(1, 0), single.Vertex(0, 1));
    // Valence counts the faces round the vertex, not its edges: this corner touches two edges but
    // just one triangle.
    EXPECT_EQ(ZevTriangulationMesh::Valence(corner), 1u);
    EXPECT_TRUE(ZevTriangulationMesh::IsBoundaryVertex(corner));
}

TEST(TriangulationMesh, FlipTwiceRestoresAndRefusesAnExistingDiagonal)
{
    MeshFixture m;
    ZevTriangulationVertex* a = m.Vertex(0, 0);
    ZevTriangulationVertex* b = m.Vertex(1, 0);
    ZevTriangulationVertex* c = m.Vertex(1, 1);
    ZevTriangulationVertex* d = m.Vertex(0, 1);
    m.mesh().AddTriangle(a, b, c);
    m.mesh().AddTriangle(a, c, d);
    ZevTriangulationHalfEdge* ac = ZevTriangulationMesh::FindHalfEdge(a, c);
    // The quad a, b, c, d swaps its diagonal from a-c to b-d. The old half-edges must no longer be
    // found under their former ends, so the second flip has to look up b-d afresh.
    ASSERT_TRUE(m.mesh().FlipEdge(ac));
    EXPECT_EQ(TriangulationMeshInvariantFault(m.mesh()), "");
    EXPECT_EQ(ZevTriangulationMesh::FindHalfEdge(a, c), nullptr);
    ZevTriangulationHalfEdge* bd = ZevTriangulationMesh::FindHalfEdge(b, d);
    ASSERT_NE(bd, nullptr);
    ASSERT_TRUE(m.mesh().FlipEdge(bd));
    EXPECT_EQ(TriangulationMeshInvariantFault(m.mesh()), "");
    // Both directions are looked up, since a flip that updated only one half would still pass a
    // single search.
    EXPECT_NE(ZevTriangulationMesh::FindHalfEdge(a, c), nullptr);
    EXPECT_NE(ZevTriangulationMesh::FindHalfEdge(c, a), nullptr);
    EXPECT_EQ(m.mesh().FaceCount(), 2);

    // On a closed tetrahedron the other diagonal q-s of edge p-r already
    // exists.
    MeshFixture n;
    ZevTriangulationVertex* p = n.Vertex(0, 0);
    ZevTriangulationVertex* q = n.Vertex(1, 0);
    ZevTriangulationVertex* r = n.Vertex(1, 1);
    ZevTriangulationVertex* s = n.Vertex(0, 1);
    // The four triangles use each of the six edges once in each direction, so the surface is
    // closed with six twin pairs. The points are flat, but only the links matter here.
    n.mesh().AddTriangle(p, q, r);
    n.mesh().AddTriangle(p, r, s);
    n.mesh().AddTriangle(p, s, q);
    n.mesh().AddTriangle(q, s, r);
    ASSERT_EQ(TwinPairCount(n.mesh()), 6);
    const int halfEdges = n.mesh().HalfEdgeCount();
    // Flipping p-r would create a second edge between q and s. The refusal must come before
    // anything is changed, which the following checks confirm.
    EXPECT_FALSE(n.mesh().FlipEdge(ZevTriangulationMesh::FindHalfEdge(p, r)));
    EXPECT_NE(ZevTriangulationMesh::FindHalfEdge(p, r), nullptr);
    EXPECT_EQ(n.mesh().HalfEdgeCount(), halfEdges);
    EXPECT_EQ(TriangulationMeshInvariantFault(n.mesh()), "");
}

TEST(TriangulationMesh, JoinSplitAndRemoveChangeTheCountsTheyShould)
{
    MeshFixture m;
    ZevTriangulationVertex* a = m.Vertex(0, 0);
    ZevTriangulationVertex* b = m.Vertex(1, 0);
    ZevTriangulationVertex* c = m.Vertex(1, 1);
    ZevTriangulationVertex* d = m.Vertex(0, 1);
    ZevTriangulationFace* abc = m.mesh().AddTriangle(a, b, c);
    m.mesh().AddTriangle(a, c, d);
    // Edge a-b has no face on its other side, so there is nothing to join and the six half-edges
    // stay.
    EXPECT_FALSE(m.mesh().JoinFaces(ZevTriangulationMesh::FindHalfEdge(a, b)));
    EXPECT_EQ(m.mesh().HalfEdgeCount(), 6);

    ZevTriangulationVertex* onBoundary = m.mesh().SplitEdge(ZevTriangulationMesh::FindHalfEdge(a, b), {0.5, 0, 0});
    // A boundary edge has one half, so splitting it adds one half-edge, and the triangle becomes a
    // four-sided face.
    EXPECT_EQ(m.mesh().HalfEdgeCount(), 7);
    EXPECT_EQ(ZevTriangulationMesh::FaceSideCount(abc), 4u);
    ZevTriangulationHalfEdge* h = ZevTriangulationMesh::FindHalfEdge(a, c);
    // The twin is fetched before the split, because afterwards `h->twin` is a different half-edge.
    ZevTriangulationHalfEdge* k = h->twin;
    ZevTriangulationVertex* inside = m.mesh().SplitEdge(h, {0.5, 0.5, 0});
    // An inner edge has two halves, so this split adds two. With both new vertices the mesh now
    // has six.
    EXPECT_EQ(m.mesh().HalfEdgeCount(), 9);
    EXPECT_EQ(m.mesh().VertexCount(), 6);
    // Each old half now ends at the new vertex and continues in a new one, so the twins cross
    // over: a to middle pairs with middle to a, which follows `k`, and the half after `h` pairs
    // with `k` itself.
    EXPECT_EQ(h->twin, k->next);
    EXPECT_EQ(h->next->twin, k);
    EXPECT_EQ(TriangulationMeshInvariantFault(m.mesh()), "");

    // The two faces now share two edges, a to middle and middle to c. Joining across the second
    // removes just its two halves, leaving seven: five on the outline, plus both halves of a to
    // middle, which stays as a spur running in and out of the single face.
    ZevTriangulationHalfEdge* shared = ZevTriangulationMesh::FindHalfEdge(inside, c);
    ASSERT_TRUE(m.mesh().JoinFaces(shared));
    EXPECT_EQ(m.mesh().FaceCount(), 1);
    EXPECT_EQ(m.mesh().HalfEdgeCount(), 7);
    EXPECT_EQ(TriangulationMeshInvariantFault(m.mesh()), "");
    (void)onBoundary;

    m.mesh().RemoveFace(m.mesh().FirstFace());
    EXPECT_EQ(m.mesh().HalfEdgeCount(), 0);
    EXPECT_EQ(m.mesh().FirstHalfEdge(), nullptr);
    // Removing a face does not remove its vertices. Each must drop its half-edge pointer, which
    // would otherwise refer to a deleted one.
    for (const ZevTriangulationVertex* v = m.mesh().FirstVertex(); v; v = v->next)
        EXPECT_EQ(v->halfEdge, nullptr);
    EXPECT_EQ(TriangulationMeshInvariantFault(m.mesh()), "");
}

TEST(TriangulationMesh, StarAndRemoveVertexRestoreTheTriangle)
{
    MeshFixture m;
    ZevTriangulationVertex* a = m.Vertex(0, 0);
    ZevTriangulationVertex* b = m.Vertex(4, 0);
    ZevTriangulationVertex* c = m.Vertex(0, 4);
    ZevTriangulationFace* face = m.mesh().AddTriangle(a, b, c);
    ZevTriangulationHalfEdge* first = face->halfEdge;
    ZevTriangulationVertex* v = m.mesh().StarFace(face, {1, 1, 0});
    // Starring adds one vertex and three edges inside the triangle, so six half-edges join the
    // three on the rim, and one face becomes three.
    EXPECT_EQ(m.mesh().VertexCount(), 4);
    EXPECT_EQ(m.mesh().FaceCount(), 3);
    EXPECT_EQ(m.mesh().HalfEdgeCount(), 9);
    // The starred face object is reused as one of the three new ones and keeps its first
    // half-edge, so pointers held to either stay valid.
    EXPECT_EQ(v->halfEdge->face, face);
    EXPECT_EQ(first->face, face);
    EXPECT_EQ(ZevTriangulationMesh::Valence(v), 3u);
    EXPECT_EQ(TriangulationMeshInvariantFault(m.mesh()), "");

    ZevTriangulationFace* restored = m.mesh().RemoveVertex(v);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(m.mesh().VertexCount(), 3);
    EXPECT_EQ(m.mesh().FaceCount(), 1);
    EXPECT_EQ(m.mesh().HalfEdgeCount(), 3);
    // Same cyclic order as the starred face: a, b, c.
    std::vector<const ZevTriangulationVertex*> corners = LoopOrigins(restored);
    int at = 0;
    // The restored face may begin at any corner, so the list is turned to a before the order is
    // compared. Comparing b and c after it proves that the orientation was kept.
    while (corners[at] != a)
        ++at;
    EXPECT_EQ(corners[(at + 1) % 3], b);
    EXPECT_EQ(corners[(at + 2) % 3], c);
    EXPECT_EQ(TriangulationMeshInvariantFault(m.mesh()), "");
}

TEST(TriangulationMesh, DissolveUndoesSplitEdgeBetweenQuadsAndLeavesTrianglesAlone)
{
    MeshFixture m;
    // Two unit squares side by side: 0, 1, 4, 5 on the left and 1, 2, 3, 4 on the right, sharing
    // the edge between 1 and 4.
    ZevTriangulationVertex* p[6] = {m.Vertex(0, 0), m.Vertex(1, 0), m.Vertex(2, 0),
                                    m.Vertex(2, 1), m.Vertex(1, 1), m.Vertex(0, 1)};
    m.mesh().AddQuad(p[0], p[1], p[4], p[5]);
    m.mesh().AddQuad(p[1], p[2], p[3], p[4]);
    ZevTriangulationHalfEdge* shared = ZevTriangulationMesh::FindHalfEdge(p[1], p[4]);
    ZevTriangulationVertex* middle = m.mesh().SplitEdge(shared, {1, 0.5, 0});
    // Eight half-edges plus one for each half of the split edge make ten; dissolving the middle
    // vertex has to bring the count back to eight.
    EXPECT_EQ(m.mesh().HalfEdgeCount(), 10);
    m.mesh().DissolveVertex(middle);
    EXPECT_EQ(m.mesh().VertexCount(), 6);
    EXPECT_EQ(m.mesh().HalfEdgeCount(), 8);
    ZevTriangulationHalfEdge* restored = ZevTriangulationMesh::FindHalfEdge(p[1], p[4]);
    ASSERT_NE(restored, nullptr);
    // The rejoined halves must be twins again, or the quads would touch without being connected.
    ASSERT_NE(restored->twin, nullptr);
    EXPECT_EQ(restored->twin->origin, p[4]);
    EXPECT_EQ(TriangulationMeshInvariantFault(m.mesh()), "");

    MeshFixture t;
    ZevTriangulationVertex* corner = t.Vertex(0, 0);
    t.mesh().AddTriangle(corner, t.Vertex(1, 0), t.Vertex(0, 1));
    // Taking a corner out of a triangle would leave a face with two sides, so the call must change
    // nothing.
    t.mesh().DissolveVertex(corner);
    EXPECT_EQ(t.mesh().VertexCount(), 3);
    EXPECT_EQ(t.mesh().HalfEdgeCount(), 3);
}

TEST(TriangulationMesh, SurgeryCutsQuadsAndZipsBoundaries)
{
    MeshFixture m;
    ZevTriangulationVertex* a = m.Vertex(0, 0);
    ZevTriangulationVertex* b = m.Vertex(1, 0);
    ZevTriangulationVertex* c = m.Vertex(1, 1);
    ZevTriangulationVertex* d = m.Vertex(0, 1);
    ZevTriangulationFace* quad = m.mesh().AddQuad(a, b, c, d);
    // The cut is given by half-edges rather than vertices, each being the one that leaves the
    // named corner inside this face. It adds the diagonal a-c and turns the quad into two
    // triangles.
    m.mesh().SplitFaceAtHalfEdges(ZevTriangulationMesh::FaceHalfEdgeFrom(quad, a),
                                  ZevTriangulationMesh::FaceHalfEdgeFrom(quad, c));
    EXPECT_EQ(m.mesh().FaceCount(), 2);
    EXPECT_EQ(ZevTriangulationMesh::FaceSideCount(m.mesh().FirstFace()), 3u);
    EXPECT_EQ(ZevTriangulationMesh::FaceSideCount(m.mesh().FirstFace()->next), 3u);
    ZevTriangulationHalfEdge* ac = ZevTriangulationMesh::FindHalfEdge(a, c);
    ASSERT_NE(ac, nullptr);
    EXPECT_EQ(ac->twin, ZevTriangulationMesh::FindHalfEdge(c, a));
    EXPECT_EQ(TriangulationMeshInvariantFault(m.mesh()), "");

    // Cut the diagonal open, then zip it shut again.
    m.mesh().CutEdge(ac);
    // Both ends of the diagonal lie on the boundary, so opening it separates the two triangles
    // completely, and a and c each become two vertices.
    EXPECT_EQ(m.mesh().VertexCount(), 6);
    EXPECT_EQ(TwinPairCount(m.mesh()), 0);
    EXPECT_EQ(TriangulationMeshInvariantFault(m.mesh()), "");
    ZevTriangulationHalfEdge* other = nullptr;
    for (ZevTriangulationHalfEdge* h = m.mesh().FirstHalfEdge(); h; h = h->listNext) {
        // After the cut the other side has its own vertices, so it can no longer be found by
        // pointer. It is recognised by running from (1,1) to (0,0) in the other face; exact
        // comparison works because these coordinates are small whole numbers.
        if (h->face != ac->face && h->origin->x == 1 && h->next->origin->x == 0 && h->origin->y == 1 &&
            h->next->origin->y == 0)
            other = h;
    }
    ASSERT_NE(other, nullptr);
    m.mesh().ZipEdges(ac, other);
    // Zipping merges each pair of matching end vertices, taking six back to four, and links the
    // two halves again.
    EXPECT_EQ(m.mesh().VertexCount(), 4);
    EXPECT_EQ(TwinPairCount(m.mesh()), 1);
    EXPECT_EQ(TriangulationMeshInvariantFault(m.mesh()), "");

    // Zipping half-edges that already share both ends only links them.
    MeshFixture z;
    ZevTriangulationVertex* p = z.Vertex(0, 0);
    ZevTriangulationVertex* q = z.Vertex(1, 0);
    z.mesh().AddTriangle(p, q, z.Vertex(0, 1));
    ZevTriangulationHalfEdge* pq = ZevTriangulationMesh::FindHalfEdge(p, q);
    // The vertex order is chosen so that this triangle runs from q to p, against the first one.
    z.mesh().AddTriangle(p, z.Vertex(0, -1), q);
    ZevTriangulationHalfEdge* qp = ZevTriangulationMesh::FindHalfEdge(q, p);
    ASSERT_NE(qp, nullptr);
    EXPECT_EQ(pq->twin, qp); // twin search already linked them
    // Both pointers are cleared by hand, because a link left on one side only would not be a
    // proper boundary. The vertices stay shared, so the zip has none to merge.
    pq->twin = nullptr;
    qp->twin = nullptr;
    z.mesh().ZipEdges(pq, qp);
    EXPECT_EQ(z.mesh().VertexCount(), 4);
    EXPECT_EQ(pq->twin, qp);
    EXPECT_EQ(TriangulationMeshInvariantFault(z.mesh()), "");
}

TEST(TriangulationMesh, CopyWithMapsMirrorsCountsOrderAndLinks)
{
    MeshFixture m;
    ZevTriangulationVertex* a = m.Vertex(0, 0);
    ZevTriangulationVertex* b = m.Vertex(4, 0);
    ZevTriangulationVertex* c = m.Vertex(0, 4);
    ZevTriangulationFace* face = m.mesh().AddTriangle(a, b, c);
    // The star and the boundary split give the copy inner and boundary edges, and faces with three
    // and four sides. A lone triangle would have no twin links to get wrong.
    m.mesh().StarFace(face, {1, 1, 0});
    m.mesh().SplitEdge(ZevTriangulationMesh::FindHalfEdge(a, b), {2, 0, 0});

    ZevTriangulationMeshHandle copy;
    ZevKeyedRBTree vertexMap(&ZevPointerMapDescriptor);
    ZevKeyedRBTree halfEdgeMap(&ZevPointerMapDescriptor);
    ZevKeyedRBTree faceMap(&ZevPointerMapDescriptor);
    // The three maps lead from each source element to its copy, so the links can be checked
    // through them without relying on coordinates.
    ASSERT_TRUE(copy.AssignWithMaps(m.handle, vertexMap, halfEdgeMap, faceMap));
    EXPECT_EQ(copy.VertexCount(), m.handle.VertexCount());
    EXPECT_EQ(copy.FaceCount(), m.handle.FaceCount());
    EXPECT_EQ(copy.HalfEdgeCount(), m.handle.HalfEdgeCount());
    EXPECT_EQ(TriangulationMeshInvariantFault(*copy.Get()), "");
    auto image = [](const ZevKeyedRBTree& map, const void* source) -> void* {
        // The keys are pointers, so `Find` receives the address of the pointer. A source without
        // an entry yields null, which lets a boundary half-edge's null twin match the null twin in
        // the copy.
        ZevKeyedRBTreeNode* node = map.Find(&source);
        return node == map.End() ? nullptr : map.ValueAs<void*>(node);
    };
    const ZevTriangulationHalfEdge* copied = copy.FirstHalfEdge();
    // Both lists are walked in step, so the copy must keep the order of the elements as well as
    // their number.
    for (const ZevTriangulationHalfEdge* h = m.handle.FirstHalfEdge(); h; h = h->listNext, copied = copied->listNext) {
        ASSERT_EQ(image(halfEdgeMap, h), copied);
        EXPECT_EQ(image(halfEdgeMap, h->next), copied->next);
        EXPECT_EQ(image(halfEdgeMap, h->twin), copied->twin);
        EXPECT_EQ(image(vertexMap, h->origin), copied->origin);
        EXPECT_EQ(image(faceMap, h->face), copied->face);
    }
    const ZevTriangulationVertex* copiedVertex = copy.FirstVertex();
    for (const ZevTriangulationVertex* v = m.handle.FirstVertex(); v; v = v->next, copiedVertex = copiedVertex->next) {
        EXPECT_EQ(image(vertexMap, v), copiedVertex);
        EXPECT_EQ(v->x, copiedVertex->x);
        EXPECT_EQ(v->y, copiedVertex->y);
    }
    const ZevTriangulationFace* copiedFace = copy.FirstFace();
    for (const ZevTriangulationFace* f = m.handle.FirstFace(); f; f = f->next, copiedFace = copiedFace->next)
        EXPECT_EQ(image(faceMap, f), copiedFace);

    ZevTriangulationMeshHandle empty;
    // Swapping hands the whole mesh over to the empty handle and leaves `copy` holding nothing,
    // which its false value shows.
    empty.Swap(copy);
    EXPECT_FALSE(copy);
    EXPECT_EQ(empty.FaceCount(), m.handle.FaceCount());
}

TEST(TriangulationMesh, SeededRandomEditsKeepTheInvariants)
{
    MeshFixture m;
    ZevTriangulationVertex* a = m.Vertex(0, 0);
    ZevTriangulationVertex* b = m.Vertex(100, 0);
    ZevTriangulationVertex* c = m.Vertex(0, 100);
    m.mesh().AddTriangle(a, b, c);
    std::mt19937 random(4917);
    // Draws an index from 0 to count - 1, so count must be at least one. The two lambdas below
    // walk the lists by such an index and do not check for the end.
    auto pick = [&random](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
    auto faceAt = [&m](int index) {
        ZevTriangulationFace* f = m.mesh().FirstFace();
        while (index-- > 0)
            f = f->next;
        return f;
    };
    auto halfEdgeAt = [&m](int index) {
        ZevTriangulationHalfEdge* h = m.mesh().FirstHalfEdge();
        while (index-- > 0)
            h = h->listNext;
        return h;
    };
    for (int step = 0; step < 600; ++step) {
        const int operation = pick(5);
        // With fewer than four faces the step always stars a face, so there is always something to
        // pick. From the first triangle the count goes 1, 3, 5 before other edits can begin.
        if (operation == 0 || m.mesh().FaceCount() < 4) {
            // New vertices reuse the same coordinates throughout. The edits are judged by
            // connectivity alone, so overlapping positions do not matter.
            m.mesh().StarFace(faceAt(pick(m.mesh().FaceCount())), {1, 1, 0});
        } else if (operation == 1) {
            ZevTriangulationHalfEdge* h = halfEdgeAt(pick(m.mesh().HalfEdgeCount()));
            if (h->twin)
                m.mesh().FlipEdge(h);
        } else if (operation == 2) {
            // Split an edge, then cut the grown faces back into triangles.
            ZevTriangulationHalfEdge* h = halfEdgeAt(pick(m.mesh().HalfEdgeCount()));
            // The twin is saved before the split rearranges the links, and is null on the
            // boundary, where only one face has grown.
            ZevTriangulationHalfEdge* k = h->twin;
            ZevTriangulationVertex* v = m.mesh().SplitEdge(h, {2, 2, 0});
            // Checked here as well, because the mesh holds four-sided faces only until the next
            // lines cut them.
            ASSERT_EQ(TriangulationMeshInvariantFault(m.mesh()), "") << "step " << step;
            // After the split `h` runs from its old origin to the new vertex, so the origin of the
            // half-edge before it is the corner facing the split edge. Joining that corner to v
            // cuts the four-sided face into two triangles.
            m.mesh().SplitFace(h->face, v, h->previous->origin);
            if (k)
                m.mesh().SplitFace(k->face, v, k->previous->origin);
        } else if (operation == 3) {
            ZevTriangulationHalfEdge* h = halfEdgeAt(pick(m.mesh().HalfEdgeCount()));
            // The face is remembered first, because joining removes `h` and it must not be read
            // afterwards.
            ZevTriangulationFace* kept = h->face;
            if (h->twin && ZevTriangulationMesh::FaceSideCount(h->face) == 3 &&
                ZevTriangulationMesh::FaceSideCount(h->twin->face) == 3 && m.mesh().JoinFaces(h)) {
                // Two triangles have six sides together, and the shared edge takes away two.
                ASSERT_EQ(ZevTriangulationMesh::FaceSideCount(kept), 4u);
                ASSERT_EQ(TriangulationMeshInvariantFault(m.mesh()), "") << "step " << step;
                ZevTriangulationHalfEdge* e = kept->halfEdge;
                // Two steps along the loop lead to the opposite corner, so this cut makes two
                // triangles again. Depending on where the loop starts, it may be the old diagonal
                // or the other one.
                m.mesh().SplitFace(kept, e->origin, e->next->next->origin);
            }
        } else {
            ZevTriangulationVertex* v = m.mesh().FirstVertex();
            for (int i = pick(m.mesh().VertexCount()); i > 0; --i)
                v = v->next;
            // Only an inner vertex with exactly three faces leaves a triangle behind when it goes;
            // other vertices are passed over and the step changes nothing.
            if (ZevTriangulationMesh::Valence(v) == 3 && !ZevTriangulationMesh::IsBoundaryVertex(v))
                m.mesh().RemoveVertex(v);
        }
        // The whole mesh is checked after every step, so a failure names the edit that broke it,
        // and the fixed seed lets the same sequence run again.
        ASSERT_EQ(TriangulationMeshInvariantFault(m.mesh()), "") << "step " << step << " operation " << operation;
    }
}
