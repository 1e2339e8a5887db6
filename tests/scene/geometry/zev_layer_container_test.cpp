/*
 * Tests the layers of a mesh and the elements in them: adding textures and materials, looking
 * layers up by element type, and keeping elements in step with the node and document the mesh
 * joins. A layer's slots point at elements, while the mesh also keeps a register of its elements,
 * which decides what is released. Materials can live on the node or directly in an element, and
 * several tests turn on which of the two is read. Reading a material element may fill it from the
 * node, so some checks look at the raw storage before they call GetCount.
 */
#include "tests/scene/geometry/geometry_test_world.h"

#include "scene/geometry/zev_layer_container.h"
#include "scene/model/zev_scene.h"

#include <gtest/gtest.h>

#include <string>

using LE = ZevLayerElement;

class LayerContainerTest : public GeometryTest {};

TEST_F(LayerContainerTest, AddTextureAppendsLayersAndKeepsOldIndices)
{
    ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
    mesh->CreateLayer();
    ZevTexture* first = ZevTexture::Create(manager, "first");
    ZevTexture* second = ZevTexture::Create(manager, "second");
    // One layer exists and index 3 is asked for, so layers 1 to 3 are appended and the count
    // becomes 4. The result is the texture's index, not the layer's.
    EXPECT_EQ(mesh->AddTexture(first, 3, LE::TextureSpecular), 0);
    EXPECT_EQ(mesh->GetLayerCount(), 4);
    ZevLayerElementTexture* element = mesh->GetLayer(3)->GetTextures(LE::TextureSpecular);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->GetReferenceCount(), 1);
    EXPECT_STREQ(element->GetDataType()->GetName(), "Specular");
    EXPECT_EQ(mesh->AddTexture(second, 3, LE::TextureSpecular), 1);
    // A texture already present gives back its old index and is not added twice, so the count
    // below stays 2.
    EXPECT_EQ(mesh->AddTexture(first, 3, LE::TextureSpecular), 0);
    EXPECT_EQ(mesh->GetTextureCount(3, LE::TextureSpecular), 2);
    EXPECT_EQ(mesh->GetTexture(1, 3, LE::TextureSpecular), second);
    EXPECT_EQ(mesh->GetTexture(2, 3, LE::TextureSpecular), nullptr);
    EXPECT_EQ(mesh->GetTextureIndex("second", 3, LE::TextureSpecular), 1);
    EXPECT_EQ(mesh->GetTextureIndex("third", 3, LE::TextureSpecular), -1);
    EXPECT_EQ(mesh->GetTextureIndex(nullptr, 3, LE::TextureSpecular), -1);
    // A negative layer is refused before any layer is made.
    EXPECT_EQ(mesh->AddTexture(first, -1, LE::TextureSpecular), -1);
    EXPECT_EQ(mesh->GetLayerCount(), 4);
}

TEST_F(LayerContainerTest, IndexTexturesCountDistinctIndicesUpToTheNodeTextures)
{
    ZevMesh* mesh = MeshOnNode();
    // In index mode textures are taken from the node, and this one is all it offers.
    node->GetRootProperty().ConnectSrcObject(ZevTexture::Create(manager, "only"));
    ZevTexture* texture = ZevTexture::Create(manager, "t");
    mesh->AddTexture(texture, 0, LE::TextureDiffuse);
    ZevLayerElementTexture* element = mesh->GetLayer(0)->GetTextures(LE::TextureDiffuse);
    // Set after AddTexture, so the element still holds "t" directly while its indices now refer to
    // the node.
    element->SetReferenceMode(LE::Index);
    for (int index : {0, 1, 1, 0})
        element->GetIndexArray().Add(index);
    // The indices hold two distinct values, 0 and 1, but the node has one texture, so the count is
    // capped at 1.
    EXPECT_EQ(mesh->GetTextureCount(0, LE::TextureDiffuse), 1);
    EXPECT_STREQ(mesh->GetTexture(0, 0, LE::TextureDiffuse)->GetName(), "only");
}

TEST_F(LayerContainerTest, LayerLookupByType)
{
    ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
    for (int i = 0; i < 3; ++i)
        mesh->CreateLayer();
    // Normals go on layers 0 and 2 with a gap at 1, so that an index within the type differs from
    // the layer index.
    mesh->GetLayer(0)->CreateLayerElementOfType(LE::Normal);
    mesh->GetLayer(2)->CreateLayerElementOfType(LE::Normal);
    mesh->GetLayer(2)->CreateLayerElementOfType(LE::TextureBump, true);

    // With the flag set the count finds no normals, yet the lookup on the next line ignores the
    // flag for them and returns layer 0.
    EXPECT_EQ(mesh->GetLayerCount(LE::Normal, true), 0);
    EXPECT_EQ(mesh->GetLayer(0, LE::Normal, true), mesh->GetLayer(0));
    EXPECT_EQ(mesh->GetLayerCount(LE::Normal), 2);
    // The second layer with normals is layer 2. GetLayerTypedIndex goes the other way, from layer
    // 2 to 1, and gives -1 for a layer without the type or past the end.
    EXPECT_EQ(mesh->GetLayerIndex(1, LE::Normal), 2);
    EXPECT_EQ(mesh->GetLayerIndex(2, LE::Normal), -1);
    EXPECT_EQ(mesh->GetLayerTypedIndex(2, LE::Normal), 1);
    EXPECT_EQ(mesh->GetLayerTypedIndex(1, LE::Normal), -1);
    EXPECT_EQ(mesh->GetLayerTypedIndex(5, LE::Normal), -1);
    // The bump element was created with the flag, so it is seen with the flag and not without it.
    EXPECT_EQ(mesh->GetLayerCount(LE::TextureBump, true), 1);
    EXPECT_EQ(mesh->GetLayerCount(LE::TextureBump, false), 0);
    EXPECT_EQ(mesh->GetLayer(-1), nullptr);
    EXPECT_EQ(mesh->GetLayer(3), nullptr);
}

TEST_F(LayerContainerTest, DirectMaterialsConvertOnce)
{
    ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
    ZevSurfaceMaterial* materials[3];
    for (int i = 0; i < 3; ++i) {
        // The materials have one name in common, so they must be told apart by address and not by
        // name.
        materials[i] = ZevSurfaceMaterial::Create(manager, "material");
        EXPECT_EQ(mesh->AddMaterial(materials[i], 0, nullptr, true), i);
    }
    // A material already in the element gives -1, unlike a repeated texture, which gives its old
    // index.
    EXPECT_EQ(mesh->AddMaterial(materials[1], 0, nullptr, true), -1);
    // There is no layer 1, so nothing is converted.
    EXPECT_FALSE(mesh->ConvertDirectToIndexToDirect(1));
    ASSERT_TRUE(mesh->ConvertDirectToIndexToDirect(0));
    ZevLayerElementMaterial* element = mesh->GetLayer(0)->GetMaterials();
    EXPECT_EQ(element->GetReferenceMode(), LE::IndexToDirect);
    ZevLayerElementArrayTemplate<int>& indices = element->GetIndexArray();
    ASSERT_EQ(indices.GetCount(), 3);
    // Converting keeps the order: entry i points at material i, giving 0, 1, 2.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(indices.GetAt(i), i);
    // The element is no longer in direct mode, so a second call does nothing and says so.
    EXPECT_FALSE(mesh->ConvertDirectToIndexToDirect(0));
}

TEST_F(LayerContainerTest, AllSameMaterialsBecomePerPolygonWhenOneIsAdded)
{
    ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
    mesh->AddMaterial(ZevSurfaceMaterial::Create(manager, "a"), 0, nullptr, true);
    // One material for the whole mesh no longer holds once a second is added, so the mapping must
    // change by itself below.
    mesh->GetLayer(0)->GetMaterials()->SetMappingMode(LE::AllSame);
    mesh->AddMaterial(ZevSurfaceMaterial::Create(manager, "b"), 0, nullptr, true);
    EXPECT_EQ(mesh->GetLayer(0)->GetMaterials()->GetMappingMode(), LE::ByPolygon);
}

TEST_F(LayerContainerTest, NodeMaterialsWithoutTheDirectFlag)
{
    ZevMesh* lonely = ZevMesh::Create(manager, "lonely");
    ZevSurfaceMaterial* material = ZevSurfaceMaterial::Create(manager, "red");
    // Without the direct flag a material goes to the node, and this mesh has none to take it.
    EXPECT_EQ(lonely->AddMaterial(material, 0), -1);
    EXPECT_EQ(lonely->GetMaterialCount(0), 0);

    ZevMesh* mesh = MeshOnNode();
    EXPECT_EQ(mesh->AddMaterial(material, 0), 0);
    EXPECT_EQ(mesh->GetMaterialCount(0), 1);
    EXPECT_EQ(mesh->GetMaterial(0, 0), material);
    EXPECT_EQ(mesh->GetMaterialIndex("red", 0), 0);
    // The material went onto the node without a layer being made for it.
    EXPECT_EQ(mesh->GetLayerCount(), 0);
}

TEST_F(LayerContainerTest, CopyLayersAndClearReleaseEveryElementOnce)
{
    ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
    mesh->CreateLayer();
    mesh->GetLayer(0)->CreateLayerElementOfType(LE::Normal);
    mesh->GetLayer(0)->CreateLayerElementOfType(LE::UV);
    // An element no slot holds any more is still released.
    ZevLayerElementHole::Create(mesh, "loose");
    ZevLayerElementSmoothing* twice = ZevLayerElementSmoothing::Create(mesh, "twice");
    // Create has already registered the element with the mesh, so it is now entered a second time
    // and must still be released just once.
    mesh->RegisterLayerElement(twice);

    ZevMesh* copy = ZevMesh::Create(manager, "copy");
    copy->CopyLayers(*mesh);
    EXPECT_EQ(copy->GetLayerCount(), 1);
    // The normals and UVs held in slots are copied; the loose and the doubly registered element
    // are not.
    EXPECT_EQ(copy->GetRegisteredElementCount(), 2);
    EXPECT_NE(copy->GetLayer(0)->GetNormals(), mesh->GetLayer(0)->GetNormals());

    mesh->ClearLayers();
    EXPECT_EQ(mesh->GetLayerCount(), 0);
    EXPECT_EQ(mesh->GetRegisteredElementCount(), 0);
}

TEST_F(LayerContainerTest, ConnectingToANodeRebindsMaterialElements)
{
    ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
    mesh->CreateLayer();
    mesh->GetLayer(0)->CreateLayerElementOfType(LE::Material);
    ZevNode* holder = ZevNode::Create(manager, "holder");
    ZevSurfaceMaterial* material = ZevSurfaceMaterial::Create(manager, "m");
    // Put on the node before the mesh joins, so there is a material to read at the moment of
    // connection.
    holder->AddMaterial(material);
    holder->SetNodeAttribute(mesh);
    ZevLayerElementMaterial* element = mesh->GetLayer(0)->GetMaterials();
    EXPECT_EQ(element->GetOwner(), mesh);
    EXPECT_EQ(mesh->GetRegisteredElementCount(), 1);
    // The element was empty before and is emptied again; reading fills it.
    EXPECT_EQ(element->GetDirectArray().GetStorage()->GetCount(), 0);
    // GetCount reads through to the node and finds its material. It has to come after the storage
    // check, because it fills the element.
    EXPECT_EQ(element->GetDirectArray().GetCount(), 1);
    EXPECT_EQ(holder->GetMaterialCount(), 1);
}

// Taking a mesh's material element over to the node it joins reads the
// element's count and, when the element held nothing, empties it again:
// what stays is what those two leave, whether there is anything to read
// (a material on the node, a value already held) or a lock stops the
// emptying.
TEST_F(LayerContainerTest, JoiningANodeLeavesTheMaterialElementAsItsReadAndEmptyingDo)
{
    using Array = ZevLayerElementArray;
    // One row per case, with the status and the stored count expected after the mesh joins the
    // node.
    const struct {
        const char* name;
        bool nodeHasMaterial;
        bool elementHoldsAValue;
        bool indexMode;
        bool readLockOpen;
        int status;
        int storedCount;
    } cases[] = {
        {"nothing to read", false, false, false, false, Array::Success, 0},
        {"nothing to read, by index", false, false, true, false, Array::Success, 0},
        {"a material on the node", true, false, false, false, Array::Success, 0},
        {"a value held", false, true, false, false, Array::Success, 1},
        {"a read lock open", false, false, false, true, Array::WriteLockRefused, 0},
    };
    for (const auto& c : cases) {
        // Adds the case name to each failure message, since the rows share the same checks.
        SCOPED_TRACE(c.name);
        ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
        mesh->CreateLayer();
        mesh->GetLayer(0)->CreateLayerElementOfType(LE::Material);
        ZevLayerElementMaterial* element = mesh->GetLayer(0)->GetMaterials();
        if (c.indexMode)
            element->SetReferenceMode(LE::Index);
        ZevLayerElementArrayTemplate<void*>& values = element->GetDirectArray();
        ZevNode* holder = ZevNode::Create(manager, "holder");
        ZevSurfaceMaterial* material = ZevSurfaceMaterial::Create(manager, "m");
        if (c.nodeHasMaterial)
            holder->AddMaterial(material);
        if (c.elementHoldsAValue) {
            void* held = material;
            values.Add(held);
        }
        // An open read lock makes the emptying fail, which shows up as WriteLockRefused.
        if (c.readLockOpen)
            values.ReadLock();
        // A failed call before: the status the connection leaves is its own.
        EXPECT_FALSE(values.GetAt(0, nullptr, 0));
        // Confirms that the status really is a stale error; otherwise a connection that never set
        // it could pass as Success.
        ASSERT_EQ(values.GetStatus(), Array::InvalidValue);

        holder->SetNodeAttribute(mesh);

        EXPECT_EQ(values.GetStatus(), c.status);
        // Goes to the storage directly, as a count through the array could fill it from the node.
        EXPECT_EQ(values.GetStorage()->GetCount(), c.storedCount);
        EXPECT_EQ(element->GetOwner(), mesh);
        EXPECT_EQ(mesh->GetRegisteredElementCount(), 1);
        EXPECT_EQ(holder->GetMaterialCount(), c.nodeHasMaterial ? 1 : 0);
        // A material given back is connected again, after the mesh.
        std::string sources;
        // The material was connected before the mesh but is listed after it, which shows that it
        // was taken off and connected again.
        for (int i = 0; i < holder->GetSrcObjectCount<ZevObject>(); ++i)
            sources += std::string(holder->GetSrcObject<ZevObject>(i)->GetName()) + " ";
        EXPECT_EQ(sources, c.nodeHasMaterial ? "mesh m " : "mesh ");
        // Emptying sets the count to 0 but keeps the memory block, so a block remains wherever
        // something was once filled in, even where the stored count is 0.
        EXPECT_EQ(values.GetStorage()->HasBlock(), c.nodeHasMaterial || c.elementHoldsAValue);
        // The lock is released before the next case, so that each ReadLock has its ReadUnlock.
        if (c.readLockOpen)
            values.ReadUnlock();
    }
}

TEST_F(LayerContainerTest, EnteringADocumentTakesTheLayerTexturesAlong)
{
    ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
    ZevTexture* texture = ZevTexture::Create(manager, "t");
    mesh->AddTexture(texture, 0, LE::TextureDiffuse);
    ZevLayerElementTexture* element = mesh->GetLayer(0)->GetTextures(LE::TextureDiffuse);
    // Set before the mesh enters the document, to see that taking the textures along leaves the
    // mode as it was.
    element->SetReferenceMode(LE::Index);

    ZevScene* scene = ZevScene::Create(manager, "scene");
    mesh->SetDocument(scene);
    EXPECT_EQ(mesh->GetDocument(), scene);
    EXPECT_EQ(texture->GetDocument(), scene);
    EXPECT_EQ(element->GetReferenceMode(), LE::Index);

    // Another document while one is set changes nothing.
    ZevScene* other = ZevScene::Create(manager, "other");
    // The first document stays until it is taken away; a mesh is not moved from one to another by
    // this call.
    mesh->SetDocument(other);
    EXPECT_EQ(mesh->GetDocument(), scene);
}

TEST_F(LayerContainerTest, TexturesAndDirectMaterialsJoinTheScene)
{
    ZevScene* scene = ZevScene::Create(manager, "scene");
    ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
    // Here the document is set first, so it is the adding of texture and material that must
    // connect them to the scene.
    mesh->SetDocument(scene);
    ZevTexture* texture = ZevTexture::Create(manager, "t");
    ZevSurfaceMaterial* material = ZevSurfaceMaterial::Create(manager, "m");
    mesh->AddTexture(texture, 0, LE::TextureDiffuse);
    mesh->AddMaterial(material, 0, nullptr, true);
    EXPECT_TRUE(scene->GetRootProperty().IsConnectedSrcObject(texture));
    EXPECT_TRUE(scene->GetRootProperty().IsConnectedSrcObject(material));
}

TEST_F(LayerContainerTest, DirectMaterialsAreNotFilledFromTheNode)
{
    ZevMesh* mesh = MeshOnNode();
    // A material on the node that must not leak into the direct element: it still counts 1 below,
    // and the node keeps its own.
    node->AddMaterial(ZevSurfaceMaterial::Create(manager, "on node"));
    ZevSurfaceMaterial* direct = ZevSurfaceMaterial::Create(manager, "direct");
    EXPECT_EQ(mesh->AddMaterial(direct, 0, nullptr, true), 0);
    ZevLayerElementMaterial* element = mesh->GetLayer(0)->GetMaterials();
    EXPECT_EQ(element->GetOwner(), mesh);
    EXPECT_EQ(element->GetDirectArray().GetCount(), 1);
    EXPECT_EQ(element->GetDirectArray().GetAt(0), direct);
    EXPECT_EQ(node->GetMaterialCount(), 1);
    // Released by hand, it leaves the container's list.
    mesh->GetLayer(0)->SetMaterials(nullptr);
    element->Release();
    EXPECT_EQ(mesh->GetRegisteredElementCount(), 0);
}
