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
#include "scene/io/zevfile/zev_field_dump.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <string>

inline bool Zev5WriterSameXYZ(const ZevVector4& a, double x, double y, double z)
{
    return a[0] == x && a[1] == y && a[2] == z;
}
inline bool Zev5WriterSameXYZ(const ZevDouble3& a, double x, double y, double z)
{
    return a[0] == x && a[1] == y && a[2] == z;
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
