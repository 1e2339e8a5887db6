// Layer elements of every kind written by the ZEV 6 writer and read back
// by the ZEV 6 reader's layer routine into a fresh mesh; crafted blocks for
// the reader's own rules (bool smoothing, far layer numbers).

#include "tests/scene/formats/zev6/zev6_test_support.h"

#include "scene/core/zev_manager.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_layer_element_user_data.h"
#include "scene/geometry/zev_mesh.h"

#include <string>
#include <type_traits>
#include <vector>

namespace {

using LE = ZevLayerElement;

// Every value of a layer-element array, as read through GetAt.
template <typename T>
std::vector<T> Zev6RoundTripValues(ZevLayerElementArrayTemplate<T>& array)
{
    // Copied into a vector so that one comparison covers the length as well as the values.
    std::vector<T> values;
    for (int i = 0; i < array.GetCount(); ++i)
        values.push_back(array.GetAt(i));
    return values;
}

// Puts layer elements on a small mesh, writes it and reads only the layer part back into an empty
// mesh, or feeds the reader a block written field by field. Both ways end in ReadBlock, which
// needs the open file in the read member, standing before its "Geometry" field. The copy is made
// in the same scene as the source, so the two can be compared side by side.
class Zev6LayerRoundTripTest : public Zev6Test {
protected:
    void TearDown() override
    {
        // The field file has to go before the base class's tear-down, where the toolkit's memory
        // is counted.
        read.reset();
        Zev6Test::TearDown();
    }

    // Two triangles, 0 1 2 and 2 1 3, sharing one edge: four control points, two polygons and six
    // polygon vertices. The tests size many of their lists by these counts.
    ZevMesh* NewMesh(const char* name)
    {
        ZevMesh* mesh = ZevMesh::Create(scene, name);
        mesh->InitControlPoints(4);
        for (const auto& polygon : {std::vector<int>{0, 1, 2}, std::vector<int>{2, 1, 3}}) {
            mesh->BeginPolygon();
            for (int v : polygon)
                mesh->AddPolygon(v);
            mesh->EndPolygon();
        }
        return mesh;
    }

    // Creates an element with the mesh as its parent object, sets its modes and places it in the
    // given layer under the type number. The modes only say how the lists are meant to be used;
    // filling them is left to the caller.
    template <typename Element>
    static Element* Put(ZevMesh* mesh, int layer, int type, LE::EMappingMode mapping, LE::EReferenceMode reference)
    {
        // Layers are added until the number exists: asking for layer 1 on a mesh without layers
        // makes layers 0 and 1.
        while (mesh->GetLayerCount() <= layer)
            mesh->CreateLayer();
        Element* element = Element::Create(mesh, "");
        element->SetMappingMode(mapping);
        element->SetReferenceMode(reference);
        // UV sets and textures use the same type numbers, such as TextureDiffuse, so the last
        // argument says which of the two places is meant. Without it a UV set would take the
        // texture's place.
        mesh->GetLayer(layer)->SetLayerElementOfType(element, type, std::is_same_v<Element, ZevLayerElementUV>);
        return element;
    }

    // The mesh written on a node, then its block read into a fresh mesh.
    ZevMesh* WriteAndReadBack(ZevMesh* mesh)
    {
        // The mesh is put on a node before the write because texture ids are looked up among the
        // textures of the node that holds it.
        SceneNode("holder")->SetNodeAttribute(mesh);
        Zev6FileWriter writer(*manager, nullptr, 0, writeStatus);
        writer.SetIOSettings(settings);
        // The binary form, so decimals such as 0.1 do not pass through text before they are
        // compared exactly.
        writer.SetFileFormat(1);
        // The version name chooses the smoothing form. This one keeps whole numbers per polygon;
        // an older name such as ZEV200611 would turn them into bools per edge, and a 5 could not
        // come back.
        writer.SetFileExportVersion(ZevString("ZEV201000"));
        EXPECT_TRUE(writer.FileCreate(Path("round.zev").c_str()));
        ZevStreamFieldFile& file = *writer.GetFieldFile();
        file.FieldWriteBegin("Geometry");
        file.FieldWriteString("Geometry::shape");
        file.FieldWriteBlockBegin();
        writer.WriteMesh(mesh);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        file.CloseSection();
        // The writer is still in scope when the file is opened again, so its pieces must be closed
        // by now.
        EXPECT_TRUE(Zev6ClosePieces(writer));
        read = OpenWritten("round.zev");
        return ReadBlock();
    }

    // Reads the "Geometry" block of the open file into a new mesh.
    ZevMesh* ReadBlock()
    {
        // Null when the file did not open or holds no "Geometry" field; the tests assert on the
        // result before using it.
        if (!read || !Zev6EnterField(*read, "Geometry"))
            return nullptr;
        // The copy has no control points or polygons. The layer routine alone fills it, so
        // whatever is found on it afterwards came from the layer fields.
        ZevMesh* copy = ZevMesh::Create(scene, "copy");
        Zev6FileReader reader(*manager, nullptr, 0, readStatus);
        // The reader goes on from the current position, inside the block just entered. The file
        // stays owned by the read member, which is used again after the reader is done.
        reader.AttachFieldFile(read.get());
        EXPECT_TRUE(reader.ReadLayerElements(copy));
        Zev6LeaveField(*read);
        return copy;
    }

    // A crafted "Geometry" block whose body the test writes (ASCII).
    ZevMesh* ReadCrafted(const std::function<void(ZevStreamFieldFile&)>& body)
    {
        {
            // The inner scope ends the writing file's life before the same name is opened for
            // reading.
            ZevStreamFieldFile file(false, &writeStatus);
            EXPECT_TRUE(CreateFieldFile(file, "crafted.zev", false));
            file.FieldWriteBegin("Geometry");
            // No name string is written before the block, as ReadBlock finds the record by its
            // field name alone.
            file.FieldWriteBlockBegin();
            body(file);
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
            file.CloseSection();
            file.Close();
        }
        read = OpenWritten("crafted.zev");
        return ReadBlock();
    }

    std::unique_ptr<ZevStreamFieldFile> read;
};

// Compares the modes and then the lists the modes make use of. The casts are unchecked, so Element
// must be the real class of both objects. An element that did not come back ends the comparison
// here, while the calling test goes on with the next kind.
template <typename Element>
void Zev6ExpectSameElement(ZevLayerElement* written, ZevLayerElement* readBack)
{
    ASSERT_NE(readBack, nullptr);
    auto* a = static_cast<Element*>(written);
    auto* b = static_cast<Element*>(readBack);
    EXPECT_EQ(a->GetMappingMode(), b->GetMappingMode());
    EXPECT_EQ(a->GetReferenceMode(), b->GetReferenceMode());
    // Textures, materials and polygon groups carry their numbers in the index list in this test,
    // so their direct lists are left out. With if constexpr the comparison is not even compiled
    // for these kinds.
    if constexpr (!std::is_same_v<Element, ZevLayerElementTexture> && !std::is_same_v<Element, ZevLayerElementMaterial> &&
                  !std::is_same_v<Element, ZevLayerElementPolygonGroup>) {
        EXPECT_TRUE(Zev6RoundTripValues(a->GetDirectArray()) == Zev6RoundTripValues(b->GetDirectArray()));
    }
    // A Direct element uses no index list, so there is nothing to compare.
    if (a->GetReferenceMode() != LE::Direct) {
        EXPECT_EQ(Zev6RoundTripValues(a->GetIndexArray()), Zev6RoundTripValues(b->GetIndexArray()));
    }
}

} // namespace

// Spreads the kinds over two layers, writes the mesh once and compares layer by layer, including
// that a kind missing in the source stays missing in the copy. The lists need not fit the mesh:
// the binormals hold one value for four control points and still have to return as they are.
TEST_F(Zev6LayerRoundTripTest, EveryKindOfElementComesBackEqual)
{
    ZevMesh* mesh = NewMesh("shape");
    auto* normals = Put<ZevLayerElementNormal>(mesh, 0, LE::Normal, LE::ByPolygonVertex, LE::IndexToDirect);
    normals->GetDirectArray().Add(ZevVector4(0, 0, 1, 0));
    normals->GetDirectArray().Add(ZevVector4(0, 1, 0, 0));
    for (int i : {0, 1, 0, 1, 1, 0})
        normals->GetIndexArray().Add(i);
    Put<ZevLayerElementBinormal>(mesh, 0, LE::Binormal, LE::ByControlPoint, LE::Direct)
        ->GetDirectArray()
        .Add(ZevVector4(1, 0, 0, 0));
    Put<ZevLayerElementTangent>(mesh, 1, LE::Tangent, LE::AllSame, LE::Direct)->GetDirectArray().Add(ZevVector4(0, 1, 0, 0));
    // In Index mode the group numbers themselves stand in the index list, and the direct list
    // stays empty.
    auto* groups = Put<ZevLayerElementPolygonGroup>(mesh, 0, LE::PolygonGroup, LE::ByPolygon, LE::Index);
    groups->GetIndexArray().Add(3);
    groups->GetIndexArray().Add(4);
    auto* colors = Put<ZevLayerElementVertexColor>(mesh, 0, LE::VertexColor, LE::ByPolygonVertex, LE::IndexToDirect);
    colors->GetDirectArray().Add(ZevColor(0.1, 0.2, 0.3, 0.4));
    for (int i = 0; i < 6; ++i)
        colors->GetIndexArray().Add(0);
    auto* uvs = Put<ZevLayerElementUV>(mesh, 0, LE::TextureDiffuse, LE::ByControlPoint, LE::Direct);
    // Gives (0, 1), (0.25, 0.75), (0.5, 0.5) and (0.75, 0.25), one pair per control point.
    for (int i = 0; i < 4; ++i)
        uvs->GetDirectArray().Add(ZevVector2(i * 0.25, 1 - i * 0.25));
    auto* specularUVs = Put<ZevLayerElementUV>(mesh, 1, LE::TextureSpecular, LE::ByPolygonVertex, LE::IndexToDirect);
    specularUVs->GetDirectArray().Add(ZevVector2(0.5, 0.5));
    for (int i = 0; i < 6; ++i)
        specularUVs->GetIndexArray().Add(0);
    auto* smoothing = Put<ZevLayerElementSmoothing>(mesh, 0, LE::Smoothing, LE::ByPolygon, LE::Direct);
    smoothing->GetDirectArray().Add(0);
    // A value above 1 shows that smoothing comes back as whole numbers; read as a bool it would be
    // 1.
    smoothing->GetDirectArray().Add(5);
    auto* visibility = Put<ZevLayerElementVisibility>(mesh, 1, LE::Visibility, LE::ByPolygon, LE::Direct);
    visibility->GetDirectArray().Add(true);
    visibility->GetDirectArray().Add(false);
    // Edge and vertex creases share one class under two type numbers, so their values differ to
    // show a mix-up.
    Put<ZevLayerElementCrease>(mesh, 0, LE::EdgeCrease, LE::ByEdge, LE::Direct)->GetDirectArray().Add(0.75);
    Put<ZevLayerElementCrease>(mesh, 0, LE::VertexCrease, LE::ByControlPoint, LE::Direct)->GetDirectArray().Add(0.5);
    auto* holes = Put<ZevLayerElementHole>(mesh, 0, LE::Hole, LE::ByPolygon, LE::Direct);
    holes->GetDirectArray().Add(false);
    holes->GetDirectArray().Add(true);
    auto* materials = Put<ZevLayerElementMaterial>(mesh, 0, LE::Material, LE::ByPolygon, LE::IndexToDirect);
    materials->GetIndexArray().Add(1);
    materials->GetIndexArray().Add(0);
    // Sits in layer 0 under the same type number as the diffuse UV set above; both have to survive
    // next to each other.
    auto* textures = Put<ZevLayerElementTexture>(mesh, 0, LE::TextureDiffuse, LE::ByPolygon, LE::Index);
    textures->GetIndexArray().Add(0);
    textures->GetIndexArray().Add(0);
    textures->SetBlendMode(12);
    textures->SetAlpha(0.25);
    // Types and names run in parallel, one entry per column. User data needs both when it is
    // created, which is why it does not go through Put.
    ZevArray<ZevDataType> types;
    types.Add(ZevGetBuiltInDataType(ZevBuiltInDataType::Float));
    types.Add(ZevGetBuiltInDataType(ZevBuiltInDataType::Integer));
    ZevArray<const char*> names;
    names.Add("weight");
    names.Add("tag");
    auto* userData = ZevLayerElementUserData::Create(mesh, "", 7, types, names);
    userData->SetMappingMode(LE::ByPolygon);
    // Layer 1 exists by now because the tangent put there earlier made it.
    mesh->GetLayer(1)->SetLayerElementOfType(userData, LE::UserData);
    // Gives both columns two rows, one per polygon, before their memory is locked and filled.
    userData->ResizeAllDirectArrays(2);
    for (int column = 0; column < 2; ++column) {
        ZevLayerElementArray* values = userData->GetColumnArray(column);
        // A column hands out untyped memory, so the type asked for must be the column's own: float
        // for column 0, a 32-bit integer for column 1. The casts below rely on it.
        void* data = values->GetLocked(ZevLayerElementArray::LockWrite, types[column].GetType());
        ASSERT_NE(data, nullptr);
        if (column == 0) {
            static_cast<float*>(data)[0] = 1.5f;
            static_cast<float*>(data)[1] = -2.5f;
        } else {
            static_cast<int32_t*>(data)[0] = 40;
            static_cast<int32_t*>(data)[1] = 41;
        }
        // Ends the write lock, with the same type it was taken with.
        values->Release(&data, types[column].GetType());
    }

    ZevMesh* copy = WriteAndReadBack(mesh);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetLayerCount(), 2);
    for (int layer = 0; layer < 2; ++layer) {
        SCOPED_TRACE(layer);
        ZevLayer* a = mesh->GetLayer(layer);
        ZevLayer* b = copy->GetLayer(layer);
        // The tag is a null pointer that is never followed; it only carries the element class into
        // the lambda, where decltype takes it out again.
        auto same = [&](int type, auto* tag) {
            using Element = std::remove_pointer_t<decltype(tag)>;
            SCOPED_TRACE(type);
            if (a->GetLayerElementOfType(type))
                Zev6ExpectSameElement<Element>(a->GetLayerElementOfType(type), b->GetLayerElementOfType(type));
            else
                EXPECT_EQ(b->GetLayerElementOfType(type), nullptr);
        };
        same(LE::Normal, static_cast<ZevLayerElementNormal*>(nullptr));
        same(LE::Binormal, static_cast<ZevLayerElementBinormal*>(nullptr));
        same(LE::Tangent, static_cast<ZevLayerElementTangent*>(nullptr));
        same(LE::PolygonGroup, static_cast<ZevLayerElementPolygonGroup*>(nullptr));
        same(LE::VertexColor, static_cast<ZevLayerElementVertexColor*>(nullptr));
        same(LE::Smoothing, static_cast<ZevLayerElementSmoothing*>(nullptr));
        same(LE::Visibility, static_cast<ZevLayerElementVisibility*>(nullptr));
        same(LE::EdgeCrease, static_cast<ZevLayerElementCrease*>(nullptr));
        same(LE::VertexCrease, static_cast<ZevLayerElementCrease*>(nullptr));
        same(LE::Hole, static_cast<ZevLayerElementHole*>(nullptr));
        same(LE::Material, static_cast<ZevLayerElementMaterial*>(nullptr));
        // Without the UV argument this lookup gives the texture element, so the UV sets of the
        // same type number are compared separately below.
        same(LE::TextureDiffuse, static_cast<ZevLayerElementTexture*>(nullptr));
        // Diffuse UVs are only in layer 0 and specular ones only in layer 1, so each layer checks
        // one set that is present and one that must be absent.
        for (int channel : {int(LE::TextureDiffuse), int(LE::TextureSpecular)}) {
            if (a->GetUVs(channel))
                Zev6ExpectSameElement<ZevLayerElementUV>(a->GetUVs(channel), b->GetUVs(channel));
            else
                EXPECT_EQ(b->GetUVs(channel), nullptr);
        }
    }
    // Blend mode and alpha belong to textures alone and are not part of the shared comparison.
    auto* readTextures = copy->GetLayer(0)->GetTextures(LE::TextureDiffuse);
    ASSERT_NE(readTextures, nullptr);
    EXPECT_EQ(readTextures->GetBlendMode(), 12);
    EXPECT_DOUBLE_EQ(readTextures->GetAlpha(), 0.25);
    // User data is checked by hand, since the types of its columns are known only at run time and
    // the shared comparison needs them when compiled.
    auto* readUserData = static_cast<ZevLayerElementUserData*>(copy->GetLayer(1)->GetLayerElementOfType(LE::UserData));
    ASSERT_NE(readUserData, nullptr);
    EXPECT_EQ(readUserData->GetId(), 7);
    ASSERT_EQ(readUserData->GetColumnCount(), 2);
    EXPECT_STREQ(readUserData->GetColumnName(1), "tag");
    ZevLayerElementArray* weights = readUserData->GetColumnArray(0);
    ZevLayerElementArray* tags = readUserData->GetColumnArray(1);
    ASSERT_EQ(weights->GetCount(), 2);
    ASSERT_EQ(tags->GetCount(), 2);
    // One value is taken from each column, row 1 of the first and row 0 of the second, so mixed-up
    // rows or columns show. -2.5 has an exact float form, so plain equality holds.
    void* w = weights->GetLocked(ZevLayerElementArray::LockRead, eZevTypeFloat);
    EXPECT_EQ(static_cast<float*>(w)[1], -2.5f);
    weights->Release(&w, eZevTypeFloat);
    void* t = tags->GetLocked(ZevLayerElementArray::LockRead, eZevTypeInteger);
    EXPECT_EQ(static_cast<int32_t*>(t)[0], 40);
    tags->Release(&t, eZevTypeInteger);
}

// Runs the same block under two smoothing versions: with 101 the list 0, 5 is read as bools and
// gives 0, 1, with 102 it stays 0, 5. The layer records are the same in both passes.
TEST_F(Zev6LayerRoundTripTest, OldSmoothingReadsAsBoolsAndFarLayersAppendOnePerEntry)
{
    for (int version : {101, 102}) {
        SCOPED_TRACE(version);
        ZevMesh* copy = ReadCrafted([&](ZevStreamFieldFile& file) {
            file.FieldWriteBegin("LayerElementSmoothing");
            // The element's own number, which the "TypedIndex" of the layer entries below refers
            // to.
            file.FieldWriteInt(0);
            file.FieldWriteBlockBegin();
            file.FieldWriteNamedInt("Version", version);
            file.FieldWriteNamedString("MappingInformationType", "ByPolygon");
            file.FieldWriteBegin("Smoothing");
            file.FieldWriteInt(0);
            file.FieldWriteInt(5);
            file.FieldWriteEnd();
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
            // Writes one "Layer" record whose entries all name the same smoothing element, so the
            // entries differ only in the layer number they stand under.
            auto layerRecord = [&](int number, int entries) {
                file.FieldWriteBegin("Layer");
                file.FieldWriteInt(number);
                file.FieldWriteBlockBegin();
                for (int entry = 0; entry < entries; ++entry) {
                    file.FieldWriteBegin("LayerElement");
                    file.FieldWriteBlockBegin();
                    file.FieldWriteNamedString("Type", "LayerElementSmoothing");
                    file.FieldWriteNamedInt("TypedIndex", 0);
                    file.FieldWriteBlockEnd();
                    file.FieldWriteEnd();
                }
                file.FieldWriteBlockEnd();
                file.FieldWriteEnd();
            };
            // Layer 0 of a geometry with none, then layer 3 of one with
            // one: each entry appends one layer, those past the end are
            // ignored.
            layerRecord(0, 1);
            // The two entries raise the count from 1 to 2 and then to 3. Number 3 is still past
            // the end each time, so neither entry places its element.
            layerRecord(3, 2);
        });
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(copy->GetLayerCount(), 3);
        // The appended layers stay empty: the smoothing is found only in layer 0.
        EXPECT_EQ(copy->GetLayer(1)->GetSmoothing(), nullptr);
        EXPECT_EQ(copy->GetLayer(2)->GetSmoothing(), nullptr);
        ZevLayerElementSmoothing* smoothing = copy->GetLayer(0)->GetSmoothing();
        ASSERT_NE(smoothing, nullptr);
        EXPECT_EQ(Zev6RoundTripValues(smoothing->GetDirectArray()),
                  (std::vector<int>{0, version == 101 ? 1 : 5}));
        // The second pass creates the same file again, so this one is let go first.
        read.reset();
    }
}
