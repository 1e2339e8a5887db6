/*
 * Checks that an axis and unit conversion can be held in an extra node under the scene root and
 * later baked into the nodes below it. Inserting moves the scene root's children under the new
 * node, whose rotation and scaling carry the conversion; removing puts them back with those
 * transforms applied to their own. Global positions must agree before and after the removal. SetUp
 * gives each scene Y-up axes and centimetres, so the expected numbers follow from the target axes
 * and unit alone.
 */
#include <gtest/gtest.h>

#include "scene_test_world.h"

#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_root_node.h"

#include <cmath>

namespace {

class RootNodeTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        scene->GetGlobalSettings()->SetAxisSystem(ZevAxisSystem(ZevAxisSystem::eYUpFrontZRightHanded));
        scene->GetGlobalSettings()->SetSystemUnit(ZevSystemUnit::cm);
    }

    static ZevVector4 GlobalPosition(ZevNode* node)
    {
        return node->EvaluateGlobalTransform(ZevTime(ZevTime::kInfinite), 0, false, true).GetTranslation();
    }

    static bool Near(const ZevVector4& v, double x, double y, double z, double tolerance = 1e-9)
    {
        // The bound is inclusive, so a tolerance of 0 demands exact equality instead of failing
        // outright.
        return std::fabs(v[0] - x) <= tolerance && std::fabs(v[1] - y) <= tolerance && std::fabs(v[2] - z) <= tolerance;
    }
    static bool Near(const ZevDouble3& v, double x, double y, double z, double tolerance = 1e-9)
    {
        return Near(ZevVector4(v[0], v[1], v[2]), x, y, z, tolerance);
    }

    const ZevAxisSystem zUp{ZevAxisSystem::eZUpFrontMinusYRightHanded};
};

TEST_F(RootNodeTest, NamesHoldingZevRootCount)
{
    EXPECT_FALSE(ZevIsZevRootNode(nullptr));
    // The name may stand anywhere in the node's name, but its case has to match.
    EXPECT_TRUE(ZevIsZevRootNode(SceneNode("Zev_Root")));
    EXPECT_TRUE(ZevIsZevRootNode(SceneNode("my_Zev_Root_2")));
    EXPECT_FALSE(ZevIsZevRootNode(SceneNode("zev_root")));
}

TEST_F(RootNodeTest, InsertHoldsTheConversionAndRemoveBakesItBack)
{
    ZevNode* a = SceneNode("a");
    a->LclTranslation.Set(ZevDouble3(100.0, 200.0, 300.0));
    ZevNode* leaf = SceneNode("leaf", a);
    leaf->LclTranslation.Set(ZevDouble3(10.0, 20.0, 30.0));
    ZevNode* b = SceneNode("b");
    const ZevVector4 before = GlobalPosition(leaf);

    ASSERT_TRUE(ZevInsertZevRootNode(scene, zUp, ZevSystemUnit::m));

    ZevNode* root = scene->GetRootNode();
    ASSERT_EQ(root->GetChildCount(), 1);
    ZevNode* zevRoot = root->GetChild(0);
    EXPECT_TRUE(ZevIsZevRootNode(zevRoot));
    ASSERT_EQ(zevRoot->GetChildCount(), 2);
    EXPECT_EQ(zevRoot->GetChild(0), a);
    EXPECT_EQ(zevRoot->GetChild(1), b);
    // Y-up to Z-up is a quarter turn about X, which takes (x, y, z) to (x, -z, y), and centimetres
    // to metres is a factor of 0.01.
    EXPECT_TRUE(Near(zevRoot->LclRotation.Get(), 90.0, 0.0, 0.0));
    EXPECT_TRUE(Near(zevRoot->LclScaling.Get(), 0.01, 0.01, 0.01));
    EXPECT_TRUE(Near(a->LclTranslation.Get(), 100.0, 200.0, 300.0));
    EXPECT_TRUE(scene->GetGlobalSettings()->GetAxisSystem() == zUp);
    EXPECT_TRUE(scene->GetGlobalSettings()->GetSystemUnit() == ZevSystemUnit::m);
    const ZevVector4 held = GlobalPosition(leaf);
    // leaf starts at (110, 220, 330), so it is now at (1.1, -3.3, 2.2), although its own
    // translation and that of a are untouched.
    EXPECT_TRUE(Near(held, before[0] * 0.01, -before[2] * 0.01, before[1] * 0.01));

    ASSERT_TRUE(ZevRemoveZevRootNodes(scene));

    ASSERT_EQ(root->GetChildCount(), 2);
    // The children come back in reverse order, b before a.
    EXPECT_EQ(root->GetChild(0), b);
    EXPECT_EQ(root->GetChild(1), a);
    // The conversion now sits in the node itself: (100, 200, 300) becomes (1, -3, 2), and the
    // scaling of 0.01 keeps leaf, which is not rewritten, in place.
    EXPECT_TRUE(Near(a->LclTranslation.Get(), 1.0, -3.0, 2.0));
    EXPECT_TRUE(Near(a->LclScaling.Get(), 0.01, 0.01, 0.01));
    EXPECT_TRUE(Near(GlobalPosition(leaf), held[0], held[1], held[2]));
    EXPECT_TRUE(scene->GetGlobalSettings()->GetAxisSystem() == zUp);
}

TEST_F(RootNodeTest, SameAxesAndUnitChangeNothing)
{
    ZevNode* a = SceneNode("a");
    a->LclTranslation.Set(ZevDouble3(1.0, 2.0, 3.0));

    // Nothing to convert counts as success, and so does removing when no such node is there. The
    // child must keep its exact values, hence the tolerance of 0 below.
    EXPECT_TRUE(ZevInsertZevRootNode(scene, ZevAxisSystem(ZevAxisSystem::eYUpFrontZRightHanded), ZevSystemUnit::cm));
    EXPECT_TRUE(ZevRemoveZevRootNodes(scene));

    ASSERT_EQ(scene->GetRootNode()->GetChildCount(), 1);
    EXPECT_EQ(scene->GetRootNode()->GetChild(0), a);
    EXPECT_TRUE(Near(a->LclTranslation.Get(), 1.0, 2.0, 3.0, 0.0));
    EXPECT_FALSE(ZevInsertZevRootNode(nullptr, zUp, ZevSystemUnit::m));
    EXPECT_FALSE(ZevRemoveZevRootNodes(nullptr));
}

} // namespace
