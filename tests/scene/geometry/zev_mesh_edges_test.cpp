/*
 * Checks how a mesh builds, finds, adds and maps its edges. An edge is a polygon side stored once,
 * in the direction it was first met, however many polygons share it. Searches work by scanning, or
 * through a temporary lookup switched on and off by matching Begin and End calls, and both ways
 * must agree. Most tests use two small meshes whose edge numbers can be worked out by hand.
 */
#include "tests/scene/geometry/mesh_test_world.h"

#include <gtest/gtest.h>

class MeshEdgesTest : public MeshTestWorld {
protected:
    // Six quads have 24 sides, and two quads meet at each edge, which gives 12 edges.
    void Cube() { Build(8, {{0, 1, 3, 2}, {2, 3, 5, 4}, {4, 5, 7, 6}, {6, 7, 1, 0}, {1, 7, 5, 3}, {6, 0, 2, 4}}); }
    // The edges in order are 0-1, 1-2, 2-0, 1-3 and 3-2. The second triangle's first side, 2-1, is
    // edge 1 reversed and adds nothing.
    void TwoTriangles() { Build(4, {{0, 1, 2}, {2, 1, 3}}); }
};

TEST_F(MeshEdgesTest, CubeHasTwelveEdgesInFirstTraversalOrder)
{
    Cube();
    mesh->BuildMeshEdgeArray();
    ASSERT_EQ(mesh->GetMeshEdgeCount(), 12);
    // The first polygon meets no earlier edges, so its four sides become edges 0 to 3. The modulo
    // brings the last side back to the first point.
    for (int e = 0; e < 4; ++e) {
        int start = -1, end = -1;
        mesh->GetMeshEdgeVertices(e, start, end);
        EXPECT_EQ(start, mesh->GetPolygonVertex(0, e));
        EXPECT_EQ(end, mesh->GetPolygonVertex(0, (e + 1) % 4));
    }
    // Every polygon side finds an edge, the same with and without lookup.
    for (int p = 0; p < 6; ++p) {
        for (int k = 0; k < 4; ++k) {
            const int scanned = mesh->GetMeshEdgeIndexForPolygon(p, k);
            EXPECT_GE(scanned, 0);
            mesh->BeginGetMeshEdgeIndexForPolygon();
            EXPECT_EQ(mesh->GetMeshEdgeIndexForPolygon(p, k), scanned) << p << "," << k;
            mesh->EndGetMeshEdgeIndexForPolygon();
        }
    }
}

TEST_F(MeshEdgesTest, SharedEdgeStoredOnceReversed)
{
    TwoTriangles();
    mesh->BuildMeshEdgeArray();
    ASSERT_EQ(mesh->GetMeshEdgeCount(), 5);
    bool reversed = false;
    EXPECT_EQ(mesh->GetMeshEdgeIndex(1, 2, reversed), 1);
    EXPECT_FALSE(reversed);
    // The same edge is found from either direction, and the flag tells that the points were given
    // against the stored order.
    EXPECT_EQ(mesh->GetMeshEdgeIndex(2, 1, reversed), 1);
    EXPECT_TRUE(reversed);
    // Points 0 and 3 exist but share no side. Point 4 in the next line is past the last of the
    // four points.
    EXPECT_EQ(mesh->GetMeshEdgeIndex(0, 3, reversed), -1);
    EXPECT_EQ(mesh->GetMeshEdgeIndex(0, 4, reversed), -1);
    // A last argument of 1 puts edge 1 out of reach, and 9, more than the five edges there are,
    // finds nothing either.
    EXPECT_EQ(mesh->GetMeshEdgeIndex(1, 2, reversed, 1), -1);
    EXPECT_EQ(mesh->GetMeshEdgeIndex(1, 2, reversed, 9), -1);

    // The closing side of a polygon ends at its first point, cached or not.
    int start = -1, end = -1;
    mesh->GetMeshEdgeVertices(2, start, end);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 0);
    mesh->BeginGetMeshEdgeVertices();
    mesh->GetMeshEdgeVertices(2, start, end);
    EXPECT_EQ(end, 0);
    mesh->EndGetMeshEdgeVertices();
    // Edge 5 is past the end. The outputs are overwritten with -1 instead of keeping the 2 and 0
    // from before.
    mesh->GetMeshEdgeVertices(5, start, end);
    EXPECT_EQ(start, -1);
    EXPECT_EQ(end, -1);
    EXPECT_EQ(mesh->GetMeshEdgePolygon(4), 1);
    EXPECT_EQ(mesh->GetMeshEdgePolygon(5), -1);
}

TEST_F(MeshEdgesTest, AddingAndSettingEdges)
{
    TwoTriangles();
    // Runs the same steps by scanning and with the lookup, which has to follow each added or
    // changed edge to give equal answers.
    for (bool lookup : {false, true}) {
        mesh->SetMeshEdgeCount(0);
        if (lookup)
            mesh->BeginAddMeshEdgeIndex();
        EXPECT_EQ(mesh->AddMeshEdgeIndex(2, 1, true), 0);
        // The reversed pair counts as a duplicate and is refused. The next pair fails because no
        // polygon has a side from 0 to 3.
        EXPECT_EQ(mesh->AddMeshEdgeIndex(1, 2, true), -1);
        EXPECT_EQ(mesh->AddMeshEdgeIndex(0, 3, true), -1);
        EXPECT_EQ(mesh->GetMeshEdgeCount(), 1);
        int start = -1, end = -1;
        mesh->GetMeshEdgeVertices(0, start, end);
        // The sum accepts either stored direction, since 1 + 2 equals 2 + 1.
        EXPECT_EQ(start + end, 3);

        mesh->SetMeshEdgeCount(2);
        // A pair already stored gives -2, while -1 stands for a point or edge index out of range.
        // Success returns the edge index itself.
        EXPECT_EQ(mesh->SetMeshEdgeIndex(1, 1, 2, true), -2);
        EXPECT_EQ(mesh->SetMeshEdgeIndex(1, 1, 4, true), -1);
        EXPECT_EQ(mesh->SetMeshEdgeIndex(2, 0, 1, true), -1);
        EXPECT_EQ(mesh->SetMeshEdgeIndex(1, 3, 1, true), 1);
        // Side 0 of polygon 1 is 2-1, already held by edge 0. The next call fails because edge 2
        // does not exist yet.
        EXPECT_FALSE(mesh->SetMeshEdgeIndexForPolygon(1, 1, 0));
        EXPECT_FALSE(mesh->SetMeshEdgeIndexForPolygon(2, 1, 2));
        // Side 0-1 is new, so it is appended after the two existing edges. A triangle has no side
        // 3, so the next call adds nothing.
        EXPECT_EQ(mesh->AddMeshEdgeIndexForPolygon(0, 0), 2);
        EXPECT_EQ(mesh->AddMeshEdgeIndexForPolygon(0, 3), -1);
        if (lookup)
            mesh->EndAddMeshEdgeIndex();
    }
}

TEST_F(MeshEdgesTest, ComponentMapsListSharedEdgeTwice)
{
    TwoTriangles();
    mesh->BuildMeshEdgeArray();
    ZevMesh::ComponentMap edgeToPolygons;
    ZevMesh::ComponentMap polygonToEdges;
    mesh->ComputeComponentMaps(edgeToPolygons, polygonToEdges);
    // There is one offset more than there are edges, so an entry's length is the difference of two
    // neighbours, the last one included.
    ASSERT_EQ(edgeToPolygons.mOffsets.GetCount(), 6);
    const int expectedCounts[] = {1, 2, 1, 1, 1};
    for (int e = 0; e < 5; ++e)
        EXPECT_EQ(edgeToPolygons.GetCount(e), expectedCounts[e]) << e;
    EXPECT_EQ(edgeToPolygons.GetValue(1, 0), 0);
    EXPECT_EQ(edgeToPolygons.GetValue(1, 1), 1);
    ASSERT_EQ(polygonToEdges.GetCount(1), 3);
    int sum = 0;
    for (int n = 0; n < 3; ++n)
        sum += polygonToEdges.GetValue(1, n);
    // The second triangle uses edges 1, 3 and 4. Comparing sums leaves their order open.
    EXPECT_EQ(sum, 1 + 3 + 4);
}

TEST_F(MeshEdgesTest, BadControlPointsMakeNoEdges)
{
    // With three points, 9, -4 and 5 are out of range. A side touching one of them makes no edge,
    // which leaves 0-1 alone.
    Build(3, {{0, 1, 9}, {0, -4, 2, 5}});
    mesh->BuildMeshEdgeArray();
    EXPECT_EQ(mesh->GetMeshEdgeCount(), 1);
    mesh->BeginGetMeshEdgeIndexForPolygon();
    EXPECT_EQ(mesh->GetMeshEdgeIndexForPolygon(0, 0), 0);
    EXPECT_EQ(mesh->GetMeshEdgeIndexForPolygon(0, 1), -1);
    mesh->EndGetMeshEdgeIndexForPolygon();
    ZevMesh::ComponentMap edgeToPolygons;
    ZevMesh::ComponentMap polygonToEdges;
    mesh->ComputeComponentMaps(edgeToPolygons, polygonToEdges);
    EXPECT_EQ(edgeToPolygons.GetCount(0), 1);
}

TEST_F(MeshEdgesTest, CopyTakesEdgesButNotTheLookup)
{
    TwoTriangles();
    mesh->BuildMeshEdgeArray();
    mesh->BeginGetMeshEdgeIndexForPolygon();
    ZevMesh* copy = ZevMesh::Create(manager, "copy");
    // Copied while the source's lookup is on. The source then ends its lookup, and the copy must
    // still find edge 1 for side 2-1 without a Begin call of its own.
    copy->Copy(*mesh);
    mesh->EndGetMeshEdgeIndexForPolygon();
    EXPECT_EQ(copy->GetMeshEdgeCount(), 5);
    EXPECT_EQ(copy->GetMeshEdgeIndexForPolygon(1, 0), 1);
}
