/*
 * Exercises system-unit conversion on small scenes: node transforms, animation curves, cameras,
 * lights, poses and the units recorded in the global settings. The conversion tests build a scene,
 * apply a target unit to it and read the properties back. Lengths are multiplied by the old unit's
 * size over the new one's, so centimetres to metres gives 0.01 and centimetres to decimetres 0.1.
 * The last test drives the node collector directly and pins which nodes each kind gathers, and in
 * what order.
 */
#include <gtest/gtest.h>

#include "conversion_test_world.h"

#include "scene/core/zev_matrix.h"
#include "scene/core/zev_system_unit.h"
#include "scene/geometry/zev_light.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_node_conversion_collector.h"
#include "scene/model/zev_pose.h"

#include <cmath>

namespace {

using UnitConversionTest = ConversionSceneTest;

TEST_F(UnitConversionTest, CentimetresToMetresScalesTopNodesCurvesCamerasAndRecordsUnits)
{
    ZevNode* top = SceneNode("top");
    top->LclTranslation.Set(ZevDouble3(100.0, 0.0, 0.0));
    // A child keeps its local values: the 0.01 scaling put on its parent already shrinks its
    // offset, and converting it as well would shrink it twice.
    ZevNode* child = SceneNode("child", top);
    child->LclTranslation.Set(ZevDouble3(5.0, 6.0, 7.0));
    ZevNode* moving = SceneNode("moving");
    ZevAnimCurveNode* translation = Animate(moving->LclTranslation, layer, 30.0, 40.0, 50.0);
    ZevAnimCurve* xCurve = KeyWithSlopes(translation, 0, 200.0f, 10.0f);
    ZevAnimCurveNode* scaling = Animate(moving->LclScaling, layer, 2.0, 2.0, 2.0);
    ZevNode* cameraNode = SceneNode("camera", child);
    ZevCamera* camera = ZevCamera::Create(scene, "lens");
    cameraNode->SetNodeAttribute(camera);
    // The planes are lengths stored on the attribute, so no node scaling reaches them. They are
    // converted although the camera hangs two levels below a top node: 10 to 0.1 and 4000 to 40.
    camera->NearPlane.Set(10.0);
    camera->FarPlane.Set(4000.0);

    ZevSystemUnit::m.ApplyToScene(scene, ZevUnitConversionOptions());

    EXPECT_TRUE(NearXYZ(top->LclTranslation.Get(), 1.0, 0.0, 0.0));
    EXPECT_TRUE(NearXYZ(top->LclScaling.Get(), 0.01, 0.01, 0.01));
    EXPECT_TRUE(SameXYZ(child->LclTranslation.Get(), 5.0, 6.0, 7.0));
    EXPECT_TRUE(NearXYZ(child->LclScaling.Get(), 1.0, 1.0, 1.0));
    // No key is set on Y, so its channel value is what shows the conversion: 40 * 0.01 = 0.4.
    EXPECT_NEAR(translation->GetChannelValue(1, 0.0f), 0.4, 1e-6);
    EXPECT_NEAR(scaling->GetChannelValue(0, 0.0f), 0.02, 1e-6);
    // Key value and slope must scale together, 200 to 2 and 10 to 0.1; scaling the value alone
    // would bend the curve between keys.
    EXPECT_NEAR(xCurve->KeyGetValue(0), 2.0, 1e-5);
    EXPECT_NEAR(xCurve->KeyGetRightDerivative(0), 0.1, 1e-5);
    EXPECT_NEAR(camera->NearPlane.Get(), 0.1, 1e-12);
    EXPECT_NEAR(camera->FarPlane.Get(), 40.0, 1e-12);
    // The factor is the unit's size in centimetres, hence 100 for metres. The original factor
    // keeps the unit the scene had before.
    EXPECT_DOUBLE_EQ(scene->GetGlobalSettings()->UnitScaleFactor.Get(), 100.0);
    EXPECT_DOUBLE_EQ(scene->GetGlobalSettings()->OriginalUnitScaleFactor.Get(), 1.0);
}

TEST_F(UnitConversionTest, PivotsAreRecomputedSoTheHierarchyKeepsItsShape)
{
    // Rotation, uneven scaling, both pivots, an offset and a pre-rotation are set together, so
    // that an error in how any of them is recomputed moves the child.
    ZevNode* top = SceneNode("top");
    top->LclTranslation.Set(ZevDouble3(100.0, 20.0, 0.0));
    top->LclRotation.Set(ZevDouble3(0.0, 0.0, 90.0));
    top->LclScaling.Set(ZevDouble3(2.0, 1.0, 3.0));
    top->SetRotationPivot(ZevNode::kSourcePivot, ZevVector4(10.0, 0.0, 5.0));
    top->SetRotationOffset(ZevNode::kSourcePivot, ZevVector4(1.0, 2.0, 3.0));
    top->SetScalingPivot(ZevNode::kSourcePivot, ZevVector4(0.0, 4.0, 0.0));
    top->SetPreRotation(ZevNode::kSourcePivot, ZevVector4(30.0, 0.0, 0.0));
    top->SetRotationActive(true);
    ZevNode* child = SceneNode("child", top);
    child->LclTranslation.Set(ZevDouble3(5.0, 6.0, 7.0));
    // The child's global position depends on its parent's whole transform. Comparing it before and
    // after covers the recomputed pivots without fixing their individual values: each coordinate
    // must come out at a hundredth.
    const ZevVector4 before = child->EvaluateGlobalTransform(ZevTime(ZevTime::kInfinite), 0, false, true).GetTranslation();

    ZevSystemUnit::m.ApplyToScene(scene, ZevUnitConversionOptions());

    const ZevVector4 after = child->EvaluateGlobalTransform(ZevTime(ZevTime::kInfinite), 0, false, true).GetTranslation();
    EXPECT_TRUE(Near(after, before[0] * 0.01, before[1] * 0.01, before[2] * 0.01, 1e-9))
        << after[0] << " " << after[1] << " " << after[2];
}

TEST_F(UnitConversionTest, LightIntensityCurvesFollowTheDecayType)
{
    struct Case {
        int decay;
        double factor;
    };
    // Distances shrink to 0.1, so light that decays with the distance to the power n needs its
    // intensity multiplied by 0.1 to the power n. With quadratic decay the channel goes from 100
    // to 1, the key from 50 to 0.5 and its slope from 4 to 0.04.
    const Case cases[] = {{ZevLight::eNone, 1.0}, {ZevLight::eLinear, 0.1}, {ZevLight::eQuadratic, 0.01},
                          {ZevLight::eCubic, 0.001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decay);
        ZevNode* node = SceneNode("lamp");
        ZevLight* light = ZevLight::Create(scene, "light");
        node->SetNodeAttribute(light);
        light->DecayType.Set(c.decay);
        light->Intensity.Set(100.0);
        ZevAnimCurveNode* intensity = Animate(light->Intensity, layer, 100.0);
        ZevAnimCurve* curve = KeyWithSlopes(intensity, 0, 50.0f, 4.0f);
        // The previous case left the scene in decimetres; without this reset the next conversion
        // would be between equal units and scale nothing.
        scene->GetGlobalSettings()->SetSystemUnit(ZevSystemUnit::cm);

        ZevSystemUnit::dm.ApplyToScene(scene, ZevUnitConversionOptions());

        EXPECT_NEAR(intensity->GetChannelValue(0, 0.0f), 100.0 * c.factor, 1e-4);
        EXPECT_NEAR(curve->KeyGetValue(0), 50.0 * c.factor, 1e-4);
        EXPECT_NEAR(curve->KeyGetRightDerivative(0), 4.0 * c.factor, 1e-5);
        // The animated values are converted, while the property's own value stays at 100 whatever
        // the decay.
        EXPECT_DOUBLE_EQ(light->Intensity.Get(), 100.0);
        scene->GetRootNode()->RemoveChild(node);
    }
}

TEST_F(UnitConversionTest, DeepNodeNotInheritingScaleIsScaledOnlyWithTheOption)
{
    for (bool rrs : {true, false}) {
        SCOPED_TRACE(rrs);
        ZevNode* top = SceneNode("top");
        ZevNode* middle = SceneNode("middle", top);
        ZevNode* deep = SceneNode("deep", middle);
        ZevNode* inheriting = SceneNode("inheriting", middle);
        // Inherit type 2 keeps the parent's scaling out, so the 0.01 on the top node does not
        // arrive here. This node needs a factor of its own, which it gets only when rrsNodes is
        // set.
        deep->SetTransformationInheritType(2);
        scene->GetGlobalSettings()->SetSystemUnit(ZevSystemUnit::cm);
        ZevUnitConversionOptions options;
        options.rrsNodes = rrs;

        ZevSystemUnit::m.ApplyToScene(scene, options);

        const double expected = rrs ? 0.01 : 1.0;
        EXPECT_TRUE(NearXYZ(deep->LclScaling.Get(), expected, expected, expected));
        // Its sibling does inherit scaling and must stay at 1 with either option, or it would be
        // scaled twice.
        EXPECT_TRUE(NearXYZ(inheriting->LclScaling.Get(), 1.0, 1.0, 1.0));
        EXPECT_TRUE(NearXYZ(middle->LclScaling.Get(), 1.0, 1.0, 1.0));
        scene->GetRootNode()->RemoveChild(top);
    }
}

TEST_F(UnitConversionTest, PoseEntriesOfTopNodesAreScaledAndMadeGlobal)
{
    ZevNode* top = SceneNode("top");
    ZevNode* deep = SceneNode("deep", top);
    ZevNode* globalDeep = SceneNode("globalDeep", top);
    ZevPose* pose = ZevPose::Create(scene, "bind");
    pose->SetIsBindPose(true);
    // All three entries share one matrix, so differences afterwards come only from the node's
    // depth and the local flag.
    const ZevMatrix matrix(ZevVector4(100.0, 200.0, 300.0), ZevVector4(), ZevVector4(1.0, 1.0, 1.0));
    pose->Add(top, matrix, true);
    pose->Add(deep, matrix, true);
    pose->Add(globalDeep, matrix, false);

    ZevSystemUnit::m.ApplyToScene(scene, ZevUnitConversionOptions());

    ASSERT_EQ(pose->GetCount(), 3);
    // Converted entries move to the end, the last one first.
    EXPECT_EQ(pose->GetNode(0), deep);
    EXPECT_EQ(pose->GetNode(1), globalDeep);
    EXPECT_EQ(pose->GetNode(2), top);
    // A local matrix is relative to a parent that has itself been converted, so the entry of the
    // deeper node stays exactly as it was.
    EXPECT_TRUE(pose->IsLocalMatrix(0));
    EXPECT_EQ(pose->GetMatrix(0).Compare(matrix, 0.0), 0);
    for (int i : {1, 2}) {
        EXPECT_FALSE(pose->IsLocalMatrix(i));
        // The factor reaches the whole matrix: translation 100 becomes 1 and the unit diagonal
        // 0.01.
        EXPECT_NEAR(pose->GetMatrix(i).Get(3, 0), 1.0, 1e-12);
        EXPECT_NEAR(pose->GetMatrix(i).Get(0, 0), 0.01, 1e-12);
    }
    EXPECT_EQ(pose->Find(top), 2);
}

TEST_F(UnitConversionTest, EqualUnitsOnlyRecordTheUnit)
{
    ZevNode* top = SceneNode("top");
    top->LclTranslation.Set(ZevDouble3(100.0, 0.0, 0.0));
    // This unit differs from a centimetre by one part in ten million, which counts as equal:
    // nothing is scaled, yet the old factor is still recorded as the original.
    scene->GetGlobalSettings()->SetSystemUnit(ZevSystemUnit(1.0000001, 1.0));

    ZevSystemUnit::cm.ApplyToScene(scene, ZevUnitConversionOptions());

    EXPECT_TRUE(SameXYZ(top->LclTranslation.Get(), 100.0, 0.0, 0.0));
    EXPECT_TRUE(SameXYZ(top->LclScaling.Get(), 1.0, 1.0, 1.0));
    EXPECT_DOUBLE_EQ(scene->GetGlobalSettings()->OriginalUnitScaleFactor.Get(), 1.0000001);
    // A null scene has to be accepted; there is no result to check beyond the call returning.
    ZevSystemUnit::m.ApplyToScene(nullptr, ZevUnitConversionOptions());
}

TEST_F(UnitConversionTest, UnderRootScalesOnlyTheZevRootNode)
{
    ZevNode* root = SceneNode("Zev_Root");
    ZevNode* top = SceneNode("top", root);
    top->LclTranslation.Set(ZevDouble3(100.0, 0.0, 0.0));
    ZevNode* other = SceneNode("other");

    // This node is refused, and a refusal must leave the recorded unit alone too.
    ZevSystemUnit::m.ApplyToSceneUnderRoot(scene, other, ZevUnitConversionOptions());
    EXPECT_DOUBLE_EQ(scene->GetGlobalSettings()->UnitScaleFactor.Get(), 1.0);

    ZevSystemUnit::m.ApplyToSceneUnderRoot(scene, root, ZevUnitConversionOptions());

    EXPECT_TRUE(NearXYZ(root->LclScaling.Get(), 0.01, 0.01, 0.01));
    // The root's scaling carries the whole conversion, so the nodes below it keep their values.
    EXPECT_TRUE(SameXYZ(top->LclTranslation.Get(), 100.0, 0.0, 0.0));
    EXPECT_DOUBLE_EQ(scene->GetGlobalSettings()->UnitScaleFactor.Get(), 100.0);
    EXPECT_DOUBLE_EQ(scene->GetGlobalSettings()->OriginalUnitScaleFactor.Get(), 1.0);
}

TEST_F(UnitConversionTest, CollectorKindsGatherInPreOrder)
{
    ZevNode* a = SceneNode("a");
    ZevNode* a1 = SceneNode("a1", a);
    ZevNode* a11 = SceneNode("a11", a1);
    ZevNode* a12 = SceneNode("a12", a1);
    ZevNode* b = SceneNode("b");
    // The flags are set against tree order, so finding a1 before a12 further down shows that the
    // walk decides the order.
    a12->SetTransformationInheritType(2);
    a1->SetTransformationInheritType(2);
    Animate(a->LclTranslation, layer, 1.0, 2.0, 3.0);

    ZevNodeConversionCollector collector;
    collector.Collect(scene->GetRootNode(), ZevNodeConversionCollector::kOnlyChildren, ZevArray<int>());
    ASSERT_EQ(collector.mNodes.GetCount(), 2);
    EXPECT_EQ(collector.mNodes[0], a);
    EXPECT_EQ(collector.mNodes[1], b);
    EXPECT_EQ(collector.mTranslationCurveNodes.GetCount(), 1);
    // Clearing between runs lets the next counts start from nothing; it also forgets the root.
    collector.Clear();
    EXPECT_EQ(collector.mRoot, nullptr);

    collector.CollectFromScene(scene, ZevNodeConversionCollector::kAllDescendants, ZevArray<int>());
    ASSERT_EQ(collector.mNodes.GetCount(), 5);
    // Pre-order puts a node before its subtree, and the subtree before the next sibling, so b
    // comes last.
    const ZevNode* expected[] = {a, a1, a11, a12, b};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(collector.mNodes[i], expected[i]);
    collector.Clear();

    // From the grandchildren down, only the nodes that do not inherit scaling.
    collector.CollectFromScene(scene, ZevNodeConversionCollector::kScaleNotInherited, ZevArray<int>());
    ASSERT_EQ(collector.mNodes.GetCount(), 2);
    EXPECT_EQ(collector.mNodes[0], a1);
    EXPECT_EQ(collector.mNodes[1], a12);
}

} // namespace
