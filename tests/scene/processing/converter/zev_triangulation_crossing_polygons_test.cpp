// Polygons whose Newell normal is zero: self-crossing ones whose lobes
// cancel still have area and must give n - 2 triangles, while corners on
// one point or one line keep whatever the triangulator finds for them.

#include "tests/scene/processing/converter/mesh_triangulation_test_support.h"
#include "tests/scene/startup/manager_test_support.h"

#include "scene/model/zev_scene.h"
#include "scene/processing/converter/zev_geometry_converter.h"
#include "scene/processing/converter/zev_polygon_projection.h"

#include <set>
#include <string>
#include <vector>

namespace {

class CrossingPolygonTest : public ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        scene = ZevScene::Create(manager, "scene");
    }
    ZevScene* scene = nullptr;
};

struct ZeroNormalCase {
    const char* name;
    std::vector<TestPoint> corners;
    int triangles;
};

TEST_F(CrossingPolygonTest, ZeroNormalPolygonsGiveTrianglesOnlyWhenTheyHaveArea)
{
    const ZeroNormalCase cases[] = {
        // Self-crossing, lobes of equal size turning opposite ways.
        {"bow-tie in xy", {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}}, 2},
        {"bow-tie in xz", {{0, 0, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}}, 2},
        {"bow-tie in yz", {{0, 0, 0}, {0, 1, 1}, {0, 1, 0}, {0, 0, 1}}, 2},
        {"bow-tie in the plane x = y", {{0, 0, 0}, {1, 1, 1}, {1, 1, 0}, {0, 0, 1}}, 2},
        {"bow-tie off the origin", {{0.5, 0.25, 2}, {1.5, 1.25, 2}, {1.5, 0.25, 2}, {0.5, 1.25, 2}}, 2},
        {"double bow-tie", {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}, {1, 0, 0}, {0, 1, 0}}, 4},
        {"figure eight",
         {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}, {3, 0, 0}, {2, 0, 0}, {1, 1, 0}, {0, 1, 0}},
         6},
        // No area: every corner on one point or one line.
        {"one point", {{3, 3, 3}, {3, 3, 3}, {3, 3, 3}, {3, 3, 3}}, 0},
        {"one line, in order", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, 0},
        {"one line, back and forth", {{0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {3, 0, 0}}, 0},
        {"one slanted line", {{0, 0, 0}, {1, 2, 3}, {2, 4, 6}, {3, 6, 9}, {-1, -2, -3}}, 0},
        {"two points taken in turn", {{1, 2, 3}, {4, 5, 6}, {1, 2, 3}, {4, 5, 6}}, 0},
    };
    ZevGeometryConverter converter(manager);
    for (const ZeroNormalCase& c : cases) {
        const int size = static_cast<int>(c.corners.size());
        std::vector<int> polygon;
        for (int i = 0; i < size; ++i)
            polygon.push_back(i);
        ZevMesh* source = BuildTestMesh(ZevMesh::Create(scene, "polygon"), c.corners, {polygon});
        // Every case is one the normal alone cannot tell apart.
        const ZevVector4 normal = ComputeNewellPolygonNormal(source->GetControlPoints(), polygon.data(), size);
        ASSERT_EQ(normal.DotProduct(normal), 0.0) << c.name;

        ZevMesh* mesh = converter.TriangulateMeshByProjection(source);
        ASSERT_NE(mesh, nullptr) << c.name;
        EXPECT_EQ(mesh->GetPolygonCount(), c.triangles) << c.name;
        std::set<int> used;
        for (int t = 0; t < mesh->GetPolygonCount(); ++t) {
            ASSERT_EQ(mesh->GetPolygonSize(t), 3) << c.name;
            for (int k = 0; k < 3; ++k)
                used.insert(mesh->GetPolygonVertex(t, k));
        }
        // Triangles of a polygon with area reach every corner.
        if (c.triangles > 0) {
            EXPECT_EQ(static_cast<int>(used.size()), size) << c.name;
        }
        mesh->Destroy();
        source->Destroy();
    }
}

TEST_F(CrossingPolygonTest, ABowTieInAMeshLeavesNoHoleBesideItsNeighbours)
{
    // A square beside a bow-tie sharing an edge: both keep their triangles.
    ZevMesh* source = BuildTestMesh(ZevMesh::Create(scene, "strip"),
                                    {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 1, 0}, {2, 0, 0}},
                                    {{0, 1, 2, 3}, {1, 4, 2, 5}});
    AddCornerNumberUVs(source);
    ZevGeometryConverter converter(manager);
    ZevMesh* mesh = converter.TriangulateMeshByProjection(source);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetPolygonCount(), 4);
    // The bow-tie's corner values follow its own two triangles.
    ZevLayerElementUV* uv = mesh->GetLayer(0)->GetUVs();
    ASSERT_NE(uv, nullptr);
    ASSERT_EQ(uv->GetDirectArray().GetCount(), 12);
    std::set<double> bowTieCorners;
    for (int i = 6; i < 12; ++i)
        bowTieCorners.insert(uv->GetDirectArray().GetAt(i)[0]);
    EXPECT_EQ(bowTieCorners, (std::set<double>{4, 5, 6, 7}));
    mesh->Destroy();
    source->Destroy();
}

} // namespace
