// Layer elements of ZEV 6 geometry records: which elements get a field,
// what the "Layer" records list, the smoothing form by version name and
// texture ids by the node's textures; read back value by value.

#include "tests/scene/formats/zev6/zev6_test_support.h"

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_node.h"

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using LE = ZevLayerElement;

// A "Layer" record's entries: type name and typed index.
using Zev6LayerEntries = std::vector<std::pair<std::string, int>>;

// Writes a two-triangle mesh with chosen layer elements and checks the record's element fields and
// its "Layer" lists directly, without the scene reader. A test calls AddTwoTriangles first, then
// Put for layers that exist, then WriteMeshRecord, which leaves the field file inside the
// "Geometry" block for the reading helpers. The mesh, its node and the open file are shared
// through members. Some writes change the mesh itself, so tests may look at the element again
// afterwards.
class Zev6LayersTest : public Zev6Test {
protected:
    // Two triangles sharing an edge, on a node of the scene, with the
    // layers asked.
    ZevMesh* AddTwoTriangles(int layers)
    {
        mesh = ZevMesh::Create(scene, "shape");
        mesh->InitControlPoints(4);
        for (const auto& polygon : {std::vector<int>{0, 1, 2}, std::vector<int>{2, 1, 3}}) {
            mesh->BeginPolygon();
            for (int v : polygon)
                mesh->AddPolygon(v);
            mesh->EndPolygon();
        }
        while (mesh->GetLayerCount() < layers)
            mesh->CreateLayer();
        // Kept in a member because texture ids depend on what is connected to this node.
        node = SceneNode("holder");
        node->SetNodeAttribute(mesh);
        return mesh;
    }

    // Attaches a new element to the current mesh. The layer must already exist, since none is
    // added here; the number given to AddTwoTriangles sets how many there are.
    template <typename Element>
    Element* Put(int layer, int type, LE::EMappingMode mapping, LE::EReferenceMode reference)
    {
        Element* element = Element::Create(mesh, "");
        element->SetMappingMode(mapping);
        element->SetReferenceMode(reference);
        // True only for UV sets, which share their type numbers with textures and would otherwise
        // land in the texture's place.
        mesh->GetLayer(layer)->SetLayerElementOfType(element, type, std::is_same_v<Element, ZevLayerElementUV>);
        return element;
    }

    // Writes the mesh's record with the version name (ASCII), then opens
    // its block for reading.
    void WriteMeshRecord(const char* version, int form = 0)
    {
        writeStatus.Clear();
        Zev6FileWriter writer(*manager, nullptr, 0, writeStatus);
        writer.SetIOSettings(settings);
        writer.SetFileFormat(form);
        // Decides, among other things, whether smoothing is written per edge as bools or as it
        // stands.
        writer.SetFileExportVersion(ZevString(version));
        ASSERT_TRUE(writer.FileCreate(Path("layers.zev").c_str()));
        ZevStreamFieldFile& file = *writer.GetFieldFile();
        file.FieldWriteBegin("Geometry");
        file.FieldWriteString("Geometry::shape");
        file.FieldWriteBlockBegin();
        EXPECT_TRUE(writer.WriteMesh(mesh));
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        file.CloseSection();
        ASSERT_TRUE(Zev6ClosePieces(writer));
        // The same name is used for each record, so a test that writes more than once lets go of
        // the open file before the next write.
        read = OpenWritten("layers.zev");
        ASSERT_NE(read, nullptr);
        ASSERT_TRUE(Zev6EnterField(*read, "Geometry"));
    }

    // An absent field and one without values both give an empty list; where the difference
    // matters, a test enters the field itself.
    std::vector<double> Values(const char* field)
    {
        std::vector<double> values;
        if (read->FieldReadBegin(field)) {
            const int count = read->FieldReadGetValueCount();
            for (int i = 0; i < count; ++i)
                values.push_back(read->FieldReadDouble());
            read->FieldReadEnd();
        }
        return values;
    }

    // Collects one list per "Layer" record in file order. A record without a block or entries
    // still adds an empty list, so a position in the result matches the record's place in the
    // file.
    std::vector<Zev6LayerEntries> Layers()
    {
        std::vector<Zev6LayerEntries> layers;
        const int count = read->FieldGetInstanceCount("Layer");
        // Each begin with the same name moves on to the next instance, which is why the instances
        // are counted first and then opened in turn.
        for (int i = 0; i < count && read->FieldReadBegin("Layer"); ++i) {
            Zev6LayerEntries entries;
            if (read->FieldReadBlockBegin()) {
                const int entryCount = read->FieldGetInstanceCount("LayerElement");
                for (int e = 0; e < entryCount && read->FieldReadBegin("LayerElement"); ++e) {
                    if (read->FieldReadBlockBegin()) {
                        std::string type = read->FieldReadNamedString("Type", "");
                        // The default -99 marks a missing index, as 0 is a real one.
                        entries.emplace_back(type, read->FieldReadNamedInt("TypedIndex", -99));
                        read->FieldReadBlockEnd();
                    }
                    read->FieldReadEnd();
                }
                read->FieldReadBlockEnd();
            }
            read->FieldReadEnd();
            layers.push_back(entries);
        }
        return layers;
    }

    // The field file's memory is the toolkit's, counted at tear-down.
    void TearDown() override
    {
        read.reset();
        Zev6Test::TearDown();
    }

    ZevMesh* mesh = nullptr;
    ZevNode* node = nullptr;
    std::unique_ptr<ZevStreamFieldFile> read;
};

} // namespace

// Shows that the "Layer" lists do not simply follow the element fields. The Direct material has no
// field but is listed with index 0, while the two UV sets in Index mode have neither field nor
// entry.
TEST_F(Zev6LayersTest, ADirectMaterialGetsNoFieldYetIsListedAndOnlyWrittenUVsAreListed)
{
    AddTwoTriangles(3);
    Put<ZevLayerElementMaterial>(0, LE::Material, LE::AllSame, LE::Direct);
    Put<ZevLayerElementUV>(0, LE::TextureDiffuse, LE::ByPolygonVertex, LE::Index);
    Put<ZevLayerElementUV>(1, LE::TextureDiffuse, LE::ByPolygonVertex, LE::Index);
    // The only UV set with values to write: two points chosen by six indices, one per polygon
    // vertex.
    auto* third = Put<ZevLayerElementUV>(2, LE::TextureDiffuse, LE::ByPolygonVertex, LE::IndexToDirect);
    third->GetDirectArray().Add(ZevVector2(0.25, 0.5));
    third->GetDirectArray().Add(ZevVector2(0.75, 1.0));
    for (int index : {0, 1, 1, 0, 1, 0})
        third->GetIndexArray().Add(index);
    WriteMeshRecord("ZEV201000");

    EXPECT_EQ(read->FieldGetInstanceCount("LayerElementMaterial"), 0);
    ASSERT_EQ(read->FieldGetInstanceCount("LayerElementUV"), 1);
    ASSERT_TRUE(read->FieldReadBegin("LayerElementUV"));
    // The number counts the UV sets written, not the layers: the set from layer 2 gets 0 because
    // the two before it were left out.
    EXPECT_EQ(read->FieldReadInt(), 0);
    ASSERT_TRUE(read->FieldReadBlockBegin());
    EXPECT_EQ(read->FieldReadNamedString("ReferenceInformationType", ""), std::string("IndexToDirect"));
    EXPECT_EQ(Values("UV"), (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
    EXPECT_EQ(Values("UVIndex"), (std::vector<double>{0, 1, 1, 0, 1, 0}));
    read->FieldReadBlockEnd();
    read->FieldReadEnd();

    const std::vector<Zev6LayerEntries> layers = Layers();
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0], (Zev6LayerEntries{{"LayerElementMaterial", 0}}));
    // Layer 1 held only a skipped UV set, yet its record is written, so the later layers keep
    // their places.
    EXPECT_EQ(layers[1], Zev6LayerEntries{});
    EXPECT_EQ(layers[2], (Zev6LayerEntries{{"LayerElementUV", 0}}));
}

// Writes the smoothing values 1 and 5, one per polygon, under two version names. The older name
// turns them into bools per edge, the newer one keeps the numbers.
TEST_F(Zev6LayersTest, SmoothingTakesItsFormFromTheVersionName)
{
    struct Case {
        const char* version;
        int fileVersion;
        const char* mapping;
        bool perEdgeAfter;
    };
    for (const Case& c : {Case{"ZEV200611", 101, "ByEdge", true}, Case{"ZEV201000", 102, "ByPolygon", false}}) {
        SCOPED_TRACE(c.version);
        // Each case needs a mesh of its own, since the older form changes the element in the mesh
        // and not just in the file.
        AddTwoTriangles(1);
        auto* smoothing = Put<ZevLayerElementSmoothing>(0, LE::Smoothing, LE::ByPolygon, LE::Direct);
        smoothing->GetDirectArray().Add(1);
        smoothing->GetDirectArray().Add(5);
        WriteMeshRecord(c.version, 1);

        ASSERT_TRUE(read->FieldReadBegin("LayerElementSmoothing"));
        ASSERT_TRUE(read->FieldReadBlockBegin());
        EXPECT_EQ(read->FieldReadNamedInt("Version", 0), c.fileVersion);
        EXPECT_EQ(read->FieldReadNamedString("MappingInformationType", ""), std::string(c.mapping));
        ASSERT_TRUE(read->FieldReadBegin("Smoothing"));
        const int count = read->FieldReadGetValueCount();
        if (c.perEdgeAfter) {
            // One bool per edge (5 became true); every edge of these smooth
            // polygons is smooth.
            EXPECT_EQ(count, mesh->GetMeshEdgeCount());
            // Two triangles sharing an edge have 3 + 3 - 1 = 5 edges. The check rules out that
            // both counts above are zero.
            EXPECT_GT(count, 0);
            for (int i = 0; i < count; ++i)
                EXPECT_EQ(read->FieldReadInt(), 1);
            // The conversion stays on the mesh after the write: the element now maps by edge.
            EXPECT_EQ(smoothing->GetMappingMode(), LE::ByEdge);
        } else {
            ASSERT_EQ(count, 2);
            EXPECT_EQ(read->FieldReadInt(), 1);
            EXPECT_EQ(read->FieldReadInt(), 5);
            EXPECT_EQ(smoothing->GetMappingMode(), LE::ByPolygon);
        }
        read->FieldReadEnd();
        read->FieldReadBlockEnd();
        read->FieldReadEnd();
        read.reset();
    }
}

// A texture id is the texture's place among those connected to the node, not its place in the
// element's direct list. The two orders differ here on purpose, so one cannot pass for the other.
TEST_F(Zev6LayersTest, TextureIdsAreTheTexturesPlacesOnTheNode)
{
    AddTwoTriangles(1);
    ZevTexture* offNode = ZevFileTexture::Create(scene, "off");
    ZevTexture* onNode = ZevFileTexture::Create(scene, "on");
    // Only this texture is connected, so it takes place 0 on the node, although it is second in
    // the direct list.
    node->GetRootProperty().ConnectSrcObject(onNode);
    auto* textures = Put<ZevLayerElementTexture>(0, LE::TextureDiffuse, LE::ByPolygon, LE::IndexToDirect);
    textures->GetDirectArray().Add(static_cast<void*>(offNode));
    textures->GetDirectArray().Add(static_cast<void*>(onNode));
    for (int index : {1, 0, -1})
        textures->GetIndexArray().Add(index);
    textures->SetBlendMode(0);
    textures->SetAlpha(0.5);
    WriteMeshRecord("ZEV201000");

    ASSERT_TRUE(read->FieldReadBegin("LayerElementTexture"));
    ASSERT_TRUE(read->FieldReadBlockBegin());
    // The blend mode set as the number 0 is stored by name.
    EXPECT_EQ(read->FieldReadNamedString("BlendMode", ""), std::string("Translucent"));
    EXPECT_DOUBLE_EQ(read->FieldReadNamedDouble("TextureAlpha", 0), 0.5);
    // Index 1 picks the connected texture and gives 0. Index 0 picks the one that is not on the
    // node and gives -1, and the index -1 stays -1.
    EXPECT_EQ(Values("TextureId"), (std::vector<double>{0, -1, -1}));
    read->FieldReadBlockEnd();
    read->FieldReadEnd();
    const std::vector<Zev6LayerEntries> layers = Layers();
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0], (Zev6LayerEntries{{"LayerElementTexture", 0}}));
}

// Checks in the binary form that lists are written as single values whose count can be asked, and
// that an element without data still gets its field and its empty list.
TEST_F(Zev6LayersTest, EveryDataListIsPlainValuesAndEmptyListsStand)
{
    AddTwoTriangles(1);
    auto* normals = Put<ZevLayerElementNormal>(0, LE::Normal, LE::ByControlPoint, LE::Direct);
    normals->GetDirectArray().Add(ZevVector4(0, 0, 1, 0));
    // Left without values on purpose; its list must appear with a count of zero.
    Put<ZevLayerElementVisibility>(0, LE::Visibility, LE::ByEdge, LE::Direct);
    auto* colors = Put<ZevLayerElementVertexColor>(0, LE::VertexColor, LE::ByPolygonVertex, LE::Direct);
    colors->GetDirectArray().Add(ZevColor(0.1, 0.2, 0.3, 0.4));
    WriteMeshRecord("ZEV201000", 1);

    ASSERT_TRUE(read->FieldReadBegin("LayerElementNormal"));
    ASSERT_TRUE(read->FieldReadBlockBegin());
    EXPECT_EQ(read->FieldReadNamedInt("Version", 0), 101);
    ASSERT_TRUE(read->FieldReadBegin("Normals"));
    // One normal gives three values: the fourth component is dropped, whereas the color below
    // keeps its four.
    ASSERT_EQ(read->FieldReadGetValueCount(), 3);
    EXPECT_EQ(read->FieldReadGetValueType(), 'D');
    for (double expected : {0.0, 0.0, 1.0})
        EXPECT_EQ(read->FieldReadDouble(), expected);
    read->FieldReadEnd();
    // A Direct element gets no index field, not even an empty one.
    EXPECT_EQ(read->FieldGetInstanceCount("NormalsIndex"), 0);
    read->FieldReadBlockEnd();
    read->FieldReadEnd();

    ASSERT_TRUE(read->FieldReadBegin("LayerElementVisibility"));
    ASSERT_TRUE(read->FieldReadBlockBegin());
    ASSERT_TRUE(read->FieldReadBegin("Visibility"));
    // The begin above succeeded, so the field is there; only its values are missing.
    EXPECT_EQ(read->FieldReadGetValueCount(), 0);
    read->FieldReadEnd();
    read->FieldReadBlockEnd();
    read->FieldReadEnd();

    ASSERT_TRUE(read->FieldReadBegin("LayerElementColor"));
    ASSERT_TRUE(read->FieldReadBlockBegin());
    EXPECT_EQ(Values("Colors"), (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
    read->FieldReadBlockEnd();
    read->FieldReadEnd();
}
