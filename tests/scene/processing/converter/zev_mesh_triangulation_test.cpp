// Mesh triangulation: the strip cut and its edge map, the projection cut,
// attaching results to nodes, and the layer elements, materials,
// smoothing and blend-shape normals that follow the triangles.

#include "tests/scene/processing/converter/mesh_triangulation_test_support.h"
#include "tests/scene/startup/manager_test_support.h"

#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/converter/zev_geometry_converter.h"
#include "scene/processing/converter/zev_polygon_projection.h"

#include <cmath>
#include <vector>

namespace {

// Every test starts with its own scene, and the meshes and nodes it builds live there. Tests that
// call TriangulateScene have to hang their meshes under the root with AddNode; the others call the
// converter on a mesh directly.
class MeshTriangulationTest : public ManagerTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first because the scene is created from the manager that the base
        // class holds.
        ManagerTest::SetUp();
        scene = ZevScene::Create(manager, "scene");
    }

    // Puts the node under the root, where a walk over the scene can find it. A null attribute
    // leaves the node bare.
    ZevNode* AddNode(const char* name, ZevNodeAttribute* attribute)
    {
        ZevNode* node = ZevNode::Create(scene, name);
        scene->GetRootNode()->AddChild(node);
        if (attribute)
            node->AddNodeAttribute(attribute);
        return node;
    }

    // A unit square in the z = 0 plane with two quads side by side.
    ZevMesh* TwoQuads(const char* name)
    {
        // The polygons share the edge between points 1 and 4, which the first runs as 1 to 4 and
        // the second as 4 to 1. Polygon vertices 0..3 belong to the first quad and 4..7 to the
        // second, and the expected lists in the tests below rest on that numbering.
        return BuildTestMesh(ZevMesh::Create(scene, name),
                             {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}},
                             {{0, 1, 4, 3}, {1, 2, 5, 4}});
    }

    ZevScene* scene = nullptr;
};

// Points on a circle in the z = 0 plane, counter-clockwise.
std::vector<TestPoint> CirclePoints(int count)
{
    // Even spacing gives a regular, convex polygon with no repeated point. A count of 4 gives
    // about (1, 0), (0, 1), (-1, 0) and (0, -1).
    std::vector<TestPoint> points;
    for (int i = 0; i < count; ++i)
        points.push_back({std::cos(2.0 * M_PI * i / count), std::sin(2.0 * M_PI * i / count), 0.0});
    return points;
}

// Range(0, 4) is 0, 1, 2, 3, the corner list of one polygon over consecutive points. A count of 0
// gives an empty list.
std::vector<int> Range(int first, int count)
{
    std::vector<int> values;
    for (int i = 0; i < count; ++i)
        values.push_back(first + i);
    return values;
}

} // namespace

// Fixes the exact order of the offsets, not just a valid cut, because the edge map and the
// attribute copies tested below depend on which new corner each old corner lands on.
TEST(StripTriangleIndices, CutsFromBothEndsTowardsTheMiddle)
{
    // A polygon of n corners gives n - 2 triangles, so each row holds 3 * (n - 2) offsets: 9 for n
    // = 5 and 15 for n = 7. The first two triangles stay the same from n = 4 on. After them the
    // cut works inwards, so n = 7 continues with 0 3 6, then 3 4 6, then 6 4 5.
    const struct {
        int size;
        std::vector<int> offsets;
    } cases[] = {
        {3, {0, 1, 2}},
        {4, {0, 1, 2, 2, 3, 0}},
        {5, {0, 1, 2, 2, 3, 0, 0, 3, 4}},
        {6, {0, 1, 2, 2, 3, 0, 0, 3, 5, 3, 4, 5}},
        {7, {0, 1, 2, 2, 3, 0, 0, 3, 6, 3, 4, 6, 6, 4, 5}},
    };
    for (const auto& c : cases) {
        // One guard entry past the end shows nothing more is written.
        std::vector<int> indices(c.offsets.size() + 1, -7);
        // The function gets a bare pointer and the corner count, not the buffer length, so the
        // caller must provide room for 3 * (size - 2) entries.
        ZevGeometryConverter::FillStripTriangleIndices(indices.data(), c.size);
        EXPECT_EQ(std::vector<int>(indices.begin(), indices.end() - 1), c.offsets) << "n = " << c.size;
        EXPECT_EQ(indices.back(), -7) << "n = " << c.size;
    }
}

// A polygon without a usable normal must still get a valid projection, so the zero vector has its
// own fixed outcome. The second half pins the choice for ordinary normals.
TEST(PolygonProjection, ZeroNormalProjectsOntoXZWithXNegated)
{
    // Three different non-zero coordinates show which axis ends up in u and v, and with which
    // sign.
    const TestPoint same{2.0, 3.0, 4.0};
    ZevVector4 points[1] = {ZevVector4(same.x, same.y, same.z, 1.0)};
    // All four corners name the same point, so every edge has zero length and the summed normal is
    // exactly zero. That is why the checks below compare without a tolerance.
    const int corners[4] = {0, 0, 0, 0};
    const ZevVector4 normal = ComputeNewellPolygonNormal(points, corners, 4);
    EXPECT_EQ(normal[0], 0.0);
    EXPECT_EQ(normal[1], 0.0);
    EXPECT_EQ(normal[2], 0.0);
    const int projection = ChoosePolygonProjection(normal);
    double u = 0.0, v = 0.0;
    // The point (2, 3, 4) becomes u = -x = -2 and v = z = 4, and y is dropped.
    ProjectPolygonPoint(projection, points[0], u, v);
    EXPECT_EQ(u, -2.0);
    EXPECT_EQ(v, 4.0);

    // Each axis and direction picks its own row, and a tie between x and y
    // goes to x when z is the smallest.
    const struct {
        // The component with the largest magnitude picks the axis and its sign picks the
        // direction: z gives rows 0 and 1, y gives 2 and 3, x gives 4 and 5, with the positive
        // direction first. In the last entry x and y are both 0.7, and row 4 shows that x wins.
        ZevVector4 normal;
        int row;
    } rows[] = {
        {ZevVector4(0, 0, 1, 0), 0},  {ZevVector4(0, 0, -1, 0), 1}, {ZevVector4(0, 1, 0, 0), 2},
        {ZevVector4(0, -1, 0, 0), 3}, {ZevVector4(1, 0, 0, 0), 4},  {ZevVector4(-1, 0, 0, 0), 5},
        {ZevVector4(0.7, 0.7, 0.1, 0), 4},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ChoosePolygonProjection(r.normal), r.row) << r.normal[0] << " " << r.normal[1] << " " << r.normal[2];
}

// A mesh edge is stored as the polygon vertex that starts it. The cut has to translate each stored
// vertex into a corner of the new triangles while keeping the edge order, so that data held per
// edge still lines up. The diagonals go after all source edges.
TEST_F(MeshTriangulationTest, StripEdgeMapKeepsSourceEdgesAndAppendsDiagonals)
{
    // New corner (relative to the polygon's first triangle corner) that
    // starts the edge of each polygon vertex, from the cut's layout.
    const struct {
        // For n = 4 the new corners are 0 1 2 and 2 3 0. Corners 0 and 1 start the edges 0-1 and
        // 1-2, corner 2 starts the diagonal 2-0, and corners 3 and 4 start 2-3 and 3-0. That gives
        // the map 0, 1, 3, 4 and the diagonal 2. Corner 5 starts the same diagonal from the other
        // side and is not listed.
        int size;
        std::vector<int> map;
        std::vector<int> diagonals;
    } cases[] = {
        {4, {0, 1, 3, 4}, {2}},
        {5, {0, 1, 3, 7, 8}, {2, 4}},
        {6, {0, 1, 3, 9, 10, 8}, {2, 4, 7}},
        {7, {0, 1, 3, 9, 13, 14, 8}, {2, 4, 7, 10}},
    };
    for (const auto& c : cases) {
        // A triangle first, so the polygon's triangles start at corner 3.
        std::vector<TestPoint> points = CirclePoints(c.size);
        // The triangle has three points of its own, numbered after the circle points. The two
        // polygons then share no edge, and the source has exactly 3 + n edges.
        points.push_back({5, 5, 0});
        points.push_back({6, 5, 0});
        points.push_back({5, 6, 0});
        const int t = c.size;
        ZevMesh* source =
            BuildTestMesh(ZevMesh::Create(scene, "strip"), points, {{t, t + 1, t + 2}, Range(0, c.size)});
        // The edge array has to exist before the cut, since its entries are what the new mesh's
        // edges are compared with.
        source->BuildMeshEdgeArray();
        ASSERT_EQ(source->GetMeshEdgeCount(), 3 + c.size);
        const std::vector<int> sourceEdges(source->GetMeshEdgeArray(), source->GetMeshEdgeArray() + 3 + c.size);

        ZevGeometryConverter converter(manager);
        ZevMesh* mesh = converter.TriangulateMeshByStrip(source);
        ASSERT_NE(mesh, nullptr);
        // A polygon of n corners gains n - 3 diagonals. For n = 7 the total is 3 + 7 + 4 = 14
        // edges.
        ASSERT_EQ(mesh->GetMeshEdgeCount(), 3 + c.size + c.size - 3) << "n = " << c.size;
        const int* edges = mesh->GetMeshEdgeArray();
        const std::vector<int> corners = PolygonVertexList(mesh);
        for (int e = 0; e < 3 + c.size; ++e) {
            const int vertex = sourceEdges[e];
            // Vertices 0..2 belong to the leading triangle, which the cut leaves as it is. The
            // others go through the table: with n = 5, vertex 6 is the polygon's corner 3, so the
            // expected corner is 3 + 7 = 10.
            const int expected = vertex < 3 ? vertex : 3 + c.map[vertex - 3];
            EXPECT_EQ(edges[e], expected) << "n = " << c.size << ", edge " << e;
            // The new corner starts the same edge: same point, and the next
            // corner of its triangle is the source's next point.
            const int polygon = vertex < 3 ? 0 : 1;
            const int first = polygon == 0 ? 0 : 3;
            const int size = polygon == 0 ? 3 : c.size;
            // Steps to the next polygon vertex and wraps at the polygon's end: with n = 4, vertex
            // 6 is the last one, and 3 + (6 - 3 + 1) % 4 leads back to 3.
            const int next = first + (vertex - first + 1) % size;
            const int corner = edges[e];
            // Does the same step inside one new triangle: corner 8 is the last of its triangle, so
            // the next is 8 - 2 + 0 = 6.
            const int nextCorner = corner - corner % 3 + (corner % 3 + 1) % 3;
            EXPECT_EQ(corners[corner], source->GetPolygonVertices()[vertex]) << "n = " << c.size;
            EXPECT_EQ(corners[nextCorner], source->GetPolygonVertices()[next]) << "n = " << c.size;
        }
        // Diagonals appear in the order in which the cut first reaches them, so their position in
        // the edge array is fixed too.
        for (size_t d = 0; d < c.diagonals.size(); ++d)
            EXPECT_EQ(edges[3 + c.size + d], 3 + c.diagonals[d]) << "n = " << c.size << ", diagonal " << d;
        mesh->Destroy();
    }
}

// The outline has a reflex corner at (1, 1). A triangle outside it would have a negative signed
// area, and the sum could still come out as 3, so the sign of each triangle is checked as well as
// the total.
TEST_F(MeshTriangulationTest, ProjectionCutsAConcavePolygonInsideItsOutline)
{
    // An L shape: the strip cut would put a triangle outside it.
    ZevMesh* source = BuildTestMesh(ZevMesh::Create(scene, "l"),
                                    {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}},
                                    {{0, 1, 2, 3, 4, 5}});
    ZevGeometryConverter converter(manager);
    ZevMesh* mesh = converter.TriangulateMeshByProjection(source);
    ASSERT_NE(mesh, nullptr);
    // Six corners give 6 - 2 = 4 triangles.
    ASSERT_EQ(mesh->GetPolygonCount(), 4);
    double area = 0.0;
    const ZevVector4* p = mesh->GetControlPoints();
    for (int t = 0; t < 4; ++t) {
        const ZevVector4& a = p[mesh->GetPolygonVertex(t, 0)];
        const ZevVector4& b = p[mesh->GetPolygonVertex(t, 1)];
        const ZevVector4& c = p[mesh->GetPolygonVertex(t, 2)];
        // Half the cross product of two sides, with z left out because the shape lies in the z = 0
        // plane. It is positive for counter-clockwise corners: (0, 0), (2, 0), (2, 1) gives 0.5 *
        // (2 * 1 - 0 * 2) = 1.
        const double signedArea = 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
        EXPECT_GT(signedArea, 0.0) << "triangle " << t << " keeps the winding";
        area += signedArea;
    }
    // The L is a 2 by 1 block with a 1 by 1 block on top, so its area is 3.
    EXPECT_NEAR(area, 3.0, 1e-12);
    mesh->Destroy();

    // With edges, the new mesh's edges are those the mesh itself builds.
    source->BuildMeshEdgeArray();
    mesh = converter.TriangulateMeshByProjection(source);
    ASSERT_NE(mesh, nullptr);
    const std::vector<int> rebuilt(mesh->GetMeshEdgeArray(), mesh->GetMeshEdgeArray() + mesh->GetMeshEdgeCount());
    // Six outline edges plus three diagonals, each counted once although two triangles share it.
    EXPECT_EQ(rebuilt.size(), 9u);
    // Building the array again from the triangles must give the same entries in the same order, so
    // the copy is taken before this call.
    mesh->BuildMeshEdgeArray();
    EXPECT_EQ(std::vector<int>(mesh->GetMeshEdgeArray(), mesh->GetMeshEdgeArray() + mesh->GetMeshEdgeCount()), rebuilt);
    mesh->Destroy();
}

// A polygon whose corners all lie on one point has nothing to cut and gives no triangles, yet the
// mesh as a whole is still converted.
TEST_F(MeshTriangulationTest, CoincidentPointsPolygonDisappearsByProjection)
{
    // The collapsed polygon comes first on purpose. If its four corners were not skipped when
    // reading the source layers, the quad's triangles would pick up UV values 0..3 instead of
    // 4..7.
    ZevMesh* source = BuildTestMesh(ZevMesh::Create(scene, "flat"),
                                    {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {3, 3, 3}, {3, 3, 3}, {3, 3, 3}, {3, 3, 3}},
                                    {{4, 5, 6, 7}, {0, 1, 2, 3}});
    AddCornerNumberUVs(source);
    ZevGeometryConverter converter(manager);
    ZevMesh* mesh = converter.TriangulateMeshByProjection(source);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetPolygonCount(), 2);
    ZevLayerElementUV* uv = mesh->GetLayer(0)->GetUVs();
    // Only the quad's two triangles have corners, so the UV array holds 6 entries and none for the
    // vanished polygon.
    ASSERT_EQ(uv->GetDirectArray().GetCount(), 6);
    // The second quad's corners are polygon vertices 4..7.
    for (int i = 0; i < 6; ++i)
        EXPECT_GE(uv->GetDirectArray().GetAt(i)[0], 4.0) << i;
    mesh->Destroy();
}

// With nothing to cut, the converter hands back the same pointer instead of a copy. A caller must
// therefore not take a different pointer as the sign of success.
TEST_F(MeshTriangulationTest, AllTriangleMeshComesBackAsItself)
{
    ZevMesh* triangles = BuildTestMesh(ZevMesh::Create(scene, "tri"), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    ZevMesh* empty = ZevMesh::Create(scene, "empty");
    ZevNode* node = AddNode("n", triangles);
    AddNode("e", empty);
    ZevGeometryConverter converter(manager);
    for (bool legacy : {false, true}) {
        // The second argument says whether the result replaces the source on its nodes, and the
        // third selects the strip cut.
        EXPECT_EQ(converter.TriangulateAttribute(triangles, true, legacy), triangles);
        EXPECT_EQ(converter.TriangulateAttribute(empty, true, legacy), empty);
    }
    // A scene with nothing to cut counts as success, and the node neither loses its mesh nor gains
    // a second attribute.
    EXPECT_TRUE(converter.TriangulateScene(scene, true, false));
    EXPECT_EQ(node->GetNodeAttribute(), triangles);
    EXPECT_EQ(node->GetNodeAttributeCount(), 1);
    // Null input is reported through the return value: a null attribute gives null, and a null
    // scene gives false.
    EXPECT_EQ(converter.TriangulateAttribute(nullptr, true, false), nullptr);
    EXPECT_FALSE(converter.TriangulateScene(nullptr, true, false));
}

// The second polygon names point 1 twice. One such polygon refuses the whole mesh, including its
// valid triangle, and the mesh stays on its node as it was.
TEST_F(MeshTriangulationTest, RepeatedControlPointRefusesThatMeshOnly)
{
    ZevMesh* bad = BuildTestMesh(ZevMesh::Create(scene, "bad"), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                                 {{0, 1, 2}, {0, 1, 1, 3}});
    ZevMesh* good = TwoQuads("good");
    ZevNode* badNode = AddNode("b", bad);
    ZevNode* goodNode = AddNode("g", good);
    ZevGeometryConverter converter(manager);
    EXPECT_EQ(converter.TriangulateAttribute(bad, true, false), nullptr);
    // The refused mesh comes first in the scene and the other is still converted after it, so
    // false means that at least one mesh failed, not that nothing was changed.
    EXPECT_FALSE(converter.TriangulateScene(scene, true, false));
    EXPECT_EQ(badNode->GetNodeAttribute(), bad);
    ZevMesh* done = ZevMesh::Cast(goodNode->GetNodeAttribute());
    ASSERT_NE(done, nullptr);
    EXPECT_NE(done, good);
    EXPECT_EQ(done->GetPolygonCount(), 4);
    EXPECT_TRUE(done->IsTriangleMesh());
}

// Two nodes hold the same mesh. Both must end up with the same new mesh, or the sharing would be
// lost.
TEST_F(MeshTriangulationTest, SharedMeshIsTriangulatedOnceForBothNodes)
{
    ZevMesh* shared = TwoQuads("shared");
    ZevNode* first = AddNode("a", shared);
    ZevNode* second = AddNode("b", shared);
    ZevGeometryConverter converter(manager);
    EXPECT_TRUE(converter.TriangulateScene(scene, true, true));
    ZevNodeAttribute* result = first->GetNodeAttribute();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(second->GetNodeAttribute(), result);
    EXPECT_EQ(first->GetNodeAttributeCount(), 1);
    // The quad 0 1 4 3 cut with offsets 0 1 2 2 3 0 gives 0 1 4 and 4 3 0. The quad 1 2 5 4 gives
    // 1 2 5 and 5 4 1.
    EXPECT_EQ(PolygonVertexList(ZevMesh::Cast(result)), (std::vector<int>{0, 1, 4, 4, 3, 0, 1, 2, 5, 5, 4, 1}));
}

// Without replacement the new mesh goes after the source, at index 1, and becomes the default
// attribute. GetNodeAttribute therefore returns the triangles in both cases.
TEST_F(MeshTriangulationTest, ReplaceDecidesWhetherTheSourceStays)
{
    for (bool replace : {false, true}) {
        // A new source and node for each round keep the attribute counts independent of the round
        // before.
        ZevMesh* source = TwoQuads("quads");
        ZevNode* node = AddNode("n", source);
        ZevGeometryConverter converter(manager);
        ZevNodeAttribute* result = converter.TriangulateAttribute(source, replace, false);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(node->GetNodeAttribute(), result) << "replace " << replace;
        EXPECT_EQ(node->GetNodeAttributeCount(), replace ? 1 : 2);
        EXPECT_EQ(node->DefaultAttributeIndex.Get(), replace ? 0 : 1);
        if (!replace) {
            EXPECT_EQ(node->GetNodeAttributeByIndex(0), source);
        }
    }
}

// A material element in Direct mode has no index array to copy from, so the result uses
// IndexToDirect instead. The test shows that the source still has its own mode and empty index
// array after the call.
TEST_F(MeshTriangulationTest, DirectMaterialsComeBackUnchangedOnTheSource)
{
    ZevMesh* source = TwoQuads("quads");
    ZevNode* node = AddNode("n", source);
    node->AddMaterial(ZevSurfaceMaterial::Create(scene, "red"));
    node->AddMaterial(ZevSurfaceMaterial::Create(scene, "blue"));
    // Polygon 0 takes the first material and polygon 1 the second.
    ZevLayerElementMaterial* material = source->CreateElementMaterial();
    material->SetMappingMode(ZevLayerElement::ByPolygon);
    material->SetReferenceMode(ZevLayerElement::Direct);
    ZevGeometryConverter converter(manager);
    // The source is kept and used for both cuts, so a change left behind by the first round would
    // reach the second.
    for (bool legacy : {false, true}) {
        ZevMesh* mesh = ZevMesh::Cast(converter.TriangulateAttribute(source, false, legacy));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(material->GetReferenceMode(), ZevLayerElement::Direct);
        EXPECT_EQ(material->GetIndexArray().GetCount(), 0);
        ZevLayerElementMaterial* transferred = mesh->GetLayer(0)->GetMaterials();
        ASSERT_NE(transferred, nullptr);
        EXPECT_EQ(transferred->GetReferenceMode(), ZevLayerElement::IndexToDirect);
        // Each quad becomes two triangles, and both repeat the quad's material index.
        EXPECT_EQ(IntValues(transferred->GetIndexArray()), (std::vector<int>{0, 0, 1, 1})) << "legacy " << legacy;
    }
}

// The transfer gets its triangles as control points and has to find which corner of the source
// polygon each one came from, because UVs belong to corners and not to points.
TEST_F(MeshTriangulationTest, ControlPointTransferPutsCornerValuesInTriangleOrder)
{
    // Polygon 1 is (5, 9, 7, 2) at polygon vertices 3..6.
    std::vector<TestPoint> points(10, TestPoint{0, 0, 0});
    ZevMesh* source = BuildTestMesh(ZevMesh::Create(scene, "s"), points, {{0, 1, 3}, {5, 9, 7, 2}, {4, 6}});
    ZevLayerElementUV* uv = AddCornerNumberUVs(source);
    // The polygon 5 9 7 2 cut into 5 9 7 and 5 7 2. Looking each point up from polygon vertex 3
    // onwards gives the vertices 3 4 5 and 3 5 6.
    const int triangles[6] = {5, 9, 7, 5, 7, 2};
    ZevGeometryConverter converter(manager);
    for (auto reference : {ZevLayerElement::Direct, ZevLayerElement::IndexToDirect}) {
        ZevMesh* target = ZevMesh::Create(scene, "t");
        ZevLayerElementUV* destination = target->CreateElementUV("uv");
        destination->SetMappingMode(ZevLayerElement::ByPolygonVertex);
        destination->SetReferenceMode(reference);
        uv->SetReferenceMode(reference);
        // The same element serves both rounds, so the old indices must go before nine new ones are
        // added. They run backwards from 8 to 0 so that an index cannot be mistaken for a corner
        // number.
        uv->GetIndexArray().Clear();
        for (int i = 0; i < 9; ++i)
            uv->GetIndexArray().Add(8 - i);
        (reference == ZevLayerElement::Direct ? destination->GetDirectArray().Resize(8)
                                              : destination->GetIndexArray().Resize(8));
        // The source polygon has 4 corners, starts at polygon vertex 3 and is polygon 1. The two
        // resulting triangles are written from destination corner 2 on, which is why the
        // destination has 2 + 6 = 8 entries.
        converter.CopyElementByControlPoints<ZevVector2>(destination, uv, 4, 3, 1, triangles,
                                                         source->GetPolygonVertices(), 2, 0, 2);
        const std::vector<int> corners = {3, 4, 5, 3, 5, 6};
        for (int k = 0; k < 6; ++k) {
            // Direct mode copies the value and IndexToDirect copies only the index. For k = 4 the
            // point is 7, found at vertex 5, so the results are 5 and 8 - 5 = 3.
            if (reference == ZevLayerElement::Direct)
                EXPECT_EQ(destination->GetDirectArray().GetAt(2 + k)[0], corners[k]) << k;
            else
                EXPECT_EQ(destination->GetIndexArray().GetAt(2 + k), 8 - corners[k]) << k;
        }
        // A two-corner polygon transfers nothing.
        const int pair[3] = {4, 6, 4};
        // Slot 0 was not touched by the first transfer, which began at 2. If this call wrote to
        // it, it would hold 7 in Direct mode or 8 - 7 = 1 as an index, so a remaining 0 shows that
        // nothing was written.
        converter.CopyElementByControlPoints<ZevVector2>(destination, uv, 2, 7, 2, pair, source->GetPolygonVertices(),
                                                         0, 0, 1);
        if (reference == ZevLayerElement::Direct)
            EXPECT_EQ(destination->GetDirectArray().GetAt(0)[0], 0.0);
        else
            EXPECT_EQ(destination->GetIndexArray().GetAt(0), 0);
    }
}

// Runs both layer copies over the same mesh with three mapping modes: UVs per polygon vertex,
// materials per polygon and normals per control point. Both must fill the target alike, although
// they differ in who advances the counters.
TEST_F(MeshTriangulationTest, LayerWalkTransfersEveryPreparedElementAndAdvancesByCorners)
{
    ZevMesh* source = TwoQuads("s");
    AddCornerNumberUVs(source);
    ZevLayerElementMaterial* material = source->CreateElementMaterial();
    material->SetMappingMode(ZevLayerElement::ByPolygon);
    material->SetReferenceMode(ZevLayerElement::IndexToDirect);
    material->GetIndexArray().Add(7);
    material->GetIndexArray().Add(9);
    ZevLayerElementNormal* byPoint = source->CreateElementNormal();
    byPoint->SetMappingMode(ZevLayerElement::ByControlPoint);
    for (int i = 0; i < 6; ++i)
        byPoint->GetDirectArray().Add(ZevVector4(i, 0, 0, 0));

    ZevGeometryConverter converter(manager);
    for (bool byCorners : {true, false}) {
        ZevMesh* target = ZevMesh::Create(scene, "t");
        target->Copy(*source);
        // The target starts as a copy of the source and must be resized before any transfer, since
        // the copies write into existing slots: 12 for the corners and 4 for the triangles.
        converter.ResizeLayerElementsForTriangles(target, 12, 4, true);
        ZevLayer* layer = target->GetLayer(0);
        EXPECT_EQ(layer->GetUVs()->GetDirectArray().GetCount(), 12);
        EXPECT_EQ(IntValues(layer->GetMaterials()->GetIndexArray()), std::vector<int>(4, 0));
        EXPECT_EQ(layer->GetNormals()->GetDirectArray().GetCount(), 6) << "by control point: left alone";
        int corners = 0, polygons = 0;
        for (int p = 0; p < 2; ++p) {
            const int first = source->GetPolygonVertexIndex(p);
            const std::vector<int> offsets = {0, 1, 2, 2, 3, 0};
            std::vector<int> points;
            for (int offset : offsets)
                points.push_back(source->GetPolygonVertices()[first + offset]);
            if (byCorners) {
                // Takes offsets within the polygon and moves both counters on by itself.
                converter.CopyLayerElementsByCorners(target, source, p, offsets.data(), &corners, &polygons);
            } else {
                // Takes control points and the triangle count, and leaves the counters alone.
                // Without the two additions below, the second quad would overwrite the first one's
                // entries.
                converter.CopyLayerElementsByControlPoints(target, source, p, points.data(), &corners, &polygons, 2);
                EXPECT_EQ(corners, 6 * p) << "the caller advances the counters";
                corners += 6;
                polygons += 2;
            }
        }
        EXPECT_EQ(corners, 12);
        EXPECT_EQ(polygons, 4);
        EXPECT_EQ(IntValues(layer->GetMaterials()->GetIndexArray()), (std::vector<int>{7, 7, 9, 9}));
        // The second quad's vertices are 4..7, so its offsets 0 1 2 2 3 0 become 4 5 6 6 7 4.
        const double expected[12] = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4};
        for (int k = 0; k < 12; ++k)
            EXPECT_EQ(layer->GetUVs()->GetDirectArray().GetAt(k)[0], expected[k]) << k;
        // Cutting polygons adds no control points, so the six normals per point stay valid and
        // keep their values.
        EXPECT_EQ(layer->GetNormals()->GetDirectArray().GetAt(5)[0], 5.0);
        target->Destroy();
    }
}

// Point 4 sits at corners 0 and 2 of the polygon. The search by point stops at the first match, so
// both uses of point 4 get value 0, and the value of corner 2 never reaches the target.
TEST_F(MeshTriangulationTest, RepeatedControlPointTakesItsFirstCorner)
{
    ZevMesh* source = BuildTestMesh(ZevMesh::Create(scene, "s"), std::vector<TestPoint>(5, TestPoint{0, 0, 0}),
                                    {{4, 1, 4, 2}});
    ZevLayerElementUV* uv = AddCornerNumberUVs(source);
    ZevMesh* target = ZevMesh::Create(scene, "t");
    ZevLayerElementUV* destination = target->CreateElementUV("uv");
    destination->SetMappingMode(ZevLayerElement::ByPolygonVertex);
    destination->GetDirectArray().Resize(6);
    const int triangles[6] = {4, 1, 2, 2, 4, 1};
    ZevGeometryConverter converter(manager);
    converter.CopyElementByControlPoints<ZevVector2>(destination, uv, 4, 0, 0, triangles, source->GetPolygonVertices(),
                                                     0, 0, 2);
    const double expected[6] = {0, 1, 3, 3, 0, 1};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(destination->GetDirectArray().GetAt(k)[0], expected[k]) << k;
}

// A target shape with normals per polygon vertex depends on the corner order of the mesh it
// belongs to. Once the mesh is cut, four such normals must become six in the order of the new
// corners.
TEST_F(MeshTriangulationTest, BlendShapeCornerNormalsFollowTheTriangles)
{
    for (bool legacy : {false, true}) {
        ZevMesh* source = BuildTestMesh(ZevMesh::Create(scene, "s"), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                                        {{0, 1, 2, 3}});
        ZevBlendShape* blendShape = ZevBlendShape::Create(manager, "bs");
        source->AddDeformer(blendShape);
        ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(manager, "ch");
        blendShape->AddBlendShapeChannel(channel);
        ZevShape* shape = ZevShape::Create(manager, "target");
        shape->InitControlPoints(4);
        channel->AddTargetShape(shape);
        // The shape gets no polygons here, so its four normals line up with the polygon vertices
        // 0..3 of the mesh.
        ZevLayerElementNormal* normals = shape->CreateElementNormal();
        normals->SetMappingMode(ZevLayerElement::ByPolygonVertex);
        for (int i = 0; i < 4; ++i)
            normals->GetDirectArray().Add(ZevVector4(i, 0, 1, 0));

        ZevGeometryConverter converter(manager);
        ZevMesh* mesh = legacy ? converter.TriangulateMeshByStrip(source) : converter.TriangulateMeshByProjection(source);
        ASSERT_NE(mesh, nullptr);
        ZevShape* copied = mesh->GetShape(0, 0, 0);
        ASSERT_NE(copied, nullptr);
        ZevLayerElementNormal* followed = copied->GetElementNormal(0);
        ASSERT_NE(followed, nullptr);
        EXPECT_EQ(followed->GetMappingMode(), ZevLayerElement::ByPolygonVertex);
        ASSERT_EQ(followed->GetDirectArray().GetCount(), 6);
        // Source corner i sits on control point i and carries normal x = i.
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(followed->GetDirectArray().GetAt(k)[0], mesh->GetPolygonVertices()[k]) << "legacy " << legacy;
        // The temporaries are gone: the mesh holds no element named "temp".
        for (int e = 0; e < mesh->GetElementNormalCount(); ++e)
            EXPECT_STRNE(mesh->GetElementNormal(e)->GetName().Buffer(), "temp");
        mesh->Destroy();
    }
}

// Flags per edge cannot describe the diagonals that a cut adds. They are turned into one group
// mask per polygon, which each triangle takes over from its quad.
TEST_F(MeshTriangulationTest, EdgeSmoothingBecomesGroupsThatFollowTheTriangles)
{
    for (bool legacy : {false, true}) {
        ZevMesh* source = TwoQuads("quads");
        // An element mapped by edge needs one flag per entry of the edge array, so the array is
        // built before the flags.
        source->BuildMeshEdgeArray();
        ZevLayerElementSmoothing* smoothing = source->CreateElementSmoothing();
        smoothing->SetMappingMode(ZevLayerElement::ByEdge);
        bool reversed = false;
        const int shared = source->GetMeshEdgeIndex(1, 4, reversed);
        ASSERT_GE(shared, 0);
        // Only the edge between the quads is hard (0); the other six are smooth (1).
        for (int e = 0; e < source->GetMeshEdgeCount(); ++e)
            smoothing->GetDirectArray().Add(e == shared ? 0 : 1);
        ZevGeometryConverter converter(manager);
        ZevMesh* mesh = legacy ? converter.TriangulateMeshByStrip(source) : converter.TriangulateMeshByProjection(source);
        ASSERT_NE(mesh, nullptr);
        ZevLayerElementSmoothing* groups = mesh->GetLayer(0)->GetSmoothing();
        EXPECT_EQ(groups->GetMappingMode(), ZevLayerElement::ByPolygon);
        // The hard edge puts the quads in different groups, 1 and 2, and both triangles of a quad
        // share its mask, so the new diagonal stays smooth.
        EXPECT_EQ(IntValues(groups->GetDirectArray()), (std::vector<int>{1, 1, 2, 2})) << "legacy " << legacy;
        // The conversion to groups shows only on the result; the source still holds flags per
        // edge.
        EXPECT_EQ(smoothing->GetMappingMode(), ZevLayerElement::ByEdge);
        mesh->Destroy();
    }
}
