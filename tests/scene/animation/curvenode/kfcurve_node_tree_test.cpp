// The curve-node tree: factories, children, lookups, curves, flags,
// callbacks, links, clones and copies.

#include "tests/scene/animation/curvenode/curve_node_test_support.h"

#include <vector>

namespace {

// Both callbacks receive a pointer to one of these as their user pointer. The vector calls keeps
// the order in which they ran, and flags gains one entry per run of RecordFirst.
struct CallbackLog {
    std::vector<int> calls;
    std::vector<uint32_t> flags;
};

// Reads pendingFlags during the call, so the node has to keep the flags in the record until its
// callbacks have run and clear them only afterwards.
void RecordFirst(KFCurveNode*, KFCurveNodeCallbackRecord* record, void* log)
{
    static_cast<CallbackLog*>(log)->calls.push_back(1);
    static_cast<CallbackLog*>(log)->flags.push_back(record->pendingFlags);
}

// Logs only its own number, so flags ends up with one entry per round of callbacks although two
// callbacks run in it.
void RecordSecond(KFCurveNode*, KFCurveNodeCallbackRecord*, void* log)
{
    static_cast<CallbackLog*>(log)->calls.push_back(2);
}

} // namespace

TEST_F(CurveNodeTest, FactoriesGiveChannelsLayerTypesAndNames)
{
    struct Case {
        const KFCurveNodeType* type;
        int layerType;
        std::vector<const char*> children;
    };
    // The fourth quaternion channel and the matrix channels after Z are expected to be named with
    // a single space, not an empty string.
    const Case cases[] = {
        {KFCurveNodeTypes::Color, 1, {"X", "Y", "Z"}},
        {KFCurveNodeTypes::Number, 1, {}},
        {KFCurveNodeTypes::Quaternion, 1, {"X", "Y", "Z", " "}},
        {KFCurveNodeTypes::LclRotation, 2, {"X", "Y", "Z"}},
        {KFCurveNodeTypes::ScalingUV, 3, {"X", "Y", "Z"}},
        {KFCurveNodeTypes::MatrixRotation, 2, {"X", "Y", "Z", " ", " ", " ", " ", " ", " ", " ", " ", " ", " ", " ",
                                               " ", " "}},
    };
    for (const Case& c : cases) {
        CurveNodePtr node(KFCurveNode::CreateWithChannels(c.type, "n"));
        EXPECT_EQ(node->GetLayerType(), c.layerType) << c.type->GetName();
        EXPECT_STREQ(node->GetTypeName(), c.type->GetName());
        // Stops the test on a wrong count, because the loop below indexes c.children by the node's
        // own child count.
        ASSERT_EQ(node->GetChildCount(), static_cast<int>(c.children.size())) << c.type->GetName();
        for (int i = 0; i < node->GetChildCount(); ++i) {
            EXPECT_STREQ(node->GetChild(i)->GetName(), c.children[i]);
            EXPECT_STREQ(node->GetChild(i)->GetUserName(), c.children[i]);
            EXPECT_EQ(node->GetChild(i)->GetType(), nullptr);
            EXPECT_EQ(node->GetChild(i)->GetCurve(), nullptr);
            EXPECT_EQ(node->GetChild(i)->GetParent(), node.get());
        }
    }
    CurveNodePtr warp(KFCurveNode::Create("warp", KFCurveNodeTypes::TimeWarp));
    EXPECT_STREQ(warp->GetUserName(), "");
    // An unknown type name still gives a node. Its type is null, but the type name and user name
    // read as empty strings, so callers can compare them without a null check.
    CurveNodePtr byName(KFCurveNode::CreateByTypeName("a", nullptr, "no such type"));
    EXPECT_EQ(byName->GetType(), nullptr);
    EXPECT_STREQ(byName->GetUserName(), "");
    EXPECT_STREQ(byName->GetTypeName(), "");
    EXPECT_EQ(byName->GetFlags(), 0x60u);
    // A node that is not in another node's layer chain is its own base layer node.
    EXPECT_EQ(byName->GetBaseLayerNode(), byName.get());
}

TEST_F(CurveNodeTest, ChildrenEvaluateInLeafOrder)
{
    CurveNodePtr root(KFCurveNode::Create("T", KFCurveNodeTypes::Translation));
    root->AddChild(KeyedLeaf("X", {{0, 10}, {1, 20}}));
    root->AddChild(KeyedLeaf("Y", {}));
    // Y has no keys, so evaluation falls back on the value held by the curve itself, here 2 at any
    // time.
    root->GetChild(1)->GetCurve()->SetValue(2.0f);
    root->AddChild(KeyedLeaf("Z", {{0, -1}}));
    ASSERT_EQ(root->GetChildCount(), 3);
    // The index just past the last child gives null.
    EXPECT_EQ(root->GetChild(3), nullptr);
    EXPECT_EQ(root->GetValueCount(), 3);

    double values[3] = {-1, -1, -1};
    // Evaluate writes one double per leaf in child order and returns the position after the last
    // one written, here values + 3. At 0.5 s X is halfway from 10 to 20, which gives 15, Y gives
    // its fixed 2, and Z holds its single key at -1.
    EXPECT_EQ(root->Evaluate(values, Sec(0.5)), values + 3);
    EXPECT_NEAR(values[0], 15.0, 1e-5);
    EXPECT_EQ(values[1], 2.0);
    EXPECT_EQ(values[2], -1.0);

    // A node may not become its own child or its ancestor's.
    EXPECT_EQ(root->AddChild(root.get()), -1);
    EXPECT_EQ(root->GetChild(0)->AddChild(root.get()), -1);
    EXPECT_EQ(root->AddChild(nullptr), -1);
}

TEST_F(CurveNodeTest, DeletingNodesKeepsParentsAndReferencedChildrenRight)
{
    CurveNodePtr root(KFCurveNode::CreateWithChannels(KFCurveNodeTypes::Vector, "v"));
    KFCurveNode* y = root->GetChild(1);
    // A destroyed child takes itself out of its parent's list, so the later children move down: Z
    // goes from index 2 to index 1. The pointer y must not be used after this.
    KFCurveNode::Destroy(y);
    ASSERT_EQ(root->GetChildCount(), 2);
    EXPECT_STREQ(root->GetChild(1)->GetName(), "Z");

    // Held by reference: children are neither told nor deleted.
    CurveNodePtr owner(KFCurveNode::Create("owner", KFCurveNodeTypes::Number));
    CurveNodePtr kept(KFCurveNode::Create("kept", KFCurveNodeTypes::Number));
    // A raw pointer, because the test destroys this node itself halfway through.
    KFCurveNode* holder = KFCurveNode::Create("holder", KFCurveNodeTypes::Number);
    owner->AddChild(kept.get());
    // Set before the child is added, so that AddChild leaves the parent of kept alone. It stays
    // owner although holder lists the node too.
    holder->SetChildrenByReference(true);
    EXPECT_TRUE(holder->HasChildrenByReference());
    holder->AddChild(kept.get());
    EXPECT_EQ(kept->GetParent(), owner.get());
    // Had holder deleted its child, the next line would read freed memory. Had it cleared the
    // child's parent, owner would no longer be found there.
    KFCurveNode::Destroy(holder);
    EXPECT_EQ(kept->GetParent(), owner.get());
    // Removing a child detaches it without deleting it: kept loses its parent but is still held by
    // its own pointer.
    owner->RemoveChild(0);
    EXPECT_EQ(kept->GetParent(), nullptr);
    // The child list is empty by now, and an index outside it is ignored.
    owner->RemoveChild(5);

    EXPECT_EQ(root->GetChildIndex(root->GetChild(1)), 1);
    EXPECT_EQ(root->GetChildIndex(owner.get()), -1);
    EXPECT_TRUE(root->IsChild(root->GetChild(0)));
    EXPECT_FALSE(root->IsChild(owner.get(), true));
}

TEST_F(CurveNodeTest, FindChildMatchesNamesCaseInsensitivelyAndShortNamesExactly)
{
    CurveNodePtr model(KFCurveNode::Create("model", nullptr));
    KFCurveNode* translation = KFCurveNode::CreateWithChannels(KFCurveNodeTypes::LclTranslation, "Lcl Translation");
    KFCurveNode* rotation = KFCurveNode::CreateWithChannels(KFCurveNodeTypes::LclRotation, "Lcl Rotation");
    // Named like the rotation shortcut on purpose. FindChild("R") must still give the rotation
    // node, and only the lower-case "r" reaches this one, by a comparison of names that ignores
    // case.
    KFCurveNode* named = KFCurveNode::Create("R", KFCurveNodeTypes::Number);
    model->AddChild(translation);
    model->AddChild(rotation);
    model->AddChild(named);

    EXPECT_EQ(model->FindChild("T"), translation);
    EXPECT_EQ(model->FindChild("R"), rotation);
    // Lower case is a name, not the rotation shortcut.
    EXPECT_EQ(model->FindChild("r"), named);
    EXPECT_EQ(model->FindChild("lcl ROTATION"), rotation);
    // The first child's subtree comes before a later sibling.
    EXPECT_EQ(model->FindChild("X"), translation->GetChild(0));
    EXPECT_EQ(model->FindChild("missing"), nullptr);
    EXPECT_EQ(model->FindChildIndexByName("lcl translation"), 0);
    EXPECT_EQ(model->FindChildIndexByName("nothing"), -1);
    EXPECT_EQ(model->FindByTypeRecursive(KFCurveNodeTypes::LclRotation), rotation);
    EXPECT_EQ(model->FindChildByType(KFCurveNodeTypes::Number), named);

    KFCurve* t[3] = {};
    KFCurve* r[3] = {};
    KFCurve* s[3] = {};
    // Fails at this point, since there is no scaling child and neither of the other two nodes has
    // curves. It succeeds once all three nodes are present with their curves.
    EXPECT_FALSE(model->GetTRSCurves(t, r, s));
    translation->CreateCurves();
    rotation->CreateCurves();
    KFCurveNode* scaling = KFCurveNode::CreateWithChannels(KFCurveNodeTypes::LclScaling, "S");
    scaling->CreateCurves();
    model->AddChild(scaling);
    EXPECT_TRUE(model->GetTRSCurves(t, r, s));
    // Each output array is filled in channel order: index 0 is X, 1 is Y and 2 is Z.
    EXPECT_EQ(t[0], translation->GetChild(0)->GetCurve());
    EXPECT_EQ(r[2], rotation->GetChild(2)->GetCurve());
    EXPECT_EQ(s[1], scaling->GetChild(1)->GetCurve());

    // With true a newly made child gets a curve as well. The second lookup differs only in case,
    // so it returns the same child and does not add another.
    KFCurveNode* added = model->FindOrAddChild("extra", true);
    EXPECT_NE(added->GetCurve(), nullptr);
    EXPECT_EQ(model->FindOrAddChild("EXTRA", false), added);

    // The result is the index where the child went. In byte order a capital L comes before a small
    // a, so index 0, ahead of "Lcl Translation", shows that the sort ignores case.
    EXPECT_EQ(model->InsertChildSorted(KFCurveNode::Create("a first", nullptr)), 0);
    EXPECT_STREQ(model->GetChild(0)->GetName(), "a first");
}

TEST_F(CurveNodeTest, SetCurveGivesBackOrDestroysThePrevious)
{
    // Declared first: the node still notifies while it is destroyed.
    int changes = 0;
    CurveNodePtr node(KeyedLeaf("X", {{0, 1}}));
    KFCurve* first = node->GetCurve();
    KFCurve* second = KFCurve::Create();
    // The lambda captures nothing, so it converts to a plain function pointer, and the counter
    // reaches it through the user pointer.
    node->AddCallback([](KFCurveNode*, KFCurveNodeCallbackRecord*, void* count) { ++*static_cast<int*>(count); },
                      &changes);
    // With false the previous curve is handed back and belongs to the caller, which is why first
    // is destroyed by hand below. The node now owns second, and the replacement counts as one
    // change.
    EXPECT_EQ(node->SetCurve(second, false), first);
    EXPECT_EQ(changes, 1);
    // The node's own curve again: nothing happens.
    EXPECT_EQ(node->SetCurve(second, false), nullptr);
    EXPECT_EQ(changes, 1);
    first->Destroy();

    float color[3] = {0, 0, 0};
    const float red[3] = {1, 0, 0};
    node->SetCurveColor(red);
    ASSERT_TRUE(node->GetCurveColor(color));
    EXPECT_EQ(color[1], 0.0f);
    // With true the previous curve is destroyed and null is returned, so second is a dangling
    // pointer from here on. The colour goes with the curve, so GetCurveColor then fails.
    EXPECT_EQ(node->SetCurve(nullptr, true), nullptr);
    EXPECT_FALSE(node->GetCurveColor(color));
    EXPECT_FALSE(node->HasAllCurves());
    // Fills the empty place with a new curve, which is enough for HasAllCurves on a node without
    // children.
    node->CreateCurves();
    EXPECT_TRUE(node->HasAllCurves());
}

TEST_F(CurveNodeTest, DisabledCallbacksBatchUntilEnabledAgain)
{
    CurveNodePtr node(KFCurveNode::Create("n", KFCurveNodeTypes::Number));
    // Before a callback is added, a notification is not even counted, and callbacks still read as
    // enabled.
    node->Notify(KFCurveNodeChange::Tag);
    EXPECT_EQ(node->GetChangeCount(), 0);
    EXPECT_TRUE(node->AreCallbacksEnabled());

    CallbackLog log;
    node->AddCallback(RecordFirst, &log);
    node->AddCallback(RecordSecond, &log);
    node->Notify(KFCurveNodeChange::Curve);
    // A direct notification runs the callbacks from the last added to the first, so 2 comes before
    // 1. The batch delivered further down runs them in the order they were added.
    EXPECT_EQ(log.calls, (std::vector<int>{2, 1}));
    EXPECT_EQ(log.flags, (std::vector<uint32_t>{KFCurveNodeChange::Curve}));

    log.calls.clear();
    log.flags.clear();
    EXPECT_TRUE(node->SetCallbacksEnabled(false));
    node->Notify(KFCurveNodeChange::Tag);
    node->Notify(KFCurveNodeChange::TimeWarp);
    node->Notify(KFCurveNodeChange::Layers);
    EXPECT_TRUE(log.calls.empty());
    // The three notifications wait in the record, but the change count rises at once: one from the
    // Curve notification above plus these three makes 4.
    EXPECT_EQ(node->GetCallbackRecord()->pendingCount, 3);
    EXPECT_EQ(node->GetChangeCount(), 4);
    EXPECT_TRUE(node->SetCallbacksEnabled(true));
    // Enabling again delivers a single round for all three notifications, with their flags
    // combined by OR, and then resets the pending count and flags to zero.
    EXPECT_EQ(log.calls, (std::vector<int>{1, 2}));
    EXPECT_EQ(log.flags, (std::vector<uint32_t>{KFCurveNodeChange::Tag | KFCurveNodeChange::TimeWarp |
                                                KFCurveNodeChange::Layers}));
    EXPECT_EQ(node->GetCallbackRecord()->pendingCount, 0);
    EXPECT_EQ(node->GetCallbackRecord()->pendingFlags, 0u);

    node->RemoveCallback(RecordFirst, &log);
    // RecordFirst is already gone, so this matches nothing and must leave RecordSecond and the
    // record in place.
    node->RemoveCallback(RecordFirst, nullptr);
    ASSERT_NE(node->GetCallbackRecord(), nullptr);
    // The record goes away with the last callback. The log is declared after the node and dies
    // before it, so no callback may be left that could write to it while the node is destroyed.
    node->RemoveCallback(RecordSecond, &log);
    EXPECT_EQ(node->GetCallbackRecord(), nullptr);
}

TEST_F(CurveNodeTest, TagsReachChildrenLayersOrOneChild)
{
    CurveNodePtr node = NodeWithCurves(KFCurveNodeTypes::Vector);
    node->EnsureLayer(1);
    node->SetTagged(true, true, true);
    EXPECT_TRUE(node->IsTagged());
    // The node is tagged but has no curve of its own, so the form that also asks for a curve is
    // false here and true for its children.
    EXPECT_FALSE(node->IsTaggedWithCurve());
    EXPECT_TRUE(node->GetChild(2)->IsTaggedWithCurve());
    EXPECT_TRUE(node->GetNextLayer()->GetChild(0)->IsTagged());
    // The last argument picks child 1 alone: the node itself and child 0 keep their tags.
    node->SetTagged(false, false, false, 1);
    EXPECT_TRUE(node->IsTagged());
    EXPECT_FALSE(node->GetChild(1)->IsTagged());
    EXPECT_TRUE(node->GetChild(0)->IsTagged());

    // Reaches the children too, as child 2 shows.
    node->SetLayersEnabled(false);
    EXPECT_FALSE(node->GetChild(2)->AreLayersEnabled());
    node->SetPlainFlag(0x10, true);
    // Setting 0x10 in this way takes effect, but setting 0x40 by the same call must leave the
    // layers disabled.
    node->SetPlainFlag(0x40, true);
    EXPECT_TRUE(node->GetPlainFlag(0x10));
    EXPECT_FALSE(node->AreLayersEnabled());
}

TEST_F(CurveNodeTest, TimeWarpsAndLayerNodesAreSharedByCount)
{
    KFCurveNode* warp = KFCurveNode::Create("warp", KFCurveNodeTypes::TimeWarp);
    // The test takes a link of its own, so the warp outlives both users. The count goes from 1
    // here to 2 with a and 3 with b, then back to 2 and 1 as they let go. ReleaseLink drops the
    // last link, and warp must not be used after it.
    warp->AddLink();
    CurveNodePtr a(KFCurveNode::Create("a", KFCurveNodeTypes::Number));
    CurveNodePtr b(KFCurveNode::Create("b", KFCurveNodeTypes::Number));
    a->SetTimeWarp(warp);
    b->SetTimeWarp(warp);
    EXPECT_EQ(warp->GetLinkCount(), 3);
    a->SetTimeWarp(nullptr);
    EXPECT_EQ(warp->GetLinkCount(), 2);
    b.reset();
    EXPECT_EQ(warp->GetLinkCount(), 1);
    KFCurveNode::ReleaseLink(warp);

    // Instances share the name record; source links follow the tree.
    CurveNodePtr source = NodeWithCurves(KFCurveNodeTypes::Vector, "source");
    source->SetRotationOrder(3);
    CurveNodePtr instance(KFCurveNode::CreateInstance(source.get()));
    EXPECT_EQ(instance->GetNameRecord(), source->GetNameRecord());
    EXPECT_EQ(instance->GetRotationOrder(), 3);
    // Since the name record is shared and not copied, a user name set through the instance shows
    // up on the source as well.
    instance->SetUserName("shared");
    EXPECT_STREQ(source->GetUserName(), "shared");
    CurveNodePtr other = NodeWithCurves(KFCurveNodeTypes::Vector, "other");
    CurveNodePtr follower = NodeWithCurves(KFCurveNodeTypes::Vector, "follower");
    // The follower takes over the name of its source, and its children are paired with the
    // source's children by index.
    follower->SetInstanceSource(other.get());
    EXPECT_STREQ(follower->GetName(), "other");
    EXPECT_STREQ(follower->GetChild(2)->GetName(), "Z");
    EXPECT_EQ(follower->GetChild(1)->GetInstanceSource(), other->GetChild(1));
    // With true the link is also set on the children, child 0 to child 0. The next line then
    // extends the chain to follower, other, source, so the last link found from follower is
    // source.
    follower->SetSourceLink(other.get(), true);
    other->SetSourceLink(source.get());
    EXPECT_EQ(follower->GetLastSourceLink(), source.get());
    EXPECT_EQ(follower->GetChild(0)->GetSourceLink(), other->GetChild(0));
    // A loop of links ends the walk.
    source->SetSourceLink(follower.get());
    // The three nodes now form a ring. The walk must end and give some node, but which one is left
    // open.
    EXPECT_NE(follower->GetLastSourceLink(), nullptr);
    // Linking a node to itself clears its link, which also opens the ring again.
    source->SetSourceLink(source.get());
    EXPECT_EQ(source->GetSourceLink(), nullptr);
}

TEST_F(CurveNodeTest, ClonesKeepTheLayerIdAndBaseNodeAndCopyCurvesAsAsked)
{
    CurveNodePtr base = NodeWithCurves(KFCurveNodeTypes::LclRotation, "R");
    AddKey(*base->GetChild(0)->GetCurve(), 0, 5.0f);
    // These settings and the lock are made before the layer exists. The clone of the layer node
    // below must show every one of them, though none is set on the layer directly.
    base->SetQuaternionInterpolation(2);
    base->SetRotationOrder(4);
    base->SetTagged(true);
    base->Lock();
    base->EnsureLayer(2);
    KFCurveNode* layer = base->GetNextLayer();
    ASSERT_NE(layer, nullptr);
    AddKey(*layer->GetChild(0)->GetCurve(), 1, 3.0f);

    // The second argument copies the curves with their keys, the third makes empty curves instead,
    // and with neither the clone's children have no curves. A last argument of -1 keeps the layer
    // id of the source, here 2, and its base node.
    CurveNodePtr clone(layer->Clone(false, true, false, -1));
    EXPECT_EQ(clone->GetLayerId(), 2);
    EXPECT_EQ(clone->GetBaseLayerNode(), base.get());
    EXPECT_EQ(clone->GetChild(0)->GetLayerId(), 2);
    // The base link is kept level by level: the clone's child points to the base node's child, not
    // to the clone or to the base node itself.
    EXPECT_EQ(clone->GetChild(0)->GetBaseLayerNode(), base->GetChild(0));
    EXPECT_EQ(clone->GetChild(0)->GetCurve()->KeyGetCount(), 1);
    EXPECT_NE(clone->GetChild(0)->GetCurve(), layer->GetChild(0)->GetCurve());
    // The clone shares the base but is not put into a layer chain.
    EXPECT_EQ(clone->GetNextLayer(), nullptr);
    EXPECT_EQ(clone->GetQuaternionInterpolation(), 2);
    EXPECT_EQ(clone->GetRotationOrder(), 4);
    EXPECT_TRUE(clone->IsTagged());
    EXPECT_TRUE(clone->IsLocked());

    CurveNodePtr empty(base->Clone(false, false, true, 0));
    // Cloned with 0 as the last argument, the node becomes its own base.
    EXPECT_EQ(empty->GetBaseLayerNode(), empty.get());
    EXPECT_EQ(empty->GetChild(0)->GetCurve()->KeyGetCount(), 0);
    CurveNodePtr bare(base->Clone(false, false, false, 0));
    EXPECT_EQ(bare->GetChild(0)->GetCurve(), nullptr);
    CurveNodePtr instance(base->CloneInstance(true));
    EXPECT_EQ(instance->GetInstanceSource(), base.get());
    EXPECT_EQ(instance->GetChild(0)->GetCurve()->KeyGetCount(), 1);

    // A range clone keeps the keys in the span and the layer chains.
    AddKey(*base->GetChild(0)->GetCurve(), 2, 6.0f);
    // Of the keys at 0 s and 2 s only the second lies between 1 s and 3 s. The layer's key sits
    // exactly at 1 s and is kept, so the start of the span is included.
    CurveNodePtr range(base->CloneRangeWithLayers(Sec(1), Sec(3)));
    EXPECT_EQ(range->GetChild(0)->GetCurve()->KeyGetCount(), 1);
    ASSERT_NE(range->GetNextLayer(), nullptr);
    EXPECT_EQ(range->GetNextLayer()->GetLayerId(), 2);
    // Unlike the clone made with -1, these layer nodes must point into the new tree, for the
    // children as well. Otherwise the range clone would depend on the node it was made from.
    EXPECT_EQ(range->GetNextLayer()->GetBaseLayerNode(), range.get());
    EXPECT_EQ(range->GetNextLayer()->GetChild(0)->GetCurve()->KeyGetCount(), 1);
    EXPECT_EQ(range->GetNextLayer()->GetChild(1)->GetBaseLayerNode(), range->GetChild(1));
}

TEST_F(CurveNodeTest, CopyFromMovesOrCopiesCurvesAndChildren)
{
    CurveNodePtr from = NodeWithCurves(KFCurveNodeTypes::Vector);
    AddKey(*from->GetChild(1)->GetCurve(), 0, 4.0f);
    from->GetChild(1)->EnsureLayer(3);
    CurveNodePtr to = NodeWithCurves(KFCurveNodeTypes::Vector);
    // The target has no curve here, so CopyFrom has to make one before it can copy the key.
    to->GetChild(1)->SetCurve(nullptr, true);
    to->CopyFrom(*from, false);
    ASSERT_NE(to->GetChild(1)->GetCurve(), nullptr);
    EXPECT_EQ(to->GetChild(1)->GetCurve()->KeyGetCount(), 1);
    EXPECT_NE(to->GetChild(1)->GetCurve(), from->GetChild(1)->GetCurve());
    ASSERT_NE(to->GetChild(1)->GetNextLayer(), nullptr);
    EXPECT_EQ(to->GetChild(1)->GetNextLayer()->GetLayerId(), 3);

    // Remembered before the move, because the source's place is null afterwards. The same curve
    // object must arrive in the target.
    KFCurve* moved = from->GetChild(1)->GetCurve();
    to->CopyFrom(*from, true);
    EXPECT_EQ(to->GetChild(1)->GetCurve(), moved);
    EXPECT_EQ(from->GetChild(1)->GetCurve(), nullptr);
}

TEST_F(CurveNodeTest, AllKeysMatchInterpolationNeedsKeysAndAMatchEverywhere)
{
    CurveNodePtr root(KFCurveNode::Create("root", KFCurveNodeTypes::Vector));
    EXPECT_FALSE(root->AllKeysMatchInterpolation(KFCurveKeyFlag::Constant));
    // A curve without keys is not a match by itself, but once another curve supplies matching keys
    // it does not prevent one either.
    root->AddChild(KeyedLeaf("a", {}));
    EXPECT_FALSE(root->AllKeysMatchInterpolation(KFCurveKeyFlag::Constant));
    KFCurveNode* stepped = KeyedLeaf("b", {{0, 1}, {1, 2}, {2, 3}}, KFCurveKeyFlag::Constant);
    root->AddChild(stepped);
    EXPECT_TRUE(root->AllKeysMatchInterpolation(KFCurveKeyFlag::Constant));
    // The argument is a mask: each key needs to have only one of the modes in it.
    EXPECT_TRUE(root->AllKeysMatchInterpolation(KFCurveKeyFlag::Constant | KFCurveKeyFlag::Linear));
    stepped->GetCurve()->KeySetInterpolation(1, KFCurveKeyFlag::Linear);
    EXPECT_FALSE(root->AllKeysMatchInterpolation(KFCurveKeyFlag::Constant));

    // Layer nodes count only when asked for.
    stepped->GetCurve()->KeySetInterpolation(1, KFCurveKeyFlag::Constant);
    root->EnsureLayer(1);
    // Child 1 of the layer node stands beside "b". The keys of "b" were set back to Constant
    // first, so this Cubic key is the only one that can make the match fail.
    AddKey(*root->GetNextLayer()->GetChild(1)->GetCurve(), 0, 1.0f, KFCurveKeyFlag::Cubic);
    EXPECT_TRUE(root->AllKeysMatchInterpolation(KFCurveKeyFlag::Constant, false));
    EXPECT_FALSE(root->AllKeysMatchInterpolation(KFCurveKeyFlag::Constant, true));
}
