/*
 * Exercises the operations that take a mesh apart or tidy it: removing polygons and edges, finding
 * bad polygons, and splitting and merging control points. The meshes come from Build, which takes
 * a point count and the corner lists of the polygons. Layer values are chosen to act as labels, so
 * after each change the tests can tell which polygon, edge or corner a surviving entry came from
 * and whether the arrays still match the mesh.
 */
#include "tests/scene/geometry/mesh_test_world.h"

#include "scene/geometry/zev_layer.h"

#include <gtest/gtest.h>

using LE = ZevLayerElement;

using MeshRepairTest = MeshTestWorld;

TEST_F(MeshRepairTest, RemovingFirstTriangleRehomesSharedEdge)
{
    Build(4, {{0, 1, 2}, {2, 1, 3}});
    mesh->BuildMeshEdgeArray();
    ASSERT_EQ(mesh->GetMeshEdgeCount(), 5);
    // Edges: 0-1, 1-2 (shared), 2-0, 1-3, 3-2; smoothing value = 10 + edge.
    ZevLayerElementSmoothing* smoothing = mesh->CreateElementSmoothing();
    smoothing->SetMappingMode(LE::ByEdge);
    for (int e = 0; e < 5; ++e)
        smoothing->GetDirectArray().Add(10 + e);
    ZevLayerElementHole* holes = mesh->CreateElementHole();
    holes->SetMappingMode(LE::ByPolygon);
    holes->GetDirectArray().Add(false);
    holes->GetDirectArray().Add(true);
    ASSERT_TRUE(mesh->InitTextureUV(LE::ByPolygonVertex));
    mesh->AddTextureUV(ZevVector2(0.5, 0.5));
    // Each corner gets its own number as UV index, although one UV exists. The numbers serve as
    // labels: after the removal, the first remaining entry must be 3, the old first corner of
    // triangle 1.
    for (int v = 0; v < 6; ++v)
        mesh->SetTextureUVIndex(v / 3, v % 3, v);
    ASSERT_EQ(mesh->GetTextureUVCount(), 1);
    ASSERT_EQ(mesh->GetLayer(0)->GetUVs()->GetIndexArray().GetCount(), 6);

    EXPECT_EQ(mesh->RemovePolygon(0), 0);
    EXPECT_EQ(mesh->GetPolygonCount(), 1);
    EXPECT_EQ(mesh->GetPolygonVertexIndex(0), 0);
    ASSERT_EQ(mesh->GetMeshEdgeCount(), 3);
    // Edge 1-2 was recorded along triangle 0. Once that is gone the edge has to be described by
    // triangle 1, {2,1,3}, which runs through it from 2 to 1, so start and end swap. Edges 0-1 and
    // 2-0 belonged to triangle 0 alone and disappear.
    const int expectedStarts[][2] = {{2, 1}, {1, 3}, {3, 2}};
    for (int e = 0; e < 3; ++e) {
        int start = -1, end = -1;
        mesh->GetMeshEdgeVertices(e, start, end);
        EXPECT_EQ(start, expectedStarts[e][0]) << e;
        EXPECT_EQ(end, expectedStarts[e][1]) << e;
    }
    ZevLayerElementArrayTemplate<int>& values = smoothing->GetDirectArray();
    // Old edges 1, 3 and 4 survive in order, so their values 11, 13 and 14 close up.
    ASSERT_EQ(values.GetCount(), 3);
    EXPECT_EQ(values.GetAt(0), 11);
    EXPECT_EQ(values.GetAt(1), 13);
    EXPECT_EQ(values.GetAt(2), 14);
    // The hole flag of old polygon 1 has moved down with it to polygon 0.
    EXPECT_TRUE(mesh->GetPolygonHoleInfo(0));
    ZevLayerElementUV* uv = mesh->GetLayer(0)->GetUVs();
    ASSERT_EQ(uv->GetIndexArray().GetCount(), 3);
    EXPECT_EQ(uv->GetIndexArray().GetAt(0), 3);
    EXPECT_EQ(uv->GetDirectArray().GetCount(), 1);

    // One polygon is left, so index 1 is out of range and gives -1. Removing polygon 0 then
    // empties the corner and edge lists too.
    EXPECT_EQ(mesh->RemovePolygon(1), -1);
    EXPECT_EQ(mesh->RemovePolygon(0), 0);
    EXPECT_EQ(mesh->GetPolygonVertexCount(), 0);
    EXPECT_EQ(mesh->GetMeshEdgeCount(), 0);
}

TEST_F(MeshRepairTest, RemovingAQuadShiftsLaterPolygonsAndEdges)
{
    Build(12, {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}});
    mesh->BuildMeshEdgeArray();
    ASSERT_EQ(mesh->RemovePolygon(0), 0);
    // The quads share nothing: starts 4 and 8 drop by four corners to 0 and 4, 12 edges become 8,
    // and edge 0 is now 4-5.
    EXPECT_EQ(mesh->GetPolygonVertexIndex(0), 0);
    EXPECT_EQ(mesh->GetPolygonVertexIndex(1), 4);
    ASSERT_EQ(mesh->GetMeshEdgeCount(), 8);
    int start = -1, end = -1;
    mesh->GetMeshEdgeVertices(0, start, end);
    EXPECT_EQ(start, 4);
    EXPECT_EQ(end, 5);
}

TEST_F(MeshRepairTest, RemovingListedEdges)
{
    Build(4, {{0, 1, 2}, {2, 1, 3}});
    mesh->BuildMeshEdgeArray();
    ZevLayerElementCrease* creases = mesh->CreateElementEdgeCrease();
    creases->SetMappingMode(LE::ByEdge);
    for (int e = 0; e < 5; ++e)
        creases->GetDirectArray().Add(e);
    ZevArray<int> edges;
    EXPECT_EQ(mesh->RemoveMeshEdges(edges), 0);
    edges.Add(1);
    // Valid edges are 0 to 4. The bad entry refuses the whole list, so edge 1 stays as well.
    edges.Add(5);
    EXPECT_EQ(mesh->RemoveMeshEdges(edges), -1);
    EXPECT_EQ(mesh->GetMeshEdgeCount(), 5);
    // Removing edges 1 and 3 leaves 0, 2 and 4, and each crease value equals its old edge number.
    edges[1] = 3;
    EXPECT_EQ(mesh->RemoveMeshEdges(edges), 2);
    EXPECT_EQ(mesh->GetMeshEdgeCount(), 3);
    ASSERT_EQ(creases->GetDirectArray().GetCount(), 3);
    EXPECT_EQ(creases->GetDirectArray().GetAt(1), 2.0);
    EXPECT_EQ(creases->GetDirectArray().GetAt(2), 4.0);
}

TEST_F(MeshRepairTest, BadPolygons)
{
    // Polygon 1 repeats a corner, polygon 2 has two corners, and polygons 3 and 4 hold -1 first
    // and last. Polygons 0 and 5 are good, so the bad list reads 1, 2, 3, 4.
    Build(6, {{0, 1, 2, 3}, {3, 3, 5}, {0, 1}, {-1, 0, 1, 2}, {0, 1, 2, -1}, {2, 3, 4}});
    ZevArray<int> bad;
    ASSERT_TRUE(mesh->FindBadPolygons(bad, false));
    ASSERT_EQ(bad.GetCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bad[i], i + 1);
    EXPECT_TRUE(mesh->HasBadPolygons());
    EXPECT_EQ(mesh->RemoveBadPolygons(), 4);
    ASSERT_EQ(mesh->GetPolygonCount(), 2);
    // Old polygon 5 is now polygon 1, starting right after the four corners of polygon 0.
    EXPECT_EQ(mesh->GetPolygonVertex(1, 0), 2);
    EXPECT_EQ(mesh->GetPolygonVertexIndex(1), 4);
    EXPECT_FALSE(mesh->HasBadPolygons());
    EXPECT_EQ(mesh->RemoveBadPolygons(), 0);
    EXPECT_EQ(mesh->GetPolygonCount(), 2);
}

TEST_F(MeshRepairTest, DuplicateControlPoints)
{
    mesh->SetControlPointAt(ZevVector4(0, 0, 0), 0);
    mesh->SetControlPointAt(ZevVector4(1e-5, 0, 0), 1);
    mesh->SetControlPointAt(ZevVector4(1, 0, 0), 2);
    ZevArray<int> map;
    ASSERT_TRUE(mesh->FindDuplicateControlPoints(map));
    ASSERT_EQ(map.GetCount(), 3);
    // Each entry names the point to merge into; a point without an earlier twin names itself. A
    // gap of 1e-5 counts as equal here.
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[1], 0);
    EXPECT_EQ(map[2], 2);
    mesh->SetControlPointAt(ZevVector4(1, 1, 0), 1);
    EXPECT_FALSE(mesh->FindDuplicateControlPoints(map));
}

TEST_F(MeshRepairTest, SplitThenMergeRestoresSharedPoints)
{
    TwoTrianglesWithNormals();
    ASSERT_TRUE(mesh->InitTextureUV(LE::ByPolygonVertex));
    for (int v = 0; v < 6; ++v) {
        // u equals the corner number, so a swapped or lost UV is noticed at any corner.
        mesh->AddTextureUV(ZevVector2(v, 0));
        mesh->SetTextureUVIndex(v / 3, v % 3, v);
    }

    ASSERT_TRUE(mesh->SplitPoints());
    ASSERT_EQ(mesh->GetControlPointsCount(), 6);
    bool used[6] = {};
    for (int v = 0; v < 6; ++v) {
        const int point = mesh->GetPolygonVertices()[v];
        ASSERT_GE(point, 0);
        ASSERT_LT(point, 6);
        EXPECT_FALSE(used[point]);
        used[point] = true;
        ZevVector2 uv;
        bool unmapped = true;
        ASSERT_TRUE(mesh->GetPolygonVertexUV(v / 3, v % 3, "", uv, unmapped));
        EXPECT_EQ(uv[0], v);
    }
    // The second triangle's copies of points 2 and 1 sit where they did.
    EXPECT_EQ(mesh->GetControlPointAt(mesh->GetPolygonVertex(1, 0))[1], 1.0);
    EXPECT_EQ(mesh->GetControlPointAt(mesh->GetPolygonVertex(1, 1))[0], 1.0);
    // With one corner per point, per-corner values can be stored per control point without loss.
    EXPECT_EQ(mesh->GetLayer(0)->GetNormals()->GetMappingMode(), LE::ByControlPoint);
    EXPECT_EQ(mesh->GetLayer(0)->GetUVs()->GetMappingMode(), LE::ByControlPoint);

    ZevArray<int> map;
    ASSERT_TRUE(mesh->FindDuplicateControlPoints(map));
    ASSERT_TRUE(mesh->MergeDuplicateControlPoints(map));
    ASSERT_EQ(mesh->GetControlPointsCount(), 4);
    const int expected[] = {0, 1, 2, 2, 1, 3};
    for (int v = 0; v < 6; ++v) {
        EXPECT_EQ(mesh->GetPolygonVertices()[v], expected[v]) << v;
        ZevVector2 uv;
        bool unmapped = true;
        ASSERT_TRUE(mesh->GetPolygonVertexUV(v / 3, v % 3, "", uv, unmapped));
        // Corners 1 and 4 share point 1 again but keep u = 1 and u = 4, so the merge cannot leave
        // the UVs stored per point.
        EXPECT_EQ(uv[0], v);
        ZevVector4 normal;
        ASSERT_TRUE(mesh->GetPolygonVertexNormal(v / 3, v % 3, normal));
        EXPECT_NEAR(normal[2], 1.0, 1e-9);
    }
    EXPECT_EQ(mesh->GetMeshEdgeCount(), 5);

    // Not in the split state any more: merging again changes nothing.
    map.Resize(4);
    // Asks for point 3 to be merged into 0, to show that the refusal is not for want of work.
    map[3] = 0;
    EXPECT_FALSE(mesh->MergeDuplicateControlPoints(map));
    EXPECT_EQ(mesh->GetControlPointsCount(), 4);
}
