// A scene's box: the union of the global boxes of its shown nodes.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <cfloat>

namespace {

class SceneBoundsTest : public ManagerTest {
protected:
    void SetUp() override
    {
        // The base runs first because creating the scene needs the manager.
        ManagerTest::SetUp();
        scene = ZevScene::Create(manager, "scene");
    }

    // Two control points at opposite corners are enough: the mesh has no polygons, so its box
    // comes from the points alone.
    ZevNode* NodeWithBox(const char* name, const ZevVector4& low, const ZevVector4& high)
    {
        ZevNode* node = ZevNode::Create(scene, name);
        ZevMesh* mesh = ZevMesh::Create(scene, name);
        mesh->InitControlPoints(2);
        mesh->SetControlPointAt(low, 0);
        mesh->SetControlPointAt(high, 1);
        node->AddNodeAttribute(mesh);
        return node;
    }

    ZevScene* scene = nullptr;
};

} // namespace

TEST_F(SceneBoundsTest, HiddenNodesAreLeftOut)
{
    ZevVector4 min(5.0, 5.0, 5.0), max(6.0, 6.0, 6.0), center(7.0, 7.0, 7.0);
    // The root has to be hidden too. Left in, it would count as a collected node without a mesh,
    // and the outputs would not stay untouched as checked below.
    scene->GetRootNode()->Show.Set(false);
    ZevNode* hidden = NodeWithBox("hidden", ZevVector4(-9.0, -9.0, -9.0), ZevVector4(9.0, 9.0, 9.0));
    hidden->Show.Set(false);
    EXPECT_FALSE(scene->ComputeBoundingBoxMinMaxCenter(min, max, center));
    // With no node collected the call fails and leaves the caller's values as they were.
    EXPECT_EQ(min, ZevVector4(5.0, 5.0, 5.0));
    EXPECT_EQ(center, ZevVector4(7.0, 7.0, 7.0));

    NodeWithBox("shown", ZevVector4(-1.0, -2.0, -3.0), ZevVector4(1.0, 2.0, 3.0));
    ASSERT_TRUE(scene->ComputeBoundingBoxMinMaxCenter(min, max, center));
    EXPECT_EQ(min, ZevVector4(-1.0, -2.0, -3.0, 0.0));
    EXPECT_EQ(max, ZevVector4(1.0, 2.0, 3.0, 0.0));
    EXPECT_EQ(center, ZevVector4(0.0, 0.0, 0.0, 0.0));
}

TEST_F(SceneBoundsTest, BoxesJoinAndTheFlaggedOnlySwitchFilters)
{
    ZevNode* a = NodeWithBox("a", ZevVector4(0.0, 0.0, 0.0), ZevVector4(1.0, 1.0, 1.0));
    ZevNode* b = NodeWithBox("b", ZevVector4(2.0, 0.0, 0.0), ZevVector4(3.0, 1.0, 1.0));
    // Shifts b's z range from 0..1 to 4..5, so the joined box runs from (0, 0, 0) to (3, 1, 5)
    // with its center at (1.5, 0.5, 2.5).
    b->LclTranslation.Set(ZevDouble3(0.0, 0.0, 4.0));
    ZevVector4 min, max, center;
    ASSERT_TRUE(scene->ComputeBoundingBoxMinMaxCenter(min, max, center));
    EXPECT_EQ(min, ZevVector4(0.0, 0.0, 0.0, 0.0));
    EXPECT_EQ(max, ZevVector4(3.0, 1.0, 5.0, 0.0));
    EXPECT_EQ(center, ZevVector4(1.5, 0.5, 2.5, 0.0));

    // The last argument set to true limits the call to nodes with this flag. Node b drops out and
    // the maximum falls back to a's corner.
    a->SetFlag0x8(true);
    ASSERT_TRUE(scene->ComputeBoundingBoxMinMaxCenter(min, max, center, true));
    EXPECT_EQ(max, ZevVector4(1.0, 1.0, 1.0, 0.0));
    // Only nodes without meshes collected: none answers.
    a->SetFlag0x8(false);
    scene->GetRootNode()->SetFlag0x8(true);
    EXPECT_FALSE(scene->ComputeBoundingBoxMinMaxCenter(min, max, center, true));
    // Unlike the case where no node is collected, a failure here has already overwritten min with
    // the union's starting value, so callers must check the result before reading the box.
    EXPECT_EQ(min, ZevVector4(DBL_MAX, DBL_MAX, DBL_MAX, 0.0));
}
