// A mesh whose node the take holds still by curves of one key, beside
// properties that say something else, is written where the take shows it by
// every writer of meshes, and read back there.
#include "tests/scene/formats/export/owned_manager.h"
#include "tests/scene/model/scene_test_world.h"
#include "tests/support/scratch_folder.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_manager.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/io/zev_io_plugin_registry.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace held_mesh_placement {

struct Point {
    double x, y, z;
};

// The first mesh's points in global coordinates at the start of the take.
std::vector<Point> MeshPointsAtStart(ZevNode* node)
{
    for (int i = 0; i < node->GetChildCount(); ++i) {
        ZevNode* child = node->GetChild(i);
        if (ZevMesh* mesh = child->GetMesh()) {
            const ZevAffineMatrix global = child->EvaluateGlobalTransform(ZevTime(0));
            std::vector<Point> points;
            for (int p = 0; p < mesh->GetControlPointsCount(); ++p) {
                const ZevVector4 at = global.TransformPoint(mesh->GetControlPointAt(p));
                points.push_back({at[0], at[1], at[2]});
            }
            return points;
        }
        std::vector<Point> below = MeshPointsAtStart(child);
        if (!below.empty())
            return below;
    }
    return {};
}

// A triangle under a node at 0 with unit scale by its properties; the
// take holds it moved, turned and stretched by curves of one key.
ZevScene* HeldTriangle(ZevManager* manager)
{
    ZevScene* scene = ZevScene::Create(manager, "scene");
    ZevAnimStack* stack = ZevAnimStack::Create(scene, "take");
    ZevAnimLayer* layer = ZevAnimLayer::Create(scene, "base");
    stack->ConnectMember(layer);
    scene->SetCurrentAnimationStack(stack);
    ZevNode* node = ZevNode::Create(scene, "triangle");
    scene->GetRootNode()->AddChild(node);
    ZevMesh* mesh = ZevMesh::Create(scene, "triangleMesh");
    mesh->InitControlPoints(3);
    mesh->GetControlPoints()[0] = ZevVector4(0, 0, 0, 1);
    mesh->GetControlPoints()[1] = ZevVector4(1, 0, 0, 1);
    mesh->GetControlPoints()[2] = ZevVector4(0, 1, 0, 1);
    mesh->BeginPolygon();
    for (int corner = 0; corner < 3; ++corner)
        mesh->AddPolygon(corner);
    mesh->EndPolygon();
    node->SetNodeAttribute(mesh);
    const auto hold = [&](ZevProperty& property, const char* channel, float value) {
        SetLinearKeys(property.GetCurve(layer, property.GetName(), channel, true), {{0.0, value}});
    };
    hold(node->LclTranslation, "X", 5.0f);
    hold(node->LclTranslation, "Z", -2.0f);
    hold(node->LclRotation, "Z", 90.0f);
    hold(node->LclScaling, "Y", 3.0f);
    return scene;
}

TEST(HeldMeshPlacement, EveryMeshWriterPlacesTheMeshWhereTheTakeHoldsIt)
{
    const test_support::ScratchFolder scratch;
    std::vector<Point> expected;
    {
        OwnedManager source;
        expected = MeshPointsAtStart(HeldTriangle(source.manager)->GetRootNode());
    }
    ASSERT_EQ(expected.size(), 3u);
    // The take, not the properties: the corner at 0,1,0 is stretched to
    // 0,3,0, turned onto -x and moved.
    EXPECT_NEAR(expected[2].x, 2.0, 1e-9);
    EXPECT_NEAR(expected[2].y, 0.0, 1e-9);
    EXPECT_NEAR(expected[2].z, -2.0, 1e-9);

    for (const char* extension : {"obj", "dxf", "dae", "zev"}) {
        SCOPED_TRACE(extension);
        const std::filesystem::path file = scratch / (std::string("held.") + extension);
        std::string error;
        {
            OwnedManager writing;
            const int writer = writing.manager->GetIOPluginRegistry()->FindWriterIdByExtension(extension);
            ASSERT_GE(writer, 0);
            ASSERT_TRUE(writing.Write(HeldTriangle(writing.manager), file, writer, error)) << error;
        }
        OwnedManager reading;
        ZevScene* back = reading.Read(file, error);
        ASSERT_NE(back, nullptr) << error;
        const std::vector<Point> points = MeshPointsAtStart(back->GetRootNode());
        ASSERT_EQ(points.size(), expected.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(points[i].x, expected[i].x, 1e-4) << i;
            EXPECT_NEAR(points[i].y, expected[i].y, 1e-4) << i;
            EXPECT_NEAR(points[i].z, expected[i].z, 1e-4) << i;
        }
    }
}

} // namespace held_mesh_placement
