#include "zev5_writer_test_support.h"

#include "scene/geometry/zev_mesh.h"

#include <cstdio>

namespace {

TEST_F(Zev5WriterTest, DumpExplore)
{
    ZevNode* node = SceneNode("tri");
    ZevMesh* mesh = ZevMesh::Create(scene, "mesh");
    node->SetNodeAttribute(mesh);
    mesh->InitControlPoints(5);
    for (int i = 0; i < 5; ++i)
        mesh->SetControlPointAt(ZevVector4(i, i * 2, 0, 1), i);
    mesh->BeginPolygon();
    for (int v : {0, 1, 2})
        mesh->AddPolygon(v);
    mesh->EndPolygon();
    mesh->BeginPolygon();
    for (int v : {1, 3, 4, 2})
        mesh->AddPolygon(v);
    mesh->EndPolygon();
    ScratchDir dir;
    EXPECT_TRUE(WriteFile(dir.File("a.zev"))) << lastStatus.GetErrorText();
    std::printf("%s\n", Dump(dir.File("a.zev")).c_str());
}

} // namespace
