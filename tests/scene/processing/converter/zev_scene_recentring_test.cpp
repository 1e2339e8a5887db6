// Recentring a scene under one new node, removing bad polygons scene-wide
// and the small integer search of the converter.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/converter/zev_geometry_converter.h"

#include <cstring>

namespace {

// Every test gets an empty scene and hangs its mesh nodes directly under the root.
class SceneRecentringTest : public ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        scene = ZevScene::Create(manager, "scene");
    }

    // A child of the root holding a mesh of two points spanning the box.
    ZevNode* RootChildWithBox(const char* name, const ZevVector4& low, const ZevVector4& high)
    {
        ZevNode* node = ZevNode::Create(scene, name);
        ZevMesh* mesh = ZevMesh::Create(scene, name);
        // The two added points mix coordinates of low and high, so they do not widen the box and
        // its centre stays midway between the two. They are there to give polygons four different
        // corners to use.
        mesh->InitControlPoints(4);
        mesh->SetControlPointAt(low, 0);
        mesh->SetControlPointAt(high, 1);
        mesh->SetControlPointAt(ZevVector4(low[0], high[1], low[2]), 2);
        mesh->SetControlPointAt(ZevVector4(high[0], low[1], high[2]), 3);
        node->AddNodeAttribute(mesh);
        scene->GetRootNode()->AddChild(node);
        return node;
    }

    // Passes the corners on as given, so a test can build polygons that repeat a point or have
    // only two corners.
    void AddPolygon(ZevMesh* mesh, std::initializer_list<int> corners)
    {
        mesh->BeginPolygon();
        for (int corner : corners)
            mesh->AddPolygon(corner);
        mesh->EndPolygon();
    }

    ZevScene* scene = nullptr;
};

} // namespace

// The boxes together span x from 8 to 12, so the centre is (10, 0, 0). A threshold of 20 leaves
// the scene alone and 1 lets the move happen. The new node carries the negated centre, and the old
// root children keep their order below it.
TEST_F(SceneRecentringTest, CentreBeyondTheThresholdMovesEveryRootChildUnderOneNode)
{
    ZevGeometryConverter converter(manager);
    ZevNode* a = RootChildWithBox("a", ZevVector4(8.0, -1.0, -1.0), ZevVector4(10.0, 1.0, 1.0));
    ZevNode* b = RootChildWithBox("b", ZevVector4(10.0, -1.0, -1.0), ZevVector4(12.0, 1.0, 1.0));
    ZevNode* root = scene->GetRootNode();

    EXPECT_FALSE(converter.RecenterScene(scene, 20.0));
    EXPECT_EQ(root->GetChildCount(), 2);

    ASSERT_TRUE(converter.RecenterScene(scene, 1.0));
    ASSERT_EQ(root->GetChildCount(), 1);
    ZevNode* recentring = root->GetChild(0);
    EXPECT_STREQ(recentring->GetName(), "Re-center Root Node");
    const ZevDouble3 translation = recentring->LclTranslation.Get();
    EXPECT_DOUBLE_EQ(translation[0], -10.0);
    EXPECT_DOUBLE_EQ(translation[1], 0.0);
    EXPECT_DOUBLE_EQ(translation[2], 0.0);
    ASSERT_EQ(recentring->GetChildCount(), 2);
    EXPECT_EQ(recentring->GetChild(0), a);
    EXPECT_EQ(recentring->GetChild(1), b);

    // Now centred: a positive threshold refuses, 0 nests a second node.
    EXPECT_FALSE(converter.RecenterScene(scene, 1.0));
    // The centre is now at the origin, as -10 cancels 10. With a threshold of 0 even this counts
    // as enough, so repeated calls keep adding a level.
    ASSERT_TRUE(converter.RecenterScene(scene, 0.0));
    ASSERT_EQ(root->GetChildCount(), 1);
    EXPECT_EQ(root->GetChild(0)->GetChild(0), recentring);
}

// A scene without geometry has no centre. The call must then fail even with a threshold of 0, and
// leave no empty node behind.
TEST_F(SceneRecentringTest, NothingToCentreGivesFalse)
{
    ZevGeometryConverter converter(manager);
    EXPECT_FALSE(converter.RecenterScene(nullptr, 0.0));
    EXPECT_FALSE(converter.RecenterScene(scene, 0.0));
    EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 0);
}

// Covers the three outcomes. A mesh with only bad polygons is taken off its node, one with some
// keeps the rest, and one with none stays as it is. A polygon is bad here if it repeats a point or
// has fewer than three corners.
TEST_F(SceneRecentringTest, BadPolygonsLeaveTheSceneAndTheirNodesAreListed)
{
    ZevGeometryConverter converter(manager);
    ZevNode* allBad = RootChildWithBox("allBad", ZevVector4(0, 0, 0), ZevVector4(1, 1, 1));
    AddPolygon(allBad->GetMesh(), {0, 1, 1});
    AddPolygon(allBad->GetMesh(), {2, 3});
    ZevNode* someBad = RootChildWithBox("someBad", ZevVector4(0, 0, 0), ZevVector4(1, 1, 1));
    AddPolygon(someBad->GetMesh(), {0, 1, 2});
    AddPolygon(someBad->GetMesh(), {0, 0, 3});
    ZevNode* sound = RootChildWithBox("sound", ZevVector4(0, 0, 0), ZevVector4(1, 1, 1));
    AddPolygon(sound->GetMesh(), {0, 1, 2, 3});
    ZevMesh* soundMesh = sound->GetMesh();

    ZevArray<ZevNode*> nodes;
    // The list starts with a node that must not be in the result, which shows that the call clears
    // it instead of adding to it.
    nodes.Add(sound);
    converter.RemoveBadPolygonsFromScene(scene, &nodes);
    ASSERT_EQ(nodes.GetCount(), 2);
    EXPECT_EQ(nodes[0], allBad);
    EXPECT_EQ(nodes[1], someBad);
    EXPECT_EQ(allBad->GetMesh(), nullptr);
    ASSERT_NE(someBad->GetMesh(), nullptr);
    EXPECT_EQ(someBad->GetMesh()->GetPolygonCount(), 1);
    EXPECT_EQ(sound->GetMesh(), soundMesh);
    EXPECT_EQ(soundMesh->GetPolygonCount(), 1);

    // The first run left nothing bad, so the second must report an empty list.
    converter.RemoveBadPolygonsFromScene(scene, &nodes);
    EXPECT_EQ(nodes.GetCount(), 0);
}

// The range includes its start and excludes its end, and the first match wins. Looking for 7 from
// 2 to 5 gives index 3, while from 2 to 3 only the 9 is seen and the result is -1. An end of 9 is
// cut to the array's length, so 2 is found at index 4. A negative start gives -1 even though 4 is
// at index 0.
TEST(GeometryConverterSearchTest, FindIntInRangeLooksOnlyInsideTheRange)
{
    ZevArray<int> values;
    for (int v : {4, 7, 9, 7, 2})
        values.Add(v);
    struct Case {
        int key, start, end, expected;
    };
    for (const Case& c : {Case{7, 0, 5, 1}, Case{7, 2, 5, 3}, Case{7, 2, 3, -1}, Case{2, 0, 9, 4}, Case{4, -1, 5, -1},
                          Case{5, 0, 5, -1}}) {
        EXPECT_EQ(ZevGeometryConverter::FindIntInRange(c.key, c.start, values, c.end), c.expected)
            << c.key << " from " << c.start << " to " << c.end;
    }
}
