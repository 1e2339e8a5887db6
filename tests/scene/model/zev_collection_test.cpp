/*
 * Checks how collections, display layers and selection sets hold their members through object
 * connections. Members keep the order in which they were connected, and exclusive collections
 * refuse an object that is already taken. A selection node stands between a set and an object: it
 * selects one object and carries the index arrays that the set copies out. The last test shows
 * that cutting the link between object and node also takes the node out of its sets.
 */
#include "node_test_world.h"

#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_collection.h"
#include "scene/model/zev_selection.h"

namespace {

using CollectionTest = NodeTest;

TEST_F(CollectionTest, MembersInConnectionOrder)
{
    ZevCollection* collection = Make<ZevCollection>("c");
    ZevNode* a = Node("a");
    ZevNode* b = Node("b");
    EXPECT_TRUE(collection->ConnectMember(a));
    EXPECT_TRUE(collection->ConnectMember(b));
    EXPECT_FALSE(collection->ConnectMember(nullptr));
    EXPECT_EQ(collection->GetMemberCount(), 2);
    EXPECT_EQ(collection->GetMember(1), b);
    EXPECT_TRUE(collection->HasMember(a));
    // Has to run while both nodes are members, as the flag is written to the nodes themselves and
    // not kept by the collection.
    collection->SetMembersFlag0x8(true);
    EXPECT_TRUE(a->GetFlag0x8());
    EXPECT_TRUE(b->GetFlag0x8());
    EXPECT_TRUE(collection->DisconnectMember(a));
    EXPECT_FALSE(collection->HasMember(a));
    EXPECT_TRUE(collection->DisconnectAllMembers());
    EXPECT_EQ(collection->GetMemberCount(), 0);
}

TEST_F(CollectionTest, ExclusiveCollectionsHoldAnObjectOnce)
{
    ZevDisplayLayer* first = Make<ZevDisplayLayer>("first");
    ZevDisplayLayer* second = Make<ZevDisplayLayer>("second");
    ZevCollectionExclusive* plain = Make<ZevCollectionExclusive>("plain");
    EXPECT_TRUE(first->Show.Get());
    EXPECT_FALSE(first->Freeze.Get());
    ZevNode* node = Node("n");
    ASSERT_TRUE(first->ConnectMember(node));
    // The second layer refuses the node instead of taking it over, so moving a node between layers
    // needs a disconnect first.
    EXPECT_FALSE(second->ConnectMember(node));
    EXPECT_TRUE(first->HasMember(node));
    EXPECT_FALSE(second->HasMember(node));
    // A display layer is an exclusive collection too.
    EXPECT_FALSE(plain->ConnectMember(node));

    ZevNode* other = Node("other");
    ASSERT_TRUE(plain->ConnectMember(other));
    // The rule does not hold the other way round: membership in a plain exclusive collection does
    // not keep an object out of a display layer.
    EXPECT_TRUE(first->ConnectMember(other));
}

TEST_F(CollectionTest, SelectionNodeSelectsOneObject)
{
    ZevSelectionNode* node = Make<ZevSelectionNode>("sel");
    EXPECT_FALSE(node->HasSelected());
    ZevMesh* first = Make<ZevMesh>("first");
    ZevMesh* second = Make<ZevMesh>("second");
    EXPECT_TRUE(node->ConnectSelected(first));
    // A second object replaces the first one, which is why the source count stays at 1.
    EXPECT_TRUE(node->ConnectSelected(second));
    EXPECT_EQ(node->GetSelected(), second);
    EXPECT_EQ(node->GetRootProperty().GetSrcObjectCount(), 1);
    EXPECT_FALSE(node->mIsTheNodeInSet);
}

TEST_F(CollectionTest, IndicesAreCopiedFromTheSelectingNode)
{
    ZevSelectionSet* set = Make<ZevSelectionSet>("set");
    EXPECT_TRUE(set->SelectionSetAnnotation.Get().IsEmpty());
    ZevSelectionNode* node = Make<ZevSelectionNode>("sel");
    ZevMesh* mesh = Make<ZevMesh>("mesh");
    // The node is not made a member of the set, so the copy functions must find it from the mesh
    // it selects.
    node->ConnectSelected(mesh);
    node->mVertexIndexArray.Add(4);
    node->mVertexIndexArray.Add(8);
    node->mPolygonIndexArray.Add(1);

    ZevArray<int> out;
    // Three old entries make it visible that a copy replaces the content: appending would give 5
    // entries, not 2.
    out.Add(99);
    out.Add(99);
    out.Add(99);
    set->CopyVertexIndices(mesh, out);
    ASSERT_EQ(out.GetCount(), 2);
    EXPECT_EQ(out[1], 8);
    // The selection node itself can be passed in place of the object it selects.
    set->CopyPolygonIndices(node, out);
    ASSERT_EQ(out.GetCount(), 1);
    EXPECT_EQ(out[0], 1);
    // For an object that no node selects, the output is left alone and keeps its one entry from
    // before. A selected object with no edge indices, as in the next call, empties it instead.
    set->CopyEdgeIndices(Make<ZevMesh>("unselected"), out);
    ASSERT_EQ(out.GetCount(), 1);
    set->CopyEdgeIndices(mesh, out);
    EXPECT_EQ(out.GetCount(), 0);
}

TEST_F(CollectionTest, SplitMembersSeparatesNodesInOrder)
{
    ZevSelectionSet* set = Make<ZevSelectionSet>("set");
    ZevSelectionNode* n1 = Make<ZevSelectionNode>("n1");
    ZevMesh* mesh = Make<ZevMesh>("mesh");
    ZevSelectionNode* n2 = Make<ZevSelectionNode>("n2");
    set->ConnectMember(n1);
    // The mesh sits between the two nodes, so the split has to skip it and still keep n1 before
    // n2.
    set->ConnectMember(mesh);
    set->ConnectMember(n2);
    ZevArray<ZevObject*> nodes, objects;
    set->SplitMembers(nodes, objects);
    ASSERT_EQ(nodes.GetCount(), 2);
    EXPECT_EQ(nodes[0], n1);
    EXPECT_EQ(nodes[1], n2);
    ASSERT_EQ(objects.GetCount(), 1);
    EXPECT_EQ(objects[0], mesh);
}

TEST_F(CollectionTest, ANodeLeftByItsObjectLeavesEverySet)
{
    ZevSelectionSet* a = Make<ZevSelectionSet>("a");
    ZevSelectionSet* b = Make<ZevSelectionSet>("b");
    ZevSelectionNode* node = Make<ZevSelectionNode>("sel");
    ZevMesh* mesh = Make<ZevMesh>("mesh");
    node->ConnectSelected(mesh);
    a->ConnectMember(node);
    b->ConnectMember(node);

    // Through a set's own source disconnection only that set is left.
    ZevSelectionSet* c = Make<ZevSelectionSet>("c");
    c->ConnectMember(node);
    c->DisconnectMember(node);
    EXPECT_TRUE(a->HasMember(node));
    EXPECT_TRUE(b->HasMember(node));

    // The cut is made from the mesh's side and names no set, yet both sets must drop the node,
    // since it no longer selects anything.
    mesh->GetRootProperty().DisconnectDstObject(node);
    EXPECT_FALSE(a->HasMember(node));
    EXPECT_FALSE(b->HasMember(node));
}

} // namespace
