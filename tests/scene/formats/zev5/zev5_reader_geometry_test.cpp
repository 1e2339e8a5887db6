// ZEV 5 meshes in both layouts, and what bad polygon data does.

#include "zev5_reader_test_support.h"

#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_shape.h"
#include "scene/model/zev_node.h"

#include <vector>

namespace {

using Zev5GeometryTest = Zev5ReaderTest;

// Writes a legacy mesh, with no type string after the name, over the four corners of a unit
// square. Valid indices are 0 to 3, so a polygon may end in -1 to -4; the tests pass lists inside
// and outside that range.
void WriteZev5TestLegacyMesh(ZevStreamFieldFile& file, const char* name, std::initializer_list<int> polygons)
{
    file.FieldWriteBegin("Model");
    file.FieldWriteString(name);
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 232);
    WriteZev5TestDoubles(file, "Vertices", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
    WriteZev5TestInts(file, "PolygonVertexIndex", polygons);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// Copies the polygons into nested vectors, so that one comparison covers the number of polygons,
// their sizes, their indices and the order of all three.
std::vector<std::vector<int>> Zev5TestPolygons(const ZevMesh& mesh)
{
    // One row per polygon is made up front, so a polygon without vertices would still appear as an
    // empty row.
    std::vector<std::vector<int>> polygons(mesh.GetPolygonCount());
    for (int p = 0; p < mesh.GetPolygonCount(); ++p)
        for (int v = 0; v < mesh.GetPolygonSize(p); ++v)
            polygons[p].push_back(mesh.GetPolygonVertex(p, v));
    return polygons;
}

// Gives null both when the node is missing and when it has no mesh, so callers need a single
// check.
ZevMesh* Zev5TestMeshOf(ZevScene* scene, const char* name)
{
    ZevNode* node = scene->GetRootNode()->FindChild(name);
    return node ? node->GetMesh() : nullptr;
}

TEST_P(Zev5GeometryTest, LegacyCubeGivesOneMeshNodeWithTwoPolygons)
{
    // The last index i of a polygon is stored as -i - 1. Here -3 ends the first triangle at 2 and
    // -1 ends the second at 0, the one index whose plain negative could not mark an end.
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) { WriteZev5TestLegacyMesh(file, "Model::Cube", {0, 1, -3, 2, 3, -1}); }));
    EXPECT_TRUE(legacy);
    ASSERT_EQ(scene->GetRootNode()->GetChildCount(), 1);
    ZevMesh* mesh = Zev5TestMeshOf(scene, "Cube");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetControlPointsCount(), 4);
    EXPECT_EQ(Zev5TestPolygons(*mesh), (std::vector<std::vector<int>>{{0, 1, 2}, {2, 3, 0}}));
}

TEST_P(Zev5GeometryTest, AMissingFinalNegativeIndexStillClosesThePolygon)
{
    // The second triangle has no negative entry, so the end of the array has to close it. A reader
    // that waits for the mark would lose 1, 2, 3.
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) { WriteZev5TestLegacyMesh(file, "Model::Open", {0, 1, -3, 1, 2, 3}); }));
    ZevMesh* mesh = Zev5TestMeshOf(scene, "Open");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(Zev5TestPolygons(*mesh), (std::vector<std::vector<int>>{{0, 1, 2}, {1, 2, 3}}));
}

TEST_P(Zev5GeometryTest, IndicesOutsideTheControlPointsMakeTheFileCorrupt)
{
    // The -5 stands for 4, one past the last point. In the second list the ending is fine, as -2
    // stands for 1, but the 4 in the middle is not. The third is the smallest int, which stands
    // for 2147483647; negating it before subtracting 1 would overflow. It is spelled as a
    // subtraction because 2147483648 does not fit an int.
    for (const auto& polygons : {std::initializer_list<int>{0, 1, -5}, std::initializer_list<int>{0, 4, -2},
                                 std::initializer_list<int>{0, 1, -2147483647 - 1}}) {
        EXPECT_FALSE(Read([&](ZevStreamFieldFile& file) { WriteZev5TestLegacyMesh(file, "Model::Bad", polygons); }));
        EXPECT_EQ(status.GetCode(), ZevStatus::kInvalidFile);
        // The node stays, without the mesh it could not read; links are
        // not resolved after a failed model read.
        ZevNode* node = scene->FindNodeByName("Bad");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetNodeAttribute(), nullptr);
    }
}

// Covers the object layout in one file: a mesh with normals, a layer that refers to them, a shape,
// and the connection that puts the node under the root.
TEST_P(Zev5GeometryTest, ObjectLayoutMeshWithLayeredNormalsAndMaterials)
{
    const bool ok = Read(
        [](ZevStreamFieldFile& top) {
            WriteZev5TestObjects(top, {"Model"}, [](ZevStreamFieldFile& file) {
                file.FieldWriteBegin("Model");
                file.FieldWriteString("Model::Box");
                // This second string gives the kind of the model, which the legacy models in these
                // tests leave out.
                file.FieldWriteString("Mesh");
                file.FieldWriteBlockBegin();
                WriteZev5TestDoubles(file, "Vertices", {0, 0, 0, 1, 0, 0, 1, 1, 0});
                WriteZev5TestInts(file, "PolygonVertexIndex", {0, 1, -3});
                file.FieldWriteBegin("LayerElementNormal");
                // The number of this element, which the TypedIndex of a layer refers to.
                file.FieldWriteInt(0);
                file.FieldWriteBlockBegin();
                file.FieldWriteNamedInt("Version", 101);
                // The part before "::" is dropped, so the element ends up with the name "up".
                file.FieldWriteNamedString("Name", "Normals::up");
                file.FieldWriteNamedString("MappingInformationType", "ByVertice");
                file.FieldWriteNamedString("ReferenceInformationType", "Direct");
                // Nine numbers make three normals, one for each of the three control points, as
                // the mapping requires.
                WriteZev5TestDoubles(file, "Normals", {0, 0, 1, 0, 0, 1, 0, 0, 1});
                file.FieldWriteBlockEnd();
                file.FieldWriteEnd();
                // Layer 2 is named before layers 0 and 1 exist.
                file.FieldWriteBegin("Layer");
                file.FieldWriteInt(2);
                file.FieldWriteBlockBegin();
                file.FieldWriteBegin("LayerElement");
                file.FieldWriteBlockBegin();
                file.FieldWriteNamedString("Type", "LayerElementNormal");
                file.FieldWriteNamedInt("TypedIndex", 0);
                file.FieldWriteBlockEnd();
                file.FieldWriteEnd();
                file.FieldWriteBegin("LayerElement");
                file.FieldWriteBlockBegin();
                file.FieldWriteNamedString("Type", "LayerElementNormal");
                // No element has the number 7. The entry must neither fail the read nor displace
                // the normals that the entry before it put on the layer.
                file.FieldWriteNamedInt("TypedIndex", 7);
                file.FieldWriteBlockEnd();
                file.FieldWriteEnd();
                file.FieldWriteBlockEnd();
                file.FieldWriteEnd();
                file.FieldWriteBegin("Shape");
                file.FieldWriteString("Shape::Lift");
                file.FieldWriteBlockBegin();
                // The shape moves control point 1 alone. That point has z = 0 in the mesh, so the
                // 2 written here is also the z value expected in the finished shape.
                WriteZev5TestInts(file, "Indexes", {1});
                WriteZev5TestDoubles(file, "Vertices", {0, 0, 2});
                file.FieldWriteBlockEnd();
                file.FieldWriteEnd();
                file.FieldWriteBlockEnd();
                file.FieldWriteEnd();
            });
            top.FieldWriteBegin("Connections");
            top.FieldWriteBlockBegin();
            top.FieldWriteBegin("Connect");
            top.FieldWriteString("OO");
            // The child comes first and the parent second. Without this connection the box would
            // not be found under the root node, where the helper looks for it.
            top.FieldWriteString("Model::Box");
            top.FieldWriteString("Model::Scene");
            top.FieldWriteEnd();
            top.FieldWriteBlockEnd();
            top.FieldWriteEnd();
        });
    ASSERT_TRUE(ok) << status.GetErrorText();
    EXPECT_FALSE(legacy);
    ZevMesh* mesh = Zev5TestMeshOf(scene, "Box");
    ASSERT_NE(mesh, nullptr);
    // Shapes are read in this layout too.
    ASSERT_EQ(mesh->GetDeformerCount(ZevDeformer::eBlendShape), 1);
    // The count for this deformer type was checked just above, so the object has the type of the
    // cast.
    auto* blendShape = static_cast<ZevBlendShape*>(mesh->GetDeformer(0, ZevDeformer::eBlendShape));
    ASSERT_EQ(blendShape->GetBlendShapeChannelCount(), 1);
    ZevShape* lift = blendShape->GetBlendShapeChannel(0)->GetTargetShape(0);
    ASSERT_NE(lift, nullptr);
    EXPECT_STREQ(lift->GetName(), "Lift");
    EXPECT_EQ(lift->GetControlPointAt(1)[2], 2.0);
    EXPECT_EQ(Zev5TestPolygons(*mesh), (std::vector<std::vector<int>>{{0, 1, 2}}));
    // Naming layer 2 creates layers 0 and 1 as well, which makes three.
    ASSERT_EQ(mesh->GetLayerCount(), 3);
    ZevLayerElementNormal* normals = mesh->GetLayer(2)->GetNormals();
    ASSERT_NE(normals, nullptr);
    EXPECT_STREQ(normals->GetName(), "up");
    EXPECT_EQ(normals->GetMappingMode(), ZevLayerElement::ByControlPoint);
    ASSERT_EQ(normals->GetDirectArray().GetCount(), 3);
    // The file has three numbers per normal; the fourth component is 0.
    EXPECT_EQ(normals->GetDirectArray().GetAt(1), ZevVector4(0, 0, 1, 0));
}

TEST_P(Zev5GeometryTest, LegacyPolygonGroupsOnlyWhenTheCountMatches)
{
    // The mesh has two polygons, so two group numbers fit and three do not. In both passes the
    // read succeeds, and the misfit costs the mesh its groups, not its polygons.
    for (const bool matching : {true, false}) {
        ASSERT_TRUE(Read([&](ZevStreamFieldFile& file) {
            file.FieldWriteBegin("Model");
            file.FieldWriteString("Model::Grouped");
            file.FieldWriteBlockBegin();
            WriteZev5TestDoubles(file, "Vertices", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
            WriteZev5TestInts(file, "PolygonVertexIndex", {0, 1, -3, 2, 3, -1});
            if (matching)
                WriteZev5TestInts(file, "PolygonGroup", {4, 5});
            else
                WriteZev5TestInts(file, "PolygonGroup", {4, 5, 6});
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        }));
        ZevMesh* mesh = Zev5TestMeshOf(scene, "Grouped");
        ASSERT_NE(mesh, nullptr);
        // A mesh without groups may have no layer at all, so both a missing layer and a layer
        // without groups count as no groups.
        const ZevLayer* layer = mesh->GetLayerCount() ? mesh->GetLayer(0) : nullptr;
        const ZevLayerElementPolygonGroup* groups = layer ? layer->GetPolygonGroups() : nullptr;
        if (matching) {
            ASSERT_NE(groups, nullptr);
            // The array is asked for through a pointer that is not const. The cast is valid
            // because the mesh itself was not declared const.
            ASSERT_EQ(const_cast<ZevLayerElementPolygonGroup*>(groups)->GetIndexArray().GetCount(), 2);
            EXPECT_EQ(const_cast<ZevLayerElementPolygonGroup*>(groups)->GetIndexArray().GetAt(1), 5);
        } else {
            EXPECT_EQ(groups, nullptr);
        }
    }
}

TEST_P(Zev5GeometryTest, VertexColoursKeepOnlyCountsThatFitTheirMapping)
{
    // Four points, two triangles (six polygon vertices).
    struct Case {
        const char* mapping;
        std::initializer_list<double> colors;
        std::initializer_list<int> indices;
        // Counts whole colours, not numbers: four numbers make one colour, so 16 give 4.
        int directCount;
        int indexCount;
        // Compared just for the rows that keep their colours; in the others it has no effect on
        // the result.
        ZevLayerElement::EMappingMode mode;
    };
    // The first row has one colour for each of the four points, the second one index for each of
    // the six polygon vertices. The third has three indices where six are needed and the fourth
    // one colour where four are needed, so both lose their data. The last is dropped although its
    // two colours would match the two polygons.
    const Case cases[] = {
        {"ByVertice", {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1}, {}, 4, 0, ZevLayerElement::ByControlPoint},
        {"ByPolygonVertex", {1, 0, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 0, 1}, 2, 6, ZevLayerElement::ByPolygonVertex},
        {"ByPolygonVertex", {1, 0, 0, 1, 0, 1, 0, 1}, {0, 1, 0}, 0, 0, ZevLayerElement::ByPolygonVertex},
        {"ByVertice", {1, 0, 0, 1}, {}, 0, 0, ZevLayerElement::ByControlPoint},
        {"ByPolygon", {1, 0, 0, 1, 0, 1, 0, 1}, {}, 0, 0, ZevLayerElement::None},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Read([&](ZevStreamFieldFile& file) {
            file.FieldWriteBegin("Model");
            file.FieldWriteString("Model::Painted");
            file.FieldWriteBlockBegin();
            file.FieldWriteNamedInt("Version", 232);
            WriteZev5TestDoubles(file, "Vertices", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
            WriteZev5TestInts(file, "PolygonVertexIndex", {0, 1, -3, 2, 3, -1});
            file.FieldWriteBegin("VertexColorInfo");
            file.FieldWriteBlockBegin();
            file.FieldWriteNamedString("MappingInformationType", c.mapping);
            WriteZev5TestDoubles(file, "Colors", c.colors);
            // Rows without indices leave the field out altogether instead of writing an empty one.
            if (c.indices.size())
                WriteZev5TestInts(file, "ColorIndex", c.indices);
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        })) << c.mapping;
        ZevMesh* mesh = Zev5TestMeshOf(scene, "Painted");
        ASSERT_NE(mesh, nullptr);
        ZevLayerElementVertexColor* colors = mesh->GetLayer(0) ? mesh->GetLayer(0)->GetVertexColors() : nullptr;
        ASSERT_NE(colors, nullptr) << "the element stays attached";
        EXPECT_EQ(colors->GetDirectArray().GetCount(), c.directCount) << c.mapping << " " << c.colors.size();
        EXPECT_EQ(colors->GetIndexArray().GetCount(), c.indexCount) << c.mapping;
        if (c.directCount > 0) {
            EXPECT_EQ(colors->GetMappingMode(), c.mode);
            // The reference mode follows from the indices: with them the colours are looked up,
            // without them they are used in order.
            EXPECT_EQ(colors->GetReferenceMode(),
                      c.indexCount ? ZevLayerElement::IndexToDirect : ZevLayerElement::Direct);
            // In both kept rows colour 1 is (0, 1, 0, 1) while colour 0 has a 0 in this place, so
            // a wrong step between colours would show.
            EXPECT_EQ(colors->GetDirectArray().GetAt(1)[1], 1.0);
        }
    }
}

// Runs each test above twice, with false and with true, for the two file encodings. Without this
// line the parameterised tests would not run.
INSTANTIATE_TEST_SUITE_P(BinaryAndAscii, Zev5GeometryTest, ::testing::Bool());

} // namespace
