#pragma once

// A geometry test world with one fresh mesh and a builder of polygons
// given as control-point lists.

#include "tests/scene/geometry/geometry_test_world.h"

#include <initializer_list>

class MeshTestWorld : public GeometryTest {
protected:
    void SetUp() override
    {
        GeometryTest::SetUp();
        mesh = ZevMesh::Create(manager, "mesh");
        ASSERT_NE(mesh, nullptr);
    }

    // points zero control points, then the polygons in order.
    void Build(int points, std::initializer_list<std::initializer_list<int>> polygons)
    {
        mesh->InitControlPoints(points);
        for (const auto& polygon : polygons) {
            mesh->BeginPolygon();
            for (int point : polygon)
                mesh->AddPolygon(point);
            mesh->EndPolygon();
        }
    }

    // Unit-square triangles {0,1,2} and {2,1,3} sharing points 1 and 2,
    // with edges and flat normals.
    void TwoTrianglesWithNormals()
    {
        Build(4, {{0, 1, 2}, {2, 1, 3}});
        const ZevVector4 positions[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
        for (int c = 0; c < 4; ++c)
            mesh->SetControlPointAt(positions[c], c);
        mesh->BuildMeshEdgeArray();
        ASSERT_TRUE(mesh->GenerateNormals());
    }

    ZevMesh* mesh = nullptr;
};
