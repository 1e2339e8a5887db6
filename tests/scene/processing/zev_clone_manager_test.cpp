// The clone manager: dependents by depth, deformers bound to a geometry
// left out, elements kept, and the links rebuilt between the clones and
// to the objects outside the set.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_selection.h"
#include "scene/processing/zev_clone_manager.h"

using CloneManagerTest = ManagerTest;

// Made per use: a criteria kept past the manager would hold a toolkit block.
ZevCriteria Everything() { return ZevCriteria::ObjectType(ZevObject::ClassId); }

TEST_F(CloneManagerTest, DependentsFollowSourcesWithinTheDepth)
{
    ZevNode* top = ZevNode::Create(manager, "top");
    ZevNode* middle = ZevNode::Create(manager, "middle");
    ZevNode* bottom = ZevNode::Create(manager, "bottom");
    top->AddChild(middle);
    middle->AddChild(bottom);
    ZevCloneManager::ObjectSet set;
    EXPECT_EQ(ZevCloneManager::CollectDependents(set, top, Everything(), 0), 0);
    EXPECT_EQ(ZevCloneManager::CollectDependents(set, top, Everything(), 256), 0);
    EXPECT_EQ(ZevCloneManager::CollectDependents(set, top, Everything(), 1), 1);
    EXPECT_EQ(set.count(middle), 1u);
    set.clear();
    EXPECT_EQ(ZevCloneManager::CollectDependents(set, top, Everything(), 255), 2);
    EXPECT_EQ(set.count(bottom), 1u);

    ZevCloneManager cloner;
    ZevCloneManager::CloneSet clones;
    ZevCloneManager::CloneSetElement own(2, 0, 1);
    clones.emplace(middle, own);
    cloner.AddDependents(clones, top, ZevCloneManager::CloneSetElement(2, 1, 0), Everything(), 255);
    EXPECT_EQ(clones.at(middle).mType, 1) << "an object already in the set keeps its element";
    EXPECT_EQ(clones.at(bottom).mType, 0);
}

TEST_F(CloneManagerTest, CloneObjectRebuildsTheTreeAndLeavesBoundDeformersOut)
{
    ZevScene* scene = ZevScene::Create(manager, "scene");
    ZevNode* node = ZevNode::Create(scene, "node");
    scene->GetRootNode()->AddChild(node);
    ZevNode* child = ZevNode::Create(scene, "child");
    node->AddChild(child);
    ZevMesh* mesh = ZevMesh::Create(scene, "mesh");
    node->SetNodeAttribute(mesh);
    ZevSkin* skin = ZevSkin::Create(scene, "skin");
    mesh->GetRootProperty().ConnectSrcObject(skin);
    ZevSurfaceMaterial* material = ZevSurfaceMaterial::Create(scene, "paint");
    node->GetRootProperty().ConnectSrcObject(material);
    ZevSelectionSet* selection = ZevSelectionSet::Create(scene, "picked");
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
    ASSERT_EQ(copiedMesh->GetSrcObjectCount<ZevSkin>(), 1);
    EXPECT_NE(copiedMesh->GetSrcObject<ZevSkin>(0), skin);
    EXPECT_NE(copy->GetSrcObject<ZevSurfaceMaterial>(0), material);
    EXPECT_TRUE(selection->HasMember(copy)) << "outside destinations are joined";
    EXPECT_EQ(copy->GetParent(), nullptr) << "the scene's root node is not joined";
}
