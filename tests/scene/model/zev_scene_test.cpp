// Scenes: what construction gives, the current stack, Clear, time-warp
// sharing, Copy and Clone, and the node flush on property changes.

#include "tests/scene/model/node_test_world.h"

#include "scene/animation/zev_anim_evaluator.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_scene.h"

#include <string>
#include <vector>

namespace {

std::vector<std::string> MemberNames(const ZevScene& scene)
{
    // Names come in connection order, so comparing the list checks the order of the members as
    // well.
    std::vector<std::string> names;
    for (int i = 0; i < scene.GetRootProperty().GetSrcObjectCount(); ++i)
        names.push_back(scene.GetRootProperty().GetSrcObject(i)->GetName());
    return names;
}

// Counts resets of its state through the record count it leaves.
bool StateIsFresh(ZevAnimEvaluator* evaluator)
{
    // Both parts are needed: after an evaluation the state holds a node record and a finite time,
    // and a reset has to undo both.
    return evaluator->GetEvalState()->GetNodeRecordCount() == 0 &&
           evaluator->GetEvalState()->GetTime().IsInfinite();
}

} // namespace

using SceneTest = NodeTest;

TEST_F(SceneTest, NewSceneHoldsRootSettingsAndEvaluator)
{
    ZevScene* scene = ZevScene::Create(manager, "scene");
    ASSERT_NE(scene, nullptr);
    // The order counts, because the checks below expect the settings at index 1 and the evaluator
    // at index 2.
    EXPECT_EQ(MemberNames(*scene), (std::vector<std::string>{"RootNode", "GlobalSettings", "ZidAdeSceneEvaluator"}));
    EXPECT_EQ(scene->GetNodeCount(), 1);
    EXPECT_EQ(scene->GetNode(0), scene->GetRootNode());
    EXPECT_EQ(scene->GetGlobalSettings(), scene->GetRootProperty().GetSrcObject(1));
    EXPECT_EQ(scene->GetAnimationEvaluator(), scene->GetRootProperty().GetSrcObject(2));
    ASSERT_NE(scene->GetDocumentInfo(), nullptr);
    // The scene has its document info from the start but does not list it among its members, which
    // is why it is missing from the names above.
    EXPECT_FALSE(scene->GetRootProperty().IsConnectedSrcObject(scene->GetDocumentInfo()));
}

TEST_F(SceneTest, CurrentStackFollowsTheStackCount)
{
    ZevScene* scene = ZevScene::Create(manager, "scene");
    EXPECT_EQ(scene->GetCurrentAnimationStack(), nullptr);
    ZevAnimStack* first = ZevAnimStack::Create(scene, "first");
    // Nothing was cached while there was no stack.
    EXPECT_EQ(scene->GetCurrentAnimationStack(), first);

    ZevScene* two = ZevScene::Create(manager, "two");
    ZevAnimStack* a = ZevAnimStack::Create(two, "a");
    ZevAnimStack* b = ZevAnimStack::Create(two, "b");
    // The name picks the second stack, which shows that it is used and that the first stack is not
    // simply taken.
    two->ActiveAnimStackName.Set(ZevString("b"));
    EXPECT_EQ(two->GetCurrentAnimationStack(), b);

    ZevScene* unmatched = ZevScene::Create(manager, "unmatched");
    ZevAnimStack* c = ZevAnimStack::Create(unmatched, "c");
    ZevAnimStack::Create(unmatched, "d");
    unmatched->ActiveAnimStackName.Set(ZevString("none"));
    // A name that matches no stack falls back to the first one.
    EXPECT_EQ(unmatched->GetCurrentAnimationStack(), c);

    // Destroying the current stack leaves none cached.
    b->Destroy();
    // Peek shows what is cached without choosing a stack. The following Get does choose: the
    // active name is still "b", which matches nothing now, so it falls back to a.
    EXPECT_EQ(two->PeekCurrentAnimationStack(), nullptr);
    EXPECT_EQ(two->GetCurrentAnimationStack(), a);
}

TEST_F(SceneTest, ChangingTheCurrentStackResetsTheEvaluatorOnlyWhenItDiffers)
{
    ZevScene* scene = ZevScene::Create(manager, "scene");
    ZevAnimStack* a = ZevAnimStack::Create(scene, "a");
    ZevAnimStack* b = ZevAnimStack::Create(scene, "b");
    ZevAnimEvaluator* evaluator = scene->GetAnimationEvaluator();
    scene->SetCurrentAnimationStack(a);
    // Leaves a record and a time in the state, so that a reset can be told apart from a state
    // nobody used. Setting the same stack again must keep them; setting another must drop them.
    evaluator->GetNodeGlobalTransform(scene->GetRootNode(), ZevTime(5));
    scene->SetCurrentAnimationStack(a);
    EXPECT_FALSE(StateIsFresh(evaluator));
    scene->SetCurrentAnimationStack(b);
    EXPECT_TRUE(StateIsFresh(evaluator));
}

TEST_F(SceneTest, ClearKeepsRootAndEvaluatorAndMakesNewSettings)
{
    ZevScene* scene = ZevScene::Create(manager, "scene");
    ZevNode* root = scene->GetRootNode();
    ZevAnimEvaluator* evaluator = scene->GetAnimationEvaluator();
    ZevNode* child = ZevNode::Create(scene, "child");
    root->AddChild(child);
    ZevAnimStack::Create(scene, "take");
    // A value other than the 0 expected after Clear, so the reset can be seen.
    scene->GlobalCameraSettings().SetDefaultViewingMode(3);
    // Taken once everything is built. Clear removes three objects, the child, the stack and the
    // old settings, and makes one, which gives the difference of 2 below.
    const int objectsBefore = manager->GetObjectCount();

    scene->Clear();
    EXPECT_EQ(scene->GetRootNode(), root);
    EXPECT_EQ(scene->GetAnimationEvaluator(), evaluator);
    EXPECT_EQ(scene->GetSrcObjectCount<ZevGlobalSettings>(), 1);
    EXPECT_EQ(scene->GetSrcObjectCount<ZevAnimStack>(), 0);
    EXPECT_EQ(root->GetChildCount(), 0);
    // Unlike a new scene, a cleared one has no document info, so the copies and the clone below
    // run into a null there.
    EXPECT_EQ(scene->GetDocumentInfo(), nullptr);
    EXPECT_EQ(scene->GlobalCameraSettings().GetDefaultViewingMode(), 0);
    EXPECT_EQ(manager->GetObjectCount(), objectsBefore - 2) << "child, stack and old settings gone, new settings made";

    // Copy and Clone work on a scene without document info.
    ZevScene* copy = ZevScene::Create(manager, "copy");
    // Copied in both directions, so the cleared scene serves once as source and once as target.
    copy->Copy(*scene);
    scene->Copy(*copy);
    ZevScene* clone = static_cast<ZevScene*>(scene->Clone(0));
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone->GetRootNode(), nullptr);
}

TEST_F(SceneTest, CopySharesTimeWarpSetsUntilTheLastSceneGoes)
{
    ZevScene* scene = ZevScene::Create(manager, "scene");
    ZevScene::TimeWarpSet* walk = scene->AddTakeTimeWarpSet("walk");
    ZevScene::TimeWarpSet* run = scene->AddTakeTimeWarpSet("run");
    ASSERT_NE(walk, nullptr);
    // Gives the set some content, so the check after the first scene is gone can tell that the map
    // survived too.
    walk->map.Add(uint64_t(1), nullptr);
    ZevScene* copy = ZevScene::Create(manager, "copy");
    copy->Copy(*scene);
    // The same pointer means the set is shared and not duplicated. Each scene holds one reference,
    // hence the count of 2.
    EXPECT_EQ(copy->GetTakeTimeWarpSet("walk"), walk);
    EXPECT_EQ(walk->referenceCount, 2);
    EXPECT_EQ(run->referenceCount, 2);
    // Gives back one reference per set. Reading walk directly afterwards is valid only because the
    // copy still holds the other.
    scene->Destroy();
    EXPECT_EQ(walk->referenceCount, 1);
    EXPECT_EQ(copy->GetTakeTimeWarpSet("walk")->map.GetCount(), 1);
    EXPECT_EQ(copy->GetTakeTimeWarpSet("missing"), nullptr);
    // The fixture finds the sets freed with the copy.
}

TEST_F(SceneTest, CopyOrCloneWithoutASettingsObjectDoesNotFail)
{
    ZevScene* scene = ZevScene::Create(manager, "scene");
    ZevScene* other = ZevScene::Create(manager, "other");
    // Leaves the scene without settings. It is then used as source of a copy, as target of one and
    // as the original of a clone, so each route has to cope with the missing object.
    scene->GetGlobalSettings()->Destroy();
    other->Copy(*scene);
    scene->Copy(*other);
    ZevObject* clone = scene->Clone(0);
    EXPECT_NE(clone, nullptr);
}

TEST_F(SceneTest, CloneHasOneClonedRootAndItsOwnSettings)
{
    ZevScene* scene = ZevScene::Create(manager, "scene");
    ZevNode* child = ZevNode::Create(scene, "child");
    scene->GetRootNode()->AddChild(child);
    scene->GetGlobalSettings()->SetTimeMode(11);
    ZevSurfaceMaterial* material = ZevSurfaceMaterial::Create(scene, "paint");
    // The material now hangs on both the scene and the child. In the clone the two links must lead
    // to one and the same cloned material, which the count of 1 and the pointer comparison check.
    child->GetRootProperty().ConnectSrcObject(material);

    ZevScene* clone = static_cast<ZevScene*>(scene->Clone(0));
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone->GetRootNode(), nullptr);
    EXPECT_NE(clone->GetRootNode(), scene->GetRootNode());
    int roots = 0;
    // Counts by name over all nodes, because a second root, one made with the new scene and one
    // cloned, would not show through GetRootNode.
    for (int i = 0; i < clone->GetNodeCount(); ++i)
        roots += std::string(clone->GetNode(i)->GetName()) == "RootNode";
    EXPECT_EQ(roots, 1);
    EXPECT_EQ(clone->GetSrcObjectCount<ZevGlobalSettings>(), 1);
    EXPECT_EQ(clone->GetGlobalSettings()->GetTimeMode(), 11);
    ASSERT_EQ(clone->GetRootNode()->GetChildCount(), 1);
    ZevNode* clonedChild = clone->GetRootNode()->GetChild(0);
    EXPECT_NE(clonedChild, child);
    EXPECT_EQ(clone->GetMaterialCount(), 1);
    EXPECT_EQ(clonedChild->GetSrcObject<ZevSurfaceMaterial>(0), clone->GetMaterial(0));
    EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 1) << "the original keeps its tree";
}

TEST_F(SceneTest, TypedQueriesSeeOnlyTheirClass)
{
    ZevScene* scene = ZevScene::Create(manager, "scene");
    ZevNode* first = ZevNode::Create(scene, "twin");
    ZevNode::Create(scene, "twin");
    // With two nodes of the same name the one created first is found, and the search respects
    // case.
    EXPECT_EQ(scene->FindNodeByName("twin"), first);
    EXPECT_EQ(scene->FindNodeByName("TWIN"), nullptr);

    ZevPose* pose = ZevPose::Create(scene, "pose");
    EXPECT_TRUE(scene->RemovePose(0));
    EXPECT_EQ(scene->GetPoseCount(), 0);
    // No pose is left at index 0, so the same call now reports failure.
    EXPECT_FALSE(scene->RemovePose(0));
    // The pose was the last object made, so finding it still at the end of the manager's list
    // shows that it was only taken out of the scene.
    EXPECT_EQ(manager->GetObject(manager->GetObjectCount() - 1), pose) << "removed, not destroyed";

    ZevArray<ZevSurfaceMaterial*> materials;
    // Three stale entries go in first: a final count of 1 shows that the array is emptied before
    // it is filled, where appending would give 4.
    materials.Add(nullptr);
    materials.Add(nullptr);
    materials.Add(nullptr);
    ZevSurfaceMaterial* paint = ZevSurfaceMaterial::Create(scene, "paint");
    scene->FillMaterialArray(materials);
    ASSERT_EQ(materials.GetCount(), 1);
    EXPECT_EQ(materials[0], paint);
    EXPECT_EQ(scene->GetMaterial("paint"), paint);

    // The return value is the index of the new pose, counted from 0.
    EXPECT_EQ(scene->CreateCharacterPose("p0"), 0);
    EXPECT_EQ(scene->CreateCharacterPose("p1"), 1);
    // Index 5 is past the two existing poses and must change nothing.
    scene->DestroyCharacterPose(5);
    EXPECT_EQ(scene->GetCharacterPoseCount(), 2);
    scene->DestroyCharacterPose(0);
    EXPECT_EQ(scene->GetCharacterPoseCount(), 1);
}

TEST_F(SceneTest, SettingANodePropertyFlushesOnlyThatNode)
{
    ZevScene* scene = ZevScene::Create(manager, "scene");
    ZevNode* moved = ZevNode::Create(scene, "moved");
    ZevNode* still = ZevNode::Create(scene, "still");
    ZevAnimEvaluator* evaluator = scene->GetAnimationEvaluator();
    const ZevTime time(7);
    // Both nodes need an up-to-date record first; otherwise a stale flag later on would say
    // nothing about the property change.
    evaluator->GetNodeGlobalTransform(moved, time);
    evaluator->GetNodeGlobalTransform(still, time);
    ZevAnimEvalState* state = evaluator->GetEvalState();
    ASSERT_TRUE(state->FindNodeTransform(moved)->upToDate);

    moved->LclTranslation.Set(ZevDouble3(1.0, 2.0, 3.0));
    // The record is still there and only marked as outdated; the evaluation below brings it up to
    // date again.
    EXPECT_FALSE(state->FindNodeTransform(moved)->upToDate);
    EXPECT_TRUE(state->FindNodeTransform(still)->upToDate);
    evaluator->GetNodeGlobalTransform(moved, time);
    EXPECT_TRUE(state->FindNodeTransform(moved)->upToDate);
}
