// One polygon element per material that polygons use: a material no polygon
// uses gets none, polygons naming no material are still written, and what
// is written reads back with every material bound.

#include "collada_writer_test_support.h"

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The polygon elements of a written geometry: name, material and count.
struct ColladaWrittenGroup {
    std::string element;
    std::string material;
    // The count is kept as the attribute's text, so expected values are strings such as "2".
    std::string count;
    // Memberwise equality lets whole lists be compared at once. The order of the groups counts in
    // such a comparison.
    bool operator==(const ColladaWrittenGroup&) const = default;
};

// GoogleTest prints the groups with this when a comparison fails. It has to stay in the namespace
// of the struct to be found.
std::ostream& operator<<(std::ostream& out, const ColladaWrittenGroup& group)
{
    return out << "<" << group.element << " material=\"" << group.material << "\" count=\"" << group.count << "\">";
}

// Tests build a scene with TwoMaterialSquare or MeshNode, export it and look at the document
// through WrittenGroups. ReadBack then puts a new scene in the place of the written one, and
// MaterialsByPolygon matches its polygons to those first written.
class ColladaWriterPolygonGroups : public ColladaWriterTest {
protected:
    // A square of two triangles with UVs by corner and the materials red
    // and blue; the material element's mapping and indices as given. With
    // a texture element (as files read from ZEV hold), the scene's
    // preparation for writing renumbers the material indices after the
    // element's own array, in the order of first use.
    ZevMesh* TwoMaterialSquare(ZevLayerElement::EMappingMode mapping, const std::vector<int>& indices,
                               bool textureElement)
    {
        // The two zeros give the mesh a material element with one index per polygon. It is fetched
        // below and filled again with the caller's mapping and indices.
        ZevMesh* mesh = MeshNode("square", {3, 3}, {0, 0});
        ZevNode* node = mesh->GetNode();
        // Red is added first and blue second, so in the callers' lists 0 means red and 1 means
        // blue.
        node->AddMaterial(ZevSurfacePhong::Create(scene, "red"));
        node->AddMaterial(ZevSurfacePhong::Create(scene, "blue"));
        ZevLayerElementMaterial* materials = mesh->GetLayer(0)->GetMaterials();
        materials->SetMappingMode(mapping);
        // Emptied first, since the new indices are appended; otherwise the two zeros would stay in
        // front of them.
        materials->GetIndexArray().SetCount(0);
        for (int index : indices)
            materials->GetIndexArray().Add(index);
        ZevLayerElementUV* uvs = mesh->CreateElementUV("map");
        uvs->SetMappingMode(ZevLayerElement::ByPolygonVertex);
        uvs->SetReferenceMode(ZevLayerElement::IndexToDirect);
        // Two triangles have six corners, and corner i points at its own entry i, from (0, 1) down
        // to (0.5, 0.5). With no two entries alike, a UV index count of 6 can be expected after
        // reading back.
        for (int corner = 0; corner < 6; ++corner) {
            uvs->GetDirectArray().Add(ZevVector2(corner * 0.1, 1.0 - corner * 0.1));
            uvs->GetIndexArray().Add(corner);
        }
        // The element is left without textures or indices. Its presence alone matters to the
        // preparation described above; a test that needs a real texture fetches the element and
        // fills it.
        if (textureElement) {
            ZevLayerElementTexture* textures = ZevLayerElementTexture::Create(mesh, "");
            textures->SetMappingMode(ZevLayerElement::AllSame);
            mesh->GetLayer(0)->SetTextures(ZevLayerElement::TextureDiffuse, textures);
        }
        return mesh;
    }

    // The material name of each polygon read back, by the polygon it was
    // written from (each lies at a height of its own).
    static std::vector<std::string> MaterialsByPolygon(ZevMesh* mesh)
    {
        // Names start out empty, and a polygon without a material keeps the empty name. If the
        // mesh has no material element, the loop ends at once and the whole list stays empty.
        std::vector<std::string> names(static_cast<size_t>(mesh->GetPolygonCount()));
        ZevLayerElementMaterial* materials = mesh->GetLayer(0)->GetMaterials();
        ZevNode* node = mesh->GetNode();
        for (int p = 0; p < mesh->GetPolygonCount() && materials; ++p) {
            // Polygons are written grouped by material, so their order may change. The height of
            // the first corner is the number the polygon had before: if it reads 1, the name goes
            // to place 1 wherever the polygon now stands.
            const int written = static_cast<int>(mesh->GetControlPointAt(mesh->GetPolygonVertex(p, 0))[2]);
            // A mapping of one material for the whole mesh has a single index at place 0; by
            // polygon there is one per polygon.
            const int index = materials->GetIndexArray().GetAt(
                materials->GetMappingMode() == ZevLayerElement::AllSame ? 0 : p);
            ZevSurfaceMaterial* material = node->GetMaterial(index);
            // The height comes from the file, so it is checked before it is used as an index into
            // the list.
            if (written >= 0 && written < mesh->GetPolygonCount() && material)
                names[static_cast<size_t>(written)] = material->GetName();
        }
        return names;
    }

    std::vector<ColladaWrittenGroup> WrittenGroups(const char* geometryId) const
    {
        std::vector<ColladaWrittenGroup> groups;
        xmlNode* mesh = ColladaSupport::FindChildElement(Find("library_geometries", geometryId), "mesh");
        // Only direct children of the mesh element are looked at, in document order. If the mesh
        // element is missing, the result is an empty list.
        for (xmlNode* child = mesh ? mesh->children : nullptr; child; child = child->next) {
            // Text nodes between the elements get an empty name and so match none of the three
            // element kinds.
            const std::string name = child->type == XML_ELEMENT_NODE ? reinterpret_cast<const char*>(child->name) : "";
            if (name == "triangles" || name == "polylist" || name == "polygons") {
                groups.push_back({name, ColladaSupport::GetAttribute(child, "material").Buffer(),
                                  ColladaSupport::GetAttribute(child, "count").Buffer()});
            }
        }
        return groups;
    }

    // Reads the written file into a new scene; the mesh of "square".
    ZevMesh* ReadBack()
    {
        // From here on the fixture's scene is the one read back. A test that goes on to write
        // again must first create and fill a new scene.
        scene = ZevScene::Create(manager, "read back");
        // A new notification object drops the writer's messages, so that Messages() afterwards
        // tells about the reading alone.
        ZevUserNotification::Destroy(manager);
        notification = ZevUserNotification::Create(manager, "", "");
        if (!ReadFile(outPath))
            return nullptr;
        ZevNode* node = FindNode("square");
        return node ? node->GetMesh() : nullptr;
    }
};

// Four cases run with and without a texture element, and both as triangles and as polygon lists,
// which makes 16 exports and reads. An unused material must have no group, yet still be on the
// node after reading.
TEST_F(ColladaWriterPolygonGroups, AMaterialNoPolygonUsesGetsNoPolygonElement)
{
    struct Case {
        const char* what;
        ZevLayerElement::EMappingMode mapping;
        std::vector<int> indices;
        // The groups written (material and count) and each polygon's
        // material read back.
        std::vector<std::pair<std::string, std::string>> groups;
        std::vector<std::string> read;
    };
    // Groups follow the node's material order, not the order of first use: indices {1, 0} give red
    // before blue. The names read back are by polygon, so the same case expects blue, then red.
    const Case cases[] = {
        {"one material for all, red", ZevLayerElement::AllSame, {0}, {{"red", "2"}}, {"red", "red"}},
        {"one material for all, blue", ZevLayerElement::AllSame, {1}, {{"blue", "2"}}, {"blue", "blue"}},
        {"by polygon, both blue", ZevLayerElement::ByPolygon, {1, 1}, {{"blue", "2"}}, {"blue", "blue"}},
        {"by polygon, blue then red", ZevLayerElement::ByPolygon, {1, 0}, {{"red", "1"}, {"blue", "1"}},
         {"blue", "red"}},
    };
    for (const Case& c : cases) {
        for (const bool textureElement : {false, true}) {
        for (const bool triangulate : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (textureElement ? ", with a texture element" : "") +
                         (triangulate ? ", triangulated" : ", as polygon lists"));
            // The previous round left the scene that was read back in place, so each round starts
            // with a new one.
            scene = ZevScene::Create(manager, "written");
            TwoMaterialSquare(c.mapping, c.indices, textureElement);
            SetOptions(triangulate, true);
            ASSERT_NE(Export(), nullptr);
            ASSERT_TRUE(writeResult);
            std::vector<ColladaWrittenGroup> expected;
            for (const auto& [material, count] : c.groups)
                expected.push_back({triangulate ? "triangles" : "polylist", material, count});
            EXPECT_EQ(WrittenGroups("square-lib"), expected);

            ZevMesh* mesh = ReadBack();
            ASSERT_NE(mesh, nullptr) << status.GetErrorText();
            // Besides errors, no message may mention a geometry, so a warning about the polygon
            // groups fails the test too.
            for (const std::string& message : Messages()) {
                EXPECT_EQ(message.find("ERROR"), std::string::npos) << message;
                EXPECT_EQ(message.find("geometry"), std::string::npos) << message;
            }
            EXPECT_EQ(mesh->GetPolygonCount(), 2);
            ZevNode* node = mesh->GetNode();
            // Both materials must be there in their old order, even in the cases where no polygon
            // uses one of them.
            ASSERT_EQ(node->GetMaterialCount(), 2);
            EXPECT_STREQ(node->GetMaterial(0)->GetName(), "red");
            EXPECT_STREQ(node->GetMaterial(1)->GetName(), "blue");
            EXPECT_EQ(MaterialsByPolygon(mesh), c.read);
            ASSERT_NE(mesh->GetLayer(0)->GetUVs(), nullptr);
            // Three corners for each of the two triangles, even when they were written in two
            // separate groups.
            EXPECT_EQ(mesh->GetLayer(0)->GetUVs()->GetIndexArray().GetCount(), 6);
        }
        }
    }
}

// The texture is given by the mesh's texture element rather than by a material property. The
// writer has to work out from the polygons which material's effect should show it, and leave the
// other effect without it.
TEST_F(ColladaWriterPolygonGroups, ATextureGoesToTheMaterialOfItsPolygons)
{
    using LE = ZevLayerElement;
    struct Case {
        const char* what;
        LE::EMappingMode mapping;
        std::vector<int> indices;
        LE::EMappingMode textureMapping;
        std::vector<int> textureIndices;
        // The material whose effect shows the texture, and the one whose
        // does not.
        const char* textured;
        const char* plain;
    };
    // Texture index 0 means the stone texture and -1 none. In the last case polygon 0 is blue with
    // -1 and polygon 1 is red with 0, so the red effect gets the texture and the blue one stays
    // plain.
    const Case cases[] = {
        {"one material for all, blue", LE::AllSame, {1}, LE::AllSame, {0}, "blue", "red"},
        {"blue then red, one texture for all: the first polygon's", LE::ByPolygon, {1, 0}, LE::AllSame, {0}, "blue",
         "red"},
        {"blue then red, the texture on the first", LE::ByPolygon, {1, 0}, LE::ByPolygon, {0, -1}, "blue", "red"},
        {"blue then red, the texture on the second", LE::ByPolygon, {1, 0}, LE::ByPolygon, {-1, 0}, "red", "blue"},
    };
    // The texture element among the effect's diffuse channel.
    auto diffuseTexture = [this](const std::string& material) {
        xmlNode* element = Find("library_effects", (material + "-fx").c_str());
        // Goes down one level per name and stays null once a level is missing. The "phong" step
        // fits the materials of TwoMaterialSquare, which are created as ZevSurfacePhong.
        for (const char* child : {"profile_COMMON", "technique", "phong", "diffuse", "texture"})
            element = element ? ColladaSupport::FindChildElement(element, child) : nullptr;
        return element;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene = ZevScene::Create(manager, "written");
        ZevMesh* mesh = TwoMaterialSquare(c.mapping, c.indices, true);
        ZevFileTexture* stone = ZevFileTexture::Create(scene, "stone");
        stone->SetFileName("stone.png");
        stone->SetUseMaterial(ZevFileTexture::eModelMaterial);
        // The element is there because TwoMaterialSquare was called with true; it is still empty
        // and gets its mapping, texture and indices here.
        ZevLayerElementTexture* textures = mesh->GetLayer(0)->GetTextures(ZevLayerElement::TextureDiffuse);
        textures->SetMappingMode(c.textureMapping);
        textures->SetReferenceMode(LE::IndexToDirect);
        textures->GetDirectArray().Add(stone);
        for (const int index : c.textureIndices)
            textures->GetIndexArray().Add(index);
        SetOptions(true, true);
        ASSERT_NE(Export(), nullptr);
        ASSERT_TRUE(writeResult);
        xmlNode* texture = diffuseTexture(c.textured);
        // If the texture element is missing, an empty string is compared instead, and the test
        // reports a mismatch.
        EXPECT_EQ(texture ? ColladaSupport::GetAttribute(texture, "texture") : ZevString(), "stone-image");
        EXPECT_EQ(diffuseTexture(c.plain), nullptr);
    }
}

TEST_F(ColladaWriterPolygonGroups, PolygonsNamingNoMaterialAreWrittenWithoutOne)
{
    ZevMesh* mesh = MeshNode("square", {3, 3, 4, 3}, {0, 0, 0, 0});
    // Polygon 0 is blue and polygon 2 red. Index 5 is past the two materials and -1 names none, so
    // polygons 1 and 3 are the ones without a material.
    const int indices[] = {1, 5, 0, -1};
    for (int p = 0; p < 4; ++p)
        mesh->GetLayer(0)->GetMaterials()->GetIndexArray().SetAt(p, indices[p]);
    mesh->GetNode()->AddMaterial(ZevSurfacePhong::Create(scene, "red"));
    mesh->GetNode()->AddMaterial(ZevSurfacePhong::Create(scene, "blue"));
    // Polygon lists keep the quad as one polygon, which the counts below rely on.
    SetOptions(false, true);
    ASSERT_NE(Export(), nullptr);
    // The groups with a material come first in the node's order, then the two polygons without one
    // share a last group whose material is empty. 1 + 1 + 2 accounts for the four polygons made.
    const std::vector<ColladaWrittenGroup> expected = {
        {"polylist", "red", "1"}, {"polylist", "blue", "1"}, {"polylist", "", "2"}};
    EXPECT_EQ(WrittenGroups("square-lib"), expected);
    ZevMesh* read = ReadBack();
    ASSERT_NE(read, nullptr) << status.GetErrorText();
    EXPECT_EQ(read->GetPolygonCount(), 4);
}

// A mesh of points alone must still be written and read as a mesh that keeps its three points,
// without an empty polygon element in between.
TEST_F(ColladaWriterPolygonGroups, AMeshWithoutPolygonsWritesNoPolygonElement)
{
    ZevMesh* mesh = MeshNode("square", {});
    mesh->InitControlPoints(3);
    for (const bool triangulate : {true, false}) {
        SetOptions(triangulate, true);
        ASSERT_NE(Export(), nullptr);
        ASSERT_NE(Find("library_geometries", "square-lib"), nullptr);
        EXPECT_EQ(WrittenGroups("square-lib"), std::vector<ColladaWrittenGroup>());
        ZevMesh* read = ReadBack();
        ASSERT_NE(read, nullptr) << status.GetErrorText();
        EXPECT_EQ(read->GetPolygonCount(), 0);
        EXPECT_EQ(read->GetControlPointsCount(), 3);
        // ReadBack has replaced the scene, so the same mesh is built again for the pass with the
        // other setting.
        scene = ZevScene::Create(manager, "written");
        mesh = MeshNode("square", {});
        mesh->InitControlPoints(3);
    }
}

} // namespace
