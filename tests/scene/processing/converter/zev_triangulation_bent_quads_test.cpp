// Bent quads whose projection onto their main plane crosses itself: the
// triangulator alone keeps one triangle of them, and the polygon must still
// give two. The quads are those of the duck model, and the whole model keeps
// its triangle count through the OBJ, COLLADA and DXF writers.

#include "tests/scene/core/scratch_folder.h"
#include "tests/scene/processing/converter/mesh_triangulation_test_support.h"
#include "tests/scene/startup/manager_test_support.h"
#include "tests/support/written_collada_check.h"

#include "scene/io/zev_io_base.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/converter/zev_geometry_converter.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

class BentQuadTest : public ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        // The manager comes from the base fixture, so its SetUp has to run before a scene can be
        // created on it.
        scene = ZevScene::Create(manager, "scene");
    }
    ZevScene* scene = nullptr;
};

// Half the length of the cross product of two edges. It is never negative, so winding does not
// matter: (0,0,0), (1,0,0), (0,1,0) gives a normal of length 1 and an area of 0.5.
double TriangleArea(const ZevVector4& a, const ZevVector4& b, const ZevVector4& c)
{
    const ZevVector4 n = (b - a).CrossProduct(c - a);
    return 0.5 * std::sqrt(n.DotProduct(n));
}

TEST_F(BentQuadTest, AQuadWhoseProjectionCrossesItselfGivesTwoTrianglesOverItsFourCorners)
{
    const std::vector<std::vector<TestPoint>> quads = {
        {{82.8336, 116.065, -0.2435}, {82.8751, 115.658, -0.544518}, {81.6235, 116.026, -5.37269},
         {82.3865, 115.792, -3.39975}},
        {{72.8947, 115.268, -34.2906}, {74.1796, 115.013, -31.4161}, {74.7186, 115.201, -29.2771},
         {73.0971, 114.872, -34.0422}},
        // Planar and convex: the triangulator's own cut stays.
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
    };
    ZevGeometryConverter converter(manager);
    for (size_t q = 0; q < quads.size(); ++q) {
        // The polygon lists the corners as 0 to 3, so a control point index in the result is also
        // the corner's number in the quad.
        ZevMesh* source = BuildTestMesh(ZevMesh::Create(scene, "quad"), quads[q], {{0, 1, 2, 3}});
        ZevMesh* mesh = converter.TriangulateMeshByProjection(source);
        ASSERT_NE(mesh, nullptr) << q;
        ASSERT_EQ(mesh->GetPolygonCount(), 2) << q;
        std::set<int> used;
        for (int t = 0; t < 2; ++t) {
            ASSERT_EQ(mesh->GetPolygonSize(t), 3);
            const ZevVector4* p = mesh->GetControlPoints();
            // The polygon count alone would accept a triangle with its corners on one line; the
            // area bound rules that out.
            EXPECT_GT(TriangleArea(p[mesh->GetPolygonVertex(t, 0)], p[mesh->GetPolygonVertex(t, 1)],
                                   p[mesh->GetPolygonVertex(t, 2)]),
                      1e-6)
                << q << " triangle " << t;
            for (int k = 0; k < 3; ++k)
                used.insert(mesh->GetPolygonVertex(t, k));
        }
        // Two triangles name six corners and the set drops repeats: 0,1,2 with 0,2,3 leaves all
        // four, while the same triangle twice would leave three.
        EXPECT_EQ(used, (std::set<int>{0, 1, 2, 3})) << q;
        mesh->Destroy();
        source->Destroy();
    }
}

// Counts a polygon of n corners as n - 2 triangles, so the sum is the same before and after
// triangulation. For the duck that is 2,052 * 2 + 8 * 3 + 84 = 4,212. The node's own mesh is
// included, and a node without one adds nothing itself.
int TrianglesBelow(ZevNode& node)
{
    int triangles = 0;
    if (ZevMesh* mesh = node.GetMesh()) {
        for (int p = 0; p < mesh->GetPolygonCount(); ++p)
            triangles += mesh->GetPolygonSize(p) - 2;
    }
    for (int i = 0; i < node.GetChildCount(); ++i)
        triangles += TrianglesBelow(*node.GetChild(i));
    return triangles;
}

bool ImportInto(ZevManager* manager, ZevScene* scene, const std::string& path)
{
    ZevImporter* importer = ZevImporter::Create(manager, "");
    // Import runs only if Initialize succeeded; either way the importer is destroyed before the
    // result is returned.
    const bool imported = importer->Initialize(path.c_str(), -1, nullptr) && importer->Import(scene, false);
    importer->Destroy();
    return imported;
}

TEST_F(BentQuadTest, TheDuckKeepsItsTrianglesThroughEveryWriterThatTriangulates)
{
    const std::string duck = std::string(TEST_SOURCE_DIR) + "/../../../data/models/dae/duck.dae";
    ScratchFolder folder;
    for (const char* extension : {".obj", ".dae", ".dxf"}) {
        // Each extension starts from a fresh import, so nothing one writer does to the scene
        // reaches the next.
        ZevScene* source = ZevScene::Create(manager, "duck");
        ASSERT_TRUE(ImportInto(manager, source, duck));
        // 2,052 quads, 8 pentagons and 84 triangles.
        ASSERT_EQ(TrianglesBelow(*source->GetRootNode()), 4212);
        const std::string output = folder.Sub(std::string("duck") + extension);
        ZevExporter* exporter = ZevExporter::Create(manager, "");
        ASSERT_TRUE(exporter->Initialize(output.c_str(), -1, nullptr)) << extension;
        ASSERT_TRUE(exporter->Export(source, false)) << extension << ": " << exporter->GetStatus().GetErrorText();
        exporter->Destroy();
        if (std::string(extension) == ".dae") {
            EXPECT_EQ(test_support::WrittenColladaProblems(output), "");
        }
        // Reading into a second scene keeps the source's meshes out of the count.
        ZevScene* back = ZevScene::Create(manager, "back");
        ASSERT_TRUE(ImportInto(manager, back, output)) << extension;
        // How a polygon was split does not change the sum, so a lower number means faces were lost
        // on the way.
        EXPECT_EQ(TrianglesBelow(*back->GetRootNode()), 4212) << extension;
        source->Destroy();
        back->Destroy();
    }
}

} // namespace
