// Which "Zev_Root" node the 3DS writer takes for the 3DS reader's own
// reference node: only the one that carries nothing but a uniform scale.
#include "tds_reader_test_support.h"

#include "scene/formats/3ds/plugins/tds_file_writer.h"
#include "scene/formats/3ds/tds_scene_settings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Corner {
    double x, y, z;
};

std::vector<Corner> GlobalCorners(ZevNode& node)
{
    std::vector<Corner> corners;
    ZevMesh* mesh = node.GetMesh();
    const ZevAffineMatrix global = node.EvaluateGlobalTransform();
    for (int p = 0; mesh && p < mesh->GetPolygonCount(); ++p) {
        for (int k = 0; k < mesh->GetPolygonSize(p); ++k) {
            const ZevVector4 g = global.TransformPoint(mesh->GetControlPoints()[mesh->GetPolygonVertex(p, k)]);
            corners.push_back({g[0], g[1], g[2]});
        }
    }
    return corners;
}

TEST(TdsReferenceNode, OnlyTheReadersOwnReferenceNodeIsTakenForItAndATurnedOneKeepsItsTurn)
{
    struct Case {
        const char* what;
        ZevDouble3 rotation;
        ZevDouble3 scaling;
    };
    // A drawing's "Zev_Root" stands it up with a quarter turn about X; the
    // 3DS reader's holds its unit scale only.
    const Case cases[] = {{"turned", ZevDouble3(90, 0, 0), ZevDouble3(1, 1, 1)},
                          {"turned and scaled", ZevDouble3(-90, 0, 0), ZevDouble3(2, 2, 2)},
                          {"scale only", ZevDouble3(0, 0, 0), ZevDouble3(1, 1, 1)}};
    for (const Case& c : cases) {
        TdsReadFixture f;
        ZevNode* root = ZevNode::Create(f.scene, "Zev_Root");
        f.scene->GetRootNode()->AddChild(root);
        root->LclRotation.Set(c.rotation);
        root->LclScaling.Set(c.scaling);
        ZevMesh* mesh = ZevMesh::Create(f.scene, "");
        mesh->InitControlPoints(3);
        mesh->GetControlPoints()[0] = ZevVector4(0, 0, 0, 1);
        mesh->GetControlPoints()[1] = ZevVector4(2, 0, 0, 1);
        mesh->GetControlPoints()[2] = ZevVector4(0, 3, 1, 1);
        mesh->BeginPolygon();
        for (int k = 0; k < 3; ++k)
            mesh->AddPolygon(k);
        mesh->EndPolygon();
        ZevNode* face = ZevNode::Create(f.scene, "Face");
        face->SetNodeAttribute(mesh);
        face->LclTranslation.Set(ZevDouble3(1, 2, 3));
        root->AddChild(face);
        const std::vector<Corner> before = GlobalCorners(*face);

        const std::string path = f.folder.Sub("turned.3ds");
        {
            ThreeDsFileWriter writer(*f.manager, 0, f.status);
            ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(f.scene)) << c.what;
        }
        // Read with the default options: the unit the writer's master scale
        // stands for is turned back into the scene's.
        TdsReadFixture back;
        ASSERT_TRUE(back.Read(path)) << c.what << ": " << back.status.GetErrorText();
        ZevNode* read = back.Node("Face");
        ASSERT_NE(read, nullptr) << c.what;
        const std::vector<Corner> after = GlobalCorners(*read);
        ASSERT_EQ(after.size(), before.size()) << c.what;
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_NEAR(after[i].x, before[i].x, 1e-4) << c.what << " corner " << i;
            EXPECT_NEAR(after[i].y, before[i].y, 1e-4) << c.what << " corner " << i;
            EXPECT_NEAR(after[i].z, before[i].z, 1e-4) << c.what << " corner " << i;
        }
    }
}

} // namespace
