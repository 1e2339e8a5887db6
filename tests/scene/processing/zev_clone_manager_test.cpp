// The clone manager: dependents by depth, deformers bound to a geometry
// left out, elements kept, and the links rebuilt between the clones and
// to the objects outside the set.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_selection.h"
#include "scene/processing/zev_clone_manager.h"

#include <cstring>

using CloneManagerTest = ManagerTest;

// A node under the scene's root node.
ZevNode* RootChild(ZevScene* scene, const char* name)
{
    ZevNode* node = ZevNode::Create(scene, name);
    scene->GetRootNode()->AddChild(node);
    return node;
}

// Made per use: a criteria kept past the manager would hold a toolkit block.
ZevCriteria Everything() { return ZevCriteria::ObjectType(ZevObject::ClassId); }

// Uses a chain of three nodes, top to middle to bottom. The return value is the number of objects
// added, and the starting object is not among them: depth 1 gives just the middle node, and the
// greatest depth gives two.
TEST_F(CloneManagerTest, DependentsFollowSourcesWithinTheDepth)
{
    ZevNode* top = ZevNode::Create(manager, "top");
    ZevNode* middle = ZevNode::Create(manager, "middle");
    ZevNode* bottom = ZevNode::Create(manager, "bottom");
    top->AddChild(middle);
    middle->AddChild(bottom);
    ZevCloneManager::ObjectSet set;
    EXPECT_EQ(ZevCloneManager::CollectDependents(set, top, Everything(), 0), 0);
    // The accepted depths run from 1 to 255. Both 0 and 256 add nothing and give 0, and the set is
    // still empty when the first valid call is made.
    EXPECT_EQ(ZevCloneManager::CollectDependents(set, top, Everything(), 256), 0);
    EXPECT_EQ(ZevCloneManager::CollectDependents(set, top, Everything(), 1), 1);
    EXPECT_EQ(set.count(middle), 1u);
    // Emptied so that the next count includes the middle node again.
    set.clear();
    EXPECT_EQ(ZevCloneManager::CollectDependents(set, top, Everything(), 255), 2);
    EXPECT_EQ(set.count(bottom), 1u);

    ZevCloneManager cloner;
    ZevCloneManager::CloneSet clones;
    // The third constructor argument ends up in mType. The two elements differ in it, 1 here and 0
    // for the one passed to AddDependents, so the checks can tell which of them each object holds.
    ZevCloneManager::CloneSetElement own(2, 0, 1);
    clones.emplace(middle, own);
    cloner.AddDependents(clones, top, ZevCloneManager::CloneSetElement(2, 1, 0), Everything(), 255);
    EXPECT_EQ(clones.at(middle).mType, 1) << "an object already in the set keeps its element";
    EXPECT_EQ(clones.at(bottom).mType, 0);
}

TEST_F(CloneManagerTest, CloneObjectRebuildsTheTreeAndLeavesBoundDeformersOut)
{
    ZevScene* scene = ZevScene::Create(manager, "scene");
    ZevNode* node = RootChild(scene, "node");
    ZevNode* child = ZevNode::Create(scene, "child");
    node->AddChild(child);
    ZevMesh* mesh = ZevMesh::Create(scene, "mesh");
    node->SetNodeAttribute(mesh);
    ZevSkin* skin = ZevSkin::Create(scene, "skin");
    // Being a source of the mesh is what makes the skin bound. The material hangs on the node in
    // the same way but is not a deformer, so it is cloned with the node.
    mesh->GetRootProperty().ConnectSrcObject(skin);
    ZevSurfaceMaterial* material = ZevSurfaceMaterial::Create(scene, "paint");
    node->GetRootProperty().ConnectSrcObject(material);
    ZevSelectionSet* selection = ZevSelectionSet::Create(scene, "picked");
    // The selection set is a destination of the node and is not cloned itself. It shows what
    // happens to links that lead out of the cloned set.
    selection->ConnectMember(node);

    ZevCloneManager cloner;
    EXPECT_TRUE(cloner.IsBoundToGeometry(skin));
    ZevObject* cloned = ZevCloneManager::CloneObject(node, scene);
    ASSERT_NE(cloned, node);
    ZevNode* copy = static_cast<ZevNode*>(cloned);
    ASSERT_EQ(copy->GetChildCount(), 1);
    EXPECT_NE(copy->GetChild(0), child);
    ZevMesh* copiedMesh = copy->GetSrcObject<ZevMesh>(0);
    ASSERT_NE(copiedMesh, nullptr);
    EXPECT_NE(copiedMesh, mesh);
    // The bound skin stays with the original; the geometry's own clone
    // brings a copy of it.
    EXPECT_EQ(mesh->GetSrcObject<ZevSkin>(0), skin);
    // Exactly one skin: a second would mean that the deformer was copied both by the mesh's own
    // clone and as a separate member of the set.
    ASSERT_EQ(copiedMesh->GetSrcObjectCount<ZevSkin>(), 1);
    EXPECT_NE(copiedMesh->GetSrcObject<ZevSkin>(0), skin);
    EXPECT_NE(copy->GetSrcObject<ZevSurfaceMaterial>(0), material);
    EXPECT_TRUE(selection->HasMember(copy)) << "outside destinations are joined";
    EXPECT_EQ(copy->GetParent(), nullptr) << "the scene's root node is not joined";
}

// The references an element stores, read past the material element's fill
// from its node.
void* StoredReference(ZevLayerElement* element, int index)
{
    // Goes straight to the storage because reading a material element through its direct array can
    // fill it from the node, which would hide a reference the cloning had failed to set. The
    // element must have a direct array, and the index must not be negative.
    ZevLayerElementArrayStorage* storage = element->DirectArrayOrNull()->GetStorage();
    if (index >= storage->GetCount())
        return nullptr;
    void* reference = nullptr;
    // The slot is raw memory, so the pointer is copied out byte by byte and not read through a
    // cast.
    std::memcpy(&reference, storage->At(index), sizeof(reference));
    return reference;
}

TEST_F(CloneManagerTest, ClonedMeshElementsHoldTheClonedMaterialsAndTextures)
{
    ZevScene* scene = ZevScene::Create(manager, "scene");
    ZevNode* node = RootChild(scene, "node");
    ZevMesh* mesh = ZevMesh::Create(scene, "mesh");
    node->SetNodeAttribute(mesh);
    mesh->CreateLayer();
    ZevSurfaceMaterial* material = ZevSurfacePhong::Create(scene, "paint");
    node->AddMaterial(material);
    ZevTexture* texture = ZevFileTexture::Create(scene, "wood");
    // The texture is reachable only through the material's property, so its clone has to be found
    // two links away from the node.
    material->FindProperty("DiffuseColor").ConnectSrcObject(texture);

    ZevLayerElementMaterial* materials = ZevLayerElementMaterial::Create(mesh, "");
    materials->SetReferenceMode(ZevLayerElement::IndexToDirect);
    // One index entry serves the whole mesh, so the single 0 added below points at the first
    // material.
    materials->SetMappingMode(ZevLayerElement::AllSame);
    mesh->GetLayer(0)->SetMaterials(materials);
    materials->GetIndexArray().Add(0);
    // Reading the empty array fills it with the node's material.
    ASSERT_EQ(materials->GetDirectArray().GetCount(), 1);
    ZevLayerElementTexture* textures = ZevLayerElementTexture::Create(mesh, "");
    mesh->GetLayer(0)->SetTextures(ZevLayerElement::TextureDiffuse, textures);
    // Unlike the materials, the texture reference is added by hand.
    textures->GetDirectArray().Add(static_cast<void*>(texture));
    textures->GetIndexArray().Add(0);

    ZevNode* copy = ZevNode::Cast(ZevCloneManager::CloneObject(node, scene));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, node);
    ZevMesh* copiedMesh = ZevMesh::Cast(copy->GetNodeAttribute());
    ASSERT_NE(copiedMesh, nullptr);
    ASSERT_NE(copiedMesh, mesh);
    ZevSurfaceMaterial* copiedMaterial = copy->GetMaterial(0);
    ASSERT_NE(copiedMaterial, nullptr);
    EXPECT_NE(copiedMaterial, material);
    ZevTexture* copiedTexture = ZevTexture::Cast(copiedMaterial->FindProperty("DiffuseColor").GetSrcObject(0));
    ASSERT_NE(copiedTexture, nullptr);
    EXPECT_NE(copiedTexture, texture);

    // The elements store plain references beside the object connections. If the cloning rebuilt
    // only the connections, these slots would still name the original material and texture.
    EXPECT_EQ(StoredReference(copiedMesh->GetLayer(0)->GetMaterials(), 0), copiedMaterial);
    EXPECT_EQ(StoredReference(copiedMesh->GetLayer(0)->GetTextures(ZevLayerElement::TextureDiffuse), 0),
              copiedTexture);
    EXPECT_EQ(StoredReference(materials, 0), material) << "the original keeps its own";
    EXPECT_EQ(StoredReference(textures, 0), texture);
}

TEST_F(CloneManagerTest, IntoAnotherDocumentACurveNodeBringsItsLayerAndStack)
{
    ZevScene* scene = ZevScene::Create(manager, "scene");
    ZevScene* other = ZevScene::Create(manager, "other");
    ZevNode* node = RootChild(scene, "node");
    ZevAnimStack* stack = ZevAnimStack::Create(scene, "take");
    ZevAnimLayer* layer = ZevAnimLayer::Create(scene, "base");
    stack->ConnectMember(layer);
    // The curve node ties the translation to the layer, and the layer belongs to the stack. That
    // is the chain the clone has to rebuild in another scene.
    ZevAnimCurveNode* curveNode = node->LclTranslation.GetCurveNode(layer, true);
    ASSERT_NE(curveNode, nullptr);

    struct Case {
        ZevObject* container;
        bool layerAndStackCloned;
    };
    // Only a different scene needs its own layer and stack. Cloning into the same scene, or with
    // no container, copies the curve node but adds neither of the other two to the set.
    for (const Case& test : {Case{other, true}, Case{scene, false}, Case{nullptr, false}}) {
        ZevCloneManager::CloneSet set;
        ZevNode* copy = ZevNode::Cast(ZevCloneManager::CloneObject(node, &set, test.container));
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(set.count(curveNode), 1u);
        // The set passed in also carries the result: after the call each original is a key, and
        // its element holds the clone.
        ZevObject* curveNodeClone = set.at(curveNode).mObjectClone;
        ASSERT_NE(curveNodeClone, nullptr);
        EXPECT_EQ(copy->LclTranslation.GetSrcObject(0), curveNodeClone);
        EXPECT_EQ(set.count(layer), test.layerAndStackCloned ? 1u : 0u);
        EXPECT_EQ(set.count(stack), test.layerAndStackCloned ? 1u : 0u);
        if (test.layerAndStackCloned) {
            ZevAnimLayer* layerClone = ZevAnimLayer::Cast(set.at(layer).mObjectClone);
            ASSERT_NE(layerClone, nullptr);
            // Follows the links upward from the cloned curve node; each step must arrive at a
            // clone, not at the original layer or stack.
            EXPECT_EQ(curveNodeClone->GetDstObject<ZevAnimLayer>(0), layerClone);
            EXPECT_EQ(layerClone->GetDstObject<ZevAnimStack>(0), set.at(stack).mObjectClone);
        }
    }
}

TEST_F(CloneManagerTest, ACharacterPointingAtTheNodeComesAlongWithItsSourceObject)
{
    ZevScene* scene = ZevScene::Create(manager, "scene");
    ZevNode* hips = RootChild(scene, "hips");
    ZevCharacter* character = ZevCharacter::Create(scene, "character");
    ZevCharacterLink link;
    link.node = hips;
    // The link makes the character depend on the hips. Nothing else connects the two, so this is
    // the only way the character can enter the set.
    ASSERT_TRUE(character->SetCharacterLink(0, link, true));
    ZevCharacter* input = ZevCharacter::Create(scene, "input");
    // The input is one step further away, a source of the character's SourceObject property and
    // not linked to the hips at all.
    character->SetInput(ZevCharacter::eInputCharacter, input);
    ASSERT_EQ(character->SourceObject.GetSrcObject(0), input);

    ZevCloneManager::CloneSet set;
    ZevObject* copy = ZevCloneManager::CloneObject(hips, &set, scene);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(set.count(character), 1u);
    ASSERT_EQ(set.count(input), 1u);
    ZevCharacter* characterClone = ZevCharacter::Cast(set.at(character).mObjectClone);
    ASSERT_NE(characterClone, nullptr);
    EXPECT_NE(characterClone, character);
    // The cloned character must take its input from the cloned input; keeping the link to the
    // original would tie the copy to the source character.
    EXPECT_EQ(characterClone->SourceObject.GetSrcObject(0), set.at(input).mObjectClone);
}

TEST_F(CloneManagerTest, ARefusedCloneGivesNull)
{
    ZevScene* scene = ZevScene::Create(manager, "scene");
    ZevMesh* mesh = ZevMesh::Create(scene, "mesh");
    ZevSkin* skin = ZevSkin::Create(scene, "skin");
    // The same kind of binding as in the tree test, but here the skin is the object asked for, so
    // nothing is left to clone and the result is null.
    mesh->GetRootProperty().ConnectSrcObject(skin);
    EXPECT_EQ(ZevCloneManager::CloneObject(skin, scene), nullptr) << "a bound deformer stays out of the set";
    EXPECT_EQ(ZevCloneManager::CloneObject(nullptr, scene), nullptr);

    // An element the set already holds is kept: its clone type is one no
    // object clones with.
    ZevNode* node = ZevNode::Create(scene, "node");
    ZevCloneManager::CloneSet set;
    // The 7 is the clone type. The entry for the node is already there when the call starts and is
    // not replaced, so the clone is attempted with that type and fails.
    set.emplace(node, ZevCloneManager::CloneSetElement(2, 1, 7));
    EXPECT_EQ(ZevCloneManager::CloneObject(node, &set, scene), nullptr);
}
