// An export is whole only when its writer left nothing out for an error: a
// COLLADA write that names an error in a file notification (a mesh whose
// indices run outside its points) fails with the writer's words, and the
// output is as it was before, whichever node came last. A note of what the
// format cannot hold (an area light) leaves the export whole.

#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_settings.h"
#include "scene/io/zev_whole_export.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_user_notification.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/written_collada_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

struct WholeExport {
    bool whole = false;
    int code = -1;
    std::string text;
};

void AddTriangleNode(ZevScene& scene, const char* name, int secondCorner)
{
    ZevNode* node = ZevNode::Create(&scene, name);
    ZevMesh* mesh = ZevMesh::Create(&scene, "");
    mesh->InitControlPoints(3);
    for (int p = 0; p < 3; ++p)
        mesh->SetControlPointAt(ZevVector4(p, p % 2, 0, 1), p);
    mesh->BeginPolygon();
    mesh->AddPolygon(0);
    mesh->AddPolygon(secondCorner);
    mesh->AddPolygon(2);
    mesh->EndPolygon();
    node->SetNodeAttribute(mesh);
    scene.GetRootNode()->AddChild(node);
}

void AddAreaLightNode(ZevScene& scene)
{
    ZevNode* node = ZevNode::Create(&scene, "ceiling");
    ZevLight* light = ZevLight::Create(&scene, "panel");
    light->LightType.Set(ZevLight::eArea);
    node->SetNodeAttribute(light);
    scene.GetRootNode()->AddChild(node);
}

// Exports the scene the build makes to the file, in a manager of its own.
WholeExport ExportWhole(const std::filesystem::path& file, const std::function<void(ZevScene&)>& build)
{
    ZevManager* manager = ZevManager::Create();
    manager->SetIOSettings(ZevIOSettings::Create(manager, "IOSRoot"));
    ZevScene* scene = ZevScene::Create(manager, "");
    build(*scene);
    ZevExporter* exporter = ZevExporter::Create(manager, "");
    WholeExport outcome;
    EXPECT_TRUE(exporter->Initialize(file.string().c_str(), -1, manager->GetIOSettings()));
    outcome.whole = ZevExportWhole(*exporter, scene);
    outcome.code = exporter->GetStatus().GetCode();
    outcome.text = exporter->GetStatus().GetErrorText();
    exporter->Destroy();
    manager->Destroy();
    return outcome;
}

const char kOutOfRange[] = "Mesh indices out of range for node \"bad\": the geometry is not written";

TEST(ZevExportWhole, AnErrorOnlyANotificationNamesFailsItAndLeavesTheOutputAsItWas)
{
    const struct {
        const char* what;
        std::function<void(ZevScene&)> build;
        bool whole;
        int code;
        std::string text;
    } cases[] = {
        {"a good triangle", [](ZevScene& scene) { AddTriangleNode(scene, "good", 1); }, true, ZevStatus::kSuccess, ""},
        {"a bad mesh before a good one",
         [](ZevScene& scene) {
             AddTriangleNode(scene, "bad", 99);
             AddTriangleNode(scene, "good", 1);
         },
         false, ZevStatus::kUnknownError, kOutOfRange},
        {"a bad mesh after a good one",
         [](ZevScene& scene) {
             AddTriangleNode(scene, "good", 1);
             AddTriangleNode(scene, "bad", 99);
         },
         false, ZevStatus::kUnknownError, kOutOfRange},
        // COLLADA has no area light: a warning, the rest written.
        {"an area light",
         [](ZevScene& scene) {
             AddTriangleNode(scene, "good", 1);
             AddAreaLightNode(scene);
         },
         true, ZevStatus::kSuccess, ""},
    };
    // What stands at the output before: nothing, a file, a link to a file.
    enum Before { kNothing, kFile, kLink };
    for (const auto& c : cases) {
        for (const Before before : {kNothing, kFile, kLink}) {
            SCOPED_TRACE(std::string(c.what) + (before == kNothing ? ", a new file"
                                                : before == kFile  ? ", over a file"
                                                                   : ", over a link"));
            test_support::ScratchFolder scratch;
            const std::filesystem::path out = scratch / "out.dae";
            const std::filesystem::path target = scratch / "target.dae";
            const std::string former = "not a scene, and kept when the export fails\n";
            if (before == kFile)
                std::ofstream(out, std::ios::binary) << former;
            if (before == kLink) {
                std::ofstream(target, std::ios::binary) << former;
                std::filesystem::create_symlink("target.dae", out);
            }
            const WholeExport outcome = ExportWhole(out, c.build);
            EXPECT_EQ(outcome.whole, c.whole);
            EXPECT_EQ(outcome.code, c.code);
            EXPECT_EQ(outcome.text, c.text);
            if (c.whole) {
                EXPECT_NE(test_support::ReadFileBytes(out).find("<COLLADA"), std::string::npos);
                EXPECT_EQ(test_support::WrittenColladaProblems(out), "");
            } else if (before == kNothing) {
                EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(out)));
            } else {
                EXPECT_EQ(std::filesystem::is_symlink(out), before == kLink);
                EXPECT_EQ(test_support::ReadFileBytes(out), former);
            }
            // Nothing beside the output and the link's target: no second
            // name is left behind.
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(scratch.Path()))
                names.push_back(entry.path().filename().string());
            std::sort(names.begin(), names.end());
            std::vector<std::string> expected;
            if (c.whole || before != kNothing)
                expected.push_back("out.dae");
            if (before == kLink)
                expected.push_back("target.dae");
            EXPECT_EQ(names, expected);
        }
    }
}

} // namespace
