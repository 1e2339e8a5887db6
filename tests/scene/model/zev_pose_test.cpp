/*
 * Checks how ZevPose keeps one entry per node, answers lookups, copies, follows destroyed nodes
 * and validates a bind pose. The fixture adds two builders to SceneTest: BindPose gives a bind
 * pose added to the scene, and Skin gives a mesh node clusters whose bind matrices the validation
 * compares with the pose's entries. The first tests edit entries and compare the indices, matrices
 * and "Nodes" connections that result. The later ones build small hierarchies, store some of their
 * nodes, and expect the validation to list exactly the gaps or mismatches left. Entry order
 * matters throughout, since indices shift on removal and decide which gap is met first.
 */
#include "scene_test_world.h"

#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_skin.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_user_notification.h"

#include <cstdio>
#include <vector>

namespace {

ZevMatrix Translation(double x, double y, double z)
{
    // Rotation stays zero and scale one, so a test can recognise an entry by its translation
    // alone, which sits in row 3: x is read back with Get(3, 0).
    return ZevMatrix(ZevVector4(x, y, z), ZevVector4(0, 0, 0), ZevVector4(1, 1, 1));
}

class PoseTest : public SceneTest {
protected:
    ZevPose* BindPose(const char* name = "bind")
    {
        ZevPose* pose = ZevPose::Create(scene, name);
        // A new pose is a rest pose, so the flag has to be set before Add and the validation treat
        // it as a bind pose.
        pose->SetIsBindPose(true);
        scene->AddPose(pose);
        return pose;
    }

    // A skin on the mesh node with one cluster per bone, each bound with the
    // mesh at the origin and its bone at the given matrix.
    ZevSkin* Skin(ZevNode* meshNode, std::initializer_list<ZevNode*> bones, const ZevMatrix& boneBind)
    {
        ZevMesh* mesh = ZevMesh::Create(scene, "mesh");
        meshNode->SetNodeAttribute(mesh);
        ZevSkin* skin = ZevSkin::Create(scene, "skin");
        mesh->AddDeformer(skin);
        // A bone named twice gets two clusters, which is how the tests check that a missing link
        // is reported once and not once per cluster.
        for (ZevNode* bone : bones) {
            ZevCluster* cluster = ZevCluster::Create(scene, "cluster");
            cluster->SetLink(bone);
            cluster->SetTransformMatrix(ZevAffineMatrix());
            // With the mesh bound at the origin and its node stored at identity, a bone's entry
            // has to hold boneBind itself to pass the matrix check.
            cluster->SetTransformLinkMatrix(boneBind.ToAffine());
            skin->AddCluster(cluster);
        }
        return skin;
    }
};

TEST_F(PoseTest, NewPoseIsAnEmptyRestPose)
{
    ZevPose* pose = ZevPose::Create(manager, "pose");
    EXPECT_TRUE(pose->IsRestPose());
    EXPECT_EQ(pose->GetCount(), 0);
    EXPECT_STREQ(pose->GetTypeName(), "RestPose");
    // The type name is not fixed at creation: it follows the flag, from "RestPose" to "BindPose".
    pose->SetIsBindPose(true);
    EXPECT_STREQ(pose->GetTypeName(), "BindPose");
    EXPECT_TRUE(pose->Nodes.GetFlag(ZevPropertyFlags::kNotSavable));
    // A node without an entry gives -1, because 0 is already a valid index.
    EXPECT_EQ(pose->Find(Node("absent")), -1);
}

TEST_F(PoseTest, AddKeepsOneEntryPerNode)
{
    ZevPose* pose = ZevPose::Create(manager, "pose");
    ZevNode* a = Node("a");
    // A null node is refused with -1 and leaves no entry behind, so the next Add still gets index
    // 0.
    EXPECT_EQ(pose->Add(nullptr, ZevMatrix()), -1);
    EXPECT_EQ(pose->Add(a, Translation(1, 0, 0), false, false), 0);
    // Adding the same node with the same matrix again is not an error: it answers with the
    // existing index and adds nothing.
    EXPECT_EQ(pose->Add(a, Translation(1, 0, 0), false, false), 0);
    // With the last argument false, a different matrix for a stored node is a conflict and gives
    // -1.
    EXPECT_EQ(pose->Add(a, Translation(2, 0, 0), false, false), -1);
    // With the multiple flag the first entry answers and keeps its matrix.
    EXPECT_EQ(pose->Add(a, Translation(2, 0, 0), true, true), 0);
    EXPECT_EQ(pose->GetCount(), 1);
    // The matrix still has x = 1, so neither the refused call nor the accepted one with x = 2
    // overwrote it. The local flag passed with the accepted call is dropped in the same way.
    EXPECT_EQ(pose->GetMatrix(0).Get(3, 0), 1.0);
    EXPECT_FALSE(pose->IsLocalMatrix(0));
    EXPECT_EQ(pose->Nodes.GetSrcObjectCount(), 1);
}

TEST_F(PoseTest, BindPoseRefusesANodeAnotherBindPoseHoldsElsewhere)
{
    ZevNode* hips = SceneNode("hips");
    ZevPose* first = BindPose("first");
    ZevPose* second = BindPose("second");
    ASSERT_EQ(first->Add(hips, Translation(0, 1, 0)), 0);
    // The pose called first holds hips at y = 1, so y = 2 is refused here even though this pose
    // has no entry for hips yet. The same matrix is accepted on the next line.
    EXPECT_EQ(second->Add(hips, Translation(0, 2, 0), false, false), -1);
    EXPECT_EQ(second->Add(hips, Translation(0, 1, 0), false, false), 0);
    // A rest pose is free to differ.
    ZevPose* rest = ZevPose::Create(scene, "rest");
    scene->AddPose(rest);
    EXPECT_EQ(rest->Add(hips, Translation(0, 5, 0), true, false), 0);
}

TEST_F(PoseTest, BadIndicesGiveNeutralAnswers)
{
    ZevPose* pose = ZevPose::Create(manager, "pose");
    pose->Add(Node("a"), Translation(4, 5, 6), true);
    // The pose has one entry, so -1 and 1 lie just outside either end of the valid range. That
    // entry is local and has a translation, so an answer wrongly taken from it would show.
    for (int index : {-1, 1}) {
        EXPECT_TRUE(pose->GetMatrix(index) == ZevMatrix()) << index;
        EXPECT_FALSE(pose->IsLocalMatrix(index));
        EXPECT_EQ(pose->GetNode(index), nullptr);
        EXPECT_EQ(pose->GetItem(index), nullptr);
        EXPECT_STREQ(pose->GetNodeName(index).GetCurrentName(), "");
    }
    // Scribbling on the shared identity does not leak into the next answer.
    pose->GetMatrix(7).Set(0, 0, 9.0);
    EXPECT_TRUE(pose->GetMatrix(7) == ZevMatrix());
    EXPECT_TRUE(pose->IsLocalMatrix(0));
    // Removing an index out of range changes nothing.
    pose->Remove(5);
    EXPECT_EQ(pose->GetCount(), 1);
}

TEST_F(PoseTest, RemoveShiftsEntriesAndReconnectsNodesInOrder)
{
    ZevPose* pose = ZevPose::Create(manager, "pose");
    ZevNode* nodes[3] = {Node("a"), Node("b"), Node("c")};
    for (int i = 0; i < 3; ++i)
        pose->Add(nodes[i], Translation(i, 0, 0));
    // Removing entry 0 moves b to index 0 and c to index 1, and c brings its matrix with x = 2
    // along.
    pose->Remove(0);
    ASSERT_EQ(pose->GetCount(), 2);
    EXPECT_EQ(pose->GetNode(0), nodes[1]);
    EXPECT_EQ(pose->GetNode(1), nodes[2]);
    EXPECT_EQ(pose->GetMatrix(1).Get(3, 0), 2.0);
    // "Nodes" has to stay in step with the entries, in count and in order, because Copy reads the
    // nodes from these connections.
    ASSERT_EQ(pose->Nodes.GetSrcObjectCount(), 2);
    EXPECT_EQ(pose->Nodes.GetSrcObject(0), nodes[1]);
    EXPECT_EQ(pose->Nodes.GetSrcObject(1), nodes[2]);
}

// A pose large enough to keep an index of its nodes finds the right entry
// after each kind of change to its entries.
TEST_F(PoseTest, LargePoseFindsEntriesAfterEveryChange)
{
    constexpr int kCount = 40;
    ZevPose* pose = ZevPose::Create(manager, "pose");
    std::vector<ZevNode*> nodes;
    char name[16];
    for (int i = 0; i < kCount; ++i) {
        std::snprintf(name, sizeof(name), "n%d", i);
        nodes.push_back(Node(name));
        ASSERT_EQ(pose->Add(nodes.back(), Translation(i, 0, 0)), i);
    }
    // Entry 10 holds x = 10. By default a differing matrix is tolerated and the existing index
    // comes back; with the last argument false the same call is refused.
    EXPECT_EQ(pose->Add(nodes[10], Translation(99, 0, 0)), 10);
    EXPECT_EQ(pose->Add(nodes[10], Translation(99, 0, 0), false, false), -1);
    ZevNode* extra = Node("extra");
    EXPECT_EQ(pose->Add(extra, ZevMatrix()), kCount);
    EXPECT_EQ(pose->Find(extra), kCount);

    // Every later entry moves down by one, so a remembered position would now be wrong: nodes[10]
    // goes from 10 to 9 and extra from 40 to 39.
    pose->Remove(0);
    EXPECT_EQ(pose->Find(nodes[0]), -1);
    EXPECT_EQ(pose->Find(nodes[10]), 9);
    EXPECT_EQ(pose->Find(extra), kCount - 1);

    // A record handed out may be given another node.
    ZevNode* swapped = Node("swapped");
    // After the removal entry 4 belongs to nodes[5]. Writing mNode directly goes through neither
    // Add nor Remove, so Find must notice by itself that the entry now has another node and that
    // nodes[5] has none.
    pose->GetItem(4)->mNode = swapped;
    EXPECT_EQ(pose->Find(swapped), 4);
    EXPECT_EQ(pose->Find(nodes[5]), -1);

    ZevPose* copy = ZevPose::Create(manager, "copy");
    copy->Add(nodes[20], ZevMatrix());
    // Copy adds to what is there. The source has 40 entries (41 added, one removed) and nodes[20]
    // is already present, so the result is 1 + 39 = 40. nodes[20] keeps index 0, and the source's
    // first node, nodes[1], follows at index 1.
    copy->Copy(*pose);
    EXPECT_EQ(copy->GetCount(), kCount);
    EXPECT_EQ(copy->Find(nodes[20]), 0);
    EXPECT_EQ(copy->Find(nodes[1]), 1);
}

TEST_F(PoseTest, FindByNameIgnoresTheClassPrefix)
{
    ZevPose* pose = ZevPose::Create(manager, "pose");
    pose->Add(Node("Model::Spine"), ZevMatrix());
    pose->Add(Node("Model::Hips"), ZevMatrix());
    // The initial name is left empty and only the current name is set, so the two can be told
    // apart by the selector given to Find: 2 matches the current name, 1 the initial name, and 0
    // finds nothing.
    ZevObjectName name("");
    name.SetCurrentName("Hips");
    EXPECT_EQ(pose->Find(name, 2), 1);
    EXPECT_EQ(pose->Find(name, 0), -1);
    ZevObjectName initial("Spine");
    EXPECT_EQ(pose->Find(initial, 1), 0);
    // The prefix is ignored for the comparison in Find but stays part of the name handed back.
    EXPECT_STREQ(pose->GetNodeName(1).GetCurrentName(), "Model::Hips");
}

TEST_F(PoseTest, CopyAddsTheOthersEntriesAndReadsNodesFromConnections)
{
    ZevPose* source = ZevPose::Create(manager, "source");
    source->SetIsBindPose(true);
    ZevNode* a = Node("a");
    ZevNode* b = Node("b");
    source->Add(a, Translation(1, 0, 0));
    source->Add(b, Translation(2, 0, 0), true);
    ZevPose* copy = ZevPose::Create(manager, "copy");
    // The copy already holds b with x = 9 when the source's b with x = 2 arrives.
    copy->Add(b, Translation(9, 0, 0));
    copy->Copy(*source);
    EXPECT_TRUE(copy->IsBindPose());
    ASSERT_EQ(copy->GetCount(), 2);
    // The entry for b stays first and keeps x = 9; only a is new and is appended with x = 1. The
    // bind pose flag is taken from the source.
    EXPECT_EQ(copy->GetNode(0), b);
    EXPECT_EQ(copy->GetNode(1), a);
    EXPECT_EQ(copy->GetMatrix(0).Get(3, 0), 9.0);
    EXPECT_EQ(copy->GetMatrix(1).Get(3, 0), 1.0);
    EXPECT_EQ(copy->Find(a), 1);
}

TEST_F(PoseTest, PosesContainingANodeAreFoundByKind)
{
    ZevNode* hips = SceneNode("hips");
    ZevPose* bind = BindPose();
    ZevPose* rest = ZevPose::Create(scene, "rest");
    scene->AddPose(rest);
    // This entry comes first so that hips has index 1 in the rest pose, which shows that the index
    // reported is the entry's and not a constant 0.
    rest->Add(SceneNode("other"), ZevMatrix());
    rest->Add(hips, ZevMatrix());
    bind->Add(hips, ZevMatrix());

    ZevArray<ZevPose*> poses;
    ZevArray<int> indices;
    EXPECT_TRUE(ZevPose::GetPosesContaining(manager, hips, poses, indices));
    ASSERT_EQ(poses.GetCount(), 2);
    // The order in which the two poses are listed is not relied on, so the rest pose is looked up
    // before its index is read.
    EXPECT_EQ(indices[poses.Find(rest)], 1);
    // The searches append to both arrays without clearing them: two results are there already, so
    // the bind pose lands at 2 and the rest pose at 3.
    EXPECT_TRUE(ZevPose::GetBindPoseContaining(scene, hips, poses, indices));
    EXPECT_EQ(poses[2], bind);
    EXPECT_TRUE(ZevPose::GetRestPoseContaining(manager, hips, poses, indices));
    EXPECT_EQ(poses[3], rest);
    // A null scene and a node no pose holds both give false and add nothing, so the count stays at
    // 4.
    EXPECT_FALSE(ZevPose::GetPosesContaining(static_cast<ZevScene*>(nullptr), hips, poses, indices));
    EXPECT_FALSE(ZevPose::GetBindPoseContaining(scene, Node("loose"), poses, indices));
    EXPECT_EQ(poses.GetCount(), 4);
}

TEST_F(PoseTest, DestroyedNodeLeavesItsPoses)
{
    ZevNode* hips = SceneNode("hips");
    ZevNode* spine = SceneNode("spine", hips);
    ZevPose* bind = BindPose();
    bind->Add(hips, Translation(1, 0, 0));
    bind->Add(spine, Translation(2, 0, 0));
    // A pose outside every scene lets go of the node too.
    ZevPose* loose = ZevPose::Create(manager, "loose");
    loose->Add(spine, ZevMatrix());
    hips->RemoveChild(spine);
    // Destroying the node removes its entry from both poses: the loose one goes from one entry to
    // none, the bind pose from two to one, and its "Nodes" connection goes as well.
    spine->Destroy();
    EXPECT_EQ(loose->GetCount(), 0);
    ASSERT_EQ(bind->GetCount(), 1);
    EXPECT_EQ(bind->GetNode(0), hips);
    EXPECT_EQ(bind->Nodes.GetSrcObjectCount(), 1);
}

TEST_F(PoseTest, ValidationRefusesRestPosesAndANullRoot)
{
    ZevPose* rest = ZevPose::Create(scene, "rest");
    ZevStatus status;
    EXPECT_FALSE(rest->IsValidBindPose(scene->GetRootNode(), 0.0001, &status));
    EXPECT_EQ(status.GetCode(), 1);
    EXPECT_STREQ(status.GetErrorText(), "Invalid bind pose object");

    ZevPose* bind = BindPose();
    EXPECT_FALSE(bind->IsValidBindPose(nullptr, 0.0001, &status));
    EXPECT_EQ(status.GetCode(), 3);
    // An empty bind pose is valid, since it has no entry whose parent or matrix could be wrong.
    // The reused status goes back from 3 to 0, so an old failure does not linger.
    EXPECT_TRUE(bind->IsValidBindPose(scene->GetRootNode(), 0.0001, &status));
    EXPECT_EQ(status.GetCode(), 0);
}

TEST_F(PoseTest, MissingAncestorsAreListedOnceAndChildrenOfABareRootAreNot)
{
    ZevNode* hips = SceneNode("hips");
    ZevNode* spine = SceneNode("spine", hips);
    ZevNode* armLeft = SceneNode("armLeft", spine);
    ZevNode* armRight = SceneNode("armRight", spine);
    ZevPose* bind = BindPose();
    // Both arms have spine as their parent, so the same gap is met twice and must still be listed
    // once.
    bind->Add(armLeft, ZevMatrix());
    bind->Add(armRight, ZevMatrix());

    ZevStatus status;
    EXPECT_FALSE(bind->IsValidBindPose(scene->GetRootNode(), 0.0001, &status));
    EXPECT_STREQ(status.GetErrorText(), "Not all the parents are stored in this BindPose");

    ZevArray<ZevObject*> ancestors;
    EXPECT_FALSE(bind->IsValidBindPose(scene->GetRootNode(), &ancestors, nullptr, nullptr, nullptr, 0.0001, &status));
    // Only spine is listed. hips is missing too, but it is a child of the bare scene root.
    ASSERT_EQ(ancestors.GetCount(), 1);
    EXPECT_EQ(ancestors[0], spine);

    // With the spine stored the only gap is hips, which stands for the root.
    bind->Add(spine, ZevMatrix());
    // Cleared so that the count of 0 below speaks for this call and not for the earlier one.
    ancestors.Clear();
    EXPECT_TRUE(bind->IsValidBindPose(scene->GetRootNode(), &ancestors, nullptr, nullptr, nullptr, 0.0001, &status));
    EXPECT_EQ(ancestors.GetCount(), 0);
    // Below a root that is not bare, hips is a gap like any other.
    ZevNode* root = SceneNode("root");
    root->AddChild(hips);
    // The attribute is what makes this root count as not bare, so hips, now its child and the
    // missing parent of spine, is no longer excused.
    root->SetNodeAttribute(ZevMesh::Create(scene, "rootMesh"));
    EXPECT_FALSE(bind->IsValidBindPose(root, &ancestors, nullptr, nullptr, nullptr, 0.0001, &status));
    ASSERT_EQ(ancestors.GetCount(), 1);
    EXPECT_EQ(ancestors[0], hips);
}

TEST_F(PoseTest, AFailureIsNeverTurnedBackIntoSuccess)
{
    // The missing child of the bare root comes last; it must not clear the
    // failure found before it.
    ZevNode* group = SceneNode("group");
    ZevNode* hips = SceneNode("hips");
    ZevNode* spine = SceneNode("spine", hips);
    ZevNode* arm = SceneNode("arm", spine);
    // Two gaps of different kinds: group sits directly under the scene root and is excused, while
    // spine has the stored hips above it and is a real failure. Storing leaf after arm makes the
    // excused gap the later one.
    ZevNode* leaf = SceneNode("leaf", group);
    ZevPose* bind = BindPose();
    bind->Add(hips, ZevMatrix());
    bind->Add(arm, ZevMatrix());
    bind->Add(leaf, ZevMatrix());
    ZevArray<ZevObject*> ancestors;
    EXPECT_FALSE(bind->IsValidBindPose(scene->GetRootNode(), &ancestors, nullptr, nullptr, nullptr));
    ASSERT_EQ(ancestors.GetCount(), 1);
    EXPECT_EQ(ancestors[0], spine);
}

TEST_F(PoseTest, SkinLinksMustBeStoredWithMatchingMatrices)
{
    ZevNode* body = SceneNode("body");
    ZevNode* bone = SceneNode("bone");
    ZevNode* other = SceneNode("other");
    // Two clusters on one bone: the missing link is listed once.
    Skin(body, {bone, bone, other}, Translation(0, 1, 0));
    ZevPose* bind = BindPose();
    bind->Add(body, ZevMatrix());
    // The cluster binds this node at y = 1, so y = 3 is a mismatch, while bone is left out
    // altogether to give a missing link.
    bind->Add(other, Translation(0, 3, 0));

    ZevArray<ZevObject*> links;
    ZevArray<ZevObject*> wrong;
    ZevStatus status;
    // Given lists, the check goes on after the missing link and also finds the mismatch. The
    // status has room for one text, and here it is that of the mismatch.
    EXPECT_FALSE(bind->IsValidBindPose(scene->GetRootNode(), nullptr, &links, nullptr, &wrong, 0.0001, &status));
    ASSERT_EQ(links.GetCount(), 1);
    EXPECT_EQ(links[0], bone);
    ASSERT_EQ(wrong.GetCount(), 1);
    EXPECT_EQ(wrong[0], other);
    EXPECT_STREQ(status.GetErrorText(), "The relative matrices do not match");

    // Without lists the first missing link ends the check.
    EXPECT_FALSE(bind->IsValidBindPose(scene->GetRootNode(), 0.0001, &status));
    EXPECT_STREQ(status.GetErrorText(), "Not all the deformers are stored in this BindPose");

    bind->Add(bone, Translation(0, 1, 0));
    // Add would keep the existing entry and its matrix, so the wrong one has to be removed before
    // the right matrix can be stored.
    bind->Remove(bind->Find(other));
    bind->Add(other, Translation(0, 1, 0));
    EXPECT_TRUE(bind->IsValidBindPose(scene->GetRootNode(), 0.0001, &status));
    // A wide tolerance forgives a small mismatch.
    bind->GetMatrix(bind->Find(other)).Set(3, 1, 1.01);
    EXPECT_FALSE(bind->IsValidBindPose(scene->GetRootNode(), 0.001, &status));
    EXPECT_TRUE(bind->IsValidBindPose(scene->GetRootNode(), 0.1, &status));
}

TEST_F(PoseTest, MissingLinkAncestorsAreReported)
{
    ZevNode* body = SceneNode("body");
    ZevNode* hips = SceneNode("hips");
    ZevNode* spine = SceneNode("spine", hips);
    ZevNode* bone = SceneNode("bone", spine);
    Skin(body, {bone}, ZevMatrix());
    ZevPose* bind = BindPose();
    bind->Add(body, ZevMatrix());
    bind->Add(bone, ZevMatrix());
    // In argument order the lists take missing ancestors, missing links, missing ancestors of
    // links, and entries whose matrix is wrong.
    ZevArray<ZevObject*> lists[4];
    EXPECT_FALSE(bind->IsValidBindPose(scene->GetRootNode(), &lists[0], &lists[1], &lists[2], &lists[3]));
    // The bone is an entry: its gap is found among entry ancestors first.
    ASSERT_EQ(lists[0].GetCount(), 1);
    // spine is the gap between bone and the root. hips above it is excused as a child of the bare
    // scene root.
    EXPECT_EQ(lists[0][0], spine);
    EXPECT_EQ(lists[1].GetCount(), 0);
    EXPECT_EQ(lists[3].GetCount(), 0);
}

TEST_F(PoseTest, VerboseCheckFillsTheNotificationEntries)
{
    ZevUserNotification& notification = *ZevUserNotification::Create(manager, "", "");
    // The entries exist from creation on, each with its description and header; a check only adds
    // details or marks an entry as no longer silent.
    ASSERT_EQ(notification.GetEntryCount(), 8);
    EXPECT_STREQ(notification.GetEntry(5)->GetDescription().Buffer(), "BindPose - Mismatched Matrices");
    EXPECT_STREQ(notification.GetEntry(1)->GetHeader().Buffer(), "The pRoot pointer is NULL.");

    ZevPose* rest = ZevPose::Create(scene, "restPose");
    ZevStatus status;
    EXPECT_FALSE(rest->IsValidBindPoseVerbose(scene->GetRootNode(), &notification, 0.0001, &status));
    ASSERT_EQ(notification.GetEntry(0)->GetDetailCount(), 1);
    EXPECT_STREQ(notification.GetEntry(0)->GetDetail(0)->Buffer(), "restPose");

    ZevPose* bind = BindPose();
    EXPECT_FALSE(bind->IsValidBindPoseVerbose(nullptr, &notification, 0.0001, &status));
    // A null root has no object to name, so the entry stops being silent without getting a detail.
    EXPECT_FALSE(notification.GetEntry(1)->IsSilent());
    EXPECT_EQ(notification.GetEntry(1)->GetDetailCount(), 0);

    ZevNode* body = SceneNode("body");
    ZevNode* bone = SceneNode("bone");
    ZevNode* spine = SceneNode("spine", body);
    ZevNode* hand = SceneNode("hand", spine);
    Skin(body, {bone, bone}, ZevMatrix());
    bind->Add(body, ZevMatrix());
    // hand is stored without its parent spine, which fills entry 2, and bone is not stored at all,
    // which fills entry 3 once despite its two clusters.
    bind->Add(hand, ZevMatrix());
    EXPECT_FALSE(bind->IsValidBindPoseVerbose(scene->GetRootNode(), &notification, 0.0001, &status));
    ASSERT_EQ(notification.GetEntry(2)->GetDetailCount(), 1);
    EXPECT_STREQ(notification.GetEntry(2)->GetDetail(0)->Buffer(), "spine");
    ASSERT_EQ(notification.GetEntry(3)->GetDetailCount(), 1);
    EXPECT_STREQ(notification.GetEntry(3)->GetDetail(0)->Buffer(), "bone");
    EXPECT_TRUE(notification.GetEntry(4)->IsSilent());
    EXPECT_TRUE(notification.GetEntry(5)->IsSilent());
    // An index outside the eight entries is refused with -1.
    EXPECT_EQ(notification.AddDetail(42, "nobody"), -1);
}

TEST_F(PoseTest, DeepChainValidatesWithoutRecursion)
{
    // A walk that called itself once per level would nest about 30000 calls here and could exhaust
    // the stack.
    constexpr int kDepth = 30000;
    ZevPose* bind = BindPose();
    ZevNode* top = SceneNode("n0");
    ZevNode* parent = top;
    for (int i = 1; i < kDepth; ++i) {
        ZevNode* child = ZevNode::Create(scene, "n");
        parent->AddChild(child);
        parent = child;
    }
    // The deepest node is stored first, so its walk has to climb the whole chain before top is
    // reached.
    bind->Add(parent, ZevMatrix());
    bind->Add(top, ZevMatrix());
    ZevArray<ZevObject*> ancestors;
    EXPECT_FALSE(bind->IsValidBindPose(scene->GetRootNode(), &ancestors, nullptr, nullptr, nullptr));
    // Only the two ends are stored, so each of the 29998 nodes between them is missing and must be
    // listed once.
    EXPECT_EQ(ancestors.GetCount(), kDepth - 2);
}

} // namespace
