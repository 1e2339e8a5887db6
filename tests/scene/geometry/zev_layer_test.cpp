/*
 * Drives a mesh's layers through their slots: storing, creating by type, copying, clearing,
 * trimming and the binary form. A layer has 13 fixed slots, types 1 to 13, and 17 channels, each
 * with a UV slot and a texture slot told apart by a bool argument. The mesh lists the elements,
 * and texture slots add a reference count because one texture may fill several slots. The tests
 * check that these two records agree when slots are replaced or cleared.
 */
#include "tests/scene/geometry/geometry_test_world.h"
#include "tests/scene/geometry/memory_stream.h"

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_container.h"

#include <gtest/gtest.h>

using LE = ZevLayerElement;

class LayerTest : public GeometryTest {
protected:
    void SetUp() override
    {
        GeometryTest::SetUp();
        mesh = ZevMesh::Create(manager, "mesh");
        // CreateLayer returns an index, which GetLayer turns into the pointer.
        layer = mesh->GetLayer(mesh->CreateLayer());
    }

    ZevMesh* mesh = nullptr;
    ZevLayer* layer = nullptr;
};

TEST_F(LayerTest, DiffuseUVsMirrorSlotSixOnlyThroughSetUVs)
{
    ZevLayerElementUV* uv = ZevLayerElementUV::Create(mesh, "uv");
    // The general setter fills just the named channel slot, true meaning its UV side, and leaves
    // the fixed UV slot empty.
    layer->SetLayerElementOfType(uv, LE::TextureDiffuse, true);
    EXPECT_EQ(layer->GetUVs(LE::TextureDiffuse), uv);
    EXPECT_EQ(layer->GetLayerElementOfType(LE::UV, false), nullptr);

    // SetUVs on the diffuse channel also puts the element into the fixed UV slot, so one element
    // is now reachable by two types.
    layer->SetUVs(uv, LE::TextureDiffuse);
    EXPECT_EQ(layer->GetLayerElementOfType(LE::UV, false), uv);
    // For a fixed type the bool makes no difference, since there is one slot to pick.
    EXPECT_EQ(layer->GetLayerElementOfType(LE::UV, true), uv);
    // GetUVs expects a channel. LE::UV is a fixed type, so the result is null although that slot
    // is filled.
    EXPECT_EQ(layer->GetUVs(LE::UV), nullptr);
    EXPECT_EQ(layer->GetUVSetCount(), 1);
    ZevArray<int> channels = layer->GetUVSetChannels();
    ASSERT_EQ(channels.GetCount(), 1);
    EXPECT_EQ(channels[0], LE::TextureDiffuse);

    // The UV element sits in two slots here. Clear has to empty both and take the element off the
    // mesh's list.
    layer->Clear();
    for (int type = LE::Normal; type <= LE::kLastChannel; ++type) {
        EXPECT_EQ(layer->GetLayerElementOfType(type, true), nullptr) << type;
        EXPECT_EQ(layer->GetLayerElementOfType(type, false), nullptr) << type;
    }
    EXPECT_EQ(mesh->GetRegisteredElementCount(), 0);
}

TEST_F(LayerTest, CreateByType)
{
    // User data cannot be made from a type alone, as its Create also takes an id, column types and
    // column names.
    EXPECT_EQ(layer->CreateLayerElementOfType(LE::UserData), nullptr);
    EXPECT_EQ(layer->GetUserData(), nullptr);
    // The types run from 1 to 30, so 0 and 31 are the nearest values outside the range.
    EXPECT_EQ(layer->CreateLayerElementOfType(0), nullptr);
    EXPECT_EQ(layer->CreateLayerElementOfType(31), nullptr);

    // Creating the fixed UV type goes into the diffuse channel as well, keeping the two slots in
    // step.
    ZevLayerElement* uv = layer->CreateLayerElementOfType(LE::UV);
    EXPECT_EQ(layer->GetUVs(LE::TextureDiffuse), uv);
    ZevLayerElement* crease = layer->CreateLayerElementOfType(LE::EdgeCrease);
    EXPECT_EQ(layer->GetEdgeCrease(), crease);
    EXPECT_EQ(layer->GetVertexCrease(), nullptr);

    // False asks for the channel's texture instead of its UVs. A texture made this way keeps its
    // general data type and a count of 0, unlike one stored with SetTextures.
    ZevLayerElement* texture = layer->CreateLayerElementOfType(LE::TextureEmissive, false);
    EXPECT_EQ(layer->GetTextures(LE::TextureEmissive), texture);
    EXPECT_STREQ(texture->GetDataType()->GetName(), "LayerElementTexture");
    EXPECT_EQ(texture->GetReferenceCount(), 0);
    // The UV element, the crease and the texture. The UV element fills two slots but is listed
    // once.
    EXPECT_EQ(mesh->GetRegisteredElementCount(), 3);
}

TEST_F(LayerTest, StoredTexturesAreCountedAndTyped)
{
    ZevLayerElementTexture* texture = ZevLayerElementTexture::Create(mesh, "");
    // Storing through SetTextures adds a reference and changes the data type from the general
    // texture type to the channel's own.
    layer->SetTextures(LE::TextureEmissive, texture);
    EXPECT_EQ(texture->GetReferenceCount(), 1);
    EXPECT_STREQ(texture->GetDataType()->GetName(), "Emissive");

    // Stored twice, it survives one release.
    ZevLayer* second = mesh->GetLayer(mesh->CreateLayer());
    second->SetTextures(LE::TextureEmissive, texture);
    texture->Release();
    EXPECT_EQ(texture->GetReferenceCount(), 1);
    // The Release above took the texture off the mesh's list though a reference remained. Listing
    // it again lets the mesh free it at tear-down.
    mesh->RegisterLayerElement(texture);
}

TEST_F(LayerTest, ASlotCountsItsTextureOnce)
{
    // A file naming the same element twice for one slot must not leave a
    // count the container's release never brings to zero.
    ZevLayerElementTexture* texture = ZevLayerElementTexture::Create(mesh, "");
    layer->SetTextures(LE::TextureDiffuse, texture);
    layer->SetTextures(LE::TextureDiffuse, texture);
    EXPECT_EQ(texture->GetReferenceCount(), 1);

    // Replaced, the slot gives its reference back.
    ZevLayerElementTexture* other = ZevLayerElementTexture::Create(mesh, "");
    layer->SetTextures(LE::TextureDiffuse, other);
    // Giving the reference back does not destroy the texture: this line still reads it at a count
    // of 0, and it stays on the mesh's list.
    EXPECT_EQ(texture->GetReferenceCount(), 0);
    EXPECT_EQ(other->GetReferenceCount(), 1);
    EXPECT_EQ(layer->GetTextures(LE::TextureDiffuse), other);
}

TEST_F(LayerTest, ATextureInTheSlotsOfSeveralLayersIsFreedWithThem)
{
    // A file may place one element into several layers; the tear-down's
    // leak check finds it when the container's release leaves it alive.
    ZevLayerElementTexture* texture = ZevLayerElementTexture::Create(mesh, "");
    ZevLayer* second = mesh->GetLayer(mesh->CreateLayer());
    layer->SetTextures(LE::TextureDiffuse, texture);
    second->SetTextures(LE::TextureDiffuse, texture);
    layer->SetTextures(LE::TextureBump, texture);
    // One reference for each slot: diffuse in both layers and bump in the first. A single Release
    // would bring this only to 2, so clearing the layers has to give back all three.
    EXPECT_EQ(texture->GetReferenceCount(), 3);
    mesh->ClearLayers();
    EXPECT_EQ(mesh->GetRegisteredElementCount(), 0);
}

TEST_F(LayerTest, CopyMakesNewElementsForTheOwner)
{
    ZevLayerElementUV* uv = static_cast<ZevLayerElementUV*>(layer->CreateLayerElementOfType(LE::UV));
    uv->SetName("map");
    uv->GetDirectArray().Add(ZevVector2(1, 2));
    ZevLayerElementTexture* texture =
        static_cast<ZevLayerElementTexture*>(layer->CreateLayerElementOfType(LE::TextureBump, false));
    texture->SetBlendMode(3);
    texture->SetAlpha(0.5);
    layer->CreateLayerElementOfType(LE::VertexCrease);

    ZevMesh* other = ZevMesh::Create(manager, "other");
    // The target layer belongs to another mesh, so the assignment must create its elements with
    // that mesh as owner instead of sharing the source's pointers.
    ZevLayer* copy = other->GetLayer(other->CreateLayer());
    *copy = *layer;
    ZevLayerElementUV* copiedUV = copy->GetUVs(LE::TextureDiffuse);
    ASSERT_NE(copiedUV, nullptr);
    EXPECT_NE(copiedUV, uv);
    // The UV element was in two slots of the source. It is copied once and the copy put in both,
    // which keeps the total below at three.
    EXPECT_EQ(copy->GetLayerElementOfType(LE::UV), copiedUV);
    EXPECT_EQ(copiedUV->GetName(), "map");
    EXPECT_EQ(copiedUV->GetDirectArray().GetAt(0), ZevVector2(1, 2));
    EXPECT_EQ(copiedUV->GetOwner(), other);
    ZevLayerElementTexture* copiedTexture = copy->GetTextures(LE::TextureBump);
    ASSERT_NE(copiedTexture, nullptr);
    EXPECT_EQ(copiedTexture->GetBlendMode(), 3);
    EXPECT_EQ(copiedTexture->GetAlpha(), 0.5);
    EXPECT_NE(copy->GetVertexCrease(), nullptr);
    EXPECT_EQ(other->GetRegisteredElementCount(), 3);
}

TEST_F(LayerTest, ContentOfANormalsOnlyLayer)
{
    ZevLayerElementNormal* normals = static_cast<ZevLayerElementNormal*>(layer->CreateLayerElementOfType(LE::Normal));
    normals->GetDirectArray().Add(ZevVector4(0, 1, 0));
    GeometryMemoryStream stream;
    ASSERT_TRUE(layer->ContentWriteTo(stream));

    const std::string& bytes = stream.Bytes();
    // Direct count 4, one vector of four doubles 32, index count 4, mapping mode 4, reference mode
    // 4 and a name length of 4 with no characters, 52 bytes.
    const size_t normalContent = 4 + 32 + 4 + 4 + 4 + 4;
    // An entry opens with a four-byte type and a one-byte presence flag. There are 13 fixed
    // entries and 17 times 2 channel entries, so 47 * 5 + 52 = 287 bytes.
    ASSERT_EQ(bytes.size(), 47 * 5 + normalContent);
    // Normals first, then 12 fixed and 34 channel entries, all empty.
    EXPECT_EQ(bytes.substr(0, 5), Int32Bytes(1) + std::string(1, '\1'));
    size_t at = 5 + normalContent;
    int empty = 0;
    for (int type = 2; type <= LE::kLastChannel; ++type) {
        // A channel type is written twice in a row under the same number, once for each of its two
        // slots.
        for (int entry = 0; entry < (type <= LE::kLastFixedType ? 1 : 2); ++entry) {
            EXPECT_EQ(bytes.substr(at, 5), Int32Bytes(type) + std::string(1, '\0')) << type;
            at += 5;
            ++empty;
        }
    }
    EXPECT_EQ(empty, 46);

    ZevMesh* other = ZevMesh::Create(manager, "other");
    ZevLayer* back = other->GetLayer(other->CreateLayer());
    GeometryMemoryStream reader(bytes.data(), bytes.size());
    ASSERT_TRUE(back->ContentReadFrom(reader));
    ASSERT_NE(back->GetNormals(), nullptr);
    EXPECT_EQ(back->GetNormals()->GetDirectArray().GetAt(0), ZevVector4(0, 1, 0));
    EXPECT_EQ(back->GetBinormals(), nullptr);
}

TEST_F(LayerTest, PresentUserDataCannotBeRead)
{
    std::string bytes;
    // Entries come in type order, so the empty ones before user data must be present for the
    // reader to reach it.
    for (int type = 1; type < LE::UserData; ++type)
        bytes += Int32Bytes(type) + std::string(1, '\0');
    bytes += Int32Bytes(LE::UserData) + std::string(1, '\1') + Int32Bytes(0) + Int32Bytes(0);
    GeometryMemoryStream reader(bytes.data(), bytes.size());
    // A present user data entry makes the whole read fail instead of being skipped, and its slot
    // stays empty.
    EXPECT_FALSE(layer->ContentReadFrom(reader));
    EXPECT_EQ(layer->GetUserData(), nullptr);
}

TEST_F(LayerTest, MismatchedEntriesArePassedOver)
{
    std::string bytes;
    for (int type = 1; type <= LE::kLastChannel; ++type) {
        for (int entry = 0; entry < (type <= LE::kLastFixedType ? 1 : 2); ++entry)
            bytes += Int32Bytes(type == 1 ? 99 : type) + std::string(1, type == 1 ? '\1' : '\0');
    }
    GeometryMemoryStream reader(bytes.data(), bytes.size());
    EXPECT_TRUE(layer->ContentReadFrom(reader));
    EXPECT_EQ(layer->GetNormals(), nullptr);
}

TEST_F(LayerTest, TrimArraysCutsEveryHeldElementToItsCount)
{
    // Fixed slots, a UV channel and a texture channel, direct and index
    // arrays alike, each grown a value at a time past its count's need.
    ZevLayerElementNormal* normals = ZevLayerElementNormal::Create(mesh, "normals");
    ZevLayerElementUV* uvs = ZevLayerElementUV::Create(mesh, "uvs");
    ZevLayerElementTexture* textures = ZevLayerElementTexture::Create(mesh, "textures");
    layer->SetNormals(normals);
    layer->SetUVs(uvs, LE::TextureAmbient);
    layer->SetTextures(LE::TextureDiffuse, textures);
    ZevLayerElementArray* arrays[] = {&normals->GetDirectArray(), &uvs->GetDirectArray(), &uvs->GetIndexArray(),
                                      &textures->GetIndexArray()};
    for (ZevLayerElementArray* array : arrays) {
        array->SetCount(9);
        // Capacity is below the count, so it is measured in blocks. The figures fit four values to
        // a block: 9 values take 3, 13 need 4, and growing doubles 3 to 6, which leaves two blocks
        // for trimming to drop.
        ASSERT_EQ(array->GetStorage()->GetCapacity(), 3);
        array->SetCount(13);
        ASSERT_EQ(array->GetStorage()->GetCapacity(), 6);
    }
    // Marks the last value in use, to show that trimming keeps the contents up to the count.
    uvs->GetIndexArray().SetAt(12, 7);
    mesh->TrimLayerArrays();
    for (ZevLayerElementArray* array : arrays) {
        EXPECT_EQ(array->GetCount(), 13);
        EXPECT_EQ(array->GetStorage()->GetCapacity(), 4);
    }
    EXPECT_EQ(uvs->GetIndexArray().GetAt(12), 7);
}
