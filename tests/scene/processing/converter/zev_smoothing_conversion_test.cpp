// Edge smoothing from normals, smoothing groups from edge flags and back,
// and the split into one control point per polygon vertex.

#include "tests/scene/processing/converter/mesh_triangulation_test_support.h"
#include "tests/scene/startup/manager_test_support.h"

#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_skin.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/converter/zev_geometry_converter.h"

#include <cmath>
#include <vector>

namespace {

// Every test gets its own scene. The meshes below are small enough that the flag of each edge and
// the mask of each polygon can be worked out by hand.
class SmoothingConversionTest : public ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        scene = ZevScene::Create(manager, "scene");
    }

    // Eight points shared by six quads wound outwards, with 12 edges that each join two faces.
    // Corners 0 and 2 of a face lie diagonally opposite, so they agree in just one coordinate, the
    // one the face lies on.
    ZevMesh* Cube()
    {
        return BuildTestMesh(ZevMesh::Create(scene, "cube"),
                             {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                              {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
                             {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}});
    }

    // Three quads in a row: 0 | 1 | 2.
    ZevMesh* Strip()
    {
        // The inner edges are 1-5 and 2-6. With the eight border edges that makes ten.
        return BuildTestMesh(ZevMesh::Create(scene, "row"),
                             {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}},
                             {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}});
    }

    // Edge flags, hard where the edge joins the listed point pairs.
    static ZevLayerElementSmoothing* EdgeFlags(ZevMesh* mesh, const std::vector<std::pair<int, int>>& hard)
    {
        // The flags are added in edge index order, one per edge, so the edge array must exist
        // first. A flag of 0 is hard and 1 is smooth.
        mesh->BuildMeshEdgeArray();
        ZevLayerElementSmoothing* smoothing = mesh->CreateElementSmoothing();
        smoothing->SetMappingMode(ZevLayerElement::ByEdge);
        for (int e = 0; e < mesh->GetMeshEdgeCount(); ++e) {
            int a = -1, b = -1;
            mesh->GetMeshEdgeVertices(e, a, b);
            bool isHard = false;
            // A pair matches in either direction, since which end the mesh stores first depends on
            // the polygon that the edge was taken from.
            for (const auto& pair : hard)
                isHard = isHard || (pair.first == a && pair.second == b) || (pair.first == b && pair.second == a);
            smoothing->GetDirectArray().Add(isHard ? 0 : 1);
        }
        return smoothing;
    }

    ZevScene* scene = nullptr;
};

} // namespace

// Tries the two extremes. With one normal per face, the normals at each edge are at right angles
// and all 12 edges come out hard. With normals that depend only on the point, both faces agree at
// each edge and all come out smooth.
TEST_F(SmoothingConversionTest, CubeEdgesFollowItsCornerNormals)
{
    for (bool perFace : {true, false}) {
        ZevMesh* cube = Cube();
        ZevLayerElementNormal* normals = cube->CreateElementNormal();
        normals->SetMappingMode(ZevLayerElement::ByPolygonVertex);
        const ZevVector4* points = cube->GetControlPoints();
        for (int p = 0; p < cube->GetPolygonCount(); ++p) {
            const ZevVector4& a = points[cube->GetPolygonVertex(p, 0)];
            const ZevVector4& c = points[cube->GetPolygonVertex(p, 2)];
            for (int k = 0; k < 4; ++k) {
                const ZevVector4& point = points[cube->GetPolygonVertex(p, k)];
                ZevVector4 normal;
                // For the face 4 5 6 7, a is (-1, -1, 1) and c is (1, 1, 1). They agree only in z,
                // so the face normal is (0, 0, 1). The other branch scales the point itself to
                // unit length, as each corner lies at distance sqrt(3) from the centre.
                for (int axis = 0; axis < 3; ++axis)
                    normal[axis] = perFace ? (a[axis] == c[axis] ? a[axis] : 0.0) : point[axis] / std::sqrt(3.0);
                normals->GetDirectArray().Add(normal);
            }
        }
        ZevGeometryConverter converter(manager);
        ASSERT_TRUE(converter.BuildEdgeSmoothingFromNormals(cube));
        ZevLayerElementSmoothing* smoothing = cube->GetLayer(0)->GetSmoothing();
        ASSERT_NE(smoothing, nullptr);
        EXPECT_EQ(smoothing->GetMappingMode(), ZevLayerElement::ByEdge);
        EXPECT_EQ(IntValues(smoothing->GetDirectArray()), std::vector<int>(12, perFace ? 0 : 1)) << "per face " << perFace;
    }
}

// Three cases give false: no normals at all, normals per polygon, and a reference mode of plain
// Index.
TEST_F(SmoothingConversionTest, EdgeSmoothingFromNormalsRefusals)
{
    ZevGeometryConverter converter(manager);
    ZevMesh* cube = Cube();
    EXPECT_FALSE(converter.BuildEdgeSmoothingFromNormals(cube));
    ZevLayerElementNormal* normals = cube->CreateElementNormal();
    normals->SetMappingMode(ZevLayerElement::ByPolygon);
    EXPECT_FALSE(converter.BuildEdgeSmoothingFromNormals(cube));
    normals->SetMappingMode(ZevLayerElement::ByControlPoint);
    normals->SetReferenceMode(ZevLayerElement::Index);
    EXPECT_FALSE(converter.BuildEdgeSmoothingFromNormals(cube));
    // By control point every edge is smooth.
    normals->SetReferenceMode(ZevLayerElement::Direct);
    // The normal array is still empty at this point and the call succeeds. Both faces at an edge
    // share the one normal of each point, so no edge can be hard.
    ASSERT_TRUE(converter.BuildEdgeSmoothingFromNormals(cube));
    EXPECT_EQ(IntValues(cube->GetLayer(0)->GetSmoothing()->GetDirectArray()), std::vector<int>(12, 1));
}

// Polygons joined by smooth edges share a mask, and a polygon behind a hard edge needs a bit that
// its neighbour does not use.
TEST_F(SmoothingConversionTest, GroupsFromEdgeFlags)
{
    // With 2-6 hard, polygons 0 and 1 get mask 1 and polygon 2 gets 2. With both inner edges hard,
    // polygon 2 touches only the middle one, so it can use mask 1 again. With every edge hard a
    // polygon belongs to no group and gets 0.
    const struct {
        const char* what;
        std::vector<std::pair<int, int>> hard;
        std::vector<int> masks;
    } cases[] = {
        {"all smooth", {}, {1, 1, 1}},
        {"second group touches the first", {{2, 6}}, {1, 1, 2}},
        {"middle separated on both sides", {{1, 5}, {2, 6}}, {1, 2, 1}},
        {"all hard",
         {{0, 1}, {1, 2}, {2, 3}, {4, 5}, {5, 6}, {6, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}},
         {0, 0, 0}},
    };
    for (const auto& c : cases) {
        ZevMesh* mesh = Strip();
        ZevLayerElementSmoothing* smoothing = EdgeFlags(mesh, c.hard);
        ZevGeometryConverter converter(manager);
        ASSERT_TRUE(converter.BuildPolygonSmoothingFromEdges(mesh, 0)) << c.what;
        EXPECT_EQ(smoothing->GetMappingMode(), ZevLayerElement::ByPolygon);
        EXPECT_EQ(IntValues(smoothing->GetDirectArray()), c.masks) << c.what;
        // The element was converted in place and is no longer mapped by edge, so a second call has
        // nothing to convert and gives false.
        EXPECT_FALSE(converter.BuildPolygonSmoothingFromEdges(mesh, 0)) << "already per polygon";
    }
}

// The opposite direction, also done in place: three masks become one flag per edge. An inner edge
// compares the masks of its two polygons, while a border edge has only one polygon to go by.
TEST_F(SmoothingConversionTest, EdgeFlagsFromGroups)
{
    ZevMesh* mesh = Strip();
    mesh->BuildMeshEdgeArray();
    ZevLayerElementSmoothing* smoothing = mesh->CreateElementSmoothing();
    smoothing->SetMappingMode(ZevLayerElement::ByPolygon);
    for (int mask : {1, 3, 0})
        smoothing->GetDirectArray().Add(mask);
    ZevGeometryConverter converter(manager);
    ASSERT_TRUE(converter.ComputeEdgeSmoothingFromPolygonSmoothing(mesh, 0));
    EXPECT_EQ(smoothing->GetMappingMode(), ZevLayerElement::ByEdge);
    ZevLayerElementArrayTemplate<int>& flags = smoothing->GetDirectArray();
    ASSERT_EQ(flags.GetCount(), mesh->GetMeshEdgeCount());
    bool reversed = false;
    const struct {
        int a, b, flag;
    } expected[] = {
        {1, 5, 1}, // masks 1 and 3 share bit 0
        {2, 6, 0}, // masks 3 and 0 share nothing
        {0, 4, 1}, // border of a polygon with a mask
        {3, 7, 0}, // border of the polygon without one
    };
    // Edges are looked up by their end points, so the test does not depend on the order in which
    // the mesh numbers them.
    for (const auto& e : expected)
        EXPECT_EQ(flags.GetAt(mesh->GetMeshEdgeIndex(e.a, e.b, reversed)), e.flag) << e.a << "-" << e.b;
}

// After the split, control point i is polygon vertex i, so normals stored per polygon vertex
// become normals per control point without being reordered. Points 1 and 4 each belong to both
// quads and are doubled, which takes six points to eight.
TEST_F(SmoothingConversionTest, SplitGivesEachPolygonVertexItsPointAndCopiesWeights)
{
    ZevMesh* mesh = BuildTestMesh(ZevMesh::Create(scene, "m"),
                                  {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}},
                                  {{0, 1, 4, 3}, {1, 2, 5, 4}});
    ZevLayerElementNormal* normals = mesh->CreateElementNormal();
    normals->SetMappingMode(ZevLayerElement::ByPolygonVertex);
    for (int i = 0; i < 8; ++i)
        normals->GetDirectArray().Add(ZevVector4(i, 0, 1, 0));
    ZevSkin* skin = ZevSkin::Create(manager, "skin");
    mesh->AddDeformer(skin);
    ZevCluster* cluster = ZevCluster::Create(manager, "c");
    cluster->SetLinkMode(1);
    cluster->AddControlPointIndex(1, 0.25);
    skin->AddCluster(cluster);

    ZevGeometryConverter converter(manager);
    ASSERT_TRUE(converter.SplitControlPointsPerPolygonVertex(mesh));
    EXPECT_EQ(mesh->GetControlPointsCount(), 8);
    EXPECT_EQ(PolygonVertexList(mesh), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(normals->GetMappingMode(), ZevLayerElement::ByControlPoint);
    // Polygon vertex 4 was point 1, (1, 0).
    EXPECT_EQ(mesh->GetControlPoints()[4][0], 1.0);
    // Polygon vertex 7 was point 4, at (1, 1).
    EXPECT_EQ(mesh->GetControlPoints()[7][1], 1.0);
    ASSERT_EQ(skin->GetClusterCount(), 1);
    // Read again through the skin instead of the old cluster pointer. Point 1 was used by polygon
    // vertices 1 and 4, so both new points are listed. Each gets the full 0.25 and not a share of
    // it, so that both copies move as the old point did.
    ZevCluster* rebuilt = skin->GetCluster(0);
    ASSERT_EQ(rebuilt->GetControlPointIndicesCount(), 2);
    EXPECT_EQ(rebuilt->GetControlPointIndices()[0], 1);
    EXPECT_EQ(rebuilt->GetControlPointIndices()[1], 4);
    EXPECT_DOUBLE_EQ(rebuilt->GetControlPointWeights()[0], 0.25);
    EXPECT_DOUBLE_EQ(rebuilt->GetControlPointWeights()[1], 0.25);
}

// A blend-shape target without normals cannot follow a split that moves normals to the control
// points, so the call fails before it changes the mesh.
TEST_F(SmoothingConversionTest, SplitRefusesATargetWithoutNormals)
{
    ZevMesh* mesh = BuildTestMesh(ZevMesh::Create(scene, "m"), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    ZevLayerElementNormal* normals = mesh->CreateElementNormal();
    normals->SetMappingMode(ZevLayerElement::ByPolygonVertex);
    for (int i = 0; i < 3; ++i)
        normals->GetDirectArray().Add(ZevVector4(0, 0, 1, 0));
    ZevBlendShape* blendShape = ZevBlendShape::Create(manager, "bs");
    mesh->AddDeformer(blendShape);
    ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(manager, "ch");
    blendShape->AddBlendShapeChannel(channel);
    ZevShape* shape = ZevShape::Create(manager, "target");
    shape->InitControlPoints(3);
    channel->AddTargetShape(shape);
    ZevGeometryConverter converter(manager);
    EXPECT_FALSE(converter.SplitControlPointsPerPolygonVertex(mesh));
    // A split of a single triangle would also leave three points, so it is the unchanged mapping
    // mode that shows nothing was done.
    EXPECT_EQ(normals->GetMappingMode(), ZevLayerElement::ByPolygonVertex);
    EXPECT_EQ(mesh->GetControlPointsCount(), 3);
}
