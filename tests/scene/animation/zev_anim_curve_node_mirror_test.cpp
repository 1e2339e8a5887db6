// The older-model mirror of a curve node: borrowed and owned keyframe
// curves, release, hand-over and channel sync.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/animation/kfcurve.h"
#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/zev_anim_curve_kfcurve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/core/zev_vector.h"
#include "scene/model/zev_scene.h"

namespace {

class AnimCurveNodeMirrorTest : public ManagerTest {
protected:
    // The scene is made on the first call and shared by later calls in the same test, while each
    // call gets its own holder object.
    ZevAnimCurveNode* NewNode(ZevBuiltInDataType type, const char* name)
    {
        if (!scene)
            scene = ZevScene::Create(manager, "scene");
        ZevObject* holder = ZevObject::Create(scene, "holder");
        ZevProperty property = ZevProperty::Create(holder, ZevGetBuiltInDataType(type), name);
        return ZevAnimCurveNode::CreateTypedCurveNode(property, scene);
    }

    ZevScene* scene = nullptr;
};

} // namespace

TEST_F(AnimCurveNodeMirrorTest, MirrorHoldsTheChannelsOwnCurvesAndReleaseKeepsThem)
{
    ZevAnimCurveNode* node = NewNode(ZevBuiltInDataType::LclRotation, "Lcl Rotation");
    ASSERT_NE(node, nullptr);
    KFCurve* keys[3];
    for (unsigned int c = 0; c < 3; ++c) {
        ZevAnimCurve* curve = node->CreateCurve("R", c);
        ASSERT_NE(curve, nullptr);
        curve->KeyAdd(ZevTime(c));
        // The pointers are kept so that the checks below can prove identity, not just equal
        // contents.
        keys[c] = curve->GetKFCurve();
    }
    // Passing true asks only for a mirror that already exists, so it gives null until the call
    // without it has made one.
    EXPECT_EQ(node->GetKFCurveNode(true), nullptr);
    KFCurveNode* mirror = node->GetKFCurveNode();
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(mirror->GetLayerType(), ZevAnimCurveNode::eRotation);
    ASSERT_EQ(mirror->GetChildCount(), 3);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(mirror->GetChild(c)->GetCurve(), keys[c]);
    // Rebuilding keeps the same curves.
    EXPECT_EQ(node->GetKFCurveNode(true), mirror);
    EXPECT_EQ(mirror->GetChild(2)->GetCurve(), keys[2]);

    node->ReleaseKFCurveNode();
    EXPECT_EQ(node->GetKFCurveNode(true), nullptr);
    for (unsigned int c = 0; c < 3; ++c) {
        EXPECT_EQ(node->GetCurve(c)->GetKFCurve(), keys[c]);
        // The key added earlier is still there, so the release neither destroyed nor emptied the
        // borrowed curves.
        EXPECT_EQ(keys[c]->KeyGetCount(), 1);
    }
}

TEST_F(AnimCurveNodeMirrorTest, ChannelsWithoutCurvesGetOwnedCurvesFromTheirValues)
{
    ZevAnimCurveNode* node = NewNode(ZevBuiltInDataType::Vector, "Offset");
    // The value is set before the mirror is built, because the curve made for a channel without
    // one starts from the channel's value at that time.
    node->SetChannelValue(1, 4.0);
    KFCurveNode* mirror = node->GetKFCurveNode();
    ASSERT_NE(mirror, nullptr);
    ASSERT_EQ(mirror->GetChildCount(), 3);
    KFCurve* made = mirror->GetChild(1)->GetCurve();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetValue(), 4.0f);

    // Edits through the mirror reach the channels on sync.
    made->SetValue(7.0f);
    node->SyncChannelsFromCurves();
    EXPECT_EQ(node->GetChannel(1).Get<double>(), 7.0);

    // Handed over: the release leaves it alive for its new owner.
    node->ClearCurveOwnership(1);
    node->ReleaseKFCurveNode();
    EXPECT_EQ(made->GetValue(), 7.0f);
    // The test is now the owner and has to destroy the curve itself.
    made->Destroy();
}

TEST_F(AnimCurveNodeMirrorTest, OneChannelHangsItsCurveOnTheMirrorItself)
{
    ZevAnimCurveNode* node = NewNode(ZevBuiltInDataType::Number, "Intensity");
    ZevAnimCurve* curve = node->CreateCurve("Intensity", 0u);
    ASSERT_NE(curve, nullptr);
    KFCurveNode* mirror = node->GetKFCurveNode();
    ASSERT_NE(mirror, nullptr);
    // With one channel there is no child level; with three there is a child for each.
    EXPECT_EQ(mirror->GetChildCount(), 0);
    EXPECT_EQ(mirror->GetCurve(), curve->GetKFCurve());
    // Destroying the curve node releases the mirror, not the curve.
    node->Destroy();
    // The count is 0 because no key was ever added. What is checked is that the curve can still be
    // used after its node is gone.
    EXPECT_EQ(curve->KeyGetCount(), 0);
    EXPECT_NE(curve->GetKFCurve(), nullptr);
}

TEST_F(AnimCurveNodeMirrorTest, QuaternionInterpolationEvaluatesThroughTheMirror)
{
    ZevAnimCurveNode* node = NewNode(ZevBuiltInDataType::LclRotation, "Lcl Rotation");
    ZevAnimCurve* x = node->CreateCurve("R", 0u);
    x->KeyAdd(ZevTime(0));
    x->KeySetValue(0, 30.0f);
    ASSERT_TRUE(node->SetQuaternionInterpolation(1));
    double out[3] = {};
    ASSERT_TRUE(node->EvaluateChannels(out, 3, ZevTime(0)));
    // The test has not asked for a mirror before this, so a non-null result shows that
    // EvaluateChannels built it.
    ASSERT_NE(node->GetKFCurveNode(true), nullptr);
    EXPECT_EQ(node->GetKFCurveNode(true)->GetQuaternionInterpolation(), 1);
    // The tolerance leaves room for rounding on the way through the quaternion calculation.
    EXPECT_NEAR(out[0], 30.0, 1e-4);
}
