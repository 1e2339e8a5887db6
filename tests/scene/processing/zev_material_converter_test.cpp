// Layered to connected: copies of materials per material and textures
// combination, shared across nodes; layered textures for stacked layers;
// UV sets named and moved to the diffuse channel; nodes whose elements
// fail the checks left as they were.

#include "material_converter_test_world.h"

using MaterialConverterConnectTest = MaterialConverterTest;

TEST_F(MaterialConverterConnectTest, AMaterialWithADiffuseTextureBecomesACopyCarryingIt)
{
    ZevNode* node = nullptr;
    ZevSurfaceMaterial* paint = nullptr;
    ZevMesh* mesh = PaintedMesh(1, LE::AllSame, {0}, &node, &paint);
    ZevTexture* wood = Texture("wood");
    Textures(mesh, 0, LE::TextureDiffuse, LE::AllSame, {wood}, {0});

    ZevSurfaceMaterial* copy = OnlyMaterialAfterConnecting(node);
    ASSERT_NE(copy, nullptr);
    // The original may be destroyed by now, so only its address is compared and paint must not be
    // dereferenced.
    EXPECT_NE(copy, paint);
    EXPECT_STREQ(copy->GetName(), "paint");
    EXPECT_EQ(ChannelTexture(copy, "DiffuseColor"), wood);
    // The copy bears the same name, so a single match that is not the original proves that the
    // original has gone.
    EXPECT_EQ(Named("paint").size(), 1u) << "the old material is destroyed";
    EXPECT_FALSE(HasTextureElement(mesh));
    // The node must drop its own connection to the texture too, which is now reached through the
    // material.
    EXPECT_EQ(node->GetSrcObjectCount<ZevTexture>(), 0);
    EXPECT_EQ(Indices(mesh->GetLayer(0)->GetMaterials()), std::vector<int>{0});
    // In the connected form the node owns the list of materials and the element keeps only indices
    // into it, so its direct array ends empty.
    EXPECT_TRUE(Stored(mesh->GetLayer(0)->GetMaterials()).empty());
}

// A copy is shared between nodes only when the original material, its index on the node and the
// textures all agree. Each case after the first changes one of these and expects separate copies.
TEST_F(MaterialConverterConnectTest, NodesShareACopyOnlyForTheSameMaterialIndexAndTextures)
{
    struct Case {
        const char* name;
        bool sameTexture;
        bool sameIndex;
        bool shared;
    };
    for (const Case& test : {Case{"same", true, true, true}, Case{"other texture", false, true, false},
                             Case{"other index", true, false, false}}) {
        SCOPED_TRACE(test.name);
        ZevSurfaceMaterial* paint = Phong("paint");
        ZevTexture* wood = Texture("wood");
        ZevNode* nodes[2] = {};
        for (int n = 0; n < 2; ++n) {
            ZevMesh* mesh = MeshNode(n == 0 ? "first" : "second", 1, &nodes[n]);
            // In the "other index" case the second node holds spare at slot 0 and paint at slot 1.
            // Material and texture match those of the first node, so only the index can keep the
            // copies apart.
            const bool shifted = n == 1 && !test.sameIndex;
            if (shifted)
                nodes[n]->AddMaterial(Phong("spare"));
            nodes[n]->AddMaterial(paint);
            Materials(mesh, LE::AllSame, {shifted ? 1 : 0});
            ZevTexture* texture = n == 1 && !test.sameTexture ? Texture("stone") : wood;
            Textures(mesh, 0, LE::TextureDiffuse, LE::AllSame, {texture}, {0});
        }

        {
            // The inner block ends the converter's life before TearDown takes down the world it
            // was built on.
            ZevMaterialConverter converter(manager);
            EXPECT_TRUE(converter.ConnectTexturesToMaterials(scene));
        }
        ZevSurfaceMaterial* first = nodes[0]->GetMaterial(0);
        // Paint was added last on each node, so its copy is the last material, whether or not
        // spare is still in front of it.
        ZevSurfaceMaterial* second = nodes[1]->GetMaterial(nodes[1]->GetMaterialCount() - 1);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(first == second, test.shared);
        EXPECT_STREQ(first->GetName(), "paint");
        EXPECT_STREQ(second->GetName(), "paint");
        // Each case starts in a fresh world, so objects of an earlier one cannot be shared or
        // counted. This order keeps the fixture balanced: the framework's own SetUp is matched by
        // this TearDown, and the last SetUp here by the framework's TearDown.
        TearDown();
        SetUp();
    }
}

TEST_F(MaterialConverterConnectTest, StackedDiffuseLayersShareOneLayeredTexture)
{
    ZevNode* node = nullptr;
    ZevMesh* mesh = PaintedMesh(2, LE::ByPolygon, {0, 0}, &node);
    ZevTexture* a = Texture("A");
    ZevTexture* b = Texture("B");
    // Both polygons show A on layer 0 and B on layer 1 with equal modes, so they form a single
    // combination. The order of the layers must become the order of the inputs, and each mode must
    // stay with its texture.
    Textures(mesh, 0, LE::TextureDiffuse, LE::ByPolygon, {a}, {0, 0}, 1);
    Textures(mesh, 1, LE::TextureDiffuse, LE::ByPolygon, {b}, {0, 0}, 4);

    ZevSurfaceMaterial* copy = OnlyMaterialAfterConnecting(node);
    ASSERT_NE(copy, nullptr);
    ZevLayeredTexture* layered = ZevLayeredTexture::Cast(ChannelTexture(copy, "DiffuseColor"));
    ASSERT_NE(layered, nullptr);
    EXPECT_STREQ(layered->GetName(), "NewLayeredTexture0");
    EXPECT_EQ(layered->GetScene(), scene) << "it joins the scene with the material holding it";
    ASSERT_EQ(layered->GetSrcObjectCount<ZevTexture>(), 2);
    EXPECT_EQ(layered->GetSrcObject<ZevTexture>(0), a);
    EXPECT_EQ(layered->GetSrcObject<ZevTexture>(1), b);
    // Both start at zero, so the 1 and 4 expected below can only have been written by the calls.
    int modes[2] = {};
    EXPECT_TRUE(layered->GetTextureBlendMode(0, modes[0]));
    EXPECT_TRUE(layered->GetTextureBlendMode(1, modes[1]));
    EXPECT_EQ(modes[0], 1);
    EXPECT_EQ(modes[1], 4);
    EXPECT_TRUE(Named("NewLayeredTexture1").empty()) << "the second polygon's equivalent is destroyed";
    EXPECT_EQ(Indices(mesh->GetLayer(0)->GetMaterials()), (std::vector<int>{0, 0}));
}

// A texture in the connected form needs a material to sit on. With none on the node, one is made
// from the node's name plus "Mat", and then goes through the same copying as any other material.
TEST_F(MaterialConverterConnectTest, ATexturedMeshWithoutMaterialGetsOneNamedAfterTheNode)
{
    ZevNode* node = nullptr;
    ZevMesh* mesh = MeshNode("box", 1, &node);
    ZevTexture* wood = Texture("wood");
    Textures(mesh, 0, LE::TextureDiffuse, LE::AllSame, {wood}, {0});

    ZevSurfaceMaterial* copy = OnlyMaterialAfterConnecting(node);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName(), "boxMat");
    EXPECT_EQ(ChannelTexture(copy, "DiffuseColor"), wood);
    // Two objects bear the name: the material made for the node and the copy that carries the
    // texture. Their order in the result is not relied on, so the one that is not the copy is
    // picked.
    const std::vector<ZevObject*> made = Named("boxMat");
    ASSERT_EQ(made.size(), 2u);
    ZevObject* first = made[0] == copy ? made[1] : made[0];
    EXPECT_EQ(first->GetRootProperty().GetDstObjectCount(), 0) << "the first one keeps no connection";
    EXPECT_EQ(Indices(mesh->GetLayer(0)->GetMaterials()), std::vector<int>{0});
}

TEST_F(MaterialConverterConnectTest, APolygonWithoutMaterialKeepsMinusOne)
{
    ZevNode* node = nullptr;
    // The texture covers both polygons, but only polygon 0 has a material to carry it. Polygon 1
    // must stay at -1 and not be given a slot because of its texture.
    ZevMesh* mesh = PaintedMesh(2, LE::ByPolygon, {0, -1}, &node);
    ZevTexture* wood = Texture("wood");
    Textures(mesh, 0, LE::TextureDiffuse, LE::AllSame, {wood}, {0});

    ZevSurfaceMaterial* copy = OnlyMaterialAfterConnecting(node);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName(), "paint");
    EXPECT_EQ(Indices(mesh->GetLayer(0)->GetMaterials()), (std::vector<int>{0, -1}));
    // A copy made for polygon 1 from the default material would bear the same name and raise this
    // count to two.
    EXPECT_EQ(Named("DefaultMaterial").size(), 1u) << "no copy for polygons without a slot";
}

// Once textures leave the layers, a texture finds its UV set by name, so unnamed sets must get
// one. The connected form also keeps UV sets on the diffuse channel, one per layer, which may take
// extra layers.
TEST_F(MaterialConverterConnectTest, UVSetsAreNamedAndMovedToTheDiffuseChannel)
{
    ZevNode* node = nullptr;
    ZevMesh* mesh = PaintedMesh(1, LE::AllSame, {0}, &node);
    ZevTexture* wood = Texture("wood");
    Textures(mesh, 0, LE::TextureDiffuse, LE::AllSame, {wood}, {0});
    ZevLayerElementUV* diffuse = UVs(mesh, 0, LE::TextureDiffuse, "");
    ZevLayerElementUV* specular = UVs(mesh, 0, LE::TextureSpecular, "");
    // This set takes the diffuse place on layer 1. With layer 0 taken as well, the specular set
    // has to go to a third layer.
    ZevLayerElementUV* base = UVs(mesh, 1, LE::TextureDiffuse, "base");

    ZevMaterialConverter converter(manager);
    EXPECT_TRUE(converter.ConnectTexturesToMaterials(scene));

    EXPECT_STREQ(diffuse->GetName().Buffer(), "UVSet0");
    EXPECT_STREQ(specular->GetName().Buffer(), "UVSet1");
    // A set that already has a name keeps it and uses up no number.
    EXPECT_STREQ(base->GetName().Buffer(), "base");
    // The texture records the name given to the set on its own layer and channel, which is what
    // links the two from now on.
    EXPECT_STREQ(wood->UVSet.Get().Buffer(), "UVSet0");
    ASSERT_EQ(mesh->GetLayerCount(), 3);
    EXPECT_EQ(mesh->GetLayer(0)->GetUVs(LE::TextureDiffuse), diffuse);
    EXPECT_EQ(mesh->GetLayer(0)->GetUVs(LE::TextureSpecular), nullptr);
    EXPECT_EQ(mesh->GetLayer(1)->GetUVs(LE::TextureDiffuse), base);
    EXPECT_EQ(mesh->GetLayer(2)->GetUVs(LE::TextureDiffuse), specular) << "a new layer for the specular UVs";
}

TEST_F(MaterialConverterConnectTest, ANodeFailingTheChecksStaysAsItWasAndTheOthersConvert)
{
    struct Case {
        const char* name;
        int materialIndex;
        int textureIndex;
        LE::EReferenceMode materialReference;
    };
    // The bad node holds one material and its element one texture, so for both arrays only 0 and
    // -1 are valid. Each of the first four cases breaks a single index. The last has valid indices
    // throughout and is refused for its reference mode alone.
    for (const Case& test : {Case{"material index past the node's", 1, 0, LE::IndexToDirect},
                             Case{"material index below -1", -2, 0, LE::IndexToDirect},
                             Case{"texture index past the array", 0, 1, LE::IndexToDirect},
                             Case{"texture index below -1", 0, -7, LE::IndexToDirect},
                             Case{"material element by index", 0, 0, LE::Index}}) {
        SCOPED_TRACE(test.name);
        ZevNode* bad = nullptr;
        ZevMesh* badMesh = MeshNode("bad", 3, &bad);
        ZevSurfaceMaterial* paint = Phong("paint");
        bad->AddMaterial(paint);
        // Only the first polygon gets the index under test. The other two are valid, so one bad
        // entry must be enough to refuse the whole node.
        ZevLayerElementMaterial* materials = Materials(badMesh, LE::ByPolygon, {test.materialIndex, 0, 0});
        materials->SetReferenceMode(test.materialReference);
        ZevTexture* wood = Texture("wood");
        // Shorter than the polygon count: padded with -1 by the checks.
        ZevLayerElementTexture* textures =
            Textures(badMesh, 0, LE::TextureDiffuse, LE::ByPolygon, {wood}, {test.textureIndex});

        ZevNode* good = nullptr;
        ZevMesh* goodMesh = MeshNode("good", 1, &good);
        good->AddMaterial(Phong("plaster"));
        Materials(goodMesh, LE::AllSame, {0});
        // The good node uses the same texture as the bad one, so refusing one node must not keep a
        // shared texture from being moved for the other.
        Textures(goodMesh, 0, LE::TextureDiffuse, LE::AllSame, {wood}, {0});

        {
            ZevMaterialConverter converter(manager);
            EXPECT_FALSE(converter.ConnectTexturesToMaterials(scene));
        }
        EXPECT_EQ(badMesh->GetLayer(0)->GetTextures(LE::TextureDiffuse), textures);
        // The padding stays even though the node is refused: one entry for three polygons becomes
        // the index under test, -1, -1. The bad index itself is neither corrected nor clamped.
        EXPECT_EQ(Indices(textures), (std::vector<int>{test.textureIndex, -1, -1}));
        EXPECT_EQ(Indices(materials), (std::vector<int>{test.materialIndex, 0, 0}));
        ASSERT_EQ(bad->GetMaterialCount(), 1);
        // The very same object is expected, not a copy with an equal name.
        EXPECT_EQ(bad->GetMaterial(0), paint);
        EXPECT_EQ(ChannelTexture(paint, "DiffuseColor"), nullptr);
        EXPECT_FALSE(HasTextureElement(goodMesh));
        EXPECT_EQ(ChannelTexture(good->GetMaterial(0), "DiffuseColor"), wood);
        TearDown();
        SetUp();
    }
}

// One mesh on several nodes, each holding the same materials (as a 3DS file
// instances one mesh): converted once, every node ends with the same copies
// carrying the textures, and no original is left behind.
TEST_F(MaterialConverterConnectTest, NodesSharingAMeshGetTheSameCopies)
{
    // Three nodes are tried as well as two, so that the handling of further instances is not tied
    // to there being just one.
    for (int nodeCount : {2, 3}) {
        SCOPED_TRACE(nodeCount);
        ZevSurfaceMaterial* paint = Phong("paint");
        ZevSurfaceMaterial* plain = Phong("plain");
        ZevTexture* wood = Texture("wood");
        ZevNode* first = nullptr;
        ZevMesh* mesh = MeshNode("first", 2, &first);
        first->AddMaterial(paint);
        first->AddMaterial(plain);
        Materials(mesh, LE::ByPolygon, {0, 1});
        // Polygon 0 shows paint with wood and polygon 1 plain without texture, giving two
        // combinations, one of them with an empty channel.
        Textures(mesh, 0, LE::TextureDiffuse, LE::ByPolygon, {wood}, {0, -1});
        std::vector<ZevNode*> nodes{first};
        for (int n = 1; n < nodeCount; ++n) {
            ZevNode* node = ZevNode::Create(scene, ("instance" + std::to_string(n)).c_str());
            scene->GetRootNode()->AddChild(node);
            node->SetNodeAttribute(mesh);
            node->AddMaterial(paint);
            node->AddMaterial(plain);
            // Each instance holds the texture as well, and the conversion has to remove that
            // connection from every node, not only from the first.
            node->GetRootProperty().ConnectSrcObject(wood);
            nodes.push_back(node);
        }

        {
            ZevMaterialConverter converter(manager);
            EXPECT_TRUE(converter.ConnectTexturesToMaterials(scene));
        }
        ASSERT_EQ(first->GetMaterialCount(), 2);
        // The copies on the first node serve as the reference: the other nodes must hold the same
        // objects in the same slots, since the one index array of the mesh is read against each
        // node's list.
        ZevSurfaceMaterial* textured = first->GetMaterial(0);
        EXPECT_EQ(ChannelTexture(textured, "DiffuseColor"), wood);
        EXPECT_EQ(ChannelTexture(first->GetMaterial(1), "DiffuseColor"), nullptr);
        for (ZevNode* node : nodes) {
            SCOPED_TRACE(node->GetName());
            ASSERT_EQ(node->GetMaterialCount(), 2);
            EXPECT_EQ(node->GetMaterial(0), textured);
            EXPECT_EQ(node->GetMaterial(1), first->GetMaterial(1));
            EXPECT_EQ(node->GetSrcObjectCount<ZevTexture>(), 0);
        }
        // The originals were connected to several nodes, so they can go only once every node has
        // switched to the copies. One match per name leaves room for the copy alone.
        EXPECT_EQ(Named("paint").size(), 1u) << "the originals are destroyed";
        EXPECT_EQ(Named("plain").size(), 1u);
        EXPECT_FALSE(HasTextureElement(mesh));
        EXPECT_EQ(Indices(mesh->GetLayer(0)->GetMaterials()), (std::vector<int>{0, 1}));
        TearDown();
        SetUp();
    }
}

// Polygons naming materials out of order, with a gap and without material:
// each used slot gets its copy, the copies are numbered in slot order and
// every polygon follows its material, the unused one goes, and the arrays
// read are left unlocked.
TEST_F(MaterialConverterConnectTest, PolygonIndicesFollowTheCopiesInSlotOrder)
{
    ZevNode* node = nullptr;
    ZevMesh* mesh = MeshNode("box", 6, &node);
    ZevSurfaceMaterial* red = Phong("red");
    node->AddMaterial(red);
    node->AddMaterial(Phong("spare"));
    ZevSurfaceMaterial* blue = Phong("blue");
    node->AddMaterial(blue);
    // Slots are 0 red, 1 spare and 2 blue. Spare is not named, so two copies remain: red becomes 0
    // and blue 1, although blue is met first. The indices 2, 0, 2, -1, 0, 2 thus turn into 1, 0,
    // 1, -1, 0, 1.
    ZevLayerElementMaterial* materials = Materials(mesh, LE::ByPolygon, {2, 0, 2, -1, 0, 2});
    ZevTexture* wood = Texture("wood");
    ZevTexture* stone = Texture("stone");
    ZevLayerElementTexture* textures =
        Textures(mesh, 0, LE::TextureDiffuse, LE::ByPolygon, {wood, stone}, {0, 1, 0, 0, 1, 0});

    // The conversion gives back the layer's reference and releases the
    // element: held here past both, so that its lock count can still be read.
    textures->AddReference();
    textures->AddReference();
    {
        ZevMaterialConverter converter(manager);
        EXPECT_TRUE(converter.ConnectTexturesToMaterials(scene));
        // The one reference left is the test's own, which shows that the conversion let go of the
        // element and makes the read of its lock count on the next line valid.
        EXPECT_EQ(textures->GetReferenceCount(), 1);
        EXPECT_EQ(textures->GetIndexArray().GetReaderCount(), 0);
    }
    // Gives up the reference held by the test; the pointer must not be used after this.
    textures->Destroy();
    ASSERT_EQ(node->GetMaterialCount(), 2);
    ZevSurfaceMaterial* redCopy = node->GetMaterial(0);
    ZevSurfaceMaterial* blueCopy = node->GetMaterial(1);
    EXPECT_STREQ(redCopy->GetName(), "red");
    EXPECT_STREQ(blueCopy->GetName(), "blue");
    EXPECT_EQ(ChannelTexture(redCopy, "DiffuseColor"), stone);
    EXPECT_EQ(ChannelTexture(blueCopy, "DiffuseColor"), wood);
    EXPECT_TRUE(Named("spare").empty());
    EXPECT_EQ(Named("red").size(), 1u);
    EXPECT_EQ(Named("blue").size(), 1u);
    // As polygon 3 has no material, no further copy of the default material may turn up.
    EXPECT_EQ(Named("DefaultMaterial").size(), 1u);
    ZevLayerElementArrayTemplate<int>& indices = materials->GetIndexArray();
    // This array is both read and rewritten by the conversion, so the write lock has to be
    // released as well as the read locks.
    EXPECT_FALSE(indices.IsWriteLocked());
    EXPECT_EQ(indices.GetReaderCount(), 0);
    EXPECT_EQ(Indices(materials), (std::vector<int>{1, 0, 1, -1, 0, 1}));
}
