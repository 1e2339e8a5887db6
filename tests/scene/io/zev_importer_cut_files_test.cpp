// A file that stops before its end is never read as a whole one: each text
// format's sample and each binary ZEV version's, cut at points through its
// length, is refused or read with a report of what it lacks, and the whole
// sample reads as before with nothing new said.

#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/io/zev_file_writer.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_format_creators.h"
#include "scene/io/zev_io_plugin_registry.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_user_notification.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(TEST_SOURCE_DIR) / "../../data";

// A manager of its own with IO settings and a notification, as the
// programs make one.
class SceneWorld {
public:
    SceneWorld()
    {
        manager = ZevManager::Create();
        settings = ZevIOSettings::Create(manager, "IOSRoot");
        manager->SetIOSettings(settings);
        ZevUserNotification::Create(manager, nullptr, nullptr);
        scene = ZevScene::Create(manager, "");
    }
    ~SceneWorld() { manager->Destroy(); }
    SceneWorld(const SceneWorld&) = delete;
    SceneWorld& operator=(const SceneWorld&) = delete;

    ZevManager* manager = nullptr;
    ZevIOSettings* settings = nullptr;
    ZevScene* scene = nullptr;
};

// What a read gave: its result, the status and the file notifications.
struct ReadOutcome {
    bool read = false;
    int code = 0;
    std::string text;
    std::vector<std::string> notes;
};

ReadOutcome ReadFile(const fs::path& path)
{
    SceneWorld world;
    ZevImporter* importer = ZevImporter::Create(world.manager, "");
    ReadOutcome outcome;
    outcome.read = importer->Initialize(path.c_str(), -1, world.settings) && importer->Import(world.scene, false);
    outcome.code = importer->GetStatus().GetCode();
    outcome.text = importer->GetStatus().GetErrorText();
    importer->Destroy();
    const ZevNotificationEntry* entry =
        world.manager->GetUserNotification()->GetEntry(ZevUserNotification::eFileReadOrWrite);
    for (int i = 0; entry && i < entry->GetDetailCount(); ++i)
        outcome.notes.push_back(entry->GetDetail(i)->Buffer());
    return outcome;
}

// Reads from and writes to with the writers the registry picks (or the one
// described); "" when both went well.
std::string Convert(const fs::path& from, const fs::path& to, const char* writerDescription = nullptr)
{
    SceneWorld world;
    ZevImporter* importer = ZevImporter::Create(world.manager, "");
    const bool read = importer->Initialize(from.c_str(), -1, world.settings) && importer->Import(world.scene, false);
    const std::string readText = importer->GetStatus().GetErrorText();
    importer->Destroy();
    if (!read)
        return "cannot read " + from.string() + ": " + readText;
    const int writer =
        writerDescription ? world.manager->GetIOPluginRegistry()->FindWriterIdByDescription(writerDescription) : -1;
    ZevExporter* exporter = ZevExporter::Create(world.manager, "");
    const bool written = exporter->Initialize(to.c_str(), writer, world.settings) && exporter->Export(world.scene, false);
    const std::string writeText = exporter->GetStatus().GetErrorText();
    exporter->Destroy();
    return written ? "" : "cannot write " + to.string() + ": " + writeText;
}

// ZEV 5 files are written only by the ZEV 5 scene writer itself; file mode
// 0 writes ASCII, 1 binary.
std::string WriteZev5(const fs::path& from, const fs::path& to, int fileMode)
{
    SceneWorld world;
    ZevImporter* importer = ZevImporter::Create(world.manager, "");
    const bool read = importer->Initialize(from.c_str(), -1, world.settings) && importer->Import(world.scene, false);
    importer->Destroy();
    if (!read)
        return "cannot read " + from.string();
    ZevExporter* exporter = ZevExporter::Create(world.manager, "");
    exporter->SetIOSettings(world.settings);
    ZevStatus status;
    ZevFileWriter* writer = ZevCreateWriterOfClass(eZev5SceneWriter, {*world.manager, *exporter, 0, status, fileMode});
    const bool written = writer && writer->FileCreate(to.c_str()) && writer->Write(world.scene);
    const bool closed = writer && writer->FileClose();
    delete writer;
    exporter->Destroy();
    return written && closed ? "" : "cannot write " + to.string() + ": " + status.GetErrorText();
}

// OBJ has no end mark: a cut where a line ends, or at the end of a number,
// leaves a smaller file as whole as any other. Its cuts are therefore put
// inside a statement: in the middle of the first value of the first data
// line (position, normal, texture coordinate or face) at or after the point.
size_t InsideObjValue(const std::string& text, size_t at)
{
    const size_t before = at == 0 ? std::string::npos : text.rfind('\n', at - 1);
    for (size_t start = before == std::string::npos ? 0 : before + 1; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        const size_t space = line.find(' ');
        const std::string keyword = line.substr(0, space);
        const size_t value = line.find_first_not_of(' ', space);
        if (space != std::string::npos && value != std::string::npos &&
            (keyword == "v" || keyword == "vn" || keyword == "vt" || keyword == "f")) {
            const size_t length = std::min(line.find(' ', value), line.size()) - value;
            return start + value + length / 2;
        }
        start = end + 1;
    }
    return at;
}

struct Sample {
    const char* name;
    // Files the sample is read with, copied beside each cut.
    std::vector<std::string> companions;
    // What a cut is told by: a refusal (the read fails) or a report (the
    // read succeeds and the status says what is missing), and a piece of
    // the status text.
    bool refused;
    const char* said;
    // The status text of the whole sample's read.
    const char* wholeText;
    std::function<size_t(const std::string&, size_t)> adjust;
};

class CutTextFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new test_support::ScratchFolder();
        const fs::path samples = folder->Path() / "samples";
        fs::create_directories(samples);
        for (const char* name : {"converter/rock.zev", "models/bvh/walk1.bvh", "models/trc/std_walking5_markers.trc",
                                 "models/obj/map-bump.obj", "models/obj/map-bump.mtl", "models/dae/trifans.dae",
                                 "models/dxf/columns_R2007.dxf"})
            fs::copy_file(kData / name, samples / fs::path(name).filename());
        const fs::path bvh = samples / "walk1.bvh";
        // The skeleton formats and the marker formats as the writers write them.
        conversions = Convert(bvh, samples / "walk.amc") + Convert(bvh, samples / "walk.htr") +
                      Convert(samples / "std_walking5_markers.trc", samples / "walk.aoa") +
                      Convert(samples / "rock.zev", samples / "rock6.zev", "ZEV 6.0 ascii (*.zev)") +
                      WriteZev5(samples / "rock.zev", samples / "rock5.zev", 0) +
                      Convert(samples / "rock.zev", samples / "rock7bin.zev", "ZEV binary (*.zev)") +
                      Convert(samples / "rock.zev", samples / "rock6bin.zev", "ZEV 6.0 binary (*.zev)") +
                      WriteZev5(samples / "rock.zev", samples / "rock5bin.zev", 1);
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }

    static fs::path SamplePath(const char* name) { return folder->Path() / "samples" / name; }

    static test_support::ScratchFolder* folder;
    static std::string conversions;
};

test_support::ScratchFolder* CutTextFiles::folder = nullptr;
std::string CutTextFiles::conversions;

const Sample kSamples[] = {
    {"rock.zev", {}, true, "File is corrupted", "", nullptr},
    {"rock6.zev", {}, true, "File is corrupted", "", nullptr},
    {"rock5.zev", {}, true, "File is corrupted", "", nullptr},
    {"walk.amc", {"walk.asf"}, false, "frames announced", "", nullptr},
    {"walk.asf", {}, true, "File is corrupted", "", nullptr},
    {"walk1.bvh", {}, true, "File is corrupted", "", nullptr},
    {"walk.htr", {}, true, "File is corrupted", "", nullptr},
    {"std_walking5_markers.trc", {}, false, "frames announced", "", nullptr},
    {"walk.aoa", {}, false, "frames announced", "", nullptr},
    {"map-bump.obj", {"map-bump.mtl"}, true, "Unexpected end of file inside a statement", "", InsideObjValue},
    {"trifans.dae", {}, true, "Unable to parse", "", nullptr},
    {"columns_R2007.dxf", {}, true, "Unexpected end of file",
     "Skipped entities that give no meshes: 30 LWPOLYLINE, 39 MTEXT.", nullptr},
};

// Binary ZEV files: a cut inside any section, the later ones too (whose
// footers a cut file lacks), is refused.
const Sample kBinarySamples[] = {
    {"rock7bin.zev", {}, true, "File is corrupted", "", nullptr},
    {"rock6bin.zev", {}, true, "File is corrupted", "", nullptr},
    {"rock5bin.zev", {}, true, "File is corrupted", "", nullptr},
};

void ExpectEveryCutRefusedOrReported(const Sample& sample, const fs::path& whole, const fs::path& scratch,
                                     const std::vector<int>& percents)
{
    SCOPED_TRACE(sample.name);
    const ReadOutcome wholeRead = ReadFile(whole);
    ASSERT_TRUE(wholeRead.read) << wholeRead.text;
    EXPECT_EQ(wholeRead.code, 0);
    EXPECT_EQ(wholeRead.text, sample.wholeText);

    const std::string text = test_support::ReadFileBytes(whole);
    for (const int percent : percents) {
        SCOPED_TRACE(std::to_string(percent) + "%");
        size_t at = text.size() * static_cast<size_t>(percent) / 100;
        if (sample.adjust)
            at = sample.adjust(text, at);
        const fs::path cutFolder = scratch / (std::string(sample.name) + "." + std::to_string(percent));
        fs::create_directories(cutFolder);
        std::ofstream(cutFolder / sample.name, std::ios::binary) << text.substr(0, at);
        for (const std::string& companion : sample.companions)
            fs::copy_file(whole.parent_path() / companion, cutFolder / companion);

        const ReadOutcome cut = ReadFile(cutFolder / sample.name);
        EXPECT_EQ(cut.read, !sample.refused) << cut.text;
        EXPECT_EQ(cut.code == 0, !sample.refused) << cut.text;
        EXPECT_NE(cut.text.find(sample.said), std::string::npos) << cut.text;
    }
}

TEST_F(CutTextFiles, EveryCutIsRefusedOrReportedAndTheWholeFileReadsAsBefore)
{
    ASSERT_EQ(conversions, "");
    for (const Sample& sample : kSamples)
        ExpectEveryCutRefusedOrReported(sample, SamplePath(sample.name), folder->Path(), {10, 30, 60, 95});
}

TEST_F(CutTextFiles, EveryCutOfABinaryZevFileIsRefusedAndTheWholeFileReadsAsBefore)
{
    ASSERT_EQ(conversions, "");
    for (const Sample& sample : kBinarySamples)
        ExpectEveryCutRefusedOrReported(sample, SamplePath(sample.name), folder->Path(), {10, 30, 60, 80, 95, 99});
}

} // namespace
