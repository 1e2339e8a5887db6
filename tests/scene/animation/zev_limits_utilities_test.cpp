/*
 * Drives the limit helper for a node's translation (0), rotation (1) and scaling (2), and checks
 * what it writes to the node's limits, pre-rotation, post-rotation and rotation order. The end
 * point of a bone, taken from its children or its control points, is tested on its own first,
 * because the automatic rotation setup aims the bone's frame at it. The automatic update reads the
 * node's pose and its parent's, so those tests build the hierarchy and set the local transforms
 * before calling it.
 */
#include "tests/scene/startup/manager_test_support.h"

#include "scene/animation/zev_limits.h"
#include "scene/animation/zev_limits_utilities.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_marker.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_skeleton.h"

#include <cmath>

namespace {

class LimitsUtilitiesTest : public ManagerTest {
protected:
    ZevNode* Node(const char* name) { return ZevNode::Create(manager, name); }
    // The child's distance from its parent is the length of the given local translation, which is
    // what the end-point search compares. A null attribute leaves a bare node.
    ZevNode* Child(ZevNode* parent, const char* name, double x, double y, double z, ZevNodeAttribute* attribute)
    {
        ZevNode* child = Node(name);
        parent->AddChild(child);
        child->LclTranslation.Set(ZevDouble3(x, y, z));
        if (attribute)
            child->SetNodeAttribute(attribute);
        return child;
    }
    ZevSkeleton* Bone(int type)
    {
        ZevSkeleton* skeleton = ZevSkeleton::Create(manager, "bone");
        skeleton->SetSkeletonType(type);
        return skeleton;
    }
};

// Compares exactly and ignores the fourth component, which some tests check separately.
void ExpectXYZ(const ZevVector4& v, double x, double y, double z)
{
    EXPECT_EQ(v[0], x);
    EXPECT_EQ(v[1], y);
    EXPECT_EQ(v[2], z);
}

TEST_F(LimitsUtilitiesTest, AutoAndEnableSwitches)
{
    ZevNode* node = Node("node");
    ZevLimitsUtilities limits(node);
    EXPECT_EQ(limits.GetAxisLength(), 1.0);

    node->GetTranslationLimits().SetActive(true);
    limits.SetAuto(0, true);
    // Switching a kind to automatic also turns off its active flag, which was set just above.
    EXPECT_FALSE(node->GetTranslationLimits().GetActive());
    EXPECT_TRUE(limits.GetAuto(0));
    // An unknown kind counts as automatic, while GetEnable below answers false for one.
    EXPECT_TRUE(limits.GetAuto(5));
    limits.SetAuto(1, false);
    EXPECT_FALSE(limits.GetAuto(1));
    EXPECT_TRUE(node->GetUseRotationSpaceForLimitOnly(0));

    ZevLimits& rotation = node->GetRotationLimits();
    // With no bound enabled yet, this turns on all six rotation switches, minimum and maximum on
    // each axis.
    limits.SetEnable(1, true);
    bool x = false, y = false, z = false;
    rotation.GetMinActive(x, y, z);
    EXPECT_TRUE(x && y && z);
    rotation.GetMaxActive(x, y, z);
    EXPECT_TRUE(x && y && z);
    EXPECT_TRUE(limits.GetEnable(1));
    // Already enabled somewhere: the switch changes nothing.
    rotation.SetMaxZActive(false);
    limits.SetEnable(1, true);
    EXPECT_FALSE(rotation.GetMaxZActive());
    limits.SetEnable(1, false);
    EXPECT_FALSE(rotation.GetAnyMinMaxActive());
    EXPECT_FALSE(limits.GetEnable(7));
}

TEST_F(LimitsUtilitiesTest, DefaultsBoundsAndRotationSettings)
{
    ZevNode* node = Node("node");
    ZevLimitsUtilities limits(node);
    // For scaling, the default is stored as both minimum and maximum, which leaves no room between
    // them.
    limits.SetDefault(2, ZevVector4(2, 3, 4));
    ExpectXYZ(limits.GetMin(2), 2, 3, 4);
    ExpectXYZ(limits.GetMax(2), 2, 3, 4);
    EXPECT_EQ(limits.GetMin(2)[3], 1.0);
    // For rotation, the default goes into the node's pre-rotation instead of the limits.
    limits.SetDefault(1, ZevVector4(10, 20, 30));
    ExpectXYZ(node->GetPreRotation(0), 10, 20, 30);
    ExpectXYZ(limits.GetDefault(1), 10, 20, 30);
    limits.SetMax(0, ZevVector4(5, 6, 7));
    ExpectXYZ(limits.GetMax(0), 5, 6, 7);
    ExpectXYZ(limits.GetMin(9), 0, 0, 0);
    // An unknown kind gives a zero vector whose fourth component is 0, unlike the 1 of a valid
    // kind.
    EXPECT_EQ(limits.GetMin(9)[3], 0.0);

    limits.SetRotationType(false);
    // Starts at -1 so that a call that left it untouched would fail the check.
    int order = -1;
    node->GetRotationOrder(0, order);
    EXPECT_EQ(order, 6);
    EXPECT_TRUE(limits.GetRotationClampType());
    EXPECT_FALSE(limits.GetRotationType());
    limits.SetRotationType(true);
    EXPECT_TRUE(limits.GetRotationType());

    // The rotation axis is kept in the node as its post-rotation.
    limits.SetRotationAxis(ZevVector4(0, 90, 0));
    ExpectXYZ(node->GetPostRotation(0), 0, 90, 0);
    ExpectXYZ(limits.GetRotationAxis(), 0, 90, 0);
    limits.SetAxisLength(3.5);
    EXPECT_EQ(limits.GetAxisLength(), 3.5);
}

TEST_F(LimitsUtilitiesTest, EndPointPrefersTheLongestChildOfTheSameKind)
{
    ZevNode* bone = Node("bone");
    bone->SetNodeAttribute(Bone(ZevSkeleton::eLimbNode));
    // Limb and limb node count as the same kind, so lengths 2 and 3 compete and 3 wins. The root
    // at 9 and the bare node at 20 are longer but are passed over.
    Child(bone, "limb", 0, 2, 0, Bone(ZevSkeleton::eLimb));
    Child(bone, "longerLimb", 0, 3, 0, Bone(ZevSkeleton::eLimbNode));
    Child(bone, "root", 9, 0, 0, Bone(ZevSkeleton::eRoot));
    Child(bone, "bare", 0, 0, 20, nullptr);
    ExpectXYZ(ZevLimitsUtilities::GetEndPointTranslation(bone), 0, 3, 0);

    ZevNode* rootBone = Node("rootBone");
    rootBone->SetNodeAttribute(Bone(ZevSkeleton::eRoot));
    // The only skeleton child is a limb, not a root, so the search falls back to all children and
    // the marker at length 8 beats the limb at 1.
    Child(rootBone, "marker", 0, 0, 8, ZevMarker::Create(manager, "m"));
    Child(rootBone, "limb", 1, 0, 0, Bone(ZevSkeleton::eLimb));
    // No root-type child: the longest of all.
    ExpectXYZ(ZevLimitsUtilities::GetEndPointTranslation(rootBone), 0, 0, 8);
}

TEST_F(LimitsUtilitiesTest, EndSiteIsTheLongestControlPoint)
{
    ZevNode* leaf = Node("leaf");
    // With neither children nor control points, the end is the origin, still with a fourth
    // component of 1.
    ExpectXYZ(ZevLimitsUtilities::GetEndPointTranslation(leaf), 0, 0, 0);
    EXPECT_EQ(ZevLimitsUtilities::GetEndSite(leaf)[3], 1.0);
    ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
    mesh->InitControlPoints(3);
    // The lengths are 1, 4 and about 2.83, so the second point wins. Length decides, not the sign
    // or the largest sum of coordinates.
    mesh->SetControlPointAt(ZevVector4(1, 0, 0), 0);
    mesh->SetControlPointAt(ZevVector4(0, -4, 0), 1);
    mesh->SetControlPointAt(ZevVector4(2, 2, 0), 2);
    leaf->SetNodeAttribute(mesh);
    ExpectXYZ(ZevLimitsUtilities::GetEndSite(leaf), 0, -4, 0);
    ExpectXYZ(ZevLimitsUtilities::GetEndPointTranslation(leaf), 0, -4, 0);
}

TEST_F(LimitsUtilitiesTest, EndPointsAreTheChildrensLimitedRestTranslations)
{
    ZevNode* bone = Node("bone");
    ZevNode* child = Child(bone, "child", 0, 5, 0, nullptr);
    child->TranslationMax.Set(ZevDouble3(0.0, 2.0, 0.0));
    child->TranslationMaxY.Set(true);
    child->TranslationActive.Set(true);
    // The limits were set through the node's properties, and this call carries them over to the
    // limits used for the end point. The child's y of 5 is then cut to the maximum 2.
    child->UpdatePivotsAndLimitsFromProperties();
    ExpectXYZ(ZevLimitsUtilities::GetEndPointTranslation(bone), 0, 2, 0);
}

TEST_F(LimitsUtilitiesTest, AutomaticTranslationAndScalingCollapseToTheRestPose)
{
    ZevNode* hip = Node("hip");
    ZevNode* knee = Child(hip, "knee", 0, -4, 0, nullptr);
    knee->LclScaling.Set(ZevDouble3(1.0, 2.0, 3.0));
    ZevLimitsUtilities limits(knee);
    limits.SetAuto(ZevLimitsUtilities::eRotation, false);
    // Kept for comparison, since rotation is the one kind switched off and the update must not
    // touch it.
    const ZevVector4 preRotation = knee->GetPreRotation(0);
    limits.UpdateAutomatic(knee);
    ExpectXYZ(limits.GetMin(0), 0, -4, 0);
    ExpectXYZ(limits.GetMax(0), 0, -4, 0);
    ExpectXYZ(limits.GetMin(2), 1, 2, 3);
    ExpectXYZ(limits.GetMax(2), 1, 2, 3);
    // Rotation was not automatic.
    ExpectXYZ(knee->GetPreRotation(0), preRotation[0], preRotation[1], preRotation[2]);

    // Nothing without a parent, or with no automatic kind.
    ZevLimitsUtilities rootLimits(hip);
    hip->LclTranslation.Set(ZevDouble3(7, 7, 7));
    rootLimits.UpdateAutomatic(hip);
    ExpectXYZ(rootLimits.GetMin(0), 0, 0, 0);
    for (int kind = 0; kind < 3; ++kind)
        limits.SetAuto(kind, false);
    // The translation changes to -9 while all kinds are off, so the limits must still hold the -4
    // from the earlier update.
    knee->LclTranslation.Set(ZevDouble3(0, -9, 0));
    limits.UpdateAutomatic(knee);
    ExpectXYZ(limits.GetMin(0), 0, -4, 0);
}

TEST_F(LimitsUtilitiesTest, AutomaticRotationAlignsTheRotationSpaceWithTheEndPoint)
{
    ZevNode* hip = Node("hip");
    hip->LclRotation.Set(ZevDouble3(0.0, 0.0, 30.0));
    ZevNode* knee = Child(hip, "knee", 0, -4, 0, nullptr);
    knee->LclRotation.Set(ZevDouble3(20.0, 0.0, 10.0));
    Child(knee, "ankle", 1, -3, 0, nullptr);
    // Taken before the update, because it is the reference for both the end-point direction and
    // the rest orientation checked below.
    const ZevAffineMatrix before = knee->EvaluateGlobalTransform();
    ZevLimitsUtilities limits(knee);
    limits.UpdateAutomatic(knee);
    // The axis length is the distance to the ankle at (1,-3,0), the square root of 1 + 9.
    EXPECT_DOUBLE_EQ(limits.GetAxisLength(), std::sqrt(10.0));
    EXPECT_TRUE(limits.GetRotationType());

    // The frame's X axis runs to the end point, in global axes.
    const ZevAffineMatrix parentGlobal = hip->EvaluateGlobalTransform();
    ZevAffineMatrix pre;
    pre.SetRotationOnly(knee->GetPreRotation(0));
    // Subtracting the knee's own position leaves the direction from the knee to the ankle in
    // global axes.
    const ZevVector4 endGlobal = before.TransformPoint(ZevVector4(1, -3, 0, 1)) - before.GetTranslation();
    // Rows hold the axes, so row 0 of the parent's global matrix times the pre-rotation is the
    // frame's X axis.
    const ZevVector4 xAxis = (parentGlobal * pre).GetRow(0);
    // The quotient is the cosine between the unit X axis and the end direction; a value of 1 means
    // they are parallel.
    EXPECT_NEAR(xAxis.DotProduct(endGlobal) / endGlobal.Length(), 1.0, 1e-9);

    // With its own rotation at zero and the rotation space in use, the bone
    // keeps its rest orientation: pre- and post-rotation carry it.
    knee->LclRotation.Set(ZevDouble3(0.0, 0.0, 0.0));
    knee->SetRotationActive(true);
    ZevAffineMatrix restRotation;
    restRotation.SetRotation(before.GetRotation());
    ZevAffineMatrix after;
    // Both matrices are rebuilt from rotation alone, so translation plays no part in the
    // comparison, where 0 means equal within the tolerance.
    after.SetRotation(knee->EvaluateGlobalTransform().GetRotation());
    EXPECT_EQ(after.Compare(restRotation, 1e-9), 0);
}

TEST_F(LimitsUtilitiesTest, ABoneAtItsParentsOriginGetsTheSphericOrder)
{
    ZevNode* hip = Node("hip");
    // The knee lies on the hip's origin, so hip, knee and ankle give just two distinct points and
    // no plane to orient the frame by.
    ZevNode* knee = Child(hip, "knee", 0, 0, 0, nullptr);
    Child(knee, "ankle", 0, -3, 0, nullptr);
    ZevLimitsUtilities limits(knee);
    limits.UpdateAutomatic(knee);
    EXPECT_TRUE(limits.GetRotationClampType());
    EXPECT_DOUBLE_EQ(limits.GetAxisLength(), 3.0);
    // No plane through three points: the bone's frame turned the short way
    // so that its X axis points at the end.
    ZevAffineMatrix pre;
    pre.SetRotationOnly(knee->GetPreRotation(0));
    const ZevVector4 xAxis = pre.GetRow(0);
    EXPECT_NEAR(xAxis[1], -1.0, 1e-12);
    // The shortest turn from +X to -Y is about Z, so the Z axis must stay where it was.
    EXPECT_NEAR(pre.GetRow(2)[2], 1.0, 1e-12);
}

} // namespace

namespace {

TEST_F(LimitsUtilitiesTest, LimbEndPointIgnoresALongerMeshChild)
{
    ZevNode* limb = Node("limb");
    limb->SetNodeAttribute(Bone(ZevSkeleton::eLimb));
    Child(limb, "next", 0, 10, 0, Bone(ZevSkeleton::eLimb));
    // The mesh child is twice as far away, but a limb child exists and so the mesh is not
    // considered.
    Child(limb, "skin", 0, 20, 0, ZevMesh::Create(manager, "mesh"));
    ExpectXYZ(ZevLimitsUtilities::GetEndPointTranslation(limb), 0, 10, 0);
}

TEST_F(LimitsUtilitiesTest, FarthestControlPointKeepsTheFirstOfEqualOnes)
{
    ZevNode* leaf = Node("leaf");
    ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
    mesh->InitControlPoints(3);
    mesh->SetControlPointAt(ZevVector4(0, 0, 0, 1), 0);
    mesh->SetControlPointAt(ZevVector4(0, 0, 0, 1), 1);
    mesh->SetControlPointAt(ZevVector4(0, 0, 0, 1), 2);
    leaf->SetNodeAttribute(mesh);
    // With all three points at the origin no length exceeds zero, and the result must still have a
    // fourth component of 1.
    EXPECT_EQ(ZevLimitsUtilities::GetFarthestControlPoint(leaf)[3], 1.0);
    mesh->SetControlPointAt(ZevVector4(3, 0, 0, 1), 1);
    // Points 1 and 2 are both 3 units away. Keeping the first requires a strict comparison, since
    // "not shorter" would pick (0,0,-3).
    mesh->SetControlPointAt(ZevVector4(0, 0, -3, 1), 2);
    ExpectXYZ(ZevLimitsUtilities::GetFarthestControlPoint(leaf), 3, 0, 0);
}

} // namespace
