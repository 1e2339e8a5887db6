// ZEV 5 textures: legacy texture lists and the layer elements that pick
// from them, cropping, and the merging of equal textures and materials.

#include "zev5_reader_test_support.h"

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_node.h"

#include <functional>
#include <vector>

namespace {

using Zev5TexturesTest = Zev5ReaderTest;

// Writes one texture record: the name, then a block with the media name and the cropping. The four
// cropping values all differ, so a reader that swaps two of them is caught. Two records written
// with the same name and media are equal in every field, which the merging test relies on.
void WriteZev5TestTexture(ZevStreamFieldFile& file, const char* name, const char* media)
{
    file.FieldWriteBegin("Texture");
    file.FieldWriteString(name);
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedString("Media", media);
    WriteZev5TestInts(file, "Cropping", {1, 2, 3, 4});
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// Three triangles over four points with the given per-polygon texture ids.
// The UV fields follow the ids in the layer's block.
void WriteZev5TestTexturedModel(ZevStreamFieldFile& file, const char* name, std::initializer_list<int> ids,
                                const std::function<void(ZevStreamFieldFile&)>& uvFields = {})
{
    // The order inside the block matters to the tests: ids in "TextureId" count the texture
    // records written before the layer, so t0 is id 0 and t1 is id 1.
    WriteZev5TestModel(file, name, [&](ZevStreamFieldFile& f) {
        WriteZev5TestDoubles(f, "Vertices", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
        // A negative entry closes a polygon and stands for -(entry) - 1, so -3 is point 2 and -4
        // is point 3. The triangles are 0 1 2, 0 2 3 and 1 2 3, which gives three polygons for the
        // ids and nine polygon vertices for the UVs.
        WriteZev5TestInts(f, "PolygonVertexIndex", {0, 1, -3, 0, 2, -4, 1, 2, -4});
        WriteZev5TestTexture(f, "Texture::t0", "Video::zero");
        WriteZev5TestTexture(f, "Texture::t1", "Video::one");
        f.FieldWriteBegin("GeometryLayer");
        f.FieldWriteBlockBegin();
        f.FieldWriteBegin("LayerTextureInfo");
        f.FieldWriteBlockBegin();
        // The tests expect mode 6 to come back as the mapping ByPolygon, with one texture id for
        // each triangle.
        f.FieldWriteNamedInt("TextureMode", 6);
        WriteZev5TestInts(f, "TextureId", ids);
        // The default argument is an empty std::function, and calling that would throw, so it is
        // tested first. The callback writes into the still open LayerTextureInfo block and must
        // close whatever it opens itself.
        if (uvFields)
            uvFields(f);
        f.FieldWriteBlockEnd();
        f.FieldWriteEnd();
        f.FieldWriteBlockEnd();
        f.FieldWriteEnd();
    });
}

// Goes through the mesh's layers and returns the first diffuse texture element, whichever layer
// holds it. A node without a mesh, or a mesh without such an element, gives null, so callers
// assert on the result. The node itself must exist, because the result of FindChild is used at
// once.
ZevLayerElementTexture* Zev5TestTextures(ZevScene* scene, const char* node)
{
    ZevMesh* mesh = scene->GetRootNode()->FindChild(node)->GetMesh();
    for (int l = 0; mesh && l < mesh->GetLayerCount(); ++l)
        if (ZevLayerElementTexture* element = mesh->GetLayer(l)->GetTextures(ZevLayerElement::TextureDiffuse))
            return element;
    return nullptr;
}

// Copies the index array into a vector, so a test can compare length and order in one step and a
// failure prints both lists.
std::vector<int> Zev5TestIndices(ZevLayerElementTexture& element)
{
    std::vector<int> indices;
    for (int i = 0; i < element.GetIndexArray().GetCount(); ++i)
        indices.push_back(element.GetIndexArray().GetAt(i));
    return indices;
}

TEST_P(Zev5TexturesTest, PerPolygonIdsBuildTheDirectArrayInOrderOfFirstUse)
{
    // Id 1 is met first, so t1 takes slot 0 of the direct array and t0 takes slot 1. The ids 1 0 1
    // then become the indices 0 1 0.
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) { WriteZev5TestTexturedModel(file, "Box", {1, 0, 1}); }));
    ZevLayerElementTexture* element = Zev5TestTextures(scene, "Box");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->GetMappingMode(), ZevLayerElement::ByPolygon);
    ASSERT_EQ(element->GetDirectArray().GetCount(), 2);
    EXPECT_STREQ(static_cast<ZevFileTexture*>(element->GetDirectArray().GetAt(0))->GetName(), "t1");
    EXPECT_STREQ(static_cast<ZevFileTexture*>(element->GetDirectArray().GetAt(1))->GetName(), "t0");
    EXPECT_EQ(Zev5TestIndices(*element), (std::vector<int>{0, 1, 0}));
    // "Cropping" 1, 2, 3, 4 is the record (4, 2, 3, 1).
    const auto* texture = static_cast<ZevFileTexture*>(element->GetDirectArray().GetAt(0));
    // The checks follow the order of the record, not of the getters' names. File value 1 comes
    // back from GetCroppingFourth, 2 from GetCroppingThird, 3 from GetCroppingSecond and 4 from
    // GetCroppingFirst.
    EXPECT_EQ(texture->GetCroppingFirst(), 4);
    EXPECT_EQ(texture->GetCroppingThird(), 2);
    EXPECT_EQ(texture->GetCroppingSecond(), 3);
    EXPECT_EQ(texture->GetCroppingFourth(), 1);
}

TEST_P(Zev5TexturesTest, IdsOutsideTheTextureListSelectNone)
{
    // The list has two textures, so only ids 0 and 1 are valid. Id 5 is past the end and -1 is
    // below it, and both become index -1. Id 1 is the first valid one and gets slot 0; t0 is not
    // used by any polygon and stays out of the direct array, hence the count of 1.
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) { WriteZev5TestTexturedModel(file, "Box", {5, -1, 1}); }));
    ZevLayerElementTexture* element = Zev5TestTextures(scene, "Box");
    ASSERT_NE(element, nullptr);
    ASSERT_EQ(element->GetDirectArray().GetCount(), 1);
    EXPECT_EQ(Zev5TestIndices(*element), (std::vector<int>{-1, -1, 0}));
}

TEST_P(Zev5TexturesTest, LayerUVsFollowTheirModeAndClampIdsPastTheUVsRead)
{
    // Three triangles: nine polygon vertices. "UVCount" asks for more pairs
    // than the field holds; ids 5 and -2 lie outside the two pairs read.
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) {
        WriteZev5TestTexturedModel(file, "Box", {0, 0, 0}, [](ZevStreamFieldFile& f) {
            // The test expects mode 8 to give the mapping ByPolygonVertex with the reference mode
            // IndexToDirect.
            f.FieldWriteNamedInt("UVMode", 8);
            f.FieldWriteNamedInt("UVCount", 40);
            WriteZev5TestDoubles(f, "UV", {0.25, 0.5, 0.75, 1.0});
            // Eleven ids for nine polygon vertices: the last two are surplus and must not reach
            // the index array.
            WriteZev5TestInts(f, "UVId", {0, 1, 1, 0, 5, 1, -2, 0, 1, 1, 1});
        });
    }));
    ZevMesh* mesh = scene->GetRootNode()->FindChild("Box")->GetMesh();
    ZevLayerElementUV* uvs = nullptr;
    for (int l = 0; l < mesh->GetLayerCount() && !uvs; ++l)
        uvs = mesh->GetLayer(l)->GetUVs(ZevLayerElement::TextureDiffuse);
    ASSERT_NE(uvs, nullptr);
    EXPECT_EQ(uvs->GetMappingMode(), ZevLayerElement::ByPolygonVertex);
    EXPECT_EQ(uvs->GetReferenceMode(), ZevLayerElement::IndexToDirect);
    ASSERT_EQ(uvs->GetDirectArray().GetCount(), 2);
    EXPECT_EQ(uvs->GetDirectArray().GetAt(1)[0], 0.75);
    std::vector<int> ids;
    for (int i = 0; i < uvs->GetIndexArray().GetCount(); ++i)
        ids.push_back(uvs->GetIndexArray().GetAt(i));
    // The first nine ids are 0 1 1 0 5 1 -2 0 1. Only 5 and -2 change, both to 0. Unlike a bad
    // texture id, which becomes -1, a bad UV id still points at an existing pair.
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 1, 0, 0, 1, 0, 0, 1})) << "one id per polygon vertex, bad ones 0";
}

TEST_P(Zev5TexturesTest, AnUnknownUVModeLeavesTheUVsUnmapped)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) {
        WriteZev5TestTexturedModel(file, "Box", {0, 0, 0}, [](ZevStreamFieldFile& f) {
            // Mode 5 is the unknown one here. Count and values are valid, so the mode alone is the
            // reason that no UVs arrive.
            f.FieldWriteNamedInt("UVMode", 5);
            f.FieldWriteNamedInt("UVCount", 1);
            WriteZev5TestDoubles(f, "UV", {0.25, 0.5});
        });
    }));
    ZevMesh* mesh = scene->GetRootNode()->FindChild("Box")->GetMesh();
    ZevLayerElementUV* uvs = nullptr;
    for (int l = 0; l < mesh->GetLayerCount() && !uvs; ++l)
        uvs = mesh->GetLayer(l)->GetUVs(ZevLayerElement::TextureDiffuse);
    // The element is still made for an unknown mode. It is only left without a mapping and with an
    // empty direct array, even though the file holds one pair.
    ASSERT_NE(uvs, nullptr);
    EXPECT_EQ(uvs->GetMappingMode(), ZevLayerElement::None);
    EXPECT_EQ(uvs->GetDirectArray().GetCount(), 0);
}

TEST_P(Zev5TexturesTest, EqualTexturesMergeIntoTheFirstAndElementsFollow)
{
    // Three models whose textures are alike: one texture stays.
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) {
        for (const char* name : {"A", "B", "C"})
            WriteZev5TestModel(file, name, [](ZevStreamFieldFile& f) {
                WriteZev5TestDoubles(f, "Vertices", {0, 0, 0, 1, 0, 0, 1, 1, 0});
                WriteZev5TestInts(f, "PolygonVertexIndex", {0, 1, -3});
                // These models have no GeometryLayer, yet each mesh is expected to get a texture
                // element with its one texture.
                WriteZev5TestTexture(f, "Texture::same", "Video::clip");
            });
    }));
    ASSERT_EQ(scene->GetTextureCount(), 1);
    ZevTexture* kept = scene->GetTexture(0);
    for (const char* name : {"A", "B", "C"}) {
        ZevLayerElementTexture* element = Zev5TestTextures(scene, name);
        ASSERT_NE(element, nullptr) << name;
        ASSERT_EQ(element->GetDirectArray().GetCount(), 1);
        // Compares pointers, not names: each element must have been moved over to the texture that
        // was kept. An element still holding its own merged copy would fail here.
        EXPECT_EQ(element->GetDirectArray().GetAt(0), kept) << name;
    }
}

TEST_P(Zev5TexturesTest, EqualMaterialsMergeAndDifferentOnesStay)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) {
        for (const char* name : {"A", "B", "C"})
            WriteZev5TestModel(file, name, [name](ZevStreamFieldFile& f) {
                WriteZev5TestDoubles(f, "Vertices", {0, 0, 0, 1, 0, 0, 1, 1, 0});
                WriteZev5TestInts(f, "PolygonVertexIndex", {0, 1, -3});
                f.FieldWriteBegin("Material");
                f.FieldWriteString("Material::m");
                f.FieldWriteBlockBegin();
                // C has the same name as A and B but another colour, so an equal name alone must
                // not lead to a merge. The std::string is needed because == on two char pointers
                // would compare addresses.
                if (std::string(name) == "C")
                    WriteZev5TestDoubles(f, "Diffuse", {0, 1, 0});
                else
                    WriteZev5TestDoubles(f, "Diffuse", {1, 0, 0});
                f.FieldWriteBlockEnd();
                f.FieldWriteEnd();
            });
    }));
    // Three materials are written. A and B fall together and C stays, which leaves two.
    ASSERT_EQ(scene->GetMaterialCount(), 2);
    auto materialOf = [this](const char* name) {
        ZevLayerElementMaterial* element = scene->GetRootNode()->FindChild(name)->GetMesh()->GetLayer(0)->GetMaterials();
        return element->GetDirectArray().GetAt(0);
    };
    EXPECT_EQ(materialOf("A"), materialOf("B"));
    EXPECT_NE(materialOf("A"), materialOf("C"));
}

TEST_P(Zev5TexturesTest, OnlyTheDefinedObjectTypesAreRead)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& top) {
        // The list of types names only Model, while the objects that follow start with a Material.
        // That object must be passed over without losing the Model behind it.
        WriteZev5TestObjects(top, {"Model", "Model"}, [](ZevStreamFieldFile& file) {
            for (const char* type : {"Material", "Model"}) {
                file.FieldWriteBegin(type);
                file.FieldWriteString(type == std::string("Model") ? "Model::Only" : "Material::Skipped");
                file.FieldWriteString("");
                file.FieldWriteBlockBegin();
                file.FieldWriteNamedString("Type", "Null");
                file.FieldWriteBlockEnd();
                file.FieldWriteEnd();
            }
        });
    }));
    EXPECT_EQ(scene->GetMaterialCount(), 0);
    // Listed twice, read once.
    int named = 0;
    // Each comparison adds 0 or 1, so the sum is the number of nodes with that name. A second pass
    // over the objects for the repeated type would make it 2.
    for (int i = 0; i < scene->GetNodeCount(); ++i)
        named += std::string(scene->GetNode(i)->GetName()) == "Only";
    EXPECT_EQ(named, 1);
}

// Bool() runs each test twice, with the parameter false and then true.
INSTANTIATE_TEST_SUITE_P(BinaryAndAscii, Zev5TexturesTest, ::testing::Bool());

} // namespace
