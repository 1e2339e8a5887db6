#include "scene_test_world.h"

#include "scene/model/zev_pose.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_scene_conversion_helpers.h"

#include <vector>

namespace {

ZevMatrix Translation(double x)
{
    return ZevMatrix(ZevVector4(x, 0, 0), ZevVector4(0, 0, 0), ZevVector4(1, 1, 1));
}

// How many of the node's destinations are the pose's "Nodes", and whether
// the last one is.
struct NodeSide {
    int links = 0;
    bool last = false;
};

NodeSide LinksToPose(ZevNode* node, ZevPose* pose)
{
    NodeSide side;
    const ZevProperty& root = node->GetRootProperty();
    for (int i = 0; i < root.GetDstCount(); ++i) {
        if (root.GetDst(i) == pose->Nodes) {
            ++side.links;
            side.last = i == root.GetDstCount() - 1;
        }
    }
    return side;
}

using PoseConversionTest = SceneTest;

// Global entries get the factor and move to the end, the last one first,
// as removing and adding each again from the last entry to the first
// would leave them; local entries and an entry that lost its node stay.
TEST_F(PoseConversionTest, GlobalEntriesMoveToTheEndWithBothEndsConnected)
{
    ZevNode* a = SceneNode("a");
    ZevNode* b = SceneNode("b");
    ZevNode* c = SceneNode("c");
    ZevNode* d = SceneNode("d");
    ZevNode* e = SceneNode("e");
    ZevNode* lost = SceneNode("lost");
    // The pose learns its nodes from "Nodes" after a copy; a node taken out
    // of "Nodes" meanwhile leaves the last entry without one.
    ZevPose* source = ZevPose::Create(manager, "source");
    source->Add(a, Translation(1), false);
    source->Add(lost, Translation(2), false);
    source->Add(b, Translation(3), true);
    source->Add(c, Translation(4), false);
    ZevPose* pose = ZevPose::Create(scene, "bind");
    pose->SetIsBindPose(true);
    pose->Copy(*source);
    ASSERT_TRUE(pose->Nodes.DisconnectSrcObject(lost));
    pose->Add(d, Translation(5), false);
    pose->Add(e, Translation(6), true);
    ASSERT_EQ(pose->GetCount(), 6);
    ASSERT_EQ(pose->GetNode(3), nullptr);
    ASSERT_EQ(scene->GetPoseCount(), 1);

    const ZevMatrix factor(ZevVector4(0, 0, 7), ZevVector4(0, 90, 0), ZevVector4(2, 2, 2));
    zev_scene_conversion::PremultiplyPoses(scene, factor, false);

    // Before: a(1, global) b(2, global) c(3, local) none(4, global) d(5,
    // global) e(6, local).
    struct Expected {
        ZevNode* node;
        double translation;
        bool local;
        bool converted;
    };
    const std::vector<Expected> expected = {
        {c, 3, true, false}, {nullptr, 4, false, false}, {e, 6, true, false},
        {d, 5, false, true}, {b, 2, false, true},        {a, 1, false, true},
    };
    ASSERT_EQ(pose->GetCount(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const int index = static_cast<int>(i);
        SCOPED_TRACE(index);
        EXPECT_EQ(pose->GetNode(index), expected[i].node);
        EXPECT_EQ(pose->IsLocalMatrix(index), expected[i].local);
        const ZevMatrix before = Translation(expected[i].translation);
        EXPECT_EQ(pose->GetMatrix(index).Compare(expected[i].converted ? factor * before : before, 1e-12), 0);
    }

    // "Nodes" lists the entries' nodes in entry order, and every node sees
    // the pose once, as its newest destination.
    const std::vector<ZevNode*> nodes = {c, e, d, b, a};
    ASSERT_EQ(pose->Nodes.GetSrcObjectCount(), static_cast<int>(nodes.size()));
    for (size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(pose->Nodes.GetSrcObject(static_cast<int>(i)), nodes[i]);
        const NodeSide side = LinksToPose(nodes[i], pose);
        EXPECT_EQ(side.links, 1) << nodes[i]->GetName();
        EXPECT_TRUE(side.last) << nodes[i]->GetName();
    }
    EXPECT_EQ(LinksToPose(lost, pose).links, 0);
    EXPECT_EQ(pose->Find(a), 5);
    EXPECT_EQ(pose->Find(c), 0);
}

// A pose with nothing to convert keeps its entries and connections as they
// are: its nodes are not connected again.
TEST_F(PoseConversionTest, PoseOfLocalEntriesIsLeftAlone)
{
    ZevNode* top = SceneNode("top");
    ZevNode* deep = SceneNode("deep", top);
    ZevPose* pose = ZevPose::Create(scene, "rest");
    pose->Add(deep, Translation(1), true);
    pose->Add(top, Translation(2), true);
    ZevPose* outside = ZevPose::Create(manager, "outside");
    outside->Add(top, Translation(3), false);
    zev_scene_conversion::PremultiplyPoses(scene, Translation(9), false);
    ASSERT_EQ(pose->GetCount(), 2);
    EXPECT_EQ(pose->GetNode(0), deep);
    EXPECT_EQ(pose->GetMatrix(1).Compare(Translation(2), 0.0), 0);
    EXPECT_EQ(outside->GetMatrix(0).Compare(Translation(3), 0.0), 0);
    const NodeSide side = LinksToPose(top, pose);
    EXPECT_EQ(side.links, 1);
    EXPECT_FALSE(side.last);
}

} // namespace
