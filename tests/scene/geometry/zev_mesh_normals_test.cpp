#include "tests/scene/geometry/geometry_test_world.h"

#include "scene/geometry/zev_layer.h"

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

    void Points(std::initializer_list<ZevVector4> points)
    {
        int i = 0;
        for (const ZevVector4& point : points)
            mesh->SetControlPointAt(point, i++);
    }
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
        Points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 1}, {1, 1, 1}});
        Polygon({0, 1, 2, 3});
        Polygon({1, 4, 5, 2});
    }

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
    Points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    Polygon({0, 1, 2, 3});
    ASSERT_TRUE(mesh->GenerateNormals());
    for (int k = 0; k < 4; ++k)
        ExpectNear(NormalAt(0, k), ZevVector4(0, 0, 1, 1));
    EXPECT_TRUE(mesh->CheckIfVertexNormalsCCW());

    // Existing normals stay unless overwritten.
    ASSERT_TRUE(mesh->GenerateNormals(false, false, true));
    ExpectNear(NormalAt(0, 2), ZevVector4(0, 0, 1, 1));
    ASSERT_TRUE(mesh->GenerateNormals(true, false, true));
    for (int k = 0; k < 4; ++k)
        ExpectNear(NormalAt(0, k), ZevVector4(0, 0, -1, 1));
    EXPECT_FALSE(mesh->CheckIfVertexNormalsCCW());

    ASSERT_TRUE(mesh->GenerateNormals(true, true));
    EXPECT_EQ(mesh->GetLayer(0)->GetNormals()->GetMappingMode(), LE::ByControlPoint);
    ExpectNear(NormalAt(0, 3), ZevVector4(0, 0, 1, 1));
}

TEST_F(MeshNormalsTest, NoLayerMeansNoNormals) { EXPECT_FALSE(mesh->GenerateNormals()); }

TEST_F(MeshNormalsTest, CollinearCornerAndBadPointGetEmptyNormal)
{
    Points({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}});
    Polygon({0, 1, 2, 3});
    Polygon({0, 1, 9});
    ASSERT_TRUE(mesh->GenerateNormals());
    ExpectNear(NormalAt(0, 1), ZevVector4(0, 0, 0, 1));
    ExpectNear(NormalAt(0, 0), ZevVector4(0, 0, 1, 1));
    ExpectNear(NormalAt(1, 2), ZevVector4(0, 0, 0, 1));
}

TEST_F(MeshNormalsTest, PolygonSmoothingSharesNormalsOnlyWhenSet)
{
    const double h = std::sqrt(0.5);
    for (int value : {0, 1}) {
        mesh->Reset();
        FoldedQuads();
        ZevLayerElementSmoothing* smoothing = mesh->CreateElementSmoothing();
        smoothing->SetMappingMode(LE::ByPolygon);
        smoothing->GetDirectArray().Add(value);
        smoothing->GetDirectArray().Add(value);
        ASSERT_TRUE(mesh->GenerateNormals());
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
