#pragma once

// A scene world for the ZEV 5 writer tests: a manager, a scene, export
// settings carrying the writer's options, and writing to a scratch file
// with the listing that the file layer's dump gives.

#include "tests/scene/core/scratch_dir.h"
#include "tests/scene/startup/manager_test_support.h"

#include "scene/formats/zev5/zev5_writer.h"
#include "scene/io/zev_builtin_io_options.h"
#include "scene/io/zev_default_io_options.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_settings.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/io/zevfile/zev_field_dump.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <string>
#include <vector>

inline bool Zev5WriterSameXYZ(const ZevVector4& a, double x, double y, double z)
{
    return a[0] == x && a[1] == y && a[2] == z;
}
inline bool Zev5WriterSameXYZ(const ZevDouble3& a, double x, double y, double z)
{
    return a[0] == x && a[1] == y && a[2] == z;
}

// A triangle and a quad sharing vertices (polygon-vertex indices
// 0 1 2 1 3 4 2) as the node's mesh, with UVs by polygon vertex.
inline ZevMesh* Zev5WriterTriangleAndQuad(ZevScene& scene, ZevNode& node)
{
    ZevMesh* mesh = ZevMesh::Create(&scene, "mesh");
    node.SetNodeAttribute(mesh);
    mesh->InitControlPoints(5);
    for (int i = 0; i < 5; ++i)
        mesh->SetControlPointAt(ZevVector4(i, i * 2, 0.5, 1), i);
    for (const auto& polygon : {std::vector<int>{0, 1, 2}, std::vector<int>{1, 3, 4, 2}}) {
        mesh->BeginPolygon();
        for (int v : polygon)
            mesh->AddPolygon(v);
        mesh->EndPolygon();
    }
    ZevLayerElementUV* uvs = mesh->CreateElementUV("map");
    uvs->SetMappingMode(ZevLayerElement::ByPolygonVertex);
    uvs->SetReferenceMode(ZevLayerElement::IndexToDirect);
    for (int i = 0; i < 5; ++i)
        uvs->GetDirectArray().Add(ZevVector2(i * 0.25, 1.0 - i * 0.25));
    for (int index : {0, 1, 2, 1, 3, 4, 2})
        uvs->GetIndexArray().Add(index);
    return mesh;
}

class Zev5WriterTest : public ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        scene = ZevScene::Create(manager, "scene");
        settings = ZevIOSettings::Create(manager, "IOSRoot");
        ZevAddCommonIOSettings(*settings, false);
        ZevDeclareZevExportOptions(*settings);
        exporter = ZevExporter::Create(manager, "");
        exporter->SetIOSettings(settings);
    }

    void TearDown() override
    {
        // The status text is a toolkit block the manager test counts.
        lastStatus.Clear();
        ManagerTest::TearDown();
    }

    ZevNode* SceneNode(const char* name, ZevNode* parent = nullptr)
    {
        ZevNode* node = ZevNode::Create(scene, name);
        (parent ? parent : scene->GetRootNode())->AddChild(node);
        return node;
    }

    void SetOption(const char* name, bool value)
    {
        std::string path = std::string("Export|AdvOptGrp|Zev|") + name;
        ASSERT_TRUE(settings->SetBoolProp(path.c_str(), value)) << path;
    }

    // Writes the scene into a file of the writer's own; false when any
    // step failed. The status is kept in lastStatus.
    bool WriteFile(const std::string& path, int fileMode = 1)
    {
        Zev5SceneWriter writer(*manager, exporter, 0, lastStatus);
        writer.SetFileMode(fileMode);
        if (!writer.FileCreate(path.c_str()))
            return false;
        const bool written = writer.Write(scene);
        const bool closed = writer.FileClose();
        return written && closed;
    }

    std::string Dump(const std::string& path)
    {
        std::string out;
        EXPECT_TRUE(ZevDumpFieldFile(path.c_str(), out)) << out;
        return out;
    }

    ZevScene* scene = nullptr;
    ZevIOSettings* settings = nullptr;
    ZevExporter* exporter = nullptr;
    ZevStatus lastStatus;
};
