/*
 * Exercises the exporter from choosing a format to writing a scene, with stub writers in place of
 * real ones. A test calls Initialize with a file name, then Export, and reads the outcome from the
 * exporter's status and from gStubFormats, where the stubs note what they were asked to do.
 * Initialize may accept a target that cannot be written; the failure then appears in Export. Much
 * of the checking concerns which error text survives: the exporter's general one, the writer's
 * own, or one built from the path and the system's reason.
 */
#include "io_format_stubs.h"

#include "scene/core/zev_memory_field_file.h"
#include "scene/core/zev_path.h"
#include "scene/io/zev_io_settings.h"
#include "scene/io/zevfile/zev_file_header_info.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_scene.h"

#include <chrono>
#include <thread>

namespace {

class Exporter : public StubFormatWorld {
protected:
    void SetUp() override
    {
        // The base comes first because it provides the manager that the exporter and the scene are
        // created in.
        StubFormatWorld::SetUp();
        exporter = ZevExporter::Create(manager, "");
        ASSERT_NE(exporter, nullptr);
        scene = ZevScene::Create(manager, "myScene");
    }
    void TearDown() override
    {
        // Both objects go before the base is torn down, since they belong to its manager.
        scene->Destroy();
        exporter->Destroy();
        StubFormatWorld::TearDown();
    }

    ZevExporter* exporter = nullptr;
    ZevScene* scene = nullptr;
};

TEST_F(Exporter, TheFormatComesFromTheExtensionOrIsNative)
{
    EXPECT_TRUE(exporter->Initialize(scratch.Sub("mesh.obj").c_str(), -1, nullptr));
    // Writer ids are numbered apart from reader ids: obj is 7 here but 2 among the readers.
    EXPECT_EQ(exporter->GetFileFormat(), 7);
    EXPECT_FALSE(exporter->IsZEV());
    EXPECT_EQ(exporter->GetWritableVersions(), nullptr);

    const std::string odd = scratch.Sub("scene.unknownext");
    EXPECT_TRUE(exporter->Initialize(odd.c_str(), -1, nullptr));
    // An unknown extension falls back to the native writer 0 instead of failing, and the name is
    // kept as given, without a new extension.
    EXPECT_EQ(exporter->GetFileFormat(), 0);
    EXPECT_TRUE(exporter->IsZEV());
    EXPECT_EQ(exporter->GetFileName(), ZevString(odd.c_str()));
    ASSERT_NE(exporter->GetWritableVersions(), nullptr);
    EXPECT_STREQ(exporter->GetWritableVersions()[0], "ZEV201900");
}

TEST_F(Exporter, FailuresToCreateTheFileSayWhy)
{
    // No name.
    EXPECT_TRUE(exporter->Initialize("", -1, nullptr));
    // Initialize took the empty name; the refusal comes from Export, when the file should be made.
    EXPECT_FALSE(exporter->Export(scene, false));
    EXPECT_EQ(exporter->GetStatus().GetCode(), 1);
    EXPECT_STREQ(exporter->GetStatus().GetErrorText(), "File not created");

    // A format whose slot is empty.
    EXPECT_TRUE(exporter->Initialize(scratch.Sub("scene.dae").c_str(), -1, nullptr));
    EXPECT_FALSE(exporter->Export(scene, false));
    EXPECT_STREQ(exporter->GetStatus().GetErrorText(), "File not created");
    EXPECT_FALSE(exporter->GetExportOptions());

    // A writer that fails silently, then one that says why: its words stay.
    gStubFormats.writerCreates = false;
    EXPECT_TRUE(exporter->Initialize(scratch.Sub("mesh.obj").c_str(), -1, nullptr));
    EXPECT_FALSE(exporter->Export(scene, false));
    EXPECT_STREQ(exporter->GetStatus().GetErrorText(), "File not created");
    gStubFormats.writerReportsCreateFailure = true;
    // Run again without another Initialize: the name and format are kept, and the new status must
    // replace the one from the run before.
    EXPECT_FALSE(exporter->Export(scene, false));
    EXPECT_EQ(exporter->GetStatus().GetCode(), ZevStatus::kInvalidFile);
    EXPECT_STREQ(exporter->GetStatus().GetErrorText(), "Stub disk refused");
    // Each failure above came before the document was written.
    EXPECT_EQ(gStubFormats.writes, 0);
}

TEST_F(Exporter, ANullDocumentIsCreatedButNotWritten)
{
    EXPECT_TRUE(exporter->Initialize(scratch.Sub("mesh.obj").c_str(), -1, nullptr));
    EXPECT_FALSE(exporter->Export(nullptr, false));
    EXPECT_EQ(gStubFormats.writes, 0);
    EXPECT_EQ(gStubFormats.fileModeMade, 0);
}

TEST_F(Exporter, TinyResamplingRatesAreNotPassedOn)
{
    const struct {
        double rate;
        double seen;
    } cases[] = {{1e-20, 0.0}, {1e-10, 1e-10}, {-24.0, -24.0}};
    // 1e-20 reaches the writer as 0.0 while 1e-10 arrives unchanged, so the cut-off lies between
    // them. -24.0 passes too, so the size of the rate is judged and not its sign.
    for (const auto& c : cases) {
        EXPECT_TRUE(exporter->Initialize(scratch.Sub("mesh.obj").c_str(), -1, nullptr));
        exporter->SetResamplingRate(c.rate);
        ASSERT_TRUE(exporter->Export(scene, false)) << c.rate;
        EXPECT_DOUBLE_EQ(gStubFormats.writtenResamplingRate, c.seen) << c.rate;
    }
}

TEST_F(Exporter, ASuccessfulExportStampsBothUrlsAndTheVersion)
{
    // The "./" makes the path differ from its normalised form, so the URL checks below would fail
    // if the name were stored as given.
    const std::string path = scratch.Sub("./out.zev");
    EXPECT_TRUE(exporter->Initialize(path.c_str(), -1, nullptr));
    EXPECT_TRUE(exporter->SetFileExportVersion(ZevString("ZEV201400"), 0));
    ASSERT_TRUE(exporter->Export(scene, false));
    EXPECT_EQ(gStubFormats.writtenVersion, "ZEV201400");
    const ZevString normalized = ZevPathUtils::Normalize(path.c_str());
    EXPECT_EQ(scene->GetDocumentInfo()->SrcDocumentUrl.Get(), normalized);
    EXPECT_EQ(scene->GetDocumentInfo()->DocumentUrl.Get(), normalized);
    EXPECT_FLOAT_EQ(exporter->GetProgress(nullptr), 100.0f);
}

TEST_F(Exporter, ANonBlockingExportIsReportedOnce)
{
    EXPECT_TRUE(exporter->Initialize(scratch.Sub("mesh.obj").c_str(), -1, nullptr));
    bool result = false;
    // A true result here means that the export was started; whether it succeeded is learned from
    // IsExporting.
    ASSERT_TRUE(exporter->Export(scene, true));
    // The call that finds the export finished returns false and fills in the result, so the result
    // is read only after the loop.
    while (exporter->IsExporting(result))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(result);
    bool untouched = false;
    // The outcome was true, so a second report would turn this variable true. It stays false
    // because the argument is left alone once the result has been handed out.
    EXPECT_FALSE(exporter->IsExporting(untouched));
    EXPECT_FALSE(untouched);
}

TEST_F(Exporter, SettingsOfItsOwnAreMadeWhenNoneAreGiven)
{
    // Takes away the settings the exporter holds, so that Initialize has to make new ones.
    exporter->SetIOSettings(nullptr);
    EXPECT_EQ(exporter->GetIOSettings(), nullptr);
    EXPECT_TRUE(exporter->Initialize(scratch.Sub("mesh.obj").c_str(), -1, nullptr));
    ASSERT_NE(exporter->GetIOSettings(), nullptr);
    EXPECT_STREQ(exporter->GetIOSettings()->GetName(), "IOSRoot");
}

TEST_F(Exporter, DefaultRenderResolutionNeedsAModeAndASize)
{
    // The first call lacks a mode and the second a width. Both are ignored without an error, and
    // the header's flag stays off until a complete call arrives.
    exporter->SetDefaultRenderResolution("cam", "", 640, 480);
    exporter->SetDefaultRenderResolution("cam", "Custom", 0, 480);
    EXPECT_FALSE(exporter->GetFileHeaderInfo()->mDefaultRenderResolution.mIsOK);
    exporter->SetDefaultRenderResolution("cam", "Custom", 640, 480);
    EXPECT_TRUE(exporter->GetFileHeaderInfo()->mDefaultRenderResolution.mIsOK);
    EXPECT_DOUBLE_EQ(exporter->GetFileHeaderInfo()->mDefaultRenderResolution.mResolutionW, 640.0);
}

// A global, because the write operation is installed as a plain function and has no other way to
// learn which case is being run.
bool gExporterWriterReports = false;

// Fails every time; the flag decides only whether it leaves a reason in the writer's status first.
bool ExporterStubWriteToFieldFile(ZevFileWriter& writer, ZevDocument*, ZevFieldFile&)
{
    if (gExporterWriterReports)
        writer.GetStatus().SetCode(ZevStatus::kInvalidFile, "Stub field write failed");
    return false;
}

TEST_F(Exporter, FieldFileFailuresKeepTheWritersReason)
{
    ZevMemoryFieldFile fieldFile;
    // Without a field file the export fails with the same text as a file that could not be
    // created.
    EXPECT_FALSE(exporter->ExportToFieldFile(scene, nullptr));
    EXPECT_STREQ(exporter->GetStatus().GetErrorText(), "File not created");
    EXPECT_FALSE(exporter->CheckFieldFile(nullptr));

    // The field file route uses the ZEV 5 writer, so its creator and its write operation are both
    // installed before exporting.
    ZevSetWriterCreator(eZev5SceneWriter, &StubWriterCreate);
    ZevSetZev5FieldFileOperations(nullptr, nullptr, &ExporterStubWriteToFieldFile);
    EXPECT_TRUE(exporter->CheckFieldFile(&fieldFile));
    gExporterWriterReports = false;
    EXPECT_FALSE(exporter->ExportToFieldFile(scene, &fieldFile));
    // The general text for a failed write, used when the writer gave no reason. In the second run
    // the writer's own text must not be overwritten by it.
    EXPECT_STREQ(exporter->GetStatus().GetErrorText(), "Out of disk space");
    gExporterWriterReports = true;
    EXPECT_FALSE(exporter->ExportToFieldFile(scene, &fieldFile));
    EXPECT_STREQ(exporter->GetStatus().GetErrorText(), "Stub field write failed");
}

} // namespace

namespace {

TEST_F(Exporter, AMissingFolderIsRefusedByNameUnlessTheCallerAsksForIt)
{
    // Two levels are missing, so the second half of the test also shows that nested folders are
    // made.
    const std::string folder = scratch.Sub("none/deeper");
    const std::string path = folder + "/mesh.obj";
    EXPECT_FALSE(exporter->GetCreateMissingFolders());
    EXPECT_TRUE(exporter->Initialize(path.c_str(), -1, nullptr));
    EXPECT_FALSE(exporter->Export(scene, false));
    EXPECT_EQ(exporter->GetStatus().GetCode(), 1);
    EXPECT_EQ(std::string(exporter->GetStatus().GetErrorText()),
              "cannot write " + path + ": folder " + folder + ": No such file or directory");
    EXPECT_EQ(gStubFormats.writes, 0);
    // Not even the outer folder was made by the refused export.
    EXPECT_FALSE(ZevPathUtils::FolderExists(scratch.Sub("none").c_str()));

    // The same exporter is used again without a new Initialize, so the setting takes effect at the
    // next Export.
    exporter->SetCreateMissingFolders(true);
    EXPECT_TRUE(exporter->Export(scene, false));
    EXPECT_EQ(gStubFormats.writes, 1);
    EXPECT_TRUE(ZevPathUtils::FolderExists(folder.c_str()));
}

TEST_F(Exporter, AFileThatCannotBeCreatedIsNamedWithTheReason)
{
    // A folder where the file should be, and a file where its folder should be.
    ASSERT_TRUE(ZevPathUtils::CreateFolder(scratch.Sub("taken.obj").c_str()));
    // An ordinary file that the second case uses as if it were a folder.
    const std::string plain = scratch.Sub("plain.txt");
    std::FILE* file = std::fopen(plain.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    gStubFormats.writerCreates = false;
    // The first and third cases differ only in whether the writer gives a reason, yet expect the
    // same text: when the path itself explains the failure, that explanation replaces "Stub disk
    // refused". For a usable path, as in the earlier failure test, the writer's words stay.
    const struct {
        std::string path;
        bool writerSays;
        std::string text;
    } cases[] = {
        // One form whatever the writer said of it.
        {scratch.Sub("taken.obj"), false, "cannot write " + scratch.Sub("taken.obj") + ": Is a directory"},
        {plain + "/mesh.obj", false, "cannot write " + plain + "/mesh.obj: folder " + plain + ": Not a directory"},
        {scratch.Sub("taken.obj"), true, "cannot write " + scratch.Sub("taken.obj") + ": Is a directory"},
    };
    for (const auto& c : cases) {
        gStubFormats.writerReportsCreateFailure = c.writerSays;
        EXPECT_TRUE(exporter->Initialize(c.path.c_str(), -1, nullptr));
        EXPECT_FALSE(exporter->Export(scene, false)) << c.path;
        EXPECT_EQ(std::string(exporter->GetStatus().GetErrorText()), c.text);
    }
    EXPECT_EQ(gStubFormats.writes, 0);
}

} // namespace
