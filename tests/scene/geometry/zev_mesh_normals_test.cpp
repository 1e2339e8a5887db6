/*
 * Checks generated normals and tangents on meshes small enough to work out by hand. The fixture
 * gives each test an empty mesh, and its helpers fill in points and polygons before
 * GenerateNormals runs. Results are read back through GetPolygonVertexNormal or straight from the
 * direct arrays of the layer elements. Smoothing values must be in place before normals are
 * generated, and both UVs and normals before tangents, since each step reads the one before.
 */
#include "tests/scene/geometry/geometry_test_world.h"

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_mesh_point_vertex_lists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

using LE = ZevLayerElement;

class MeshNormalsTest : public GeometryTest {
protected:
    void SetUp() override
    {
        GeometryTest::SetUp();
        mesh = ZevMesh::Create(manager, "mesh");
        ASSERT_NE(mesh, nullptr);
    }

    // Numbering restarts at 0 on each call, so a second call overwrites earlier points instead of
    // appending. No point count is set beforehand; SetControlPointAt has to make the room itself.
    void Points(std::initializer_list<ZevVector4> points)
    {
        int i = 0;
        for (const ZevVector4& point : points)
            mesh->SetControlPointAt(point, i++);
    }
    // Adds one corner per AddPolygon call and leaves the polygon without an EndPolygon. Indices
    // are passed on unchecked, which lets tests name a point that does not exist, such as 9.
    void Polygon(std::initializer_list<int> points)
    {
        mesh->BeginPolygon();
        for (int point : points)
            mesh->AddPolygon(point);
    }

    // Quad 0 in the XY plane, quad 1 standing up along x = 1; they share
    // points 1 and 2.
    void FoldedQuads()
    {
        // Quad 0 faces +z. Quad 1 starts with edges (0,0,1) and (0,1,0), whose cross product is
        // (-1,0,0), so it faces -x. The shared points 1 and 2 are corners 1 and 2 of quad 0 but
        // corners 0 and 3 of quad 1.
        Points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 1}, {1, 1, 1}});
        Polygon({0, 1, 2, 3});
        Polygon({1, 4, 5, 2});
    }

    // The check inside is EXPECT because gtest's fatal ASSERT macros need a void function. After a
    // failed read the caller still gets a vector back and goes on comparing.
    ZevVector4 NormalAt(int polygon, int position)
    {
        ZevVector4 normal;
        EXPECT_TRUE(mesh->GetPolygonVertexNormal(polygon, position, normal));
        return normal;
    }

    static void ExpectNear(const ZevVector4& actual, const ZevVector4& expected)
    {
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual[c], expected[c], 1e-9) << "component " << c;
    }

    ZevMesh* mesh = nullptr;
};

TEST_F(MeshNormalsTest, UnitSquareFollowsWinding)
{
    // Counter-clockwise seen from +z: (1,0,0) x (0,1,0) = (0,0,1), the normal expected at all four
    // corners.
    Points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    Polygon({0, 1, 2, 3});
    ASSERT_TRUE(mesh->GenerateNormals());
    for (int k = 0; k < 4; ++k)
        ExpectNear(NormalAt(0, k), ZevVector4(0, 0, 1, 1));
    EXPECT_TRUE(mesh->CheckIfVertexNormalsCCW());

    // Existing normals stay unless overwritten.
    ASSERT_TRUE(mesh->GenerateNormals(false, false, true));
    // The call above asked for the clockwise direction without overwriting, so +z has to stay even
    // though the call succeeds. The next one overwrites, and the same third argument then gives
    // -z.
    ExpectNear(NormalAt(0, 2), ZevVector4(0, 0, 1, 1));
    ASSERT_TRUE(mesh->GenerateNormals(true, false, true));
    for (int k = 0; k < 4; ++k)
        ExpectNear(NormalAt(0, k), ZevVector4(0, 0, -1, 1));
    EXPECT_FALSE(mesh->CheckIfVertexNormalsCCW());

    // The second argument asks for one normal per control point instead of one per corner. With
    // the third left out, the direction goes back to +z.
    ASSERT_TRUE(mesh->GenerateNormals(true, true));
    EXPECT_EQ(mesh->GetLayer(0)->GetNormals()->GetMappingMode(), LE::ByControlPoint);
    ExpectNear(NormalAt(0, 3), ZevVector4(0, 0, 1, 1));
}

// Nothing has been added yet, and it is BeginPolygon that brings layer 0 into being.
TEST_F(MeshNormalsTest, NoLayerMeansNoNormals) { EXPECT_FALSE(mesh->GenerateNormals()); }

TEST_F(MeshNormalsTest, CollinearCornerAndBadPointGetEmptyNormal)
{
    // Points 0, 1 and 2 lie on one line, so corner 1 has edges (-1,0,0) and (1,0,0) with a zero
    // cross product. Corner 0 of the same polygon sees (1,0,0) and (1,1,0) and still gets +z,
    // which shows that flat normals are worked out corner by corner. Generation succeeds in spite
    // of the zero normals.
    Points({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}});
    Polygon({0, 1, 2, 3});
    Polygon({0, 1, 9});
    ASSERT_TRUE(mesh->GenerateNormals());
    ExpectNear(NormalAt(0, 1), ZevVector4(0, 0, 0, 1));
    ExpectNear(NormalAt(0, 0), ZevVector4(0, 0, 1, 1));
    ExpectNear(NormalAt(1, 2), ZevVector4(0, 0, 0, 1));
}

// Overwriting flat normals reuses the element's storage: nothing of the
// old values, index array or modes may survive.
TEST_F(MeshNormalsTest, RegeneratedFlatNormalsReplaceEveryStoredValue)
{
    FoldedQuads();
    Polygon({0, 1, 9});
    ASSERT_TRUE(mesh->GenerateNormals());
    ZevLayerElementNormal* normals = mesh->GetLayer(0)->GetNormals();
    ASSERT_EQ(normals->GetDirectArray().GetCount(), 11);
    // Spoils the element on purpose. If the index array and mode survived, each corner would read
    // value 0, which is quad 0's +z, and the -x checks on quad 1 would fail; a value not rewritten
    // would show up as 9.
    normals->SetReferenceMode(LE::IndexToDirect);
    for (int v = 0; v < 11; ++v) {
        normals->GetIndexArray().Add(0);
        normals->GetDirectArray().SetAt(v, ZevVector4(9, 9, 9, 9));
    }

    // The pointer taken before this call is used again below, so the checks also rely on the
    // element being refilled in place and not replaced.
    ASSERT_TRUE(mesh->GenerateNormals(true));
    EXPECT_EQ(normals->GetMappingMode(), LE::ByPolygonVertex);
    EXPECT_EQ(normals->GetReferenceMode(), LE::Direct);
    EXPECT_EQ(normals->GetIndexArray().GetCount(), 0);
    ASSERT_EQ(normals->GetDirectArray().GetCount(), 11);
    for (int k = 0; k < 4; ++k) {
        ExpectNear(NormalAt(0, k), ZevVector4(0, 0, 1, 1));
        ExpectNear(NormalAt(1, k), ZevVector4(-1, 0, 0, 1));
    }
    // Point 9 does not exist, and the zero normal must be written at all three corners; skipping
    // them would leave the 9s.
    for (int k = 0; k < 3; ++k)
        ExpectNear(NormalAt(2, k), ZevVector4(0, 0, 0, 1));
}

TEST_F(MeshNormalsTest, PolygonSmoothingSharesNormalsOnlyWhenSet)
{
    // The mean of (0,0,1) and (-1,0,0), brought to unit length, is (-h, 0, h) with h = 0.7071.
    const double h = std::sqrt(0.5);
    for (int value : {0, 1}) {
        // Clears the previous round's polygons and smoothing element; otherwise FoldedQuads would
        // add two more quads to the old ones.
        mesh->Reset();
        FoldedQuads();
        ZevLayerElementSmoothing* smoothing = mesh->CreateElementSmoothing();
        smoothing->SetMappingMode(LE::ByPolygon);
        smoothing->GetDirectArray().Add(value);
        smoothing->GetDirectArray().Add(value);
        ASSERT_TRUE(mesh->GenerateNormals());
        // Points 0 and 4 each belong to a single quad, so these corners stay flat whatever the
        // smoothing value.
        ExpectNear(NormalAt(0, 0), ZevVector4(0, 0, 1, 1));
        ExpectNear(NormalAt(1, 1), ZevVector4(-1, 0, 0, 1));
        if (value == 0) {
            ExpectNear(NormalAt(0, 1), ZevVector4(0, 0, 1, 1));
            ExpectNear(NormalAt(1, 0), ZevVector4(-1, 0, 0, 1));
        } else {
            ExpectNear(NormalAt(0, 1), ZevVector4(-h, 0, h, 1));
            ExpectNear(NormalAt(0, 2), ZevVector4(-h, 0, h, 1));
            ExpectNear(NormalAt(1, 3), ZevVector4(-h, 0, h, 1));
        }
    }
}

TEST_F(MeshNormalsTest, EdgeSmoothingSharesTheEdgePoints)
{
    FoldedQuads();
    mesh->BuildMeshEdgeArray();
    // Two quads have 4 + 4 edges, less the shared one. Edges are numbered as the polygons meet
    // them: 0-1, 1-2, 2-3, 3-0 and then the new ones of quad 1, so edge 1 is the fold and the one
    // edge marked smooth.
    ASSERT_EQ(mesh->GetMeshEdgeCount(), 7);
    ZevLayerElementSmoothing* smoothing = mesh->CreateElementSmoothing();
    smoothing->SetMappingMode(LE::ByEdge);
    for (int e = 0; e < 7; ++e)
        smoothing->GetDirectArray().Add(e == 1 ? 1 : 0);
    ASSERT_TRUE(mesh->GenerateNormals());
    const double h = std::sqrt(0.5);
    ExpectNear(NormalAt(0, 1), ZevVector4(-h, 0, h, 1));
    ExpectNear(NormalAt(1, 0), ZevVector4(-h, 0, h, 1));
    ExpectNear(NormalAt(0, 3), ZevVector4(0, 0, 1, 1));
    ExpectNear(NormalAt(1, 2), ZevVector4(-1, 0, 0, 1));
}

class MeshTangentsTest : public MeshNormalsTest {
protected:
    // Triangles {0,1,2} and {0,2,3} in the XY plane; the second one's UVs
    // are mirrored in u, so corners of point 0 differ only in handedness.
    void MirroredTriangles()
    {
        // Both triangles face +z and v grows along +y in both. With UV indices 0,1,2 and 0,2,1, u
        // = 1 falls on point 1 at x = 1 and on point 3 at x = -1, so the tangents point to +x and
        // -x.
        Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}});
        Polygon({0, 1, 2});
        Polygon({0, 2, 3});
        ZevLayerElementUV* uv = mesh->CreateElementUV("map");
        ASSERT_NE(uv, nullptr);
        uv->SetMappingMode(LE::ByPolygonVertex);
        uv->SetReferenceMode(LE::IndexToDirect);
        for (const ZevVector2& value : {ZevVector2(0, 0), ZevVector2(1, 0), ZevVector2(0, 1)})
            uv->GetDirectArray().Add(value);
        for (int index : {0, 1, 2, 0, 2, 1})
            uv->GetIndexArray().Add(index);
        ASSERT_TRUE(mesh->GenerateNormals());
    }

    // Reads the direct array by corner number, past any mapping or index array, so it fits
    // elements holding one direct value per polygon vertex.
    ZevVector4 Stored(ZevLayerElementTemplate<ZevVector4>* element, int polygonVertex)
    {
        return element->GetDirectArray().GetAt(polygonVertex);
    }
};

TEST_F(MeshTangentsTest, TangentsAreUnitPerpendicularAndHanded)
{
    MirroredTriangles();
    ASSERT_TRUE(mesh->GenerateTangentsData("map"));
    ZevLayerElementTangent* tangents = mesh->GetLayer(0)->GetTangents();
    ZevLayerElementBinormal* binormals = mesh->GetLayer(0)->GetBinormals();
    ASSERT_NE(tangents, nullptr);
    ASSERT_NE(binormals, nullptr);
    for (int v = 0; v < 6; ++v) {
        const ZevVector4 t = Stored(tangents, v);
        // With three corners per triangle, v = 4 is triangle 1, corner 1.
        const ZevVector4 n = NormalAt(v / 3, v % 3);
        EXPECT_NEAR(t[0] * t[0] + t[1] * t[1] + t[2] * t[2], 1.0, 1e-9) << v;
        EXPECT_NEAR(t[0] * n[0] + t[1] * n[1] + t[2] * n[2], 0.0, 1e-9) << v;
        EXPECT_EQ(std::fabs(t[3]), 1.0);
        EXPECT_EQ(Stored(binormals, v)[3], 1.0);
    }
    // Mirrored corners of point 0 keep their own tangents.
    ExpectNear(Stored(tangents, 0), ZevVector4(1, 0, 0, 1));
    // The fourth component is the handedness. Normal x tangent is z x (-x) = -y while v grows
    // along +y, hence -1; for corner 0 it is z x x = +y, hence +1.
    ExpectNear(Stored(tangents, 3), ZevVector4(-1, 0, 0, -1));

    // Existing tangents stay without overwrite.
    ASSERT_TRUE(mesh->GenerateTangentsData("map", false, true));
    ExpectNear(Stored(tangents, 3), ZevVector4(-1, 0, 0, -1));
}

TEST_F(MeshTangentsTest, IgnoringFlipSharesOneTangent)
{
    MirroredTriangles();
    ASSERT_TRUE(mesh->GenerateTangentsData("map", true, true));
    ZevLayerElementTangent* tangents = mesh->GetLayer(0)->GetTangents();
    // Kept apart, these corners hold (1,0,0,1) and (-1,0,0,-1). What is checked is that they
    // become equal, not which value they share.
    ExpectNear(Stored(tangents, 0), Stored(tangents, 3));
}

TEST_F(MeshTangentsTest, UnknownUVSetOrMissingNormals)
{
    MirroredTriangles();
    EXPECT_FALSE(mesh->GenerateTangentsData("nothing"));
    // One UV set exists, so index 3 is out of range, just as the name above is unknown.
    EXPECT_FALSE(mesh->GenerateTangentsData(3));
    EXPECT_TRUE(mesh->GenerateTangentsDataForAllUVSets());
    EXPECT_FALSE(mesh->GenerateTangentsDataForUVElement(nullptr, 0, true, false));
}

// Tangents already in layer 0 keep (without overwrite) only themselves: a UV
// set of another layer still gets its own.
TEST_F(MeshTangentsTest, EachLayersUVSetGetsItsOwnTangents)
{
    Points({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}});
    Polygon({0, 1, 2, 3});
    const ZevVector2 corners[4] = {ZevVector2(0, 0), ZevVector2(1, 0), ZevVector2(1, 1), ZevVector2(0, 1)};
    ZevLayerElementUV* along = mesh->CreateElementUV("along");
    along->SetMappingMode(LE::ByControlPoint);
    for (const ZevVector2& value : corners)
        along->GetDirectArray().Add(value);
    mesh->CreateLayer();
    ZevLayerElementUV* across = ZevLayerElementUV::Create(mesh, "across");
    across->SetMappingMode(LE::ByControlPoint);
    // Swapping u and v makes u grow along y, so layer 1's tangent must run along y while layer 0's
    // runs along x.
    for (const ZevVector2& value : corners)
        across->GetDirectArray().Add(ZevVector2(value[1], value[0]));
    mesh->GetLayer(1)->SetUVs(across, LE::TextureDiffuse);
    ASSERT_TRUE(mesh->GenerateNormals());
    ASSERT_TRUE(mesh->GenerateTangentsDataForAllUVSets(false));
    ASSERT_NE(mesh->GetLayer(1)->GetTangents(), nullptr);
    for (int v = 0; v < 4; ++v) {
        ExpectNear(mesh->GetLayer(0)->GetTangents()->GetDirectArray().GetAt(v), ZevVector4(1, 0, 0, 1));
        const ZevVector4 second = mesh->GetLayer(1)->GetTangents()->GetDirectArray().GetAt(v);
        EXPECT_NEAR(std::fabs(second[1]), 1.0, 1e-9) << v;
        EXPECT_NEAR(second[0], 0.0, 1e-9) << v;
    }
    // Layer 1's tangents now stay too.
    const ZevVector4 kept = mesh->GetLayer(1)->GetTangents()->GetDirectArray().GetAt(0);
    ASSERT_TRUE(mesh->GenerateTangentsData("across"));
    ExpectNear(mesh->GetLayer(1)->GetTangents()->GetDirectArray().GetAt(0), kept);
}

TEST_F(MeshTangentsTest, QuadFanMatchesTriangleFrame)
{
    // Whichever diagonal splits the quad, both halves see u along +x and v along +y. The quad is 2
    // wide for a u range of 1, so the expected unit tangent also checks the scaling.
    Points({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}});
    Polygon({0, 1, 2, 3});
    ZevLayerElementUV* uv = mesh->CreateElementUV("map");
    uv->SetMappingMode(LE::ByControlPoint);
    for (const ZevVector2& value : {ZevVector2(0, 0), ZevVector2(1, 0), ZevVector2(1, 1), ZevVector2(0, 1)})
        uv->GetDirectArray().Add(value);
    ASSERT_TRUE(mesh->GenerateNormals());
    ASSERT_TRUE(mesh->GenerateTangentsData(0));
    for (int v = 0; v < 4; ++v) {
        ExpectNear(mesh->GetLayer(0)->GetTangents()->GetDirectArray().GetAt(v), ZevVector4(1, 0, 0, 1));
        ExpectNear(mesh->GetLayer(0)->GetBinormals()->GetDirectArray().GetAt(v), ZevVector4(0, 1, 0, 1));
    }
}

TEST_F(MeshNormalsTest, PointVertexListsAndSharedNormalAveraging)
{
    Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}});
    Polygon({0, 1, 2});
    Polygon({0, 2, 3});
    Polygon({0, 3, 4});
    ZevControlPointPolygonVertexLists lists;
    EXPECT_FALSE(lists.HasLists());
    ASSERT_TRUE(lists.Fill(*mesh));
    // Corners are numbered through all polygons: point 0 has corners 0, 3 and 6, and point 2 has 2
    // and 4. List 5 is past the last point and comes back null.
    ASSERT_EQ(lists.GetCount(), 5);
    ASSERT_EQ(lists.GetList(0)->GetCount(), 3);
    EXPECT_EQ((*lists.GetList(0))[2], 6);
    EXPECT_EQ(lists.GetList(2)->GetCount(), 2);
    EXPECT_EQ(lists.GetList(5), nullptr);
    // A request for zero lists fails and also drops the lists filled before.
    EXPECT_FALSE(lists.Allocate(0));
    EXPECT_FALSE(lists.HasLists());

    ASSERT_TRUE(mesh->GenerateNormals());
    ZevMesh* other = ZevMesh::Create(manager, "other");
    other->Copy(*mesh);
    ZevLayerElementArrayTemplate<ZevVector4>& mine = mesh->GetLayer(0)->GetNormals()->GetDirectArray();
    // Point 0's corners now hold x, y and, at corner 6, the generated z. Their sum (1,1,1) scaled
    // to unit length gives sqrt(1/3) = 0.577 in each component.
    mine.SetAt(0, ZevVector4(1, 0, 0, 1));
    mine.SetAt(3, ZevVector4(0, 1, 0, 1));
    mine.SetAt(2, ZevVector4(1, 0, 0, 1));
    ASSERT_TRUE(mesh->AverageSharedNormals(other));
    const double third = std::sqrt(1.0 / 3.0);
    for (int v : {0, 3, 6})
        ExpectNear(mine.GetAt(v), ZevVector4(third, third, third, 1));
    // Point 2 has only two vertices: left alone.
    ExpectNear(mine.GetAt(2), ZevVector4(1, 0, 0, 1));

    // The reference mesh now has two polygons against three, so corners no longer correspond and
    // the call refuses.
    other->RemovePolygon(2);
    EXPECT_FALSE(mesh->AverageSharedNormals(other));
    EXPECT_FALSE(mesh->AverageSharedNormals(nullptr));
}
