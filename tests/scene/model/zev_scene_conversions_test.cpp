/*
 * Runs the scene-wide passes that rewrite older or unusual node data and checks what each one
 * changes and what it must leave alone. Two passes walk down from the root node and adjust inherit
 * types and scaling; the other two take the scene as a whole and align the visibility of shared
 * attributes or remove NURBS curve attributes. Each test builds a small hierarchy, runs one pass
 * and reads the nodes back, usually with a near miss beside the node that should change.
 */
#include <gtest/gtest.h>

#include "scene_test_world.h"

#include "scene/animation/kfcurve_key.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/geometry/zev_nurbs_curve.h"
#include "scene/model/zev_null.h"
#include "scene/model/zev_skeleton.h"

#include <cmath>

namespace {

class SceneConversionsTest : public SceneTest {
protected:
    ZevNode* Bone(const char* name, ZevNode* parent = nullptr)
    {
        // With no parent given, the choice of parent is left to SceneNode. The skeleton attribute
        // is what makes this node a bone to the passes below.
        ZevNode* node = SceneNode(name, parent);
        node->SetNodeAttribute(ZevSkeleton::Create(scene, name));
        return node;
    }
    static bool Near(const ZevDouble3& v, double x, double y, double z)
    {
        return std::fabs(v[0] - x) <= 1e-9 && std::fabs(v[1] - y) <= 1e-9 && std::fabs(v[2] - z) <= 1e-9;
    }
    static int Inherit(const ZevNode* node)
    {
        // Starts at -1, so a getter that writes nothing cannot pass for one of the expected types,
        // 1 or 2.
        int type = -1;
        node->GetTransformationInheritType(type);
        return type;
    }
};

TEST_F(SceneConversionsTest, FixInheritTypeOnlyTouchesOldSkeletonsUnderOtherNodes)
{
    ZevNode* group = SceneNode("group");
    ZevNode* oldBone = Bone("old", group);
    ZevNode* underBone = Bone("underBone", oldBone);
    ZevNode* newBone = Bone("new", group);
    // All three start at type 2 and differ in one condition each: underBone has a skeleton as
    // parent, and newBone is not marked as an old model. Just oldBone meets both conditions.
    for (ZevNode* node : {oldBone, underBone, newBone}) {
        node->SetTransformationInheritType(2);
        node->SetOldModel(node != newBone);
    }

    scene->FixInheritType(scene->GetRootNode());

    EXPECT_EQ(Inherit(oldBone), 1);
    EXPECT_EQ(Inherit(underBone), 2);
    EXPECT_EQ(Inherit(newBone), 2);
}

TEST_F(SceneConversionsTest, ScaleCompensationDividesByTheParentsScaling)
{
    ZevNode* parent = Bone("parent", SceneNode("hips"));
    parent->LclScaling.Set(ZevDouble3(2.0, 4.0, 8.0));
    ZevNode* child = Bone("child", parent);
    child->LclScaling.Set(ZevDouble3(2.0, 2.0, 2.0));
    child->SetTransformationInheritType(2);

    scene->UpdateScaleCompensate(scene->GetRootNode(), nullptr);

    // Component by component: 2 / 2 = 1, 2 / 4 = 0.5 and 2 / 8 = 0.25.
    EXPECT_TRUE(Near(child->LclScaling.Get(), 1.0, 0.5, 0.25));
    EXPECT_EQ(Inherit(child), 1);
}

TEST_F(SceneConversionsTest, ScaleCompensationVisitsEveryStackEvenWithoutCurves)
{
    // The first stack has no scaling curves at all, the second keys the
    // node's X scaling: both are handled and the node ends "RSrs".
    ZevAnimLayer* first = AddTake();
    ZevAnimStack* second = ZevAnimStack::Create(scene, "second");
    ZevAnimLayer* secondLayer = ZevAnimLayer::Create(scene, "second base");
    second->ConnectMember(secondLayer);
    ZevNode* hips = SceneNode("hips");
    ZevNode* parent = SceneNode("plain", hips);
    parent->LclScaling.Set(ZevDouble3(2.0, 2.0, 2.0));
    ZevNode* child = Bone("child", parent);
    child->SetTransformationInheritType(2);
    // Created on the first layer without any curve, so its scaling lives in the channel values;
    // those have to be divided as well, 1 / 2 = 0.5.
    ZevAnimCurveNode* staticNode = child->LclScaling.GetCurveNode(first, true);
    ZevAnimCurveNode* keyed = child->LclScaling.GetCurveNode(secondLayer, true);
    // Keys channel 0, the X scaling, at 4; divided by the parent's 2 the key must end at 2.
    ZevAnimCurve* x = keyed->CreateCurve(keyed->GetName(), 0u);
    for (int64_t time : {int64_t(0), int64_t(1000000)}) {
        const int index = x->KeyAdd(ZevTime(time));
        x->KeySetValue(index, 4.0f);
        x->KeySetInterpolation(index, KFCurveKeyFlag::Linear);
    }

    scene->UpdateScaleCompensate(scene->GetRootNode(), nullptr);

    EXPECT_TRUE(Near(child->LclScaling.Get(), 0.5, 0.5, 0.5));
    EXPECT_NEAR(staticNode->GetChannelValue(0, 0.0f), 0.5, 1e-6);
    EXPECT_FLOAT_EQ(x->KeyGetValue(0), 2.0f);
    EXPECT_EQ(Inherit(child), 1);
}

TEST_F(SceneConversionsTest, InstancesAreShownOnlyWhenAllWere)
{
    ZevNull* shared = ZevNull::Create(scene, "shared");
    ZevNode* a = SceneNode("a");
    ZevNode* b = SceneNode("b");
    ZevNode* alone = SceneNode("alone");
    a->SetNodeAttribute(shared);
    b->SetNodeAttribute(shared);
    alone->SetNodeAttribute(ZevNull::Create(scene, "own"));
    b->Show.Set(false);
    alone->Show.Set(false);

    scene->SyncShowForInstances();

    // One hidden user hides the shared attribute on every node, so a follows b. The node with its
    // own attribute just keeps its setting.
    EXPECT_FALSE(a->Show.Get());
    EXPECT_FALSE(b->Show.Get());
    EXPECT_FALSE(alone->Show.Get());
    // The first pass also hid a, so both have to be shown again before the second pass can show
    // that it leaves an all-visible group visible.
    b->Show.Set(true);
    a->Show.Set(true);
    scene->SyncShowForInstances();
    EXPECT_TRUE(a->Show.Get());
}

TEST_F(SceneConversionsTest, NurbsCurveNodesBecomeNulls)
{
    ZevNode* curveNode = SceneNode("curve");
    curveNode->SetNodeAttribute(ZevNurbsCurve::Create(scene, "nurbs"));
    ZevNode* other = SceneNode("other");
    ZevNull* null = ZevNull::Create(scene, "null");
    other->SetNodeAttribute(null);

    scene->ConvertNurbsCurvesToNulls();

    // The curve attribute is taken off and nothing is put in its place, so the node has no
    // attribute at all; a node that already holds a null attribute keeps it.
    EXPECT_EQ(curveNode->GetNodeAttribute(), nullptr);
    EXPECT_EQ(other->GetNodeAttribute(), null);
}

} // namespace
