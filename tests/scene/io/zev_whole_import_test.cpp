// An import is whole only when its reader left nothing out for an error,
// whether the status names the error or only a file notification marked as
// one does: both fail it, the reader's words then in the status. Warnings
// do not, nor an error detail the notification held before the import.

#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_settings.h"
#include "scene/io/zev_whole_import.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_user_notification.h"
#include "tests/support/damaged_duck.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::filesystem::path kDuck = std::filesystem::path(TEST_SOURCE_DIR) / "../../data/models/dae/duck.dae";
const char kDuckWarning[] = "Warning: A <material> element with type \"blinn\" is converted to Phong material.";
const std::filesystem::path kModels = std::filesystem::path(TEST_SOURCE_DIR) / "../../data/models";

struct WholeImport {
    bool whole = false;
    int code = -1;
    std::string text;
};

// Imports the file in a manager of its own, whose notification is opened
// first (holding `earlier` when given) or left to the import.
WholeImport ImportWhole(const std::filesystem::path& file, bool notificationOpen, const char* earlier)
{
    ZevManager* manager = ZevManager::Create();
    manager->SetIOSettings(ZevIOSettings::Create(manager, "IOSRoot"));
    if (notificationOpen) {
        ZevUserNotification* notification = ZevUserNotification::Create(manager, nullptr, nullptr);
        if (earlier)
            notification->AddDetail(ZevUserNotification::eFileReadOrWrite, earlier);
    }
    ZevScene* scene = ZevScene::Create(manager, "");
    ZevImporter* importer = ZevImporter::Create(manager, "");
    WholeImport outcome;
    EXPECT_TRUE(importer->Initialize(file.string().c_str(), -1, manager->GetIOSettings()));
    outcome.whole = ZevImportWhole(*importer, scene);
    outcome.code = importer->GetStatus().GetCode();
    outcome.text = importer->GetStatus().GetErrorText();
    importer->Destroy();
    manager->Destroy();
    return outcome;
}

TEST(ZevImportWhole, AnErrorOnlyANotificationNamesFailsItWithTheReadersWords)
{
    test_support::ScratchFolder scratch;
    const std::filesystem::path damaged = scratch / "duck.dae";
    std::ofstream(damaged, std::ios::binary) << test_support::DuckWithAWordThatIsNoIndex(kDuck);
    const struct {
        const char* what;
        std::filesystem::path file;
        bool notificationOpen;
        const char* earlier;
        bool whole;
        int code;
        std::string text;
    } cases[] = {
        {"the damaged duck", damaged, true, nullptr, false, ZevStatus::kInvalidFile, test_support::kDuckNoIndexWords},
        // As zevimport without --dump and the game's start-up import.
        {"the damaged duck, no notification open before", damaged, false, nullptr, false, ZevStatus::kInvalidFile,
         test_support::kDuckNoIndexWords},
        // Its reader warns of its blinn material: no error, said.
        {"the duck as written", kDuck, true, nullptr, true, ZevStatus::kSuccess, kDuckWarning},
        {"the duck after an earlier error", kDuck, true, "ERROR: said of an earlier file\n", true,
         ZevStatus::kSuccess, kDuckWarning},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const WholeImport outcome = ImportWhole(c.file, c.notificationOpen, c.earlier);
        EXPECT_EQ(outcome.whole, c.whole);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.text, c.text);
    }
}

// A read that names no error keeps in the status, at success, what its
// reader said beside the scene, whether in its status or only in its file
// notification: its own report, then each note the report does not hold
// yet, "; " between them, an earlier file's notes left out.
TEST(ZevImportWhole, ASoundReadKeepsItsReportAndNotesInTheStatus)
{
    test_support::ScratchFolder scratch;
    // A line statement before a curve block and one inside it, said in
    // turn: the block's on reading, the other's at the read's end.
    std::ofstream(scratch / "lines.obj") << "l 1 2\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\ncstype bspline\ndeg 1\n"
                                            "curv 0 1 1 2\nparm u 0 0 1 1\nl 1 2\nend\n";
    std::ofstream(scratch / "plain.obj") << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    const struct {
        const char* what;
        std::filesystem::path file;
        const char* earlier;
        std::string text;
    } cases[] = {
        // The first note holds the second: both are said.
        {"two statements the OBJ reader does not take", scratch / "lines.obj", nullptr,
         "Object not supported : l on line 10, inside the curve block begun on line 8; Object not supported : l on "
         "line 1"},
        {"a drawing whose report is a note too", kModels / "dxf/POLI-ALL210_12.DXF", nullptr,
         "Skipped entities that give no meshes: 30 POLYLINE."},
        {"a file that says nothing after one that did", scratch / "plain.obj", "Object not supported : l\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const WholeImport outcome = ImportWhole(c.file, true, c.earlier);
        EXPECT_TRUE(outcome.whole);
        EXPECT_EQ(outcome.code, ZevStatus::kSuccess);
        EXPECT_EQ(outcome.text, c.text);
    }
}

} // namespace
