/*
 * Exercises layer elements apart from any layer: name tables, start values, registration with an
 * owning mesh, clearing, copying and the binary content format. Elements made with a null owner
 * are released by hand, while those made on a mesh also appear in its list until they are
 * released. Data sits in a direct array and an index array, and the reference mode decides which
 * of them a copy takes. The material and user data elements get their own tests because their
 * arrays are tied to a node's materials or typed column by column.
 */
#include "tests/scene/geometry/geometry_test_world.h"
#include "tests/scene/geometry/memory_stream.h"

#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_layer_element_user_data.h"

#include <gtest/gtest.h>

#include <cstring>

using LE = ZevLayerElement;

// Element types count from 1, so the fixed table is read at type minus one, while the channel
// tables are read at type minus kFirstChannel.
TEST(LayerElementNames, TablesFollowTheFileNames)
{
    EXPECT_STREQ(LE::ElementNames[LE::VertexColor - 1], "LayerElementColor");
    EXPECT_STREQ(LE::ElementNames[LE::Visibility - 1], "LayerElementVisibility");
    // Index kLastFixedType is one past the last fixed name, where a null ends the table. The UV
    // table ends the same way at kChannelCount.
    EXPECT_EQ(LE::ElementNames[LE::kLastFixedType], nullptr);
    EXPECT_STREQ(LE::TextureElementNames[LE::TextureEmissive - LE::kFirstChannel], "LayerElementEmissive_Textures");
    EXPECT_STREQ(LE::UVElementNames[LE::TextureVectorDisplacement - LE::kFirstChannel],
                 "LayerElementVectorDisplacementUV");
    EXPECT_EQ(LE::UVElementNames[LE::kChannelCount], nullptr);
    // The property name is not the type's own name: the shininess channel reads as
    // ShininessExponent.
    EXPECT_STREQ(LE::TextureChannelPropertyNames[LE::TextureShininess - LE::kFirstChannel], "ShininessExponent");
}

class LayerElementTest : public GeometryTest {};

TEST_F(LayerElementTest, NewElementsStartWithTheirModesAndDataTypes)
{
    ZevLayerElementTexture* texture = ZevLayerElementTexture::Create(nullptr, "t");
    ASSERT_NE(texture, nullptr);
    // The starting reference mode depends on the element class: textures begin as IndexToDirect,
    // creases as Direct.
    EXPECT_EQ(texture->GetReferenceMode(), LE::IndexToDirect);
    EXPECT_EQ(texture->GetMappingMode(), LE::None);
    EXPECT_EQ(texture->GetBlendMode(), 0);
    EXPECT_EQ(texture->GetAlpha(), 1.0);
    EXPECT_STREQ(texture->GetDataType()->GetName(), "LayerElementTexture");

    ZevLayerElementCrease* crease = ZevLayerElementCrease::Create(nullptr, "c");
    EXPECT_EQ(crease->GetReferenceMode(), LE::Direct);
    EXPECT_STREQ(crease->GetDataType()->GetName(), "LayerElementCrease");
    EXPECT_EQ(crease->GetDirectArray().GetDataType(), eZevTypeDouble);

    ZevLayerElementVertexColor* colors = ZevLayerElementVertexColor::Create(nullptr, "v");
    EXPECT_STREQ(colors->GetDataType()->GetName(), "LayerElementVertexColor");
    EXPECT_EQ(colors->GetDirectArray().GetDefault(), ZevColor());
    texture->Release();
    crease->Release();
    colors->Release();
}

TEST_F(LayerElementTest, OwnerListsElementsAndReleaseUnlists)
{
    ZevMesh* mesh = ZevMesh::Create(manager, "m");
    ZevLayerElementNormal* normals = ZevLayerElementNormal::Create(mesh, "n");
    EXPECT_EQ(mesh->GetRegisteredElementCount(), 1);
    EXPECT_EQ(normals->GetOwner(), mesh);
    // Registering a listed element again appends a second entry, here at index 1. One unregister
    // then removes just one of the two, so the count returns to 1.
    EXPECT_EQ(mesh->RegisterLayerElement(normals), 1);
    mesh->UnregisterLayerElement(normals);
    EXPECT_EQ(mesh->GetRegisteredElementCount(), 1);
    // Null is tolerated in both directions: unregistering it changes nothing, and registering it
    // gives -1 without adding an entry.
    mesh->UnregisterLayerElement(nullptr);
    EXPECT_EQ(mesh->RegisterLayerElement(nullptr), -1);
    EXPECT_EQ(mesh->GetRegisteredElementCount(), 1);

    ZevLayerElementTexture* texture = ZevLayerElementTexture::Create(mesh, "t");
    texture->AddReference();
    texture->AddReference();
    // Release takes the element off the owner's list even while references remain. The count goes
    // from 2 to 1 and the texture stays alive, but the mesh now lists just the normals.
    texture->Release();
    EXPECT_EQ(texture->GetReferenceCount(), 1);
    EXPECT_EQ(mesh->GetRegisteredElementCount(), 1);
    // This gives up the last reference. The normals had none to begin with, so a single Release is
    // enough for them.
    texture->Release();
    normals->Release();
    EXPECT_EQ(mesh->GetRegisteredElementCount(), 0);
}

TEST_F(LayerElementTest, ClearSucceedsWhenOneArrayCould)
{
    ZevLayerElementNormal* normals = ZevLayerElementNormal::Create(nullptr, "n");
    normals->GetDirectArray().Add(ZevVector4(1, 0, 0));
    normals->GetIndexArray().Add(0);
    normals->GetDirectArray().ReadLock();
    // A read lock keeps an array from being cleared. The direct array is locked but the index
    // array is free, so one of the two is emptied and Clear reports success.
    EXPECT_TRUE(normals->Clear());
    EXPECT_EQ(normals->GetIndexArray().GetCount(), 0);
    normals->GetIndexArray().ReadLock();
    // With both arrays locked nothing can be emptied, and Clear reports failure.
    EXPECT_FALSE(normals->Clear());
    normals->GetDirectArray().ReadUnlock();
    normals->GetIndexArray().ReadUnlock();
    // The direct value outlived both calls, so a true result from Clear does not prove that both
    // arrays are empty.
    EXPECT_EQ(normals->GetDirectArray().GetCount(), 1);
    normals->Release();
}

TEST_F(LayerElementTest, CopyTakesArraysByTheSourceReferenceMode)
{
    ZevLayerElementSmoothing* source = ZevLayerElementSmoothing::Create(nullptr, "source");
    source->GetDirectArray().Add(5);
    source->GetIndexArray().Add(7);
    source->SetMappingMode(LE::ByPolygon);
    // In Index mode the assignment takes the index array and leaves the direct one behind, so the
    // 5 is not copied and the 7 is. The modes are copied too, but the target keeps its own name.
    source->SetReferenceMode(LE::Index);
    ZevLayerElementSmoothing* copy = ZevLayerElementSmoothing::Create(nullptr, "copy");
    *copy = *source;
    EXPECT_EQ(copy->GetDirectArray().GetCount(), 0);
    EXPECT_EQ(copy->GetIndexArray().GetAt(0), 7);
    EXPECT_EQ(copy->GetMappingMode(), LE::ByPolygon);
    EXPECT_EQ(copy->GetReferenceMode(), LE::Index);
    EXPECT_EQ(copy->GetName(), "copy");
    source->Release();
    copy->Release();
}

TEST_F(LayerElementTest, MaterialElementMirrorsTheNodeMaterials)
{
    ZevMesh* mesh = MeshOnNode();
    ZevSurfaceMaterial* materials[3];
    for (int i = 0; i < 3; ++i) {
        materials[i] = ZevSurfaceMaterial::Create(manager, "material");
        node->AddMaterial(materials[i]);
    }
    // Creating the element on a mesh that sits on a node fills its direct array from the node's
    // materials, which is why they are added first.
    ZevLayerElementMaterial* element = ZevLayerElementMaterial::Create(mesh, "");
    ZevLayerElementArrayTemplate<void*>& values = element->GetDirectArray();
    ASSERT_EQ(values.GetCount(), 3);
    EXPECT_EQ(values.GetAt(1), materials[1]);

    // Writing the array reorders the node's materials after it.
    values.SetAt(0, static_cast<void*>(materials[2]));
    // After the first write the array reads 2, 1, 2, with one material listed twice and
    // materials[0] absent. This second write makes it 2, 1, 0, and the node must still hold three
    // distinct materials.
    values.SetAt(2, static_cast<void*>(materials[0]));
    EXPECT_EQ(node->GetMaterialCount(), 3);
    EXPECT_EQ(node->GetMaterial(0), materials[2]);
    EXPECT_EQ(node->GetMaterial(1), materials[1]);
    EXPECT_EQ(node->GetMaterial(2), materials[0]);

    // Materials the array leaves out keep their connection, at the end.
    values.Resize(1);
    EXPECT_EQ(node->GetMaterialCount(), 3);
    EXPECT_EQ(node->GetMaterial(0), materials[2]);
    element->Release();
}

TEST_F(LayerElementTest, ContentEndsWithModesAndName)
{
    ZevLayerElementUV* uv = ZevLayerElementUV::Create(nullptr, "abc");
    uv->GetDirectArray().Add(ZevVector2(0.5, 0.25));
    uv->SetMappingMode(LE::ByPolygonVertex);
    uv->SetReferenceMode(LE::IndexToDirect);
    uv->GetIndexArray().Add(0);
    uv->GetIndexArray().Add(0);
    GeometryMemoryStream stream;
    ASSERT_TRUE(uv->ContentWriteTo(stream));
    const std::string& bytes = stream.Bytes();
    // In order: direct count 4, one two-double vector 16, index count 4, two indices 8, mapping
    // mode 4, reference mode 4, name length 4 and three name characters, 47 bytes together.
    ASSERT_EQ(bytes.size(), 4u + 16 + 4 + 8 + 4 + 4 + 4 + 3);
    EXPECT_EQ(bytes.substr(0, 4), Int32Bytes(1));
    // The index count follows the direct count and its single value, at 4 + 16 = 20.
    EXPECT_EQ(bytes.substr(20, 4), Int32Bytes(2));
    // Mapping mode, reference mode and name length, then the characters without a terminator.
    const std::string tail = Int32Bytes(2) + Int32Bytes(2) + Int32Bytes(3) + "abc";
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);

    ZevLayerElementUV* back = ZevLayerElementUV::Create(nullptr, "");
    GeometryMemoryStream reader(bytes.data(), bytes.size());
    ASSERT_TRUE(back->ContentReadFrom(reader));
    EXPECT_EQ(back->GetName(), "abc");
    EXPECT_EQ(back->GetDirectArray().GetAt(0), ZevVector2(0.5, 0.25));
    EXPECT_EQ(back->GetIndexArray().GetCount(), 2);
    EXPECT_EQ(back->GetReferenceMode(), LE::IndexToDirect);
    uv->Release();
    back->Release();
}

TEST_F(LayerElementTest, ContentReadRefusesBadCountsAndModes)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The layout is direct count, index count, mapping mode, reference mode, name length, name. A
    // count of 1000000 is followed by just 40 bytes, and a name length of 9 by two characters, so
    // reading must check lengths against what the stream holds.
    const Case cases[] = {
        {"negative count", Int32Bytes(-1)},
        {"count beyond the bytes", Int32Bytes(1000000) + std::string(40, '\0')},
        {"short name", Int32Bytes(0) + Int32Bytes(0) + Int32Bytes(1) + Int32Bytes(0) + Int32Bytes(9) + "ab"},
        {"unknown mapping", Int32Bytes(0) + Int32Bytes(0) + Int32Bytes(6) + Int32Bytes(0) + Int32Bytes(0)},
        {"negative name length", Int32Bytes(0) + Int32Bytes(0) + Int32Bytes(1) + Int32Bytes(0) + Int32Bytes(-3)},
    };
    for (const Case& c : cases) {
        ZevLayerElementSmoothing* element = ZevLayerElementSmoothing::Create(nullptr, "keep");
        GeometryMemoryStream stream(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(element->ContentReadFrom(stream)) << c.what;
        element->Release();
    }
}

TEST_F(LayerElementTest, UserDataColumnsByValueType)
{
    ZevArray<ZevDataType> types;
    types.Add(ZevGetBuiltInDataType(ZevBuiltInDataType::Bool));
    types.Add(ZevGetBuiltInDataType(ZevBuiltInDataType::Vector));
    types.Add(ZevGetBuiltInDataType(ZevBuiltInDataType::Float));
    ZevArray<const char*> names;
    const char* texts[] = {"flag", "direction", "weight"};
    for (const char* text : texts)
        names.Add(text);
    ZevMesh* mesh = ZevMesh::Create(manager, "m");
    ZevLayerElementUserData* data = ZevLayerElementUserData::Create(mesh, "data", 7, types, names);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetColumnCount(), 3);
    ASSERT_NE(data->GetColumnArray(0), nullptr);
    // A Vector column is counted and keeps its name and type but gets no array, so callers must
    // test for null even when the index is in range. Index 3 is past the end and gives null as
    // well.
    EXPECT_EQ(data->GetColumnArray(1), nullptr);
    ASSERT_NE(data->GetColumnArray(2), nullptr);
    EXPECT_EQ(data->GetColumnArray(3), nullptr);
    // The cast is unchecked, so the template argument has to match the column's declared type,
    // Float here.
    static_cast<ZevLayerElementArrayTemplate<float>*>(data->GetColumnArray(2))->Add(0.75f);

    // Creating from another element duplicates the id, column names, types and values into arrays
    // of its own, so later writes to one do not reach the other.
    ZevLayerElementUserData* copy = ZevLayerElementUserData::Create(mesh, data);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetId(), 7);
    EXPECT_STREQ(copy->GetColumnName(1), "direction");
    EXPECT_EQ(copy->GetColumnDataType(2), types[2]);
    EXPECT_EQ(static_cast<ZevLayerElementArrayTemplate<float>*>(copy->GetColumnArray(2))->GetAt(0), 0.75f);
    EXPECT_NE(copy->GetColumnArray(2), data->GetColumnArray(2));
    EXPECT_EQ(mesh->GetRegisteredElementCount(), 2);
    // The container releases what it lists when it goes.
}
