// Layer elements and "Layer" records: versions by export version, counts
// a record may hold, the typed index, the elements that get no record,
// user data, and the names of modes.

#include "tests/scene/formats/zev7/zev7_crafted_file_support.h"
#include "tests/support/text_lines.h"

#include "scene/formats/zev7/zev7_layer_names.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_layer_element_user_data.h"
#include "scene/geometry/zev_mesh.h"

#include <string>
#include <vector>

namespace {

// Checks what becomes of a mesh's layer elements on the way to a Zev7 file and back. Some tests
// build a mesh through the scene classes, write it as text, search that text and read it back;
// others craft the file record by record, to give the reader short arrays, bad indices or odd
// names. Both roads end in ReadMesh, which finds the mesh by name and leaves the outcome in
// lastStatus. A bad array sets an error there while the mesh still arrives. The test destroys the
// scene it read, after its last look at the mesh.
class Zev7LayersTest : public Zev7CraftedFileTest {
protected:
    // A mesh of one triangle on a node of the scene, with the layers asked.
    ZevMesh* AddTriangle(int layers)
    {
        // ReadMesh looks for this very name after the round trip, so the two have to change
        // together.
        ZevMesh* mesh = ZevMesh::Create(scene, "shape");
        mesh->InitControlPoints(3);
        mesh->BeginPolygon();
        for (int i = 0; i < 3; ++i)
            mesh->AddPolygon(i);
        mesh->EndPolygon();
        while (mesh->GetLayerCount() < layers)
            mesh->CreateLayer();
        ZevNode* node = ZevNode::Create(scene, "holder");
        scene->GetRootNode()->AddChild(node);
        node->SetNodeAttribute(mesh);
        return mesh;
    }

    // Makes an element, sets its two modes and puts it in the slot that type names; the layer has
    // to exist already. The class and the slot are given apart because one class serves several
    // slots, as ZevLayerElementUV does for the texture channels, so the caller must keep the pair
    // matched. The arrays are left for the caller to fill through the returned pointer.
    template <typename Element>
    static Element* Put(ZevMesh* mesh, int layer, int type, ZevLayerElement::EMappingMode mapping,
                        ZevLayerElement::EReferenceMode reference)
    {
        Element* element = Element::Create(mesh, "");
        element->SetMappingMode(mapping);
        element->SetReferenceMode(reference);
        mesh->GetLayer(layer)->SetLayerElementOfType(element, type);
        return element;
    }

    std::string WriteAscii(const char* name, const char* version = "ZEV201900")
    {
        const std::string path = (scratch / name).string();
        // An expectation and not an assertion, since GoogleTest's fatal assertions need a function
        // returning void. After a failed write the path still comes back.
        EXPECT_EQ(WriteScene(scene, path, version, 0), "");
        return path;
    }

    // A mesh record of one triangle whose layer block the body writes.
    std::string CraftMesh(const char* name, const std::function<void(ZevStreamFieldFile&)>& layers)
    {
        return CraftObjects(name, {"Geometry"}, [&](ZevStreamFieldFile& file) {
            file.FieldWriteBegin("Geometry");
            file.FieldWriteInt64(10);
            file.FieldWriteString("Geometry::shape");
            file.FieldWriteString("Mesh");
            file.FieldWriteBlockBegin();
            const double vertices[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
            file.FieldWriteBegin("Vertices");
            file.FieldWriteArrayDouble(9, vertices);
            file.FieldWriteEnd();
            // The last corner of a polygon is stored as -index - 1, which marks the end without a
            // length: point 2 becomes -3. The extra one lets point 0 close a polygon too, as -1.
            const int32_t polygon[] = {0, 1, -3};
            file.FieldWriteBegin("PolygonVertexIndex");
            file.FieldWriteArrayInt(3, polygon);
            file.FieldWriteEnd();
            layers(file);
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        });
    }

    // One element record with the common fields and the body's data.
    static void Element(ZevStreamFieldFile& file, const char* record, int version, const char* mapping,
                        const char* reference, const std::function<void()>& data)
    {
        file.FieldWriteBegin(record);
        // The number is 0 even when a test writes two records of one type. The typed index of a
        // layer entry still tells them apart, as it goes by the order of the records: in the big
        // array test, index 1 finds the second LayerElementUV.
        file.FieldWriteInt(0);
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedInt("Version", version);
        file.FieldWriteNamedString("Name", "Element::named");
        file.FieldWriteNamedString("MappingInformationType", mapping);
        file.FieldWriteNamedString("ReferenceInformationType", reference);
        data();
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }

    // Writes one layer with an entry for each pair of type name and typed index. The pairs are not
    // checked against the records written, so a test can list an element that has no record.
    static void LayerRecord(ZevStreamFieldFile& file, int index,
                            std::initializer_list<std::pair<const char*, int>> entries)
    {
        file.FieldWriteBegin("Layer");
        file.FieldWriteInt(index);
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedInt("Version", 100);
        for (const auto& [type, typed] : entries) {
            file.FieldWriteBegin("LayerElement");
            file.FieldWriteBlockBegin();
            file.FieldWriteNamedString("Type", type);
            file.FieldWriteNamedInt("TypedIndex", typed);
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        }
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }

    ZevMesh* ReadMesh(const std::string& path, ZevScene*& read)
    {
        // The caller has to destroy the scene handed out through read, and must not use the mesh
        // after that. A null scene is recorded as a failure and gives a null mesh, so callers
        // assert on the mesh before using it.
        read = ReadScene(path);
        EXPECT_NE(read, nullptr) << lastStatus.GetErrorText();
        return read ? ZevMesh::Cast(FindIn(read, "shape")) : nullptr;
    }

    static size_t Count(const std::string& text, const std::string& what)
    {
        size_t count = 0;
        // Goes on one character past each hit, so overlapping hits count too: "aa" is found twice
        // in "aaa". A short number also matches a longer one, as "Layer: 2" would in "Layer: 20".
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++count;
        return count;
    }
};

// Writes one scene for two export versions. For 201400 the records have version 102 and a NormalsW
// array; for 201300 they have version 101 and no w, so a normal read back has 0 there.
TEST_F(Zev7LayersTest, NormalsCarryTheirWFromExportVersion201400On)
{
    ZevMesh* mesh = AddTriangle(2);
    for (int layer = 0; layer < 2; ++layer) {
        auto* normals = Put<ZevLayerElementNormal>(mesh, layer, ZevLayerElement::Normal, ZevLayerElement::ByControlPoint,
                                                   ZevLayerElement::Direct);
        // The w is 0.5 on layer 0 and 1.5 on layer 1, so a value read from the wrong layer would
        // show.
        for (int i = 0; i < 3; ++i)
            normals->GetDirectArray().Add(ZevVector4(0, 0, 1, 0.5 + layer));
    }
    for (const char* version : {"ZEV201400", "ZEV201300"}) {
        const bool withW = std::string(version) == "ZEV201400";
        const std::string path = WriteAscii("normals.zev", version);
        const std::string text = test_support::ReadFileBytes(path);
        EXPECT_EQ(Count(text, "LayerElementNormal: 0"), 1u) << version;
        EXPECT_EQ(Count(text, "LayerElementNormal: 1"), 1u) << version;
        EXPECT_EQ(Count(text, withW ? "Version: 102" : "Version: 101"), withW ? 2u : 2u) << text;
        EXPECT_EQ(Count(text, "NormalsW:"), withW ? 2u : 0u) << version;
        ZevScene* read = nullptr;
        ZevMesh* back = ReadMesh(path, read);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->GetLayerCount(), 2);
        const ZevVector4 normal = back->GetLayer(1)->GetNormals()->GetDirectArray().GetAt(2);
        EXPECT_DOUBLE_EQ(normal[3], withW ? 1.5 : 0.0) << version;
        read->Destroy();
    }
}

// The reader reports a short w array but keeps what it can. Ten doubles hold 10 / 3 = 3 whole
// normals and the 9 left over is ignored; of the two w values the second goes to normal 1, and
// normal 2, with none left, has 0.
TEST_F(Zev7LayersTest, NormalsTakeWholeTriplesAndReportAShortW)
{
    const std::string path = CraftMesh("short.zev", [](ZevStreamFieldFile& file) {
        Element(file, "LayerElementNormal", 102, "ByVertice", "Direct", [&] {
            Doubles(file, "Normals", {0, 0, 1, 0, 1, 0, 1, 0, 0, 9});
            Doubles(file, "NormalsW", {0.5, 0.25});
        });
        LayerRecord(file, 0, {{"LayerElementNormal", 0}});
    });
    ZevScene* read = nullptr;
    ZevMesh* mesh = ReadMesh(path, read);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(lastStatus.GetCode(), ZevStatus::kInvalidParameter);
    // The message for a text file starts with the line of the field. The number counts what the
    // crafting helpers write before it, so a change to them moves it.
    EXPECT_EQ(std::string(lastStatus.GetErrorText()), "line 43: Data array size mismatch (NormalsW)");
    ZevLayerElementNormal* normals = mesh->GetLayer(0)->GetNormals();
    ASSERT_NE(normals, nullptr);
    EXPECT_EQ(normals->GetName(), "named");
    ASSERT_EQ(normals->GetDirectArray().GetCount(), 3);
    EXPECT_DOUBLE_EQ(normals->GetDirectArray().GetAt(1)[3], 0.25);
    EXPECT_DOUBLE_EQ(normals->GetDirectArray().GetAt(2)[3], 0.0);
    EXPECT_DOUBLE_EQ(normals->GetDirectArray().GetAt(2)[0], 1.0);
    read->Destroy();
}

// Layers 0 and 2 have UVs and layer 1 is empty. The file gets layers 0 and 1 only, so a layer's
// number can change in a round trip and is no lasting key.
TEST_F(Zev7LayersTest, EmptyLayersLeaveNoGapAndNoRecord)
{
    ZevMesh* mesh = AddTriangle(3);
    for (int layer : {0, 2}) {
        auto* uvs = ZevLayerElementUV::Create(mesh, "");
        uvs->SetMappingMode(ZevLayerElement::ByControlPoint);
        // v holds the number of the source layer; the 2 found on layer 1 at the end shows that it
        // is the old layer 2.
        for (int i = 0; i < 3; ++i)
            uvs->GetDirectArray().Add(ZevVector2(i, layer));
        mesh->GetLayer(layer)->SetUVs(uvs);
    }
    const std::string path = WriteAscii("gaps.zev");
    const std::string text = test_support::ReadFileBytes(path);
    EXPECT_EQ(Count(text, "Layer: "), 2u);
    EXPECT_EQ(Count(text, "Layer: 2"), 0u);
    ZevScene* read = nullptr;
    ZevMesh* back = ReadMesh(path, read);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetLayerCount(), 2);
    ASSERT_NE(back->GetLayer(1)->GetUVs(), nullptr);
    EXPECT_DOUBLE_EQ(back->GetLayer(1)->GetUVs()->GetDirectArray().GetAt(0)[1], 2.0);
    read->Destroy();
}

// An element that gets no record must also be missing from its layer's entries. Were it listed,
// its typed index could lead the reader to another layer's element of the same type. The colours
// set this up: the one on layer 0 is not written, the one on layer 1 is.
TEST_F(Zev7LayersTest, ElementsWithoutARecordAreNotListedSoNoOtherRecordReadsBackInTheirPlace)
{
    using LE = ZevLayerElement;
    ZevMesh* mesh = AddTriangle(2);
    // ByControlPoint with Index gets no record, while AllSame with IndexToDirect below does.
    auto* indexed = Put<ZevLayerElementVertexColor>(mesh, 0, LE::VertexColor, LE::ByControlPoint, LE::Index);
    indexed->GetIndexArray().Add(0);
    auto* direct = Put<ZevLayerElementVertexColor>(mesh, 1, LE::VertexColor, LE::AllSame, LE::IndexToDirect);
    direct->GetDirectArray().Add(ZevColor(0.5, 0.5, 0.5, 1));
    direct->GetIndexArray().Add(0);
    Put<ZevLayerElementSmoothing>(mesh, 0, LE::Smoothing, LE::ByControlPoint, LE::Direct);
    Put<ZevLayerElementMaterial>(mesh, 0, LE::Material, LE::AllSame, LE::Direct);
    Put<ZevLayerElementTexture>(mesh, 1, LE::TextureEmissive, LE::ByPolygon, LE::IndexToDirect);
    const std::string path = WriteAscii("unlisted.zev");
    const std::string text = test_support::ReadFileBytes(path);
    EXPECT_EQ(Count(text, "LayerElementColor: "), 1u);
    // The one colour record has number 1: the skipped element on layer 0 has used up number 0.
    EXPECT_EQ(Count(text, "LayerElementColor: 1"), 1u);
    EXPECT_EQ(Count(text, "LayerElementSmoothing: "), 0u);
    EXPECT_EQ(Count(text, "Type: \"LayerElementSmoothing\""), 0u);
    EXPECT_EQ(Count(text, "Type: \"LayerElementColor\""), 1u);
    EXPECT_EQ(Count(text, "Type: \"LayerElementMaterial\""), 1u);
    EXPECT_EQ(Count(text, "Type: \"LayerElementEmissive_Textures\""), 1u);
    ZevScene* read = nullptr;
    ZevMesh* back = ReadMesh(path, read);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetLayerCount(), 2);
    EXPECT_EQ(back->GetLayer(0)->GetVertexColors(), nullptr);
    ASSERT_NE(back->GetLayer(1)->GetVertexColors(), nullptr);
    EXPECT_EQ(back->GetLayer(1)->GetVertexColors()->GetReferenceMode(), LE::IndexToDirect);
    EXPECT_EQ(back->GetLayer(0)->GetSmoothing(), nullptr);
    ASSERT_NE(back->GetLayer(0)->GetMaterials(), nullptr);
    EXPECT_EQ(back->GetLayer(0)->GetMaterials()->GetMappingMode(), LE::AllSame);
    ASSERT_NE(back->GetLayer(1)->GetTextures(LE::TextureEmissive), nullptr);
    // The element was put in as ByPolygon, so its mapping mode does not survive this round trip.
    EXPECT_EQ(back->GetLayer(1)->GetTextures(LE::TextureEmissive)->GetMappingMode(), LE::AllSame);
    read->Destroy();
}

// An AllSame material element whose index array is empty still gets an array of one index, 0, in
// the file.
TEST_F(Zev7LayersTest, AllSameMaterialWithoutIndicesWritesMaterialZero)
{
    using LE = ZevLayerElement;
    ZevMesh* mesh = AddTriangle(1);
    Put<ZevLayerElementMaterial>(mesh, 0, LE::Material, LE::AllSame, LE::IndexToDirect);
    const std::string text = test_support::ReadFileBytes(WriteAscii("materials.zev"));
    const size_t at = text.find("Materials: *1");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.substr(at, 24).find("a: 0"), text.substr(at, 24).find("a: ")) << text.substr(at, 24);
}

// An error that replaces an earlier one of the read names its own line:
// normals whose w values are one short, then an index past them.
TEST_F(Zev7LayersTest, AnIndexRefusedAfterAnotherErrorNamesItsLine)
{
    const std::string path = CraftMesh("normals.zev", [](ZevStreamFieldFile& file) {
        Element(file, "LayerElementNormal", 102, "ByPolygonVertex", "IndexToDirect", [&] {
            // Two normals, so the single w below is the first error and index 2 is the second. The
            // status keeps the later one.
            Doubles(file, "Normals", {0, 0, 1, 0, 0, 1});
            Doubles(file, "NormalsW", {1});
            Ints(file, "NormalsIndex", {0, 1, 2});
        });
        LayerRecord(file, 0, {{"LayerElementNormal", 0}});
    });
    const int line = test_support::LineOf(test_support::ReadFileBytes(path), "NormalsIndex:");
    ASSERT_GT(line, 0);
    ZevScene* read = nullptr;
    ZevMesh* mesh = ReadMesh(path, read);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(std::string(lastStatus.GetErrorText()),
              "line " + std::to_string(line) + ": Invalid parameter while reading NormalsIndex");
    read->Destroy();
}

TEST_F(Zev7LayersTest, IndicesOutsideTheirDirectArrayAreRefused)
{
    const std::string path = CraftMesh("indices.zev", [](ZevStreamFieldFile& file) {
        Element(file, "LayerElementUV", 101, "ByPolygonVertex", "IndexToDirect", [&] {
            // Four doubles make two UVs, so indices 0 and 1 are good and 2 is one too far.
            Doubles(file, "UV", {0, 0, 1, 1});
            Ints(file, "UVIndex", {0, 1, 2});
        });
        Element(file, "LayerElementMaterial", 101, "ByPolygon", "IndexToDirect",
                [&] { Ints(file, "Materials", {7}); });
        LayerRecord(file, 0, {{"LayerElementUV", 0}, {"LayerElementMaterial", 0}});
    });
    ZevScene* read = nullptr;
    ZevMesh* mesh = ReadMesh(path, read);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(std::string(lastStatus.GetErrorText()), "line 46: Invalid parameter while reading UVIndex");
    ASSERT_NE(mesh->GetLayer(0)->GetUVs(), nullptr);
    // One bad index empties the whole index array, the good 0 and 1 included, yet the element
    // stays on the layer. Code that walks the indices has to go by their count and not by the
    // reference mode.
    EXPECT_EQ(mesh->GetLayer(0)->GetUVs()->GetIndexArray().GetCount(), 0);
    // Material indices point into the node's materials, not into the file.
    EXPECT_EQ(mesh->GetLayer(0)->GetMaterials()->GetIndexArray().GetCount(), 1);
    read->Destroy();
}

// UV records of several channels, their names spelled in other cases as the
// file layer finds fields by name: each channel reads its own, the first,
// one inside and the last of the channels alike.
TEST_F(Zev7LayersTest, UVRecordsOfEveryChannelReadWhateverTheCaseOfTheirNames)
{
    using LE = ZevLayerElement;
    const struct {
        const char* record;
        int channel;
        double u;
    } cases[] = {
        {"LAYERELEMENTUV", LE::TextureDiffuse, 0.25},
        {"layerElementBumpuv", LE::TextureBump, 0.5},
        {"LayerElementVectorDisplacementUV", LE::TextureVectorDisplacement, 0.75},
    };
    const std::string path = CraftMesh("channels.zev", [&](ZevStreamFieldFile& file) {
        for (const auto& each : cases)
            Element(file, each.record, 101, "ByPolygonVertex", "Direct",
                    [&] { Doubles(file, "UV", {each.u, 0, each.u, 1, each.u, 2}); });
        // Each typed index is 0 because the count starts anew for each channel: there are three UV
        // records, but each is the first of its own type.
        LayerRecord(file, 0,
                    {{"LayerElementUV", 0}, {"LayerElementBumpUV", 0}, {"LayerElementVectorDisplacementUV", 0}});
    });
    ZevScene* read = nullptr;
    ZevMesh* mesh = ReadMesh(path, read);
    ASSERT_NE(mesh, nullptr);
    EXPECT_FALSE(lastStatus.IsError()) << lastStatus.GetErrorText();
    for (const auto& each : cases) {
        SCOPED_TRACE(each.record);
        ZevLayerElementUV* uvs = mesh->GetLayer(0)->GetUVs(each.channel);
        ASSERT_NE(uvs, nullptr);
        ASSERT_EQ(uvs->GetDirectArray().GetCount(), 3);
        EXPECT_EQ(uvs->GetDirectArray().GetAt(2), ZevVector2(each.u, 2.0));
    }
    // Goes over the whole range of channels, so a record that also lands in a foreign channel
    // fails the test.
    for (int channel = LE::kFirstChannel; channel <= LE::kLastChannel; ++channel) {
        const bool written = channel == LE::TextureDiffuse || channel == LE::TextureBump ||
                             channel == LE::TextureVectorDisplacement;
        EXPECT_EQ(mesh->GetLayer(0)->GetUVs(channel) != nullptr, written) << channel;
    }
    read->Destroy();
}

// A binary mesh whose arrays are big enough to be read from the file a
// window at a time: every point, normal with its w, UV index and material
// comes back; a big UV index array pointing past its UVs is refused all
// the same and left empty.
TEST_F(Zev7LayersTest, BigArraysReadBackFromTheFileWhole)
{
    // The points fill 180000 doubles and the triangles have 300000 corners. With much smaller
    // sizes the arrays might no longer be read in windows, and the test would pass without trying
    // that path.
    constexpr int kPoints = 60000;
    constexpr int kTriangles = 100000;
    constexpr int kCorners = 3 * kTriangles;
    std::vector<double> points;
    for (int i = 0; i < kPoints; ++i)
        points.insert(points.end(), {i * 0.5, -i * 0.25, 1.0});
    std::vector<int32_t> polygons;
    std::vector<double> normals;
    std::vector<double> normalsW;
    std::vector<int32_t> uvIndex;
    std::vector<int32_t> badUVIndex;
    std::vector<int32_t> materials;
    for (int c = 0; c < kCorners; ++c) {
        // Triangle t uses points t, t + 1 and t + 2, wrapped at the number of points: triangle
        // 59999 has 59999, 0 and 1.
        const int point = (c / 3 + c % 3) % kPoints;
        polygons.push_back(c % 3 == 2 ? -point - 1 : point);
        // The factors are powers of two, which keeps these values exact in a double, so the loop
        // further down may compare with ==.
        normals.insert(normals.end(), {c * 1.0, -c * 1.0, c * 0.125});
        normalsW.push_back(c * 0.25);
        uvIndex.push_back(c % 1000);
        // Only the last index is bad: with 1000 UVs the valid ones are 0 to 999. The reader has to
        // check to the very end of the array to find it.
        badUVIndex.push_back(c + 1 == kCorners ? 1000 : c % 1000);
    }
    for (int t = 0; t < kTriangles; ++t)
        materials.push_back(t % 3);
    std::vector<double> uvs;
    for (int i = 0; i < 1000; ++i)
        uvs.insert(uvs.end(), {i / 1000.0, 1.0 - i / 1000.0});
    const std::string path = CraftGeometry(
        "big.zev", "Mesh",
        [&](ZevStreamFieldFile& file) {
            Doubles(file, "Vertices", points);
            Ints(file, "PolygonVertexIndex", polygons);
            Element(file, "LayerElementNormal", 102, "ByPolygonVertex", "Direct", [&] {
                Doubles(file, "Normals", normals);
                Doubles(file, "NormalsW", normalsW);
            });
            // The good array comes first and so answers to typed index 0. The bad one answers to 1
            // and goes to layer 1, so the indices on layer 0 can still be checked in full.
            for (const std::vector<int32_t>* indices : {&uvIndex, &badUVIndex}) {
                Element(file, "LayerElementUV", 101, "ByPolygonVertex", "IndexToDirect", [&] {
                    Doubles(file, "UV", uvs);
                    Ints(file, "UVIndex", *indices);
                });
            }
            Element(file, "LayerElementMaterial", 101, "ByPolygon", "IndexToDirect",
                    [&] { Ints(file, "Materials", materials); });
            LayerRecord(file, 0, {{"LayerElementNormal", 0}, {"LayerElementUV", 0}, {"LayerElementMaterial", 0}});
            LayerRecord(file, 1, {{"LayerElementUV", 1}});
        },
        true);
    ZevScene* read = nullptr;
    ZevMesh* mesh = ReadMesh(path, read);
    ASSERT_NE(mesh, nullptr);
    // No line is named here, unlike in the text files, since a binary file is not made of lines.
    EXPECT_EQ(std::string(lastStatus.GetErrorText()), "Invalid parameter while reading UVIndex");
    ASSERT_EQ(mesh->GetControlPointsCount(), kPoints);
    // A step of 997 samples 61 points and stops at 59820, so the last point gets its own check.
    for (int i = 0; i < kPoints; i += 997)
        EXPECT_EQ(mesh->GetControlPointAt(i), ZevVector4(i * 0.5, -i * 0.25, 1.0, 0.0)) << i;
    EXPECT_EQ(mesh->GetControlPointAt(kPoints - 1), ZevVector4((kPoints - 1) * 0.5, -(kPoints - 1) * 0.25, 1.0, 0.0));
    ASSERT_EQ(mesh->GetPolygonCount(), kTriangles);
    ASSERT_EQ(mesh->GetPolygonVertexCount(), kCorners);
    // The last triangle is 99999, so its third corner is (99999 + 2) % 60000 = 40001. It comes
    // back as a plain index, without the negative form that closed the polygon in the file.
    EXPECT_EQ(mesh->GetPolygonVertex(kTriangles - 1, 2), (kTriangles - 1 + 2) % kPoints);
    ASSERT_EQ(mesh->GetLayerCount(), 2);
    auto& normalArray = mesh->GetLayer(0)->GetNormals()->GetDirectArray();
    ASSERT_EQ(normalArray.GetCount(), kCorners);
    int wrongNormals = 0;
    // Mismatches are counted and checked once, so a broken reader gives one failure and not up to
    // 300000.
    for (int c = 0; c < kCorners; ++c)
        wrongNormals += normalArray.GetAt(c) == ZevVector4(c * 1.0, -c * 1.0, c * 0.125, c * 0.25) ? 0 : 1;
    EXPECT_EQ(wrongNormals, 0);
    auto& uvIndices = mesh->GetLayer(0)->GetUVs()->GetIndexArray();
    ASSERT_EQ(uvIndices.GetCount(), kCorners);
    int wrongIndices = 0;
    for (int c = 0; c < kCorners; ++c)
        wrongIndices += uvIndices.GetAt(c) == c % 1000 ? 0 : 1;
    EXPECT_EQ(wrongIndices, 0);
    EXPECT_EQ(mesh->GetLayer(0)->GetUVs()->GetDirectArray().GetAt(999), ZevVector2(0.999, 1.0 - 0.999));
    ASSERT_NE(mesh->GetLayer(1)->GetUVs(), nullptr);
    EXPECT_EQ(mesh->GetLayer(1)->GetUVs()->GetIndexArray().GetCount(), 0);
    auto& materialIndices = mesh->GetLayer(0)->GetMaterials()->GetIndexArray();
    ASSERT_EQ(materialIndices.GetCount(), kTriangles);
    EXPECT_EQ(materialIndices.GetAt(kTriangles - 1), (kTriangles - 1) % 3);
    read->Destroy();
}

TEST_F(Zev7LayersTest, LayerRecordsPlaceByTypedIndexAndGrowOneLayerAtATime)
{
    const std::string path = CraftMesh("placing.zev", [](ZevStreamFieldFile& file) {
        for (const char* name : {"first", "second"}) {
            file.FieldWriteBegin("LayerElementEdgeCrease");
            file.FieldWriteInt(0);
            file.FieldWriteBlockBegin();
            file.FieldWriteNamedInt("Version", 100);
            file.FieldWriteNamedString("Name", name);
            file.FieldWriteNamedString("MappingInformationType", "ByEdge");
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        }
        Element(file, "LayerElementSmoothing", 101, "ByPolygon", "Index", [&] {
            const bool values[] = {true};
            file.FieldWriteBegin("Smoothing");
            file.FieldWriteArrayBool(1, values);
            file.FieldWriteEnd();
        });
        // Typed index 1 picks the crease named "second". The normal entry has no record behind it
        // and leaves its slot empty.
        LayerRecord(file, 0, {{"LayerElementEdgeCrease", 1}, {"LayerElementSmoothing", 0}, {"LayerElementNormal", 0}});
        // A crease that exists, one past the two records, and a type name without the usual
        // prefix. Even the existing crease is placed nowhere: layer 0 and the three added layers
        // make four, and index 5 is not among them.
        LayerRecord(file, 5, {{"LayerElementEdgeCrease", 0}, {"LayerElementEdgeCrease", 2}, {"Emissive_Textures", 0}});
    });
    ZevScene* read = nullptr;
    ZevMesh* mesh = ReadMesh(path, read);
    ASSERT_NE(mesh, nullptr);
    // Layer 5 is never reached: each of its entries adds one layer.
    EXPECT_EQ(mesh->GetLayerCount(), 4);
    ZevLayer* layer = mesh->GetLayer(0);
    ASSERT_NE(layer->GetEdgeCrease(), nullptr);
    EXPECT_EQ(layer->GetEdgeCrease()->GetName(), "second");
    ASSERT_NE(layer->GetSmoothing(), nullptr);
    // The record said Index, but smoothing comes back as Direct, with its values in the direct
    // array.
    EXPECT_EQ(layer->GetSmoothing()->GetReferenceMode(), ZevLayerElement::Direct);
    EXPECT_EQ(layer->GetSmoothing()->GetDirectArray().GetAt(0), 1);
    EXPECT_EQ(layer->GetNormals(), nullptr);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(mesh->GetLayer(i)->GetEdgeCrease(), nullptr);
    read->Destroy();
}

TEST_F(Zev7LayersTest, UserDataWithUnusableColumnsMakesNoElement)
{
    const std::string path = CraftMesh("user.zev", [](ZevStreamFieldFile& file) {
        auto column = [&](const char* type, const char* name, const std::function<void()>& values) {
            file.FieldWriteBegin("UserDataArray");
            file.FieldWriteBlockBegin();
            file.FieldWriteNamedString("UserDataType", type);
            file.FieldWriteNamedString("UserDataName", name);
            if (values)
                values();
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        };
        Element(file, "LayerElementUserData", 101, "ByVertice", "Direct", [&] {
            file.FieldWriteNamedInt("UserDataId", 4);
            // This is the element's only column and it proves unusable, so no element is made. The
            // record with id 5 then counts as the first of its type, which is why typed index 0
            // below finds it.
            column("ColorRGB", "tint", nullptr);
        });
        Element(file, "LayerElementUserData", 101, "ByVertice", "Direct", [&] {
            file.FieldWriteNamedInt("UserDataId", 5);
            column("Float", "heat", [&] {
                // Three good values that are lost in the end because the next column has none: the
                // columns of an element share one length.
                const float values[] = {1.5f, 2.5f, 3.5f};
                file.FieldWriteBegin("UserData");
                file.FieldWriteArrayFloat(3, values);
                file.FieldWriteEnd();
            });
            column("Integer", "count", nullptr);
        });
        LayerRecord(file, 0, {{"LayerElementUserData", 0}});
    });
    ZevScene* read = nullptr;
    ZevMesh* mesh = ReadMesh(path, read);
    ASSERT_NE(mesh, nullptr);
    ZevLayerElementUserData* data = mesh->GetLayer(0)->GetUserData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetId(), 5);
    ASSERT_EQ(data->GetColumnCount(), 2);
    EXPECT_STREQ(data->GetColumnName(0), "heat");
    // The second column had no values: every column ends with none.
    EXPECT_EQ(data->GetColumnArray(0)->GetCount(), 0);
    EXPECT_EQ(data->GetColumnArray(1)->GetCount(), 0);
    read->Destroy();
}

TEST_F(Zev7LayersTest, UserDataColumnsRoundTrip)
{
    ZevMesh* mesh = AddTriangle(1);
    ZevArray<ZevDataType> types;
    types.Add(ZevGetBuiltInDataType(ZevBuiltInDataType::Float));
    types.Add(ZevGetBuiltInDataType(ZevBuiltInDataType::Bool));
    ZevArray<const char*> names;
    names.Add("heat");
    names.Add("");
    ZevLayerElementUserData* data = ZevLayerElementUserData::Create(mesh, "data", 9, types, names);
    data->SetMappingMode(ZevLayerElement::ByControlPoint);
    // Gives both columns three values, one for each control point, so the bool column has its
    // length although none of its values is set below. It has to come before the lock, since
    // heat[2] needs the room.
    data->ResizeAllDirectArrays(3);
    float* heat = static_cast<float*>(data->GetColumnArray(0)->GetLocked(ZevLayerElementArray::LockWrite, eZevTypeFloat));
    heat[2] = 4.5f;
    // Release takes the address of a void pointer, so the float pointer needs a copy of that type.
    // The type constant is the same as in GetLocked.
    void* pointer = heat;
    data->GetColumnArray(0)->Release(&pointer, eZevTypeFloat);
    mesh->GetLayer(0)->SetUserData(data);
    ZevScene* read = nullptr;
    ZevMesh* back = ReadMesh(WriteAscii("userdata.zev"), read);
    ASSERT_NE(back, nullptr);
    ZevLayerElementUserData* readData = back->GetLayer(0)->GetUserData();
    ASSERT_NE(readData, nullptr);
    EXPECT_EQ(readData->GetId(), 9);
    ASSERT_EQ(readData->GetColumnCount(), 2);
    EXPECT_EQ(readData->GetColumnArray(1)->GetCount(), 3);
    EXPECT_TRUE(readData->GetColumnArray(0)->IsEqual(*data->GetColumnArray(0)));
    read->Destroy();
}

// Names are matched exactly as the tables spell them, trailing tabs and letter case included, so
// nothing may be trimmed or lowered on the way. A name that is not matched gives a fixed value
// instead of an error: 5 for blend modes, 0 for mapping modes.
TEST(Zev7LayerNames, ModesTravelByTheirTableNames)
{
    EXPECT_EQ(BlendModeFromName("Screen"), 5);
    EXPECT_EQ(BlendModeFromName("Screen\t"), 12);
    EXPECT_EQ(BlendModeFromName("Hardlight\t"), 17);
    EXPECT_EQ(BlendModeFromName("Hardlight"), 5);
    // Reading is not the reverse of BlendModeName here: mode 0 is written as "Translucent", but
    // that name reads as 5.
    EXPECT_EQ(BlendModeFromName("Translucent"), 5);
    EXPECT_EQ(BlendModeFromName("MaxBlend"), 31);
    EXPECT_STREQ(BlendModeName(12), "Screen\t");
    EXPECT_STREQ(BlendModeName(0), "Translucent");
    EXPECT_STREQ(BlendModeName(32), "Normal");
    EXPECT_EQ(MappingModeFromName("ByVertice"), 1);
    EXPECT_EQ(MappingModeFromName("byvertice"), 0);
    EXPECT_STREQ(MappingModeName(6), "NoMappingInformation");
    EXPECT_EQ(ReferenceModeFromName("IndexToDirect"), 2);
    EXPECT_EQ(ReferenceModeFromName(""), 0);
    EXPECT_STREQ(ReferenceModeName(7), "Direct");
}

} // namespace
