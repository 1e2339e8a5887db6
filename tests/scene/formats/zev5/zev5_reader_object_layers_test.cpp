// The object layout's layer-element sections (materials, normals, colours,
// polygon groups, textures, UVs) and the "Layer" fields that place them,
// its generic nodes, the texture fix-up after a whole read, and the
// "Summary" the reader appends to a file the caller lends it.

#include "zev5_reader_test_support.h"

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_nurbs.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_node.h"
#include "scene/processing/zev_user_notification.h"
#include "tests/scene/core/file_notifications.h"
#include "tests/scene/geometry/memory_stream.h"

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Zev5ObjectLayersTest = Zev5ReaderTest;
using LE = ZevLayerElement;

// One element section: header fields, then the body's data fields.
void WriteSection(ZevStreamFieldFile& file, const char* section, const char* name, const char* mapping,
                  const char* reference, const Zev5TestBody& data)
{
    file.FieldWriteBegin(section);
    // Every section is written with the number 0, even the second of its kind. What a layer's
    // "TypedIndex" refers to is therefore the position among the sections of that kind, not this
    // number.
    file.FieldWriteInt(0);
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 101);
    file.FieldWriteNamedString("Name", name);
    file.FieldWriteNamedString("MappingInformationType", mapping);
    file.FieldWriteNamedString("ReferenceInformationType", reference);
    // The caller's data fields go inside the same block, after the two mode names that decide how
    // they are to be read.
    data(file);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// A "Layer" field placing (type, typed index) pairs.
void WriteLayer(ZevStreamFieldFile& file, int index, std::initializer_list<std::pair<const char*, int>> elements)
{
    file.FieldWriteBegin("Layer");
    file.FieldWriteInt(index);
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 100);
    // Each pair becomes a block of its own, so one layer can place several kinds of element, each
    // with its own index.
    for (const auto& [type, typedIndex] : elements) {
        file.FieldWriteBegin("LayerElement");
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedString("Type", type);
        file.FieldWriteNamedInt("TypedIndex", typedIndex);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// A texture section with its blend mode, alpha and ids (none: no field).
void WriteTextureSection(ZevStreamFieldFile& file, const char* name, const char* reference, const char* blendMode,
                         double alpha, std::initializer_list<int> ids, const char* mapping = "ByPolygon")
{
    WriteSection(file, "LayerElementTexture", name, mapping, reference, [&](ZevStreamFieldFile& body) {
        body.FieldWriteNamedString("BlendMode", blendMode);
        body.FieldWriteNamedDouble("TextureAlpha", alpha);
        // An empty list writes no "TextureId" field at all, which is the case of a section without
        // ids.
        if (ids.size() > 0)
            WriteZev5TestInts(body, "TextureId", ids);
    });
}

// Two triangles over four points; the body adds sections and layers.
void WriteMeshModel(ZevStreamFieldFile& file, const char* fullName, const Zev5TestBody& layers)
{
    file.FieldWriteBegin("Model");
    file.FieldWriteString(fullName);
    file.FieldWriteString("Mesh");
    file.FieldWriteBlockBegin();
    WriteZev5TestDoubles(file, "Vertices", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
    // A negative index ends a polygon and stands for its bitwise complement: -3 is 2 and -1 is 0.
    // The triangles are therefore 0, 1, 2 and 2, 3, 0.
    WriteZev5TestInts(file, "PolygonVertexIndex", {0, 1, -3, 2, 3, -1});
    layers(file);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// "Connections" with one "OO" link per (source, destination).
void WriteLinks(ZevStreamFieldFile& file, std::initializer_list<std::pair<const char*, const char*>> links)
{
    file.FieldWriteBegin("Connections");
    file.FieldWriteBlockBegin();
    // Each link names its source first and its destination second, both with their full prefixed
    // names. Linking a model to "Model::Scene" is what puts it under the root node.
    for (const auto& [source, destination] : links) {
        file.FieldWriteBegin("Connect");
        file.FieldWriteString("OO");
        file.FieldWriteString(source);
        file.FieldWriteString(destination);
        file.FieldWriteEnd();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// Returns null both when the node is missing and when it has no mesh, so one check by the caller
// covers the two cases.
ZevMesh* MeshOf(ZevScene* scene, const char* name)
{
    ZevNode* node = scene->GetRootNode()->FindChild(name);
    return node ? node->GetMesh() : nullptr;
}

// Writes six kinds of section and a second colour section, then two layers that refer to them by
// kind and index. The checks then go layer by layer: name, modes, array sizes and single entries,
// so that data landing in the wrong layer or array is noticed.
TEST_P(Zev5ObjectLayersTest, EverySectionIsReadAndPlacedWhereTheLayersSay)
{
    const bool ok = Read([](ZevStreamFieldFile& top) {
        WriteZev5TestObjects(top, {"Model"}, [](ZevStreamFieldFile& file) {
            WriteMeshModel(file, "Model::Box", [](ZevStreamFieldFile& body) {
                // Written out of the reading order: the sections are read
                // kind by kind whatever their order in the block.
                WriteSection(body, "LayerElementUV", "UVSet::map", "ByVertice", "IndexToDirect",
                             [](ZevStreamFieldFile& data) {
                                 // Three UV pairs for four control points: the index list has one
                                 // entry per point, and the last two points share pair 2.
                                 WriteZev5TestDoubles(data, "UV", {0, 0, 1, 0, 1, 1});
                                 WriteZev5TestInts(data, "UVIndex", {0, 1, 2, 2});
                             });
                WriteSection(body, "LayerElementColor", "Colors::paint", "ByPolygonVertex", "IndexToDirect",
                             [](ZevStreamFieldFile& data) {
                                 // Two colours of four components each, chosen by six indices, one
                                 // for each corner of the two triangles.
                                 WriteZev5TestDoubles(data, "Colors", {1, 0, 0, 1, 0, 0.5, 1, 0.25});
                                 WriteZev5TestInts(data, "ColorIndex", {0, 1, 1, 0, 0, 1});
                             });
                // The group numbers 3 and 5 are the data themselves, one for each polygon. No
                // direct array stands behind them.
                WriteSection(body, "LayerElementPolygonGroup", "Groups::parts", "ByPolygon", "Index",
                             [](ZevStreamFieldFile& data) { WriteZev5TestInts(data, "PolygonGroup", {3, 5}); });
                WriteTextureSection(body, "Textures::skin", "IndexToDirect", "Modulate2", 0.75, {1, 0});
                WriteSection(body, "LayerElementMaterial", "Materials::mats", "ByPolygon", "IndexToDirect",
                             [](ZevStreamFieldFile& data) { WriteZev5TestInts(data, "Materials", {0, 1}); });
                WriteSection(body, "LayerElementNormal", "Normals::up", "ByVertice", "Direct",
                             [](ZevStreamFieldFile& data) {
                                 WriteZev5TestDoubles(data, "Normals", {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
                             });
                // A second colour section, placed in layer 1.
                WriteSection(body, "LayerElementColor", "Colors::second", "ByVertice", "Direct",
                             [](ZevStreamFieldFile& data) {
                                 WriteZev5TestDoubles(data, "Colors", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1});
                                 // Not read for a direct element.
                                 WriteZev5TestInts(data, "ColorIndex", {3, 3});
                             });
                // Places the first section of each kind in layer 0. The order of the pairs differs
                // from the order of the sections above, since the lookup goes by kind and index.
                WriteLayer(body, 0,
                           {{"LayerElementColor", 0},
                            {"LayerElementPolygonGroup", 0},
                            {"LayerElementTexture", 0},
                            {"LayerElementMaterial", 0},
                            {"LayerElementNormal", 0},
                            {"LayerElementUV", 0}});
                // Indices past a kind's list place nothing.
                WriteLayer(body, 1, {{"LayerElementColor", 1}, {"LayerElementPolygonGroup", 1}, {"LayerElementUV", 4}});
            });
        });
        // Without this link the box would not be a child of the root, where MeshOf looks for it.
        WriteLinks(top, {{"Model::Box", "Model::Scene"}});
    });
    ASSERT_TRUE(ok) << status.GetErrorText();
    // The file has to be recognised as the object layout, as the older layout does not go through
    // these sections.
    EXPECT_FALSE(legacy);
    ZevMesh* mesh = MeshOf(scene, "Box");
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetLayerCount(), 2);
    ZevLayer* first = mesh->GetLayer(0);

    ZevLayerElementVertexColor* colors = first->GetVertexColors();
    ASSERT_NE(colors, nullptr);
    // The part before "::" in the written name is dropped, so "Colors::paint" becomes "paint".
    EXPECT_STREQ(colors->GetName(), "paint");
    EXPECT_EQ(colors->GetMappingMode(), LE::ByPolygonVertex);
    EXPECT_EQ(colors->GetReferenceMode(), LE::IndexToDirect);
    ASSERT_EQ(colors->GetDirectArray().GetCount(), 2);
    // The second group of four values, with its alpha of 0.25 kept.
    EXPECT_EQ(colors->GetDirectArray().GetAt(1), ZevColor(0, 0.5, 1, 0.25));
    ASSERT_EQ(colors->GetIndexArray().GetCount(), 6);
    // The indices were written as 0, 1, 1, 0, 0, 1. Entries 3 and 5 differ, so a shifted or
    // shortened list would show up here.
    EXPECT_EQ(colors->GetIndexArray().GetAt(3), 0);
    EXPECT_EQ(colors->GetIndexArray().GetAt(5), 1);

    ZevLayerElementPolygonGroup* groups = first->GetPolygonGroups();
    ASSERT_NE(groups, nullptr);
    EXPECT_STREQ(groups->GetName(), "parts");
    EXPECT_EQ(groups->GetMappingMode(), LE::ByPolygon);
    // The mode is index alone, and the two numbers are checked in the index array.
    EXPECT_EQ(groups->GetReferenceMode(), LE::Index);
    ASSERT_EQ(groups->GetIndexArray().GetCount(), 2);
    EXPECT_EQ(groups->GetIndexArray().GetAt(0), 3);
    EXPECT_EQ(groups->GetIndexArray().GetAt(1), 5);

    ZevLayerElementTexture* textures = first->GetTextures(LE::TextureDiffuse);
    ASSERT_NE(textures, nullptr);
    EXPECT_STREQ(textures->GetName(), "skin");
    // The name "Modulate2" is turned into the number 3. The table of the next test goes through
    // the other names.
    EXPECT_EQ(textures->GetBlendMode(), 3);
    EXPECT_DOUBLE_EQ(textures->GetAlpha(), 0.75);
    ASSERT_EQ(textures->GetIndexArray().GetCount(), 2);
    EXPECT_EQ(textures->GetIndexArray().GetAt(0), 1);

    ASSERT_NE(first->GetMaterials(), nullptr);
    EXPECT_STREQ(first->GetMaterials()->GetName(), "mats");
    ASSERT_NE(first->GetNormals(), nullptr);
    EXPECT_EQ(first->GetNormals()->GetDirectArray().GetCount(), 4);
    ZevLayerElementUV* uvs = first->GetUVs(LE::TextureDiffuse);
    ASSERT_NE(uvs, nullptr);
    EXPECT_STREQ(uvs->GetName(), "map");
    EXPECT_EQ(uvs->GetDirectArray().GetCount(), 3);
    EXPECT_EQ(uvs->GetIndexArray().GetCount(), 4);

    ZevLayer* second = mesh->GetLayer(1);
    ZevLayerElementVertexColor* secondColors = second->GetVertexColors();
    ASSERT_NE(secondColors, nullptr);
    EXPECT_STREQ(secondColors->GetName(), "second");
    // "ByVertice" in the file is the mapping by control point, hence the four colours for the four
    // points.
    EXPECT_EQ(secondColors->GetMappingMode(), LE::ByControlPoint);
    EXPECT_EQ(secondColors->GetDirectArray().GetCount(), 4);
    // The section did contain two colour indices. For a direct element they must be ignored and
    // not stored.
    EXPECT_EQ(secondColors->GetIndexArray().GetCount(), 0);
    // Layer 1 asked for polygon group 1 and UV section 4, while the file has one of each. The
    // layer is still created, only without these elements.
    EXPECT_EQ(second->GetPolygonGroups(), nullptr);
    EXPECT_EQ(second->GetUVs(LE::TextureDiffuse), nullptr);
}

// What a texture section gives the layer that names its typed index 0:
// the blend mode by name, the alpha clamped to 0..1; a section without ids
// (a direct one included) is left out, and the layer gets a fresh
// all-same, direct element instead.
TEST_P(Zev5ObjectLayersTest, TextureSectionsByBlendModeAlphaAndIds)
{
    // kept tells whether the section survives. If it does not, the two expected values are not
    // compared and the replacement element is checked instead.
    struct Case {
        const char* reference;
        const char* blendMode;
        double alpha;
        std::initializer_list<int> ids;
        bool kept;
        int expectedBlendMode;
        double expectedAlpha;
    };
    // The blend names match only in their exact case: "add" gives 0 just as "Normal" does, while
    // "Add" gives 1. An alpha of 1.5 is cut to 1 and one of -0.2 is raised to 0.
    const Case cases[] = {
        {"IndexToDirect", "Add", 0.5, {0}, true, 1, 0.5},
        {"Index", "Modulate", 1.5, {0, 0}, true, 2, 1.0},
        {"IndexToDirect", "Modulate2", -0.2, {0}, true, 3, 0.0},
        {"IndexToDirect", "Over", 1.0, {0}, true, 4, 1.0},
        {"IndexToDirect", "MaxBlend", 0.25, {0}, true, 31, 0.25},
        {"IndexToDirect", "Normal", 0.25, {0}, true, 0, 0.25},
        {"IndexToDirect", "add", 0.25, {0}, true, 0, 0.25},
        {"Direct", "Add", 0.5, {0}, false, 0, 0.0},
        {"IndexToDirect", "Add", 0.5, {}, false, 0, 0.0},
    };
    for (const Case& c : cases) {
        // The number of ids belongs in the trace because two cases have the same reference mode
        // and blend mode and differ only in that.
        SCOPED_TRACE(std::string(c.reference) + " " + c.blendMode + " " + std::to_string(c.ids.size()));
        ASSERT_TRUE(Read([&](ZevStreamFieldFile& top) {
            WriteZev5TestObjects(top, {"Model"}, [&](ZevStreamFieldFile& file) {
                WriteMeshModel(file, "Model::Box", [&](ZevStreamFieldFile& body) {
                    WriteTextureSection(body, "Textures::t", c.reference, c.blendMode, c.alpha, c.ids);
                    WriteLayer(body, 0, {{"LayerElementTexture", 0}});
                });
            });
            WriteLinks(top, {{"Model::Box", "Model::Scene"}});
        })) << status.GetErrorText();
        ZevMesh* mesh = MeshOf(scene, "Box");
        ASSERT_NE(mesh, nullptr);
        ZevLayerElementTexture* textures = mesh->GetLayer(0)->GetTextures(LE::TextureDiffuse);
        // The layer has a texture element in every case, kept or not, so a null pointer alone
        // would not tell the two outcomes apart. The branches below do that by name, modes and
        // contents.
        ASSERT_NE(textures, nullptr);
        if (c.kept) {
            EXPECT_STREQ(textures->GetName(), "t");
            EXPECT_EQ(textures->GetBlendMode(), c.expectedBlendMode);
            EXPECT_DOUBLE_EQ(textures->GetAlpha(), c.expectedAlpha);
            // Repeated ids are kept: {0, 0} gives two entries.
            EXPECT_EQ(textures->GetIndexArray().GetCount(), static_cast<int>(c.ids.size()));
        } else {
            // The written section was named "t", so an empty name proves that this is the
            // replacement and not the section with its ids taken away.
            EXPECT_STREQ(textures->GetName(), "");
            EXPECT_EQ(textures->GetMappingMode(), LE::AllSame);
            EXPECT_EQ(textures->GetReferenceMode(), LE::Direct);
            EXPECT_EQ(textures->GetIndexArray().GetCount(), 0);
        }
    }
}

// A NURBS body reads the same sections as a mesh.
TEST_P(Zev5ObjectLayersTest, NurbsShareTheSections)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& top) {
        WriteZev5TestObjects(top, {"Model"}, [](ZevStreamFieldFile& file) {
            file.FieldWriteBegin("Model");
            file.FieldWriteString("Model::Sheet");
            file.FieldWriteString("Nurb");
            file.FieldWriteBlockBegin();
            file.FieldWriteNamedString("Type", "Nurb");
            file.FieldWriteNamedInt("NurbVersion", 100);
            WriteZev5TestInts(file, "NurbOrder", {2, 2});
            file.FieldWriteBegin("Form");
            file.FieldWriteString("Open");
            file.FieldWriteString("Open");
            file.FieldWriteEnd();
            // Two by two points need 16 values at four to a point, and order 2 needs four knots in
            // each direction. The body has to be consistent, as a wrong count would leave an error
            // in the status.
            WriteZev5TestInts(file, "Dimensions", {2, 2});
            WriteZev5TestDoubles(file, "Points", {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1});
            WriteZev5TestInts(file, "MultiplicityU", {2, 2});
            WriteZev5TestInts(file, "MultiplicityV", {2, 2});
            WriteZev5TestDoubles(file, "KnotVectorU", {0, 0, 1, 1});
            WriteZev5TestDoubles(file, "KnotVectorV", {0, 0, 1, 1});
            WriteSection(file, "LayerElementColor", "Colors::tint", "ByVertice", "Direct",
                         [](ZevStreamFieldFile& data) {
                             WriteZev5TestDoubles(data, "Colors", {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1});
                         });
            // One value for the whole surface, so the index array holds a single entry whatever
            // the number of patches or points.
            WriteSection(file, "LayerElementPolygonGroup", "Groups::g", "AllSame", "Index",
                         [](ZevStreamFieldFile& data) { WriteZev5TestInts(data, "PolygonGroup", {2}); });
            WriteLayer(file, 0, {{"LayerElementColor", 0}, {"LayerElementPolygonGroup", 0}});
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        });
        WriteLinks(top, {{"Model::Sheet", "Model::Scene"}});
    })) << status.GetErrorText();
    ZevNode* node = scene->GetRootNode()->FindChild("Sheet");
    ASSERT_NE(node, nullptr);
    // The sections are reached through the general geometry class, since the attribute here is a
    // NURBS and not a mesh.
    ZevGeometry* geometry = node->GetGeometry();
    ASSERT_NE(geometry, nullptr);
    ASSERT_GE(geometry->GetLayerCount(), 1);
    ZevLayerElementVertexColor* colors = geometry->GetLayer(0)->GetVertexColors();
    ASSERT_NE(colors, nullptr);
    EXPECT_STREQ(colors->GetName(), "tint");
    EXPECT_EQ(colors->GetDirectArray().GetCount(), 4);
    ZevLayerElementPolygonGroup* groups = geometry->GetLayer(0)->GetPolygonGroups();
    ASSERT_NE(groups, nullptr);
    ASSERT_EQ(groups->GetIndexArray().GetCount(), 1);
    EXPECT_EQ(groups->GetIndexArray().GetAt(0), 2);
}

INSTANTIATE_TEST_SUITE_P(BinaryAndAscii, Zev5ObjectLayersTest, ::testing::Bool());

// Base for the tests that need a complete read, including the fix-ups that follow it. It is not
// parameterised: a test passes the file form to ReadWhole itself and loops over both where it
// matters.
class Zev5ObjectLayoutReadTest : public Zev5SceneReaderTest {
protected:
    // A whole read (options, driver, fix-ups) of a 5.8 file in the form.
    bool ReadWhole(const Zev5TestBody& body, bool binary)
    {
        const std::string path = scratch.Sub(binary ? "whole_binary.zev" : "whole_ascii.zev");
        // The writer returns an error text, and an empty one means that the file was written. The
        // number 5800 stands for version 5.8.
        EXPECT_EQ(WriteZev5TestFile(path, binary, 5800, body), "");
        // Each call replaces the fixture's reader, so a test can read several files in a row
        // without state carried over from the last one. Because the old one is deleted here, the
        // member must hold either a reader made with new or null.
        delete reader;
        reader = new Zev5SceneReader(*manager, nullptr, 0, status);
        // The settings are handed over before the file is opened, as reading the options writes
        // its results into them.
        reader->SetIOSettings(settings);
        if (!reader->FileOpen(path.c_str()))
            return false;
        // Runs between opening and reading. Its result is not looked at here: only the opening and
        // the read itself decide what this method returns.
        reader->GetReadOptions(true);
        return reader->Read(scene);
    }

    // The notes of the read, each with the line it names first, without
    // that line and its line end; the notification goes with them.
    std::vector<std::string> NotesSaid()
    {
        // A caller that wants notes must have created a notification before the read, since this
        // only collects what was gathered there.
        std::vector<std::string> said = FileNotificationDetails(*manager);
        for (std::string& line : said) {
            EXPECT_EQ(line.rfind("line ", 0), 0u) << line;
            line = line.substr(line.find(": ") + 2);
            if (!line.empty() && line.back() == '\n')
                line.pop_back();
        }
        // Ends the notification so that notes of this read cannot be counted again in the next
        // case. A second call without creating a new one has nothing of this read left to return.
        ZevUserNotification::Destroy(manager);
        return said;
    }
};

// Texture ids name the node's textures in the node's order, so after a
// whole read the material shows the texture the id names.
TEST_F(Zev5ObjectLayoutReadTest, TextureIdsResolveToTheNodesTextures)
{
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "ascii");
        ASSERT_TRUE(ReadWhole(
            [](ZevStreamFieldFile& top) {
                WriteZev5TestObjects(top, {"Model", "Texture"}, [](ZevStreamFieldFile& file) {
                    WriteMeshModel(file, "Model::Box", [](ZevStreamFieldFile& body) {
                        // One id for the whole mesh, mapped all-same. Id 1 is used because a
                        // reader that always took the first texture would pass with id 0.
                        WriteTextureSection(body, "Textures::t", "IndexToDirect", "Over", 1.0, {1}, "AllSame");
                        WriteLayer(body, 0, {{"LayerElementTexture", 0}});
                    });
                    for (const char* name : {"Texture::wood", "Texture::stone"}) {
                        file.FieldWriteBegin("Texture");
                        file.FieldWriteString(name);
                        file.FieldWriteString("");
                        file.FieldWriteBlockBegin();
                        file.FieldWriteNamedString("TextureName", name);
                        // The prefix "Texture::" is nine characters long, so adding 9 leaves the
                        // bare name, and the file names become "wood.png" and "stone.png".
                        file.FieldWriteNamedString("FileName", (std::string(name + 9) + ".png").c_str());
                        file.FieldWriteBlockEnd();
                        file.FieldWriteEnd();
                    }
                });
                // Wood comes before stone both here and among the objects, which makes wood
                // texture 0 and stone texture 1 of the box.
                WriteLinks(top, {{"Model::Box", "Model::Scene"},
                                 {"Texture::wood", "Model::Box"},
                                 {"Texture::stone", "Model::Box"}});
            },
            binary))
            << status.GetErrorText();
        ZevNode* node = scene->GetRootNode()->FindChild("Box");
        ASSERT_NE(node, nullptr);
        // Id 1 is the node's second texture (stone): every polygon's material
        // shows it.
        ZevMesh* mesh = node->GetMesh();
        ASSERT_NE(mesh, nullptr);
        ZevLayerElementMaterial* materials = mesh->GetLayer(0)->GetMaterials();
        ASSERT_NE(materials, nullptr);
        std::vector<std::string> names;
        for (int polygon = 0; polygon < mesh->GetPolygonCount(); ++polygon) {
            // The fix-up may leave the materials mapped by polygon or with one entry for all. Both
            // are accepted: in the first case each polygon looks up its own entry, otherwise entry
            // 0 serves for every polygon.
            const int index = materials->GetMappingMode() == LE::ByPolygon
                                  ? materials->GetIndexArray().GetAt(polygon)
                                  : materials->GetIndexArray().GetAt(0);
            ZevSurfaceMaterial* material = node->GetMaterial(index);
            ASSERT_NE(material, nullptr) << polygon;
            // The texture hangs on the material's diffuse property as a connected object. A
            // missing one is recorded as an empty name below and then fails the comparison.
            ZevObject* texture = material->FindProperty(ZevSurfaceMaterial::sDiffuse).GetSrcObject();
            names.push_back(texture ? texture->GetName() : "");
        }
        // One name for each of the two triangles.
        EXPECT_EQ(names, (std::vector<std::string>{"stone", "stone"}));
    }
}

// Layers may place one texture section together; the fix-up that turns
// texture ids into materials ends the section once, leaves no layer holding
// an ended one, and gives the materials what a section per layer gives.
TEST_F(Zev5ObjectLayoutReadTest, ASectionLayersShareIsFixedUpAsOnePerLayer)
{
    // What the material shows: its diffuse texture and what that is made of.
    auto readDiffuse = [this](bool binary, bool shared) {
        std::vector<std::string> names;
        const bool read = ReadWhole(
            [shared](ZevStreamFieldFile& top) {
                WriteZev5TestObjects(top, {"Model", "Texture"}, [shared](ZevStreamFieldFile& file) {
                    WriteMeshModel(file, "Model::Box", [shared](ZevStreamFieldFile& body) {
                        // Shared writes a single section that all three layers name; otherwise
                        // there are three identical sections, one for each layer. Apart from that
                        // the two files are the same, so a difference in the result can come only
                        // from the sharing.
                        for (int section = 0; section < (shared ? 1 : 3); ++section)
                            WriteTextureSection(body, "Textures::t", "IndexToDirect", "Over", 1.0, {0}, "AllSame");
                        for (int layer : {0, 1, 2})
                            WriteLayer(body, layer, {{"LayerElementTexture", shared ? 0 : layer}});
                    });
                    file.FieldWriteBegin("Texture");
                    file.FieldWriteString("Texture::wood");
                    file.FieldWriteString("");
                    file.FieldWriteBlockBegin();
                    file.FieldWriteNamedString("TextureName", "Texture::wood");
                    file.FieldWriteNamedString("FileName", "wood.png");
                    file.FieldWriteBlockEnd();
                    file.FieldWriteEnd();
                });
                WriteLinks(top, {{"Model::Box", "Model::Scene"}, {"Texture::wood", "Model::Box"}});
            },
            binary);
        EXPECT_TRUE(read) << status.GetErrorText();
        ZevNode* node = scene->GetRootNode()->FindChild("Box");
        ZevMesh* mesh = node ? node->GetMesh() : nullptr;
        // An early return leaves the list empty. The caller refuses an empty list for the separate
        // sections, so two failed reads cannot pass as equal.
        if (!mesh)
            return names;
        // The texture elements must be gone from each layer after the fix-up. A layer still
        // holding one that was ended for another layer would be left with a dangling pointer.
        for (int k = 0; k < mesh->GetLayerCount(); ++k)
            EXPECT_EQ(mesh->GetLayer(k)->GetTextures(LE::TextureDiffuse), nullptr) << k;
        ZevLayerElementMaterial* materials = mesh->GetLayer(0)->GetMaterials();
        // Goes from the first layer's first material index to the node's material, and yields null
        // if there is no material element or its index array is empty.
        ZevSurfaceMaterial* material = materials && materials->GetIndexArray().GetCount() > 0
                                           ? node->GetMaterial(materials->GetIndexArray().GetAt(0))
                                           : nullptr;
        ZevObject* texture = material ? material->FindProperty(ZevSurfaceMaterial::sDiffuse).GetSrcObject() : nullptr;
        if (!texture)
            return names;
        names.push_back(texture->GetName());
        // The diffuse texture can itself be made of other textures connected to it. Their names
        // are added in order, so the comparison covers the composition and not just the top
        // texture.
        for (int i = 0; i < texture->GetRootProperty().GetSrcObjectCount(); ++i)
            names.push_back(texture->GetRootProperty().GetSrcObject(i)->GetName());
        return names;
    };
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "ascii");
        // The file with separate sections is read first and serves as the reference for the shared
        // one.
        const std::vector<std::string> apart = readDiffuse(binary, false);
        ASSERT_FALSE(apart.empty());
        EXPECT_EQ(readDiffuse(binary, true), apart);
    }
}

// A section whose mode names are none the reader knows keeps the indices it
// holds, read in the one mode they can be read in, and says so; one whose
// mapping is lost says its values map onto nothing.
TEST_F(Zev5ObjectLayoutReadTest, SectionsWithModesNoneKnownKeepTheirIndicesAndSaySo)
{
    // indexField is null for the direct case, where no indices are expected to be kept. An empty
    // list in said means that the read must produce no note at all.
    struct Case {
        const char* section;
        const char* mapping;
        const char* reference;
        const char* indexField;
        int referenceRead;
        std::vector<std::string> said;
    };
    // The first two rows have a reference mode that is misspelt or empty, and the mode read
    // depends on the section: UVs are read as index to direct, polygon groups as index. The third
    // row is valid and must stay silent. In the last, "ByVertex" is unknown because the format's
    // word is "ByVertice".
    const Case cases[] = {
        {"LayerElementUV", "ByPolygonVertex", "IndexToDirekt", "UVIndex", LE::IndexToDirect,
         {"\"LayerElementUV\" names the reference mode \"IndexToDirekt\", which is none known: its \"UVIndex\" "
          "read as index to direct"}},
        {"LayerElementPolygonGroup", "ByPolygon", "", "PolygonGroup", LE::Index,
         {"\"LayerElementPolygonGroup\" names the reference mode \"\", which is none known: its \"PolygonGroup\" "
          "read as index"}},
        {"LayerElementUV", "ByPolygonVertex", "Direct", nullptr, LE::Direct, {}},
        {"LayerElementUV", "ByVertex", "IndexToDirect", "UVIndex", LE::IndexToDirect,
         {"\"LayerElementUV\" names the mapping mode \"ByVertex\", which is none known: its values map onto no "
          "part of the geometry"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " " + c.mapping + " " + c.reference);
        // Every case starts with its own notification. Any earlier one is ended first, so the
        // notes collected after the read belong to this case.
        ZevUserNotification::Destroy(manager);
        ZevUserNotification::Create(manager, nullptr, nullptr);
        ASSERT_TRUE(ReadWhole(
            [&](ZevStreamFieldFile& top) {
                WriteZev5TestObjects(top, {"Model"}, [&](ZevStreamFieldFile& file) {
                    WriteMeshModel(file, "Model::Box", [&](ZevStreamFieldFile& body) {
                        WriteSection(body, c.section, "Section::s", c.mapping, c.reference,
                                     [&](ZevStreamFieldFile& data) {
                                         // Only UVs have a direct array for their indices to point
                                         // into. The polygon group consists of its index list
                                         // alone.
                                         if (std::string(c.section) == "LayerElementUV")
                                             WriteZev5TestDoubles(data, "UV", {0, 0, 1, 0, 1, 1});
                                         // For the direct case the index field is written all the
                                         // same, under the name "UVIndex". This lets the last
                                         // check show that a direct section ignores it.
                                         WriteZev5TestInts(data, c.indexField ? c.indexField : "UVIndex",
                                                           {0, 1, 2, 2, 1, 0});
                                     });
                        WriteLayer(body, 0, {{c.section, 0}});
                    });
                });
                WriteLinks(top, {{"Model::Box", "Model::Scene"}});
            },
            false))
            << status.GetErrorText();
        // The file was read in its ASCII form, and NotesSaid expects each note to begin with the
        // line it refers to.
        const std::vector<std::string> said = NotesSaid();
        EXPECT_EQ(said, c.said);
        ZevMesh* mesh = MeshOf(scene, "Box");
        ASSERT_NE(mesh, nullptr);
        const bool uv = std::string(c.section) == "LayerElementUV";
        // The two getters return different classes, so one branch is cast to the common base to
        // give the conditional expression a single type.
        const ZevLayerElement* element = uv ? static_cast<const ZevLayerElement*>(mesh->GetLayer(0)->GetUVs())
                                            : mesh->GetLayer(0)->GetPolygonGroups();
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->GetReferenceMode(), c.referenceRead);
        const int indices = uv ? mesh->GetLayer(0)->GetUVs()->GetIndexArray().GetCount()
                               : mesh->GetLayer(0)->GetPolygonGroups()->GetIndexArray().GetCount();
        // All six indices survive an unknown mode name, since losing them would lose the data of
        // the section. Only the direct section ends with none.
        EXPECT_EQ(indices, c.referenceRead == LE::Direct ? 0 : 6);
    }
}

// Only the kinds of object the "Definitions" name are read: objects of
// another kind (a definition lost to damage) are said to be left out, as is
// a whole "Objects" block of a file that names no "Definitions" (read in the
// older layout, which has none).
TEST_F(Zev5ObjectLayoutReadTest, ObjectsTheDefinitionsDoNotNameAreSaidLeftOut)
{
    // types lists what the "Definitions" will name, and boxRead tells whether the box is expected
    // in the scene. The row without definitions leaves types empty, as it is not used there.
    const struct {
        const char* what;
        bool definitions;
        std::initializer_list<const char*> types;
        std::vector<std::string> said;
        bool boxRead;
    } cases[] = {
        {"named", true, {"Model"}, {}, true},
        {"another kind named", true, {"Material"},
         {"the objects hold records of kinds the \"Definitions\" do not name (1 \"Model\"): left out"}, false},
        {"no definitions", false, {},
         {"the file names no \"Definitions\", so it is read in the layout without \"Objects\": its objects are "
          "left out"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZevUserNotification::Destroy(manager);
        ZevUserNotification::Create(manager, nullptr, nullptr);
        const auto model = [](ZevStreamFieldFile& file) { WriteMeshModel(file, "Model::Box", [](ZevStreamFieldFile&) {}); };
        // The read succeeds in all three cases. Objects left out are reported as notes and do not
        // make the whole file fail.
        ASSERT_TRUE(ReadWhole(
            [&](ZevStreamFieldFile& top) {
                if (c.definitions) {
                    // The helper writes the definitions for the given kinds together with the
                    // objects. In the second case it therefore names "Material" while the block
                    // holds a "Model".
                    WriteZev5TestObjects(top, c.types, model);
                } else {
                    // Writes the "Objects" block by hand, without the helper, because here the
                    // file must have no "Definitions".
                    top.FieldWriteBegin("Objects");
                    top.FieldWriteBlockBegin();
                    model(top);
                    top.FieldWriteBlockEnd();
                    top.FieldWriteEnd();
                }
                WriteLinks(top, {{"Model::Box", "Model::Scene"}});
            },
            false))
            << status.GetErrorText();
        std::vector<std::string> said;
        // What the links then find missing is theirs to say.
        for (const std::string& line : NotesSaid()) {
            // The link to the box is written in every case, so where the box is left out the link
            // adds a note of its own. Such notes are recognised by their beginning and dropped
            // from the comparison.
            if (line.rfind("connection ", 0) != 0)
                said.push_back(line);
        }
        EXPECT_EQ(said, c.said);
        // Ties the note to what happened: the box is in the scene exactly in the case where
        // nothing was reported.
        EXPECT_EQ(scene->GetRootNode()->FindChild("Box") != nullptr, c.boxRead);
    }
}

// Generic nodes are made, kept in the scene and found by name by the links.
TEST_F(Zev5ObjectLayoutReadTest, GenericNodesAreMadeAndLinked)
{
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "ascii");
        ASSERT_TRUE(ReadWhole(
            [](ZevStreamFieldFile& top) {
                WriteZev5TestObjects(top, {"Model", "GenericNode"}, [](ZevStreamFieldFile& file) {
                    WriteMeshModel(file, "Model::Box", [](ZevStreamFieldFile&) {});
                    // Two nodes, of which only "Rig" is linked below. "Helper" shows that a
                    // generic node stays in the scene without any connection.
                    for (const char* name : {"GenericNode::Rig", "GenericNode::Helper"}) {
                        file.FieldWriteBegin("GenericNode");
                        file.FieldWriteString(name);
                        file.FieldWriteString("");
                        file.FieldWriteBlockBegin();
                        file.FieldWriteNamedInt("Version", 100);
                        file.FieldWriteBlockEnd();
                        file.FieldWriteEnd();
                    }
                });
                WriteLinks(top, {{"Model::Box", "Model::Scene"}, {"GenericNode::Rig", "Model::Box"}});
            },
            binary))
            << status.GetErrorText();
        ASSERT_EQ(scene->GetGenericNodeCount(), 2);
        // Looked up by the bare name, although the file and the links use "GenericNode::Rig".
        ZevGenericNode* rig = scene->GetGenericNode("Rig");
        ASSERT_NE(rig, nullptr);
        EXPECT_NE(scene->GetGenericNode("Helper"), nullptr);
        ZevNode* box = scene->GetRootNode()->FindChild("Box");
        ASSERT_NE(box, nullptr);
        // The link makes the generic node a source object of the box's root property. It does not
        // become a child node.
        EXPECT_TRUE(box->GetRootProperty().IsConnectedSrcObject(rig));
    }
}

// Without a Summary, parsing the main section of a lent file opened for
// update appends one, which a later open reads without parsing; a file the
// reader opens itself is never written.
TEST_F(Zev5ObjectLayoutReadTest, ALentFileGetsTheSummaryOfWhatWasParsed)
{
    const std::string path = scratch.Sub("plain.zev");
    ASSERT_EQ(WriteZev5TestFile(path, true, 5800,
                                [](ZevStreamFieldFile& file) {
                                    // Three models and one empty device record. These give the
                                    // counts of 3 and 1 checked at the end, the model with the
                                    // unusual name included.
                                    for (const char* name : {"Model::A", "Model::B", "Model::~zevexport~"})
                                        WriteMeshModel(file, name, [](ZevStreamFieldFile&) {});
                                    file.FieldWriteBegin("Device");
                                    file.FieldWriteEnd();
                                }),
              "");
    // Keeps the file exactly as written. It is used twice: to show that the first reader changed
    // nothing on disk, and as the starting content of the stream that is lent.
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_TRUE(reader->FileOpen(path.c_str()));
    // Parses the main section just as the lent file is parsed later, so the only difference
    // between the two runs is who opened the file.
    ASSERT_TRUE(reader->GetReadOptions(true));
    reader->FileClose();
    {
        std::ifstream in(path, std::ios::binary);
        // Compares the whole file byte by byte, so even a change that keeps its length would be
        // found.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), bytes);
    }

    // Starts from the same bytes but can be written to, which is what allows the summary to be
    // appended.
    GeometryMemoryStream stream = GeometryMemoryStream::ForUpdate(bytes);
    {
        ZevStreamFieldFile file(false, &status);
        ASSERT_TRUE(file.OpenStreamReadWrite(&stream, nullptr, nullptr, false, false));
        Zev5SceneReader lender(*manager, nullptr, 0, status);
        lender.SetIOSettings(settings);
        // This form of the call takes the caller's open file, so the reader neither opens nor
        // closes it. The caller does that, which is why the file is closed explicitly below.
        ASSERT_TRUE(lender.GetReadOptions(&file, true));
        EXPECT_FALSE(status.IsError()) << status.GetErrorText();
        // Closed before the stream's bytes are used, so that they are taken only after the file
        // has finished with the stream.
        file.Close();
    }
    const std::string appended = scratch.Sub("appended.zev");
    {
        std::ofstream out(appended, std::ios::binary);
        // Puts the extended bytes into a real file, so that a reader can open it by path like any
        // other.
        out << stream.Bytes();
    }
    // A larger size is the first sign that something was appended. What it contains is checked
    // through the options read below.
    ASSERT_GT(stream.Bytes().size(), bytes.size());
    // The summary alone now gives the options.
    for (const char* name : {"Model_Count", "Device_Count"})
        settings->SetIntProp((std::string("Import|AdvOptGrp|FileFormat|Zev|") + name).c_str(), -1);
    // The counts were just set to -1 and this switch to false, none of which is an accepted
    // result. The values checked below can therefore come only from the later reader and not from
    // the earlier parsing.
    settings->SetBoolProp("Import|AdvOptGrp|FileFormat|Zev|Template", false);
    Zev5SceneReader later(*manager, nullptr, 0, status);
    later.SetIOSettings(settings);
    ASSERT_TRUE(later.FileOpen(appended.c_str())) << status.GetErrorText();
    // Passing false asks for the options without parsing the main section, which leaves the
    // appended summary as their source.
    ASSERT_TRUE(later.GetReadOptions(false));
    // The fallback of -1 equals the reset value, so a count that was never stored and one that was
    // never updated both fail here.
    EXPECT_EQ(settings->GetIntProp("Import|AdvOptGrp|FileFormat|Zev|Model_Count", -1), 3);
    EXPECT_EQ(settings->GetIntProp("Import|AdvOptGrp|FileFormat|Zev|Device_Count", -1), 1);
    EXPECT_TRUE(settings->GetBoolProp("Import|AdvOptGrp|FileFormat|Zev|Template", false));
    later.FileClose();
}

} // namespace
