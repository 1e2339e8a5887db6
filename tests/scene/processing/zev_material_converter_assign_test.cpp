// Connected to layered: material channel textures become texture elements
// (layered textures one element per input, in layers of their own), the
// diffuse UV sets follow the textures naming them, and a scene converted
// both ways shows the same textures per polygon.

#include "material_converter_test_world.h"

using MaterialConverterAssignTest = MaterialConverterTest;

// Input k of the layered texture must land on layer k with its own blend mode. The material on the
// channel is then left without a texture, because the layers carry it.
TEST_F(MaterialConverterAssignTest, ALayeredTextureSplitsIntoOneAllSameLayerPerInput)
{
    ZevNode* node = nullptr;
    ZevSurfaceMaterial* paint = nullptr;
    ZevMesh* mesh = PaintedMesh(2, LE::AllSame, {0}, &node, &paint);
    ZevTexture* a = Texture("A");
    ZevTexture* b = Texture("B");
    ZevLayeredTexture* layered = ZevLayeredTexture::Create(scene, "mix");
    layered->GetRootProperty().ConnectSrcObject(a);
    layered->GetRootProperty().ConnectSrcObject(b);
    // The two inputs get different modes so that a swapped or shared mode shows in the loop below.
    ASSERT_TRUE(layered->SetTextureBlendMode(0, 1));
    ASSERT_TRUE(layered->SetTextureBlendMode(1, 4));
    paint->FindProperty("DiffuseColor").ConnectSrcObject(layered);

    ZevMaterialConverter converter(manager);
    EXPECT_TRUE(converter.AssignTexturesToLayerElements(scene));

    ASSERT_EQ(mesh->GetLayerCount(), 2);
    const ZevTexture* expected[2] = {a, b};
    const int blendModes[2] = {1, 4};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        ZevLayerElementTexture* element = mesh->GetLayer(k)->GetTextures(LE::TextureDiffuse);
        ASSERT_NE(element, nullptr);
        // One material covers the whole mesh, so each element needs just a single entry: index 0
        // into a direct array holding one texture.
        EXPECT_EQ(element->GetMappingMode(), LE::AllSame);
        EXPECT_EQ(element->GetReferenceMode(), LE::IndexToDirect);
        EXPECT_EQ(element->GetBlendMode(), blendModes[k]);
        EXPECT_EQ(Stored(element), std::vector<void*>{const_cast<ZevTexture*>(expected[k])});
        EXPECT_EQ(Indices(element), std::vector<int>{0});
    }
    EXPECT_EQ(ChannelTexture(paint, "DiffuseColor"), nullptr) << "the material keeps no texture";
    // In the layered form the material element holds the material itself again, whereas in the
    // connected form its direct array is empty and the indices refer to the node's list.
    EXPECT_EQ(Stored(mesh->GetLayer(0)->GetMaterials()), std::vector<void*>{paint});
}

TEST_F(MaterialConverterAssignTest, TexturesPerPolygonSurviveARoundTrip)
{
    ZevNode* node = nullptr;
    ZevMesh* mesh = MeshNode("box", 3, &node);
    for (const char* name : {"paint", "plaster", "bare"})
        node->AddMaterial(Phong(name));
    Materials(mesh, LE::ByPolygon, {0, 1, 2});
    ZevTexture* wood = Texture("wood");
    ZevTexture* stone = Texture("stone");
    ZevTexture* bumps = Texture("bumps");
    // The third polygon has index -1, no diffuse texture, but still shows the bump texture. The
    // two channels thus differ in which polygons they cover.
    Textures(mesh, 0, LE::TextureDiffuse, LE::ByPolygon, {wood, stone}, {0, 1, -1});
    Textures(mesh, 0, LE::TextureBump, LE::ByPolygon, {bumps}, {0, 0, 0});
    ZevLayerElementUV* uvs = UVs(mesh, 0, LE::TextureDiffuse, "map");

    ZevMaterialConverter converter(manager);
    // The order matters: this call moves the textures from the layers to the material channels,
    // where the call after it picks them up.
    ASSERT_TRUE(converter.ConnectTexturesToMaterials(scene));
    // Each polygon has its own material, so there are three combinations: paint with wood, plaster
    // with stone and bare with neither, each with bumps.
    EXPECT_EQ(node->GetMaterialCount(), 3);
    ASSERT_TRUE(converter.AssignTexturesToLayerElements(scene));

    ZevLayerElementTexture* diffuse = mesh->GetLayer(0)->GetTextures(LE::TextureDiffuse);
    ZevLayerElementTexture* bump = mesh->GetLayer(0)->GetTextures(LE::TextureBump);
    ASSERT_NE(diffuse, nullptr);
    ASSERT_NE(bump, nullptr);
    std::vector<void*> shown;
    // Indices are resolved to textures before comparing, since the order of the direct array may
    // change on the way. Only what each polygon shows has to survive; -1 stands for no texture.
    for (int index : Indices(diffuse))
        shown.push_back(index < 0 ? nullptr : Stored(diffuse)[index]);
    EXPECT_EQ(shown, (std::vector<void*>{wood, stone, nullptr}));
    for (int index : Indices(bump))
        EXPECT_EQ(Stored(bump)[index], bumps);
    EXPECT_EQ(mesh->GetLayer(0)->GetUVs(LE::TextureDiffuse), uvs) << "the UV set follows the texture naming it";
    // The bump texture names it too: a copy.
    const ZevLayerElementUV* bumpUVs = mesh->GetLayer(0)->GetUVs(LE::TextureBump);
    ASSERT_NE(bumpUVs, nullptr);
    // One UV element cannot serve both channels here: the diffuse channel gets the original object
    // back, the bump channel another object with the same name.
    EXPECT_NE(bumpUVs, uvs);
    EXPECT_STREQ(bumpUVs->GetName().Buffer(), "map");
}

TEST_F(MaterialConverterAssignTest, ANodeFailingTheChecksKeepsItsTexturesOnItsMaterials)
{
    ZevNode* bad = nullptr;
    ZevMesh* badMesh = MeshNode("bad", 1, &bad);
    ZevSurfaceMaterial* paint = Phong("paint");
    bad->AddMaterial(paint);
    // The node has one material, so 0 is its only valid slot and index 3 fails the checks.
    Materials(badMesh, LE::AllSame, {3});
    ZevTexture* wood = Texture("wood");
    paint->FindProperty("DiffuseColor").ConnectSrcObject(wood);

    ZevNode* good = nullptr;
    ZevMesh* goodMesh = MeshNode("good", 1, &good);
    ZevSurfaceMaterial* plaster = Phong("plaster");
    good->AddMaterial(plaster);
    Materials(goodMesh, LE::AllSame, {0});
    // The same texture sits on both materials. Converting the good node must disconnect it from
    // plaster only and leave paint's connection alone.
    plaster->FindProperty("DiffuseColor").ConnectSrcObject(wood);

    ZevMaterialConverter converter(manager);
    // False means that at least one node was refused, not that nothing was done: the good node is
    // converted in the same call.
    EXPECT_FALSE(converter.AssignTexturesToLayerElements(scene));
    EXPECT_FALSE(HasTextureElement(badMesh));
    EXPECT_EQ(ChannelTexture(paint, "DiffuseColor"), wood);
    ZevLayerElementTexture* element = goodMesh->GetLayer(0)->GetTextures(LE::TextureDiffuse);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(Stored(element), std::vector<void*>{wood});
    EXPECT_EQ(ChannelTexture(plaster, "DiffuseColor"), nullptr);
}

// Materials met again on later polygons, not next to each other: every
// polygon of a material gets that material's textures, and the material
// index array is left unlocked.
TEST_F(MaterialConverterAssignTest, EachPolygonOfAMaterialGetsItsTextures)
{
    ZevNode* node = nullptr;
    ZevMesh* mesh = MeshNode("box", 6, &node);
    for (const char* name : {"paint", "plaster"})
        node->AddMaterial(Phong(name));
    ZevLayerElementMaterial* materials = Materials(mesh, LE::ByPolygon, {0, 1, 0, -1, 1, 0});
    ZevTexture* wood = Texture("wood");
    ZevTexture* stone = Texture("stone");
    // Texture indices run in step with the material indices, so paint goes with wood and stays
    // slot 0, plaster with stone as slot 1. Polygon 3 has neither. Six polygons thus need only two
    // combinations, and polygons 2, 4 and 5 must find the ones made earlier.
    Textures(mesh, 0, LE::TextureDiffuse, LE::ByPolygon, {wood, stone}, {0, 1, 0, -1, 1, 0});

    ZevMaterialConverter converter(manager);
    ASSERT_TRUE(converter.ConnectTexturesToMaterials(scene));
    ASSERT_TRUE(converter.AssignTexturesToLayerElements(scene));

    ZevLayerElementTexture* diffuse = mesh->GetLayer(0)->GetTextures(LE::TextureDiffuse);
    ASSERT_NE(diffuse, nullptr);
    std::vector<void*> shown;
    for (int index : Indices(diffuse))
        shown.push_back(index < 0 ? nullptr : Stored(diffuse)[index]);
    EXPECT_EQ(shown, (std::vector<void*>{wood, stone, wood, nullptr, stone, wood}));
    // One texture per material needs no stacking, so no layer is added.
    EXPECT_EQ(mesh->GetLayerCount(), 1);
    // A reader count above zero would mean that a read lock taken during conversion was not given
    // back.
    EXPECT_EQ(materials->GetIndexArray().GetReaderCount(), 0);
    EXPECT_EQ(Indices(materials), (std::vector<int>{0, 1, 0, -1, 1, 0}));
}
