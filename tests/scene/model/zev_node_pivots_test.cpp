/*
 * Checks a node's two pivot sets, 0 for the source and 1 for the destination, together with its
 * limits. A set reads shared defaults until a setter gives it a record of its own. Values of the
 * source set also go to the transform data that evaluation works from, and
 * UpdateTransformDataFromPivotSet loads either set into it. Properties are a further copy:
 * UpdatePivotsAndLimitsFromProperties brings them into sets and limits, and
 * UpdatePropertiesFromPivotsAndLimits writes them back. Several tests plant an odd value first, so
 * that a write or a reset can be seen.
 */
#include "node_test_world.h"

#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_mesh.h"

namespace {

using PivotTest = NodeTest;

TEST_F(PivotTest, NewNodeReadsTheSharedDefaults)
{
    ZevNode* node = Node("n");
    EXPECT_TRUE(node->GetPivotSets().IsUntouched(0));
    EXPECT_TRUE(node->GetPivotSets().IsUntouched(1));
    // Starts at 0 because the expected default is 1; a call that wrote nothing would fail.
    int state = 0;
    node->GetPivotState(0, state);
    EXPECT_EQ(state, 1);
    const ZevVector4& pivot = node->GetRotationPivot(0);
    EXPECT_TRUE(SameXYZ(pivot, 0, 0, 0));
    EXPECT_EQ(pivot[3], 1.0);
    EXPECT_TRUE(SameXYZ(node->GetGeometricScaling(1), 1, 1, 1));
    int order = -1;
    node->GetRotationOrder(0, order);
    EXPECT_EQ(order, 0);
    // Checked after the getters on purpose: reading defaults must not make a record.
    EXPECT_EQ(node->GetPivotSets().Find(0), nullptr);
}

TEST_F(PivotTest, ZeroVectorsMakeNoRecordButStillReachTheTransformData)
{
    ZevNode* node = Node("n");
    // The planted 9s show that a zero offset is still written through to the transform data, even
    // though the set stores nothing for it.
    node->GetTransformData().SetROffset(ZevVector4(9, 9, 9));
    node->SetRotationOffset(0, ZevVector4(0, 0, 0));
    EXPECT_EQ(node->GetPivotSets().Find(0), nullptr);
    EXPECT_TRUE(node->GetPivotSets().IsUntouched(0));
    EXPECT_FALSE(node->GetTransformData().HasROffset());
    EXPECT_TRUE(SameXYZ(node->GetTransformData().GetROffset(), 0, 0, 0));

    // A value as small as 0.001 differs from the default, and that is enough to make a record and
    // mark the set as touched.
    node->SetRotationOffset(0, ZevVector4(0, 0, 0.001));
    ASSERT_NE(node->GetPivotSets().Find(0), nullptr);
    EXPECT_FALSE(node->GetPivotSets().IsUntouched(0));
    EXPECT_TRUE(SameXYZ(node->GetRotationOffset(0), 0, 0, 0.001));
    EXPECT_TRUE(node->GetTransformData().HasROffset());
    // The destination set stays untouched; geometric setters never reach
    // the transform data.
    node->SetGeometricScaling(1, ZevVector4(1, 1, 1));
    // The default scaling is 1 on each axis, so (1, 1, 1) plays the part that zero plays for the
    // offsets and makes no record.
    EXPECT_EQ(node->GetPivotSets().Find(1), nullptr);
    node->SetGeometricScaling(1, ZevVector4(2, 2, 2));
    EXPECT_TRUE(SameXYZ(node->GetGeometricScaling(1), 2, 2, 2));
}

TEST_F(PivotTest, SphericOrderStaysInTheRecordOnly)
{
    ZevNode* node = Node("n");
    node->SetRotationOrder(0, 6);
    int order = -1;
    node->GetRotationOrder(0, order);
    EXPECT_EQ(order, 6);
    // The set remembers order 6, while the transform data and the property both stay at 0. Order
    // 4, set below, does reach the transform data.
    EXPECT_EQ(node->GetTransformData().GetRotationOrder().GetOrder(), 0);
    EXPECT_EQ(node->RotationOrder.Get(), 0);
    node->SetRotationOrder(0, 4);
    EXPECT_EQ(node->GetTransformData().GetRotationOrder().GetOrder(), 4);
}

TEST_F(PivotTest, PivotStateOneIsIgnored)
{
    ZevNode* node = Node("n");
    node->SetPivotState(0, 0);
    // State 1 cannot be set through this call, so the 0 written just before it stays.
    node->SetPivotState(0, 1);
    int state = -1;
    node->GetPivotState(0, state);
    EXPECT_EQ(state, 0);
    node->SetRotationPivot(0, ZevVector4(1, 0, 0));
    // Storing a pivot afterwards must not bring the default state 1 back into the record.
    EXPECT_EQ(node->GetPivotSets().Find(0)->mPivotState, 0);
}

TEST_F(PivotTest, RotationSpaceFlagTouchesEvenWithFalse)
{
    ZevNode* node = Node("n");
    // False is already the default, yet the call makes a record and marks the set as touched,
    // unlike a vector setter given its default.
    node->SetUseRotationSpaceForLimitOnly(1, false);
    EXPECT_FALSE(node->GetPivotSets().IsUntouched(1));
    EXPECT_NE(node->GetPivotSets().Find(1), nullptr);
    node->SetUseRotationSpaceForLimitOnly(0, true);
    EXPECT_TRUE(node->GetUseRotationSpaceForLimitOnly(0));
    EXPECT_TRUE(node->GetTransformData().GetRotationSpaceForLimitOnly());
}

TEST_F(PivotTest, QuaternionInterpolationOfTheSourceSetWritesTheProperty)
{
    ZevNode* node = Node("n");
    node->SetQuaternionInterpolation(1, 2);
    // The destination set keeps its value to itself; a change to the source set is what writes the
    // property.
    EXPECT_EQ(node->QuaternionInterpolate.Get(), 0);
    EXPECT_EQ(node->GetQuaternionInterpolation(1), 2);
    node->SetQuaternionInterpolation(0, 4);
    EXPECT_EQ(node->QuaternionInterpolate.Get(), 4);
    EXPECT_EQ(node->GetQuaternionInterpolation(0), 4);
}

TEST_F(PivotTest, ReaderPropertiesReachTheSourceSetAndResetTheDestination)
{
    ZevNode* node = Node("n");
    // Planted in the destination set so that its reset further down can be seen.
    node->SetScalingPivot(1, ZevVector4(5, 5, 5));
    node->RotationPivot.Set(ZevDouble3(1, 2, 3));
    node->UpdatePivotsAndLimitsFromProperties();
    EXPECT_TRUE(SameXYZ(node->GetRotationPivot(0), 1, 2, 3));
    EXPECT_TRUE(SameXYZ(node->GetTransformData().GetRPivot(), 1, 2, 3));
    EXPECT_TRUE(node->GetTransformData().HasRPivot());
    // One changed pivot property is enough to reset the whole destination set, including values
    // the properties never mentioned.
    EXPECT_TRUE(SameXYZ(node->GetScalingPivot(1), 0, 0, 0));
    // The reset puts defaults into the record but does not remove it, so Find still returns one.
    ASSERT_NE(node->GetPivotSets().Find(1), nullptr);
}

TEST_F(PivotTest, DefaultPropertiesLeaveThePivotSetsAlone)
{
    ZevNode* node = Node("n");
    node->SetScalingPivot(1, ZevVector4(5, 5, 5));
    node->UpdatePivotsAndLimitsFromProperties();
    EXPECT_TRUE(node->GetPivotSets().IsUntouched(0));
    // With all properties at their defaults the update passes over the pivot sets, so the
    // destination keeps the value that a changed property would have wiped.
    EXPECT_TRUE(SameXYZ(node->GetScalingPivot(1), 5, 5, 5));
}

TEST_F(PivotTest, OneChangedLimitPropertyRewritesAllThreeLimits)
{
    ZevNode* node = Node("n");
    node->GetTranslationLimits().SetActive(true); // not in the properties
    node->RotationMax.Set(ZevDouble3(90, 0, 0));
    node->RotationMaxX.Set(true);
    node->UpdatePivotsAndLimitsFromProperties();
    // Just rotation properties were changed, but the translation limits are rewritten too, and the
    // flag set directly on them is lost.
    EXPECT_FALSE(node->GetTranslationLimits().GetActive());
    EXPECT_TRUE(node->GetRotationLimits().GetMaxXActive());
    EXPECT_TRUE(SameXYZ(node->GetRotationLimits().GetMax(), 90, 0, 0));
    // The limit objects start at zero, so the 1s come from the ScalingMax property and show that
    // the scaling limits were rewritten as well.
    EXPECT_TRUE(SameXYZ(node->GetScalingLimits().GetMax(), 1, 1, 1));
}

TEST_F(PivotTest, WritingPropertiesOfAnUntouchedNodeKeepsThemInherited)
{
    ZevNode* node = Node("n");
    node->UpdatePropertiesFromPivotsAndLimits();
    // Inherit type 1 means the property still takes its default. The update must not store a value
    // that equals it, or the property would count as set.
    EXPECT_EQ(node->RotationPivot.GetValueInheritType(), 1);
    EXPECT_EQ(node->GeometricScaling.GetValueInheritType(), 1);
    EXPECT_EQ(node->RotationActive.GetValueInheritType(), 1);
    // ScalingMax comes from limits that start at zero: it takes its own value.
    EXPECT_TRUE(SameXYZ(node->ScalingMax.Get(), 0, 0, 0));

    node->SetPreRotation(0, ZevVector4(10, 20, 30));
    node->SetRotationOrder(0, 5);
    // The flags are for x, y and z in turn; leaving y off shows that the axes are not mixed up on
    // their way to the properties.
    node->GetRotationLimits().SetMinActive(true, false, true);
    node->UpdatePropertiesFromPivotsAndLimits();
    EXPECT_TRUE(SameXYZ(node->PreRotation.Get(), 10, 20, 30));
    EXPECT_EQ(node->RotationOrder.Get(), 5);
    EXPECT_TRUE(node->RotationMinX.Get());
    EXPECT_FALSE(node->RotationMinY.Get());
    EXPECT_TRUE(node->RotationMinZ.Get());
}

TEST_F(PivotTest, ResetPivotSetKeepsPreRotationUnderALimitOnlyRotationSpace)
{
    ZevNode* node = Node("n");
    ZevNode* child = Node("child");
    node->AddChild(child);
    for (ZevNode* n : {node, child}) {
        n->SetPreRotation(0, ZevVector4(10, 0, 0));
        n->SetRotationPivot(0, ZevVector4(1, 1, 1));
        n->SetRotationOrder(0, 3);
    }
    // Node and child are set up alike except for this flag, so the child shows what the reset does
    // without it.
    node->SetUseRotationSpaceForLimitOnly(0, true);
    ZevMesh* mesh = Make<ZevMesh>("mesh");
    ZevAffineMatrix shifted;
    shifted.SetTranslationOnly(ZevVector4(1, 2, 3));
    mesh->SetPivot(shifted);
    node->AddNodeAttribute(mesh);

    node->ResetPivotSet(0);
    // The flag protects the pre-rotation alone: the rotation pivot of this node is reset just like
    // the child's.
    EXPECT_TRUE(SameXYZ(node->GetPreRotation(0), 10, 0, 0));
    EXPECT_TRUE(SameXYZ(child->GetPreRotation(0), 0, 0, 0));
    EXPECT_TRUE(SameXYZ(node->GetRotationPivot(0), 0, 0, 0));
    EXPECT_TRUE(SameXYZ(child->GetRotationPivot(0), 0, 0, 0));
    int order = -1;
    child->GetRotationOrder(0, order);
    EXPECT_EQ(order, 0);
    EXPECT_EQ(child->GetTransformData().GetRotationOrder().GetOrder(), 0);
    // The reset also reaches the geometry attached to the node and turns the mesh's own pivot into
    // an exact identity.
    EXPECT_TRUE(mesh->GetPivot().IsIdentity(0.0));
}

TEST_F(PivotTest, ResetPivotSetsMakesBothSetsUntouchedAgain)
{
    ZevNode* node = Node("n");
    node->SetRotationPivot(0, ZevVector4(1, 1, 1));
    node->SetPivotState(1, 0);
    node->ResetPivotSets();
    EXPECT_TRUE(node->GetPivotSets().IsUntouched(0));
    int state = -1;
    node->GetPivotState(1, state);
    // A reset does bring state 1 back, which SetPivotState would ignore.
    EXPECT_EQ(state, 1);
    ASSERT_NE(node->GetPivotSets().Find(0), nullptr); // kept, reset
    EXPECT_TRUE(SameXYZ(node->GetRotationPivot(0), 0, 0, 0));
}

TEST_F(PivotTest, ResetLimitsRecursiveClearsEveryNodeBelow)
{
    ZevNode* root = Node("root");
    ZevNode* child = Node("child");
    root->AddChild(child);
    child->ScalingActive.Set(true);
    child->TranslationMaxZ.Set(true);
    child->RotationMin.Set(ZevDouble3(-5, -5, -5));
    // Carries the three changed properties into the limit objects, so the reset has something to
    // clear in both places.
    child->UpdatePivotsAndLimitsFromProperties();
    // Stops the test here if the limits never became active, since the checks after the reset
    // would then prove nothing.
    ASSERT_TRUE(child->GetScalingLimits().GetActive());
    root->ResetLimitsRecursive();
    EXPECT_FALSE(child->ScalingActive.Get());
    EXPECT_FALSE(child->TranslationMaxZ.Get());
    EXPECT_TRUE(SameXYZ(child->RotationMin.Get(), 0, 0, 0));
    // Scaling limits go back to 1, not to 0 as the rotation limits do, both in the property and in
    // the limit object.
    EXPECT_TRUE(SameXYZ(child->ScalingMin.Get(), 1, 1, 1));
    EXPECT_FALSE(child->GetScalingLimits().GetActive());
    EXPECT_FALSE(child->GetTranslationLimits().GetMaxZActive());
    EXPECT_TRUE(SameXYZ(child->GetScalingLimits().GetMin(), 1, 1, 1));
}

TEST_F(PivotTest, TransformDataFollowsTheRequestedSet)
{
    ZevNode* node = Node("n");
    node->SetScalingOffset(1, ZevVector4(3, 0, 0));
    node->SetRotationOrder(1, 2);
    // The transform data holds one set at a time, and this call replaces what it holds with the
    // destination set.
    node->UpdateTransformDataFromPivotSet(1);
    EXPECT_TRUE(SameXYZ(node->GetTransformData().GetSOffset(), 3, 0, 0));
    EXPECT_EQ(node->GetTransformData().GetRotationOrder().GetOrder(), 2);
    node->UpdateTransformDataFromPivotSet(0);
    // The source set was never touched, so loading it must clear the offset and the order left
    // over from the destination.
    EXPECT_FALSE(node->GetTransformData().HasSOffset());
    EXPECT_EQ(node->GetTransformData().GetRotationOrder().GetOrder(), 0);
}

TEST_F(PivotTest, InheritTypeRotationActiveAndStoredFamilies)
{
    ZevNode* node = Node("n");
    node->SetTransformationInheritType(2);
    int type = -1;
    // The getter takes an output argument as well, but the check here is on the value it returns.
    EXPECT_EQ(node->GetTransformationInheritType(type), 2);
    EXPECT_EQ(node->GetTransformData().GetInheritType(), 2);
    EXPECT_TRUE(node->SetRotationActive(true));
    EXPECT_TRUE(node->GetRotationLimits().GetActive());
    // Unlike SetRotationActive, this changes the property alone. The two can disagree afterwards:
    // the property says off while the rotation limits stay active.
    node->SetRotationActiveProperty(false);
    EXPECT_FALSE(node->GetRotationActive());
    EXPECT_TRUE(node->GetRotationLimits().GetActive());
    node->SetPreferedAngle(ZevVector4(1, 2, 3, 4));
    // The vector is split into one property per axis. There is none for the fourth component, so
    // the 4 is dropped and reads back as 0.
    EXPECT_EQ(node->PreferedAngleY.Get(), 2.0);
    const ZevVector4 angle = node->GetPreferedAngle();
    EXPECT_TRUE(SameXYZ(angle, 1, 2, 3));
    EXPECT_EQ(angle[3], 0.0);
    node->SetMaxDampStrength(ZevVector4(7, 8, 9));
    EXPECT_TRUE(SameXYZ(node->GetMaxDampStrength(), 7, 8, 9));
}

} // namespace
