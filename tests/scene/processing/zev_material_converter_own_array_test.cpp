// A material element whose own array is in another order than the node's
// materials (as a ZEV 5 read leaves it): both directions of the converter
// read each polygon's material through that array, so every polygon keeps
// its material and shows its textures.

#include "material_converter_test_world.h"

#include "scene/geometry/zev_polygon_materials.h"
#include "tests/scene/geometry/material_square.h"

#include <utility>

namespace {

using LE = ZevLayerElement;

// The name of each polygon's material and the texture on the diffuse
// channel it shows: its material's in the connected form, its texture
// element's in the layered form.
using Shown = std::vector<std::pair<std::string, ZevTexture*>>;

Shown ShownPolygons(ZevMesh& mesh, ZevNode& node)
{
    const ZevPolygonMaterials materials(mesh.GetLayer(0)->GetMaterials(), node);
    ZevLayerElementTexture* diffuse = mesh.GetLayer(0)->GetTextures(LE::TextureDiffuse);
    Shown shown;
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        const int number = materials.OfPolygon(mesh, p);
        ZevSurfaceMaterial* material = number >= 0 ? node.GetMaterial(number) : nullptr;
        ZevTexture* texture = nullptr;
        if (diffuse) {
            const int entry = diffuse->GetMappingMode() == LE::AllSame ? 0 : p;
            const int index = diffuse->GetIndexArray().GetAt(entry);
            texture = index >= 0 ? ZevTexture::Cast(static_cast<ZevObject*>(diffuse->GetDirectArray().GetAt(index)))
                                 : nullptr;
        } else if (material) {
            texture = ZevTexture::Cast(material->FindProperty("DiffuseColor").GetSrcObject(0));
        }
        shown.emplace_back(material ? material->GetName() : "", texture);
    }
    return shown;
}

struct OwnArrayCase {
    const char* what;
    LE::EMappingMode mapping;
    // Into the element's own array {plaster, paint}; the node holds paint
    // then plaster.
    std::vector<int> indices;
    // The materials of the three polygons.
    std::vector<std::string> expected;
};

const OwnArrayCase kCases[] = {
    {"by polygon", LE::ByPolygon, {0, 1, 0}, {"plaster", "paint", "plaster"}},
    {"one for all", LE::AllSame, {1}, {"paint", "paint", "paint"}},
};

class MaterialConverterOwnArrayTest : public MaterialConverterTest {
protected:
    void MakeScene(const OwnArrayCase& c)
    {
        mesh = MeshNode("box", 3, &node);
        paint = Phong("paint");
        plaster = Phong("plaster");
        node->AddMaterial(paint);
        node->AddMaterial(plaster);
        ZevLayerElementMaterial* element = Materials(mesh, c.mapping, {});
        for (const int index : c.indices)
            element->GetIndexArray().Add(index);
        // Filled unowned, so the node keeps its order.
        element->SetOwner(nullptr, 0);
        element->GetDirectArray().Add(static_cast<void*>(plaster));
        element->GetDirectArray().Add(static_cast<void*>(paint));
        element->SetOwner(mesh, 0);
        wood = Texture("wood");
        stone = Texture("stone");
    }
    // Wood goes with paint, stone with plaster.
    Shown Expected(const OwnArrayCase& c) const
    {
        Shown expected;
        for (const std::string& material : c.expected)
            expected.emplace_back(material, material == "paint" ? wood : stone);
        return expected;
    }

    ZevNode* node = nullptr;
    ZevMesh* mesh = nullptr;
    ZevSurfaceMaterial* paint = nullptr;
    ZevSurfaceMaterial* plaster = nullptr;
    ZevTexture* wood = nullptr;
    ZevTexture* stone = nullptr;
};

TEST_F(MaterialConverterOwnArrayTest, LayeredTexturesGoOntoTheMaterialTheOwnArrayNames)
{
    for (const OwnArrayCase& c : kCases) {
        SCOPED_TRACE(c.what);
        MakeScene(c);
        ZevLayerElementTexture* diffuse = Textures(mesh, 0, LE::TextureDiffuse, LE::ByPolygon, {wood, stone}, {});
        for (const std::string& material : c.expected)
            diffuse->GetIndexArray().Add(material == "paint" ? 0 : 1);

        {
            ZevMaterialConverter converter(manager);
            ASSERT_TRUE(converter.ConnectTexturesToMaterials(scene));
        }

        EXPECT_EQ(ShownPolygons(*mesh, *node), Expected(c));
        TearDown();
        SetUp();
    }
}

TEST_F(MaterialConverterOwnArrayTest, EachPolygonTakesTheTexturesOfTheMaterialTheOwnArrayNames)
{
    for (const OwnArrayCase& c : kCases) {
        SCOPED_TRACE(c.what);
        MakeScene(c);
        paint->FindProperty("DiffuseColor").ConnectSrcObject(wood);
        plaster->FindProperty("DiffuseColor").ConnectSrcObject(stone);

        {
            ZevMaterialConverter converter(manager);
            ASSERT_TRUE(converter.AssignTexturesToLayerElements(scene));
        }

        EXPECT_EQ(ShownPolygons(*mesh, *node), Expected(c));
        EXPECT_EQ(MaterialNames(*node), (std::vector<std::string>{"paint", "plaster"}));
        TearDown();
        SetUp();
    }
}

// The checks read the entries through the own array too: one past it names
// no material, and the node stays as it was.
TEST_F(MaterialConverterOwnArrayTest, AnIndexPastTheOwnArrayFailsTheChecks)
{
    mesh = MeshNode("box", 1, &node);
    paint = Phong("paint");
    plaster = Phong("plaster");
    node->AddMaterial(paint);
    node->AddMaterial(plaster);
    ZevLayerElementMaterial* element = Materials(mesh, LE::AllSame, {1});
    element->SetOwner(nullptr, 0);
    element->GetDirectArray().Add(static_cast<void*>(plaster));
    element->SetOwner(mesh, 0);
    Textures(mesh, 0, LE::TextureDiffuse, LE::AllSame, {Texture("wood")}, {0});

    ZevMaterialConverter converter(manager);
    EXPECT_FALSE(converter.ConnectTexturesToMaterials(scene));
    EXPECT_TRUE(HasTextureElement(mesh));
    EXPECT_EQ(Indices(element), std::vector<int>{1});
    EXPECT_EQ(MaterialNames(*node), (std::vector<std::string>{"paint", "plaster"}));
}

} // namespace
