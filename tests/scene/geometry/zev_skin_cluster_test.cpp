/*
 * Covers skins and the clusters they own: default values, weighted control points, links to nodes,
 * stored matrices, and what happens when a skin is copied, cloned or attached to a mesh. Skins and
 * clusters look alike but differ in rules a caller can trip over, such as clamping of weights and
 * the effect of passing null. Links and geometry are single connections, so setting a new one
 * replaces the old. Several tests count connections to make sure of that.
 */
#include "tests/scene/geometry/geometry_test_world.h"

#include "scene/processing/zev_clone_manager.h"

#include <gtest/gtest.h>

class SkinClusterTest : public GeometryTest {
protected:
    // Cluster i holds control point i with weight 0.25 * (i + 1), giving 0.25, 0.5 and 0.75 for
    // three. The clusters share a name, so these weights are what identifies each one after
    // copying.
    ZevSkin* SkinWithClusters(const char* name, int count)
    {
        ZevSkin* skin = ZevSkin::Create(manager, name);
        for (int i = 0; i < count; ++i) {
            ZevCluster* cluster = ZevCluster::Create(manager, "cluster");
            cluster->AddControlPointIndex(i, 0.25 * (i + 1));
            EXPECT_TRUE(skin->AddCluster(cluster));
        }
        return skin;
    }
};

TEST_F(SkinClusterTest, NewObjectsStartFromTheirDefaults)
{
    ZevCluster* cluster = ZevCluster::Create(manager, "c");
    EXPECT_EQ(cluster->GetLinkMode(), ZevCluster::eAdditive);
    EXPECT_EQ(cluster->GetLink(), nullptr);
    EXPECT_EQ(cluster->GetAssociateModel(), nullptr);
    EXPECT_EQ(cluster->GetControlPointIndicesCount(), 0);
    EXPECT_EQ(cluster->GetSubDeformerType(), 1);
    ZevAffineMatrix matrix;
    // The getter fills its argument and also returns the matrix, which allows the comparison in
    // one expression.
    EXPECT_TRUE(ZevMatrix(cluster->GetTransformLinkMatrix(matrix)) == ZevMatrix());

    ZevSkin* skin = ZevSkin::Create(manager, "s");
    EXPECT_EQ(skin->GetSkinningType(), 0);
    EXPECT_DOUBLE_EQ(skin->GetDeformAccuracy(), 50.0);
    EXPECT_EQ(skin->GetDeformerType(), 1);
    EXPECT_STREQ(skin->GetTypeFlags().GetStringAt(0), "Deformer");
}

TEST_F(SkinClusterTest, SkinClampsBlendWeightsClusterKeepsWeights)
{
    ZevSkin* skin = ZevSkin::Create(manager, "s");
    // Three calls leave two entries: 1.7 is clamped to 1.0, -0.2 to 0.0, and the negative index is
    // dropped along with its weight.
    skin->AddControlPointIndex(3, 1.7);
    skin->AddControlPointIndex(4, -0.2);
    skin->AddControlPointIndex(-1, 0.5);
    ASSERT_EQ(skin->GetControlPointIndicesCount(), 2);
    EXPECT_EQ(skin->GetControlPointIndices()[1], 4);
    EXPECT_DOUBLE_EQ(skin->GetControlPointBlendWeights()[0], 1.0);
    EXPECT_DOUBLE_EQ(skin->GetControlPointBlendWeights()[1], 0.0);

    ZevCluster* cluster = ZevCluster::Create(manager, "c");
    cluster->AddControlPointIndex(3, 1.7);
    cluster->AddControlPointIndex(-1, 1.0);
    ASSERT_EQ(cluster->GetControlPointIndicesCount(), 1);
    // A cluster keeps the weight as given, so code reading it cannot assume a range of 0 to 1. It
    // does share the rule on negative indices.
    EXPECT_DOUBLE_EQ(cluster->GetControlPointWeights()[0], 1.7);

    // Indices and blend weights are parallel arrays, so both must go when the count becomes zero.
    skin->SetControlPointCount(0);
    EXPECT_EQ(skin->GetControlPointIndices(), nullptr);
    EXPECT_EQ(skin->GetControlPointBlendWeights(), nullptr);
}

TEST_F(SkinClusterTest, LinkIsReplacedAndNullLeavesIt)
{
    ZevCluster* cluster = ZevCluster::Create(manager, "c");
    ZevNode* first = ZevNode::Create(manager, "first");
    ZevNode* second = ZevNode::Create(manager, "second");
    cluster->SetLink(first);
    // Null is ignored here and cannot be used to unlink. Reset, at the end of this test, does
    // that.
    cluster->SetLink(nullptr);
    EXPECT_EQ(cluster->GetLink(), first);
    cluster->SetLink(second);
    EXPECT_EQ(cluster->GetLink(), second);
    // A count of one shows that the first node was disconnected and not just hidden behind the
    // second.
    EXPECT_EQ(cluster->GetSrcObjectCount<ZevNode>(), 1);
    EXPECT_STREQ(cluster->GetLinkName().Buffer(), "second");
    cluster->Reset();
    EXPECT_EQ(cluster->GetLink(), nullptr);
}

TEST_F(SkinClusterTest, AssociateModelAndUserData)
{
    ZevCluster* cluster = ZevCluster::Create(manager, "c");
    ZevNode* model = ZevNode::Create(manager, "model");
    cluster->SetAssociateModel(model);
    EXPECT_EQ(cluster->GetAssociateModel(), model);
    EXPECT_STREQ(cluster->GetAssociateModelName().Buffer(), "model");
    // Unlike SetLink, this setter takes null as a request to clear, and the name empties with it.
    cluster->SetAssociateModel(nullptr);
    EXPECT_EQ(cluster->GetAssociateModel(), nullptr);
    EXPECT_STREQ(cluster->GetAssociateModelName().Buffer(), "");

    cluster->SetUserData("Rig", "data");
    // The key is matched without regard to case, and a key that does not match gives an empty
    // string, not null.
    EXPECT_STREQ(cluster->GetUserData("rIG").Buffer(), "data");
    EXPECT_STREQ(cluster->GetUserData("other").Buffer(), "");
}

TEST_F(SkinClusterTest, MatricesDropShear)
{
    ZevCluster* cluster = ZevCluster::Create(manager, "c");
    ZevAffineMatrix sheared;
    sheared.SetTransform(ZevVector4(1, 2, 3, 1), ZevVector4(0, 30, 0, 0), ZevVector4(1, 1, 1, 1));
    // Saved before the shear goes in, so it can serve as the reference for the translation.
    ZevAffineMatrix expected = sheared;
    // Adding to one element of the second axis leaves it no longer at right angles to the first.
    // The loop below takes the dot product of each pair of axes, (0,1), (0,2) and (1,2), which
    // tests the angles but not the lengths.
    sheared[1][0] += 0.5;
    cluster->SetTransformMatrix(sheared);
    cluster->SetTransformParentMatrix(sheared);
    EXPECT_TRUE(cluster->IsTransformParentSet());
    ZevAffineMatrix read;
    cluster->GetTransformMatrix(read);
    EXPECT_FALSE(ZevMatrix(read) == ZevMatrix(sheared));
    // Row 3 holds the translation, which must come through although the axes are changed.
    EXPECT_DOUBLE_EQ(read[3][0], 1.0);
    EXPECT_DOUBLE_EQ(read[3][2], 3.0);
    // What is kept has no shear: its axes stay at right angles.
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b)
            EXPECT_NEAR(read[a][0] * read[b][0] + read[a][1] * read[b][1] + read[a][2] * read[b][2], 0.0, 1e-9)
                << a << "," << b;
    EXPECT_NEAR(read[3][1], expected[3][1], 1e-12);
}

TEST_F(SkinClusterTest, CopyAddsClustersCloneMakesOwnAndRecordsThem)
{
    ZevSkin* source = SkinWithClusters("source", 3);
    source->AddControlPointIndex(7, 0.5);
    ZevNode* bone = ZevNode::Create(manager, "bone");
    source->GetCluster(0)->SetLink(bone);

    // The target already has a cluster, to show that Copy adds to it: 1 + 3 makes 4. The source's
    // clusters 0 to 2 arrive at positions 1 to 3.
    ZevSkin* target = SkinWithClusters("target", 1);
    target->Copy(*source);
    EXPECT_EQ(target->GetClusterCount(), 4);
    EXPECT_EQ(target->GetControlPointIndicesCount(), 1);
    // Position 1 is the copy of the source's cluster 0, and it links to the same bone, not to a
    // new node.
    EXPECT_EQ(target->GetCluster(1)->GetLink(), bone);
    // Position 3 comes from the source's cluster 2, whose weight is 0.25 * 3 = 0.75.
    EXPECT_DOUBLE_EQ(target->GetCluster(3)->GetControlPointWeights()[0], 0.75);
    EXPECT_EQ(source->GetClusterCount(), 3);

    ZevCloneManager::CloneSet set;
    auto* clone = static_cast<ZevSkin*>(source->Clone(0, nullptr, &set));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetClusterCount(), 3);
    // Three entries are just the clusters, as the loop confirms one by one. The cloned skin itself
    // is not recorded in the set, whereas a cloned shape is.
    EXPECT_EQ(set.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        ZevCluster* original = source->GetCluster(i);
        EXPECT_NE(clone->GetCluster(i), original);
        ASSERT_EQ(set.count(original), 1u);
        EXPECT_EQ(set.at(original).mObjectClone, clone->GetCluster(i));
        EXPECT_EQ(set.at(original).mSrcPolicy, 2);
        EXPECT_EQ(set.at(original).mExternalDstPolicy, 1);
    }
    // Nodes are not cloned along with the clusters: the new cluster links to the original bone.
    EXPECT_EQ(clone->GetCluster(0)->GetLink(), bone);
}

TEST_F(SkinClusterTest, SetGeometryReplacesTheDestination)
{
    ZevSkin* skin = ZevSkin::Create(manager, "s");
    ZevMesh* first = ZevMesh::Create(manager, "a");
    ZevMesh* second = ZevMesh::Create(manager, "b");
    EXPECT_TRUE(skin->SetGeometry(first));
    EXPECT_TRUE(skin->SetGeometry(first));
    EXPECT_TRUE(skin->SetGeometry(second));
    EXPECT_EQ(skin->GetGeometry(), second);
    // The criteria limit the count to geometry, so one means that the first mesh was disconnected
    // when the second was set.
    EXPECT_EQ(skin->GetRootProperty().GetDstObjectCount(ZevCriteria::ObjectType(ZevGeometry::ClassId)), 1);
    EXPECT_TRUE(skin->SetGeometry(nullptr));
    EXPECT_EQ(skin->GetGeometry(), nullptr);
}
