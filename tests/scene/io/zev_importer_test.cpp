#include "io_format_stubs.h"

#include "scene/core/zev_memory_field_file.h"
#include "scene/core/zev_path.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_scene.h"

#include <chrono>
#include <thread>

namespace {

// A native ZEV format of the test's own, registered after the built-ins,
// so that a stand-in reader can report any version.
bool gImporterNativeStub = true;
// Both lists end in nullptr because the info callback hands back a bare pointer and no length.
const char* const kImporterStubExtensions[] = {"stubzev", nullptr};
const char* const kImporterStubDescriptions[] = {"Stub ZEV (*.stubzev)", nullptr};

// Each query fixes the type behind the untyped result: a null-terminated string list for
// extensions and descriptions, a pointer to bool for the native flag. All of them point at
// globals, so they stay valid after the call. The index is ignored, as there is only one format.
void* ImporterStubInfo(int query, int)
{
    switch (query) {
    case eZevIOInfoExtensions: return const_cast<const char**>(kImporterStubExtensions);
    case eZevIOInfoDescriptions: return const_cast<const char**>(kImporterStubDescriptions);
    case eZevIOInfoIsNativeZev: return &gImporterNativeStub;
    default: return nullptr;
    }
}

// The reader is given the importer's own status object, so an error it reports shows up in
// importer->GetStatus().
ZevFileReader* ImporterStubCreate(ZevManager& manager, ZevImporter& importer, int, int id)
{
    return new StubVersionReader(manager, id, importer.GetStatus(), -1);
}

class Importer : public StubFormatWorld {
protected:
    void SetUp() override
    {
        // The base fixture goes first: the registration and the importer below use its registry
        // and manager.
        StubFormatWorld::SetUp();
        int count = 0;
        Registry().RegisterReader(&ImporterStubCreate, &ImporterStubInfo, nativeStubId, count);
        // Ids are handed out consecutively, so 15 means that ids 0 to 14 were taken before. A
        // different number of formats registered earlier makes every test here stop at this line.
        ASSERT_EQ(nativeStubId, 15);
        importer = ZevImporter::Create(manager, "");
        ASSERT_NE(importer, nullptr);
    }
    void TearDown() override
    {
        // The importer was created from the manager, so it goes before the base fixture is torn
        // down.
        importer->Destroy();
        StubFormatWorld::TearDown();
    }

    // Passed to Initialize to force the test's own format instead of detecting one.
    int nativeStubId = -1;
    ZevImporter* importer = nullptr;
};

// Version 8000 in a .zev file fails with the same text as plain words. The refusal by version is
// reached only through the test's own format, in
// NativeVersionsAboveSevenAreRefusedAndOldOnesReadAsFive.
TEST_F(Importer, MissingOrUnreadableFilesFailWithTheirTexts)
{
    const struct {
        std::string path;
        std::string text;
    } cases[] = {
        {"", "Uninitialized filename"},
        {StubFile("notes.txt", "plain words"), "Unexpected file type"},
        {StubFile("future.zev", "STUBZEV 8000"), "Unexpected file type"},
        {scratch.Sub("absent.zev"), "Unexpected file type: " + scratch.Sub("absent.zev") + ": No such file or directory"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(importer->Initialize(c.path.c_str(), -1, nullptr)) << c.path;
        EXPECT_EQ(importer->GetStatus().GetCode(), 1) << c.path;
        EXPECT_EQ(importer->GetStatus().GetErrorText(), c.text) << c.path;
        // A failed Initialize leaves no reader behind.
        EXPECT_EQ(importer->GetReader(), nullptr);
    }
    // A text file still went to the native ZEV reader.
    EXPECT_EQ(importer->GetFileFormat(), 0);
}

TEST_F(Importer, ExtensionMatchingIgnoresCase)
{
    const std::string path = StubFile("upper.ZEV", "STUBZEV 7400");
    ASSERT_TRUE(importer->Initialize(path.c_str(), -1, nullptr));
    EXPECT_EQ(importer->GetFileFormat(), 0);
    EXPECT_TRUE(importer->IsZEV());
    EXPECT_TRUE(importer->HasNativeExtension());
}

// The version number splits into thousands, hundreds and the rest: 7500 reads as 7.5.0 and 6103 as
// 6.1.3. The exception is 3200, which comes out as 5.0.0 with its minor 2 dropped, while 0 stays
// 0.0.0.
TEST_F(Importer, NativeVersionsAboveSevenAreRefusedAndOldOnesReadAsFive)
{
    const std::string eight = StubFile("eight.stubzev", "STUBZEV 8100");
    EXPECT_FALSE(importer->Initialize(eight.c_str(), nativeStubId, nullptr));
    EXPECT_EQ(importer->GetStatus().GetCode(), 6);
    EXPECT_STREQ(importer->GetStatus().GetErrorText(), "ZEV File version 8 is not supported in this product");
    EXPECT_EQ(importer->GetReader(), nullptr);

    const struct {
        int version;
        int major, minor, revision;
    } cases[] = {{7500, 7, 5, 0}, {3200, 5, 0, 0}, {6103, 6, 1, 3}, {0, 0, 0, 0}};
    for (const auto& c : cases) {
        // The same name is written again for each case, so each Initialize has to read the file
        // afresh.
        const std::string path = StubFile("v.stubzev", "STUBZEV " + std::to_string(c.version));
        ASSERT_TRUE(importer->Initialize(path.c_str(), nativeStubId, nullptr)) << c.version;
        // No case expects -1, so a value that GetFileVersion failed to write cannot pass.
        int major = -1, minor = -1, revision = -1;
        importer->GetFileVersion(major, minor, revision);
        EXPECT_EQ(major, c.major) << c.version;
        EXPECT_EQ(minor, c.minor) << c.version;
        EXPECT_EQ(revision, c.revision) << c.version;
    }
}

TEST_F(Importer, AGivenFileServesEveryProbeAndIsFreedOnce)
{
    gStubFormats.baseFileOpen = true;
    const std::string path = StubFile("given.zev", "STUBZEV 7200");
    auto* file = new ZevFile();
    ASSERT_TRUE(file->Open(path.c_str(), ZevFile::eRead));
    // The test neither closes nor deletes the file after this call, so its release is left to the
    // importer.
    ASSERT_TRUE(importer->InitializeFromFile(file, nullptr));
    // InitializeFromFile takes no format id, so several readers are tried on the one open file;
    // four are made before it settles.
    EXPECT_EQ(gStubFormats.readersMade.size(), 4u);
    ZevScene* scene = ZevScene::Create(manager, "myScene");
    EXPECT_TRUE(importer->Import(scene, false));
    scene->Destroy();
}

TEST_F(Importer, ProgressTotalIsTheSumOfTheStatistics)
{
    // The counts add up to 3 + 2 = 5 units of work, so one step is 1 / 5, or 20 percent.
    gStubFormats.statistics = {{"Model", 3}, {"Material", 2}};
    const std::string path = StubFile("counted.stubzev", "STUBZEV 7100");
    ASSERT_TRUE(importer->Initialize(path.c_str(), nativeStubId, nullptr));
    StubCountList statistics;
    ASSERT_TRUE(importer->GetStatistics(&statistics));
    // This counts the entries, Model and Material, not the five units they add up to.
    EXPECT_EQ(statistics.GetCount(), 2);
    ZevScene* scene = ZevScene::Create(manager, "myScene");
    EXPECT_TRUE(importer->Import(scene, false));
    // One step of five.
    EXPECT_FLOAT_EQ(gStubFormats.percentAfterOneStep, 20.0f);
    EXPECT_FLOAT_EQ(importer->GetProgress(nullptr), 100.0f);
    scene->Destroy();
}

TEST_F(Importer, ANonBlockingImportIsReportedOnce)
{
    const std::string path = StubFile("worker.zev", "STUBZEV 7100");
    ASSERT_TRUE(importer->Initialize(path.c_str(), -1, nullptr));
    ZevScene* scene = ZevScene::Create(manager, "myScene");
    bool result = false;
    EXPECT_FALSE(importer->IsImporting(result));
    ASSERT_TRUE(importer->Import(scene, true));
    // The call that first returns false also writes the outcome into result. The scene must stay
    // alive until then, as the worker may still be filling it.
    while (importer->IsImporting(result))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(result);
    // Starts as false because the import succeeded: had the second call reported the outcome
    // again, it would have turned true.
    bool untouched = false;
    EXPECT_FALSE(importer->IsImporting(untouched));
    EXPECT_FALSE(untouched);
    scene->Destroy();
}

TEST_F(Importer, DocumentUrlsAndInfoAfterImports)
{
    const std::string path = StubFile("./read.zev", "STUBZEV 7100");
    ASSERT_TRUE(importer->Initialize(path.c_str(), -1, nullptr));
    ZevScene* scene = ZevScene::Create(manager, "myScene");

    // With the document info removed, the import has to make a new one to hold the url.
    scene->SetDocumentInfo(nullptr);
    ASSERT_TRUE(importer->Import(scene, false));
    ASSERT_NE(scene->GetDocumentInfo(), nullptr);
    EXPECT_EQ(scene->GetDocumentInfo()->SrcDocumentUrl.Get(), ZevPathUtils::Normalize(path.c_str()));

    // Even a failed read names its source.
    gStubFormats.readResult = false;
    // Overwrites the url left by the first import, which would otherwise satisfy the check after
    // the failed one.
    scene->GetDocumentInfo()->SrcDocumentUrl.Set(ZevString("elsewhere"));
    // Runs on the same importer without a second Initialize; the error text below shows that the
    // reader was really called.
    EXPECT_FALSE(importer->Import(scene, false));
    EXPECT_EQ(scene->GetDocumentInfo()->SrcDocumentUrl.Get(), ZevPathUtils::Normalize(path.c_str()));
    EXPECT_EQ(importer->GetStatus().GetCode(), ZevStatus::kInvalidFile);
    EXPECT_STREQ(importer->GetStatus().GetErrorText(), "Stub read failed");
    scene->Destroy();
}

TEST_F(Importer, AReaderFailingWithoutAReasonNeverLeavesASuccess)
{
    gStubFormats.failuresSayWhy = false;
    ZevScene* scene = ZevScene::Create(manager, "myScene");
    // Format 0 is the one that a .zev file is detected as, so its description is expected in the
    // message.
    const std::string said = std::string("The reader of ") + Registry().GetReaderFormatDescription(0);

    // A read that fails after a report of its own (code 0) is a failure.
    const std::string path = StubFile("silent.zev", "STUBZEV 7100");
    ASSERT_TRUE(importer->Initialize(path.c_str(), -1, nullptr));
    // Puts a text in the status while the code still says success. Such a text does not count as a
    // reason for the failure: both code and text are expected to be replaced.
    importer->GetStatus().SetCode(ZevStatus::kSuccess, "12 frames announced, 10 read");
    gStubFormats.readResult = false;
    EXPECT_FALSE(importer->Import(scene, false));
    EXPECT_EQ(importer->GetStatus().GetCode(), ZevStatus::kUnknownError);
    EXPECT_EQ(std::string(importer->GetStatus().GetErrorText()), said + " failed to read it without giving a reason");

    // The same on the worker.
    ASSERT_TRUE(importer->Initialize(path.c_str(), -1, nullptr));
    // Starts as true, so the false expected below must come from the importer. The readResult set
    // above still holds for this run.
    bool result = true;
    ASSERT_TRUE(importer->Import(scene, true));
    while (importer->IsImporting(result))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(result);
    EXPECT_EQ(importer->GetStatus().GetCode(), ZevStatus::kUnknownError);

    // An open that fails without a word.
    const std::string plain = StubFile("plain.stubzev", "plain words");
    // Although the id is -1, the .stubzev extension leads to the test's own format, whose
    // description then appears in the message.
    EXPECT_FALSE(importer->Initialize(plain.c_str(), -1, nullptr));
    EXPECT_EQ(importer->GetStatus().GetCode(), ZevStatus::kUnknownError);
    EXPECT_EQ(std::string(importer->GetStatus().GetErrorText()),
              std::string("The reader of Stub ZEV (*.stubzev) failed to open it without giving a reason"));
    scene->Destroy();
}

TEST_F(Importer, SettingsOfItsOwnAreMadeWhenNoneAreGiven)
{
    ZevIOSettings* given = ZevIOSettings::Create(manager, "given");
    importer->SetIOSettings(given);
    EXPECT_EQ(importer->GetIOSettings(), given);
    importer->SetIOSettings(nullptr);
    EXPECT_EQ(importer->GetIOSettings(), nullptr);

    const std::string path = StubFile("settings.zev", "STUBZEV 7100");
    ASSERT_TRUE(importer->Initialize(path.c_str(), -1, nullptr));
    // The settings were null before Initialize, so these were made by it.
    ZevIOSettings* own = importer->GetIOSettings();
    ASSERT_NE(own, nullptr);
    EXPECT_STREQ(own->GetName(), "IOSRoot");
    // The reader's take name follows the option.
    own->SetStringProp("Import|AdvOptGrp|FileFormat|Zev|Current_Take_Name", "Take 002");
    EXPECT_EQ(importer->GetCurrentTakeName(), ZevString("Take 002"));
    EXPECT_EQ(importer->GetTakeCount(), 0);
    // SetIOSettings(nullptr) let go of these settings without destroying them, so that remains for
    // the test to do. The importer's own settings are not touched here.
    given->Destroy();
}

TEST_F(Importer, ReadOptionsRefusedFailTheLazyQueries)
{
    gStubFormats.readOptionsResult = false;
    const std::string path = StubFile("options.zev", "STUBZEV 7100");
    // Opening succeeds even though the options will be refused, because they are read only when a
    // query below first needs them.
    ASSERT_TRUE(importer->Initialize(path.c_str(), -1, nullptr));
    EXPECT_EQ(importer->GetSceneInfo(), nullptr);
    EXPECT_EQ(importer->GetStatus().GetCode(), 1);
    EXPECT_FALSE(importer->GetImportOptions(0));
}

// Succeeds only for a stub reader of the ZEV 5 class, so a true result from ImportFromFieldFile
// proves which reader was chosen. Another reader type makes the cast null and the result false.
bool ImporterStubReadFromFieldFile(ZevFileReader& reader, ZevScene&, ZevFieldFile&)
{
    const auto* stub = dynamic_cast<const StubVersionReader*>(&reader);
    return stub && stub->ReaderClass() == eZev5SceneReader;
}

// Initialize is never called here: the field file forms work on an importer that has opened
// nothing.
TEST_F(Importer, FieldFileFormsNeedTheFileAndTheZev5Reader)
{
    ZevScene* scene = ZevScene::Create(manager, "pose");
    ZevMemoryFieldFile fieldFile;
    // No ZEV 5 operations installed.
    EXPECT_FALSE(importer->ImportFromFieldFile(scene, &fieldFile));
    EXPECT_EQ(importer->GetStatus().GetCode(), 1);

    ZevSetZev5FieldFileOperations(&ImporterStubReadFromFieldFile, nullptr, nullptr);
    // The failure above left code 1 in the status; once cleared, the 0 below speaks for the second
    // import alone.
    importer->GetStatus().Clear();
    EXPECT_TRUE(importer->ImportFromFieldFile(scene, &fieldFile));
    EXPECT_EQ(importer->GetStatus().GetCode(), 0);
    EXPECT_FALSE(importer->ImportFromFieldFile(nullptr, &fieldFile));
    EXPECT_EQ(importer->GetStatus().GetCode(), 1);

    // A missing field file has a text of its own.
    EXPECT_FALSE(importer->ImportFromFieldFile(scene, nullptr));
    EXPECT_STREQ(importer->GetStatus().GetErrorText(), "File not created");
    EXPECT_FALSE(importer->GetImportOptionsFromFieldFile(nullptr));
    EXPECT_STREQ(importer->GetStatus().GetErrorText(), "File not created");
    scene->Destroy();
}

} // namespace
