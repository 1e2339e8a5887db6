// Material and texture elements hold their materials and textures as raw
// references: a destroyed material or texture leaves every element that
// held it (its slot reads null), so nothing reads or reconnects it later.

#include "tests/scene/geometry/geometry_test_world.h"

#include "scene/geometry/zev_layer_container.h"
#include "scene/model/zev_scene.h"

using LE = ZevLayerElement;

// Adds nothing to the base fixture; its own name groups these tests in the results.
class LayerElementReferencesTest : public GeometryTest {};

TEST_F(LayerElementReferencesTest, ADestroyedTextureLeavesTheElementsThatHeldIt)
{
    ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
    ZevMesh* other = ZevMesh::Create(manager, "other");
    ZevTexture* doomed = ZevTexture::Create(manager, "doomed");
    ZevTexture* kept = ZevTexture::Create(manager, "kept");
    ASSERT_EQ(mesh->AddTexture(doomed, 0, LE::TextureDiffuse), 0);
    ASSERT_EQ(mesh->AddTexture(kept, 0, LE::TextureDiffuse), 1);
    // A second mesh holds the same texture on another channel, so one destruction has to clear
    // slots in more than one element.
    ASSERT_EQ(other->AddTexture(doomed, 0, LE::TextureBump), 0);

    doomed->Destroy();
    // The slot is nulled, not removed: closing the gap would move the kept texture from index 1 to
    // 0 and break stored indices.
    ZevLayerElementArrayTemplate<void*>& values = mesh->GetLayer(0)->GetTextures(LE::TextureDiffuse)->GetDirectArray();
    ASSERT_EQ(values.GetCount(), 2) << "indices into the array stay valid";
    EXPECT_EQ(values.GetAt(0), nullptr);
    EXPECT_EQ(values.GetAt(1), kept);
    EXPECT_EQ(mesh->GetTexture(0, 0, LE::TextureDiffuse), nullptr);
    EXPECT_EQ(other->GetLayer(0)->GetTextures(LE::TextureBump)->GetDirectArray().GetAt(0), nullptr);

    ZevScene* scene = ZevScene::Create(manager, "scene");
    // Setting the document reaches the textures the mesh holds, as the kept one shows. A destroyed
    // texture still in a slot would be touched on this path.
    mesh->SetDocument(scene);
    EXPECT_EQ(kept->GetDocument(), scene);
}

TEST_F(LayerElementReferencesTest, ADestroyedMaterialLeavesTheElementAndIsNotReconnectedByTheNextWrite)
{
    ZevMesh* mesh = MeshOnNode();
    ZevSurfaceMaterial* doomed = ZevSurfaceMaterial::Create(manager, "doomed");
    ZevSurfaceMaterial* kept = ZevSurfaceMaterial::Create(manager, "kept");
    node->AddMaterial(doomed);
    node->AddMaterial(kept);
    mesh->CreateLayer();
    mesh->GetLayer(0)->CreateLayerElementOfType(LE::Material);
    ZevLayerElementArrayTemplate<void*>& values = mesh->GetLayer(0)->GetMaterials()->GetDirectArray();
    ASSERT_EQ(values.GetCount(), 2) << "filled from the node";

    doomed->Destroy();
    EXPECT_EQ(node->GetMaterialCount(), 1);
    EXPECT_EQ(values.GetAt(0), nullptr);
    // Slot 1 gets the value it already holds, so the write itself changes nothing. A node count
    // still at 1 shows that it neither brought the destroyed material back nor added the kept one
    // twice.
    values.SetAt(1, kept);
    EXPECT_EQ(node->GetMaterialCount(), 1);
    EXPECT_EQ(node->GetMaterial(0), kept);
}

TEST_F(LayerElementReferencesTest, ADestroyedDirectMaterialLeavesTheElement)
{
    ZevMesh* mesh = MeshOnNode();
    ZevSurfaceMaterial* doomed = ZevSurfaceMaterial::Create(manager, "doomed");
    ASSERT_EQ(mesh->AddMaterial(doomed, 0, nullptr, true), 0);
    doomed->Destroy();
    EXPECT_EQ(mesh->GetLayer(0)->GetMaterials()->GetDirectArray().GetAt(0), nullptr);
    // Read after the destruction, this shows that the node holds no material now, not whether it
    // held one before.
    EXPECT_EQ(node->GetMaterialCount(), 0);
}

TEST_F(LayerElementReferencesTest, AReferenceWrittenAfterAnEarlierDestructionIsStillForgotten)
{
    ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
    ZevTexture* first = ZevTexture::Create(manager, "first");
    ZevTexture* later = ZevTexture::Create(manager, "later");
    ASSERT_EQ(mesh->AddTexture(first, 0, LE::TextureDiffuse), 0);
    ZevLayerElementArrayTemplate<void*>& values = mesh->GetLayer(0)->GetTextures(LE::TextureDiffuse)->GetDirectArray();

    // A destruction between the first reference and the next write catches clearing that works
    // from a list of holders made earlier. Such a list would name the first texture for slot 0 and
    // miss the later one.
    ZevTexture::Create(manager, "unrelated")->Destroy();
    values.SetAt(0, later);
    first->Destroy();
    EXPECT_EQ(values.GetAt(0), later) << "the replaced reference no longer holds the slot";
    later->Destroy();
    EXPECT_EQ(values.GetAt(0), nullptr);
}

TEST_F(LayerElementReferencesTest, AReferenceWrittenThroughARawPointerIsForgotten)
{
    ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
    ZevTexture* placeholder = ZevTexture::Create(manager, "placeholder");
    ZevTexture* written = ZevTexture::Create(manager, "written");
    ASSERT_EQ(mesh->AddTexture(placeholder, 0, LE::TextureDiffuse), 0);
    ZevLayerElementArrayTemplate<void*>& values = mesh->GetLayer(0)->GetTextures(LE::TextureDiffuse)->GetDirectArray();

    // Writing through this pointer bypasses the array's own methods, so clearing cannot depend on
    // SetAt having noted the new reference. The last check reads through the same pointer, so the
    // slot must be nulled in place.
    void** raw = static_cast<void**>(values.GetDataPtr());
    ASSERT_NE(raw, nullptr);
    ZevTexture::Create(manager, "unrelated")->Destroy();
    raw[0] = written;
    written->Destroy();
    EXPECT_EQ(raw[0], nullptr);
}
