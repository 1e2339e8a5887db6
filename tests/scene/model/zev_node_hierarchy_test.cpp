/*
 * Checks how nodes are joined into a tree and what else is attached to them: targets, visibility,
 * materials and attributes. Most tree tests start from one small tree built through AddChild, in
 * which two nodes at different depths share the name "twin" so that the search order shows. They
 * then change it and read back parents, counts and indices. Tests about a single node use the base
 * fixture directly. One chain of 100000 nodes runs the recursive operations at a depth where
 * nested calls could exhaust the stack.
 */
#include "node_test_world.h"

#include "scene/geometry/zev_surface_material.h"

#include <vector>

namespace {

// root ─┬─ a ─┬─ a1
//       │     ├─ a2 "twin"
//       │     └─ a3
//       └─ b "twin"
struct SmallTree {
    ZevNode* root;
    ZevNode* a;
    ZevNode* b;
    ZevNode* a2;
};

// The tree is built anew in each test that asks for it, so a test may move or remove nodes freely.
class HierarchyTest : public NodeTest {
protected:
    SmallTree Build()
    {
        // The a2 field stays null until its node is made below, between a1 and a3, because
        // children keep the order in which they are added.
        SmallTree tree{Node("root"), Node("a"), Node("twin"), nullptr};
        tree.root->AddChild(tree.a);
        tree.root->AddChild(tree.b);
        tree.a->AddChild(Node("a1"));
        tree.a2 = Node("twin");
        tree.a->AddChild(tree.a2);
        tree.a->AddChild(Node("a3"));
        return tree;
    }
};

TEST_F(HierarchyTest, CountsAndPreOrderSearch)
{
    const SmallTree tree = Build();
    EXPECT_EQ(tree.root->GetChildCount(), 2);
    // The five are a, b, a1, a2 and a3; the root does not count itself.
    EXPECT_EQ(tree.root->GetChildCount(true), 5);
    // Going down before going sideways visits a, a1 and then a2, so the deeper twin is found
    // before b. Without recursion b is the one match among the direct children.
    EXPECT_EQ(tree.root->FindChild("twin", true), tree.a2);
    EXPECT_EQ(tree.root->FindChild("twin", false), tree.b);
    EXPECT_EQ(tree.root->FindChild("a3", false), nullptr);
    EXPECT_EQ(tree.root->FindChild("nobody", true), nullptr);
    EXPECT_EQ(tree.a2->GetParent(), tree.a);
    EXPECT_EQ(tree.root->GetParent(), nullptr);
    EXPECT_EQ(tree.root->GetChild(1), tree.b);
    // An index past the end or below zero gives null, so callers can probe without checking the
    // count first.
    EXPECT_EQ(tree.root->GetChild(2), nullptr);
    EXPECT_EQ(tree.root->GetChild(-1), nullptr);
}

TEST_F(HierarchyTest, FindChildCanUseInitialNames)
{
    const SmallTree tree = Build();
    tree.b->SetInitialName("original");
    // Renaming leaves the initial name alone, and the third argument of FindChild picks which of
    // the two is compared.
    tree.b->SetName("renamed");
    EXPECT_EQ(tree.root->FindChild("original", false, true), tree.b);
    EXPECT_EQ(tree.root->FindChild("original", false, false), nullptr);
}

TEST_F(HierarchyTest, AddChildMovesANodeToTheEndOfItsNewParent)
{
    const SmallTree tree = Build();
    ASSERT_TRUE(tree.b->AddChild(tree.a2));
    EXPECT_EQ(tree.a->GetChildCount(), 2);
    EXPECT_EQ(tree.a2->GetParent(), tree.b);
    // Here a is already a child of root. Adding it again moves it behind b and makes no second
    // entry, so the count stays 2.
    ASSERT_TRUE(tree.root->AddChild(tree.a));
    EXPECT_EQ(tree.root->GetChild(1), tree.a);
    EXPECT_EQ(tree.root->GetChildCount(), 2);
}

TEST_F(HierarchyTest, ACycleIsRefusedBeforeAnythingIsDetached)
{
    const SmallTree tree = Build();
    EXPECT_FALSE(tree.a2->AddChild(tree.root));
    EXPECT_FALSE(tree.a2->AddChild(tree.a));
    EXPECT_FALSE(tree.a->AddChild(tree.a));
    EXPECT_FALSE(tree.a->AddChild(nullptr));
    // The refused calls must leave the tree whole: a is still under root, and all five descendants
    // are counted.
    EXPECT_EQ(tree.a->GetParent(), tree.root);
    EXPECT_EQ(tree.root->GetChildCount(true), 5);
}

TEST_F(HierarchyTest, RemoveChildReturnsItsArgument)
{
    const SmallTree tree = Build();
    ZevNode* stranger = Node("stranger");
    // A node that is not a child comes back just the same, so the return value does not tell
    // whether anything was removed.
    EXPECT_EQ(tree.root->RemoveChild(stranger), stranger);
    EXPECT_EQ(tree.root->RemoveChild(tree.b), tree.b);
    EXPECT_EQ(tree.b->GetParent(), nullptr);
    EXPECT_EQ(tree.root->GetChildCount(true), 4);
}

TEST_F(HierarchyTest, DeepChainsNeedNoCallStack)
{
    constexpr int kDepth = 100000;
    ZevNode* root = Node("root");
    ZevNode* last = root;
    for (int i = 0; i < kDepth; ++i) {
        // The searched name is on the last node alone, so finding it means walking the whole
        // chain.
        ZevNode* next = Node(i == kDepth - 1 ? "deepest" : "link");
        ASSERT_TRUE(last->AddChild(next));
        last = next;
    }
    // Pivot and limit are changed at the far end, so each reset below proves itself by getting all
    // the way down.
    last->SetRotationPivot(0, ZevVector4(1, 1, 1));
    last->RotationMinX.Set(true);
    EXPECT_EQ(root->GetChildCount(true), kDepth);
    EXPECT_EQ(root->FindChild("deepest"), last);
    root->ResetPivotSet(0);
    EXPECT_TRUE(SameXYZ(last->GetRotationPivot(0), 0, 0, 0));
    root->ResetLimitsRecursive();
    EXPECT_FALSE(last->RotationMinX.Get());
    root->SetPivotStateRecursive(0, 0);
    // Starting from -1 makes the check fail if the call leaves its output unwritten.
    int state = -1;
    last->GetPivotState(0, state);
    EXPECT_EQ(state, 0);
}

TEST_F(NodeTest, TargetsHoldNodesOnly)
{
    ZevNode* node = Node("n");
    ZevNode* target = Node("t");
    EXPECT_TRUE(node->SetTarget(target));
    EXPECT_EQ(node->GetTarget(), target);
    EXPECT_TRUE(node->SetTargetUp(target));
    EXPECT_EQ(node->GetTargetUp(), target);
    // False here does not mean that nothing happened: the old target is still disconnected, as the
    // next two checks show.
    EXPECT_FALSE(node->SetTarget(nullptr));
    EXPECT_EQ(node->GetTarget(), nullptr);
    EXPECT_EQ(node->LookAtProperty.GetSrcObjectCount(), 0);
    // Connecting straight to the property goes around SetTarget, so GetTarget has to check the
    // type itself and answers null for an object that is not a node.
    node->LookAtProperty.ConnectSrcObject(Make<ZevNodeAttribute>("not a node"));
    EXPECT_EQ(node->GetTarget(), nullptr);
}

TEST_F(NodeTest, VisibilityReadsAnyNonZeroAsVisible)
{
    ZevNode* node = Node("n");
    EXPECT_TRUE(node->SetVisibility(false));
    EXPECT_EQ(node->Visibility.Get(), 0.0);
    EXPECT_FALSE(node->GetVisibility());
    // The property holds a number, not a flag: 0.5 still counts as visible, and 0 is what hides
    // the node.
    node->Visibility.Set(0.5);
    EXPECT_TRUE(node->GetVisibility());
}

TEST_F(NodeTest, MaterialsByIndexAndName)
{
    ZevNode* node = Node("n");
    ZevSurfaceMaterial* red = Make<ZevSurfaceMaterial>("Red");
    ZevSurfaceMaterial* red2 = Make<ZevSurfaceMaterial>("Red");
    EXPECT_EQ(node->AddMaterial(red), 0);
    EXPECT_EQ(node->AddMaterial(red2), 1);
    // A second connection of the same material is a second entry: the
    // answer is the count minus 1, not the material's first index.
    EXPECT_EQ(node->AddMaterial(red), 2);
    EXPECT_EQ(node->GetMaterialCount(), 3);
    // Two materials share this name and the lowest index wins. Upper and lower case are told
    // apart, so "red" is not found.
    EXPECT_EQ(node->GetMaterialIndex("Red"), 0);
    EXPECT_EQ(node->GetMaterialIndex("red"), -1);
    EXPECT_EQ(node->GetMaterial(1), red2);
    EXPECT_EQ(node->GetMaterial(3), nullptr);
    EXPECT_TRUE(node->RemoveMaterial(red));
    // With red's entry at index 0 gone, the later ones move down and red2 becomes the first.
    EXPECT_EQ(node->GetMaterial(0), red2);
    node->RemoveAllMaterials();
    EXPECT_EQ(node->GetMaterialCount(), 0);
}

TEST_F(NodeTest, CloneWithTargetsAndAttributesLeavesChildren)
{
    ZevNode* node = Node("n");
    node->AddChild(Node("child"));
    node->SetTarget(Node("target"));
    ZevNodeAttribute* first = Make<ZevNodeAttribute>("first");
    ZevNodeAttribute* second = Make<ZevNodeAttribute>("second");
    node->AddNodeAttribute(first);
    node->AddNodeAttribute(second);
    ZevNode* clone = node->CloneWithTargetsAndAttributes();
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, node);
    EXPECT_EQ(clone->GetChildCount(), 0);
    ASSERT_NE(clone->GetTarget(), nullptr);
    // The target is copied along with the node: another object with the same name, not a second
    // link to the original target.
    EXPECT_NE(clone->GetTarget(), node->GetTarget());
    EXPECT_STREQ(clone->GetTarget()->GetName(), "target");
    ASSERT_EQ(clone->GetNodeAttributeCount(), 2);
    EXPECT_STREQ(clone->GetNodeAttributeByIndex(1)->GetName(), "second");
    EXPECT_NE(clone->GetNodeAttributeByIndex(0), first);
    EXPECT_EQ(clone->GetDefaultNodeAttributeIndex(), 0);
}

} // namespace
