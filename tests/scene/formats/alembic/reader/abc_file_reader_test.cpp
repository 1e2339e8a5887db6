/*
 * Drives the Alembic reader through a replaceable factory for its back end, so that most behaviour
 * can be checked without a real archive. The fixture saves the factory found at start-up, clears
 * it for the test and restores it afterwards; a test then runs with none, with the fake or with
 * the saved one. Control passes from importer or reader creation to the factory, then through
 * FileOpen, Read and FileClose to the back end. The fake reports through static counters, because
 * the reader owns it and the tests hold no pointer to it. Failures are read from the ZevStatus
 * handed to each reader.
 */
#include "scene/formats/alembic/reader/abc_file_reader.h"

#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/io/zev_io_base.h"
#include "scene/formats/alembic/reader/abc_scene_import_backend.h"
#include "scene/io/zev_io_format_creators.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A back end that opens any path whose name ends in ".abc" and imports one
// node named after the archive.
class FakeAlembicBackend : public AbcSceneImportBackend {
public:
    // Mode passed to the last factory call; -1 means that the factory has not been called in this
    // test.
    static int sMadeInMode;
    static int sDestroyed;

    bool Open(const char* path, int mode) override
    {
        EXPECT_EQ(mode, 1);
        // Null must be ruled out before the std::string below is built from the pointer, which
        // would be undefined behaviour.
        if (!path || !*path)
            return false;
        const std::string name(path);
        // The length test comes first because size() - 4 would wrap around for a shorter name and
        // make compare throw. For "model.abc" the comparison starts at 9 - 4 = 5. The disk is not
        // touched, so a path to no existing file opens too.
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".abc") != 0)
            return false;
        mPath = name;
        return true;
    }
    bool IsOpen() const override { return !mPath.empty(); }
    bool ImportScene(ZevScene& scene) override
    {
        if (mPath.empty())
            return false;
        // The whole path becomes the node's name, so a test can tell which archive was imported.
        scene.GetRootNode()->AddChild(ZevNode::Create(&scene, mPath.c_str()));
        return true;
    }
    ~FakeAlembicBackend() override { ++sDestroyed; }

private:
    // Doubles as the open flag: empty until Open accepts a path.
    std::string mPath;
};

int FakeAlembicBackend::sMadeInMode = -1;
int FakeAlembicBackend::sDestroyed = 0;

// A plain function, so that its address can be installed as the factory. The new object passes to
// the caller, which must delete it.
AbcSceneImportBackend* MakeFakeAlembicBackend(int mode)
{
    FakeAlembicBackend::sMadeInMode = mode;
    return new FakeAlembicBackend();
}

class AbcFileReaderTest : public ::testing::Test {
protected:
    // Start-up installs the Alembic import; these tests run without it or
    // with a fake, and put it back afterwards.
    void SetUp() override
    {
        manager = ZevManager::Create();
        ASSERT_NE(manager, nullptr);
        // Must be read before the next line clears it, or TearDown would put back null.
        installed = AbcGetSceneImportBackendFactory();
        AbcSetSceneImportBackendFactory(nullptr);
        // Statics outlive a test, so counts from an earlier one are dropped here.
        FakeAlembicBackend::sMadeInMode = -1;
        FakeAlembicBackend::sDestroyed = 0;
    }
    void TearDown() override
    {
        // The factory is shared by the whole process; a fake left installed would reach later
        // tests.
        AbcSetSceneImportBackendFactory(installed);
        manager->Destroy();
    }

    AbcSceneImportBackendFactory installed = nullptr;

    ZevManager* manager = nullptr;
    ZevStatus status;
};

TEST_F(AbcFileReaderTest, WithoutABackEndAnArchiveFailsWithCodeOne)
{
    ASSERT_EQ(AbcGetSceneImportBackendFactory(), nullptr);
    AbcFileReader reader(*manager, 5, status);
    EXPECT_FALSE(reader.FileOpen("model.abc"));
    EXPECT_EQ(status.GetCode(), 1);
    EXPECT_STREQ(status.GetErrorText(), "No Alembic back end is available to read model.abc");
    EXPECT_FALSE(reader.IsFileOpen());

    ZevScene* scene = ZevScene::Create(manager, "scene");
    // Cleared so that the code 0 below belongs to Read alone: with no open file it fails without
    // adding a message.
    status.Clear();
    EXPECT_FALSE(reader.Read(scene));
    EXPECT_EQ(status.GetCode(), 0);
}

TEST_F(AbcFileReaderTest, ImportsThroughTheInstalledBackEndIntoTheGivenStatus)
{
    // Has to precede the reader's creation, which is when the factory is called: the mode is
    // already recorded before any FileOpen.
    AbcSetSceneImportBackendFactory(&MakeFakeAlembicBackend);
    // Made by the built-in table's slot, as the importer would.
    ZevImporter* importer = ZevImporter::Create(manager, "");
    ASSERT_NE(importer, nullptr);
    ZevReaderCreation creation{*manager, *importer, 5, status, 0};
    std::unique_ptr<ZevFileReader> reader(ZevCreateReaderOfClass(eAbcFileReader, creation));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(FakeAlembicBackend::sMadeInMode, 1);
    EXPECT_EQ(&reader->GetStatus(), &status);

    int major = -1, minor = -1, revision = -1;
    reader->GetVersion(major, minor, revision);
    // Folds version 1.0.0 into 1 * 100 + 0 * 10 + 0 = 100. Outputs left untouched at -1 would give
    // -111.
    EXPECT_EQ(major * 100 + minor * 10 + revision, 100);
    EXPECT_TRUE(reader->GetReadOptions(true));

    EXPECT_FALSE(reader->FileOpen(""));
    EXPECT_FALSE(reader->FileOpen(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(reader->IsFileOpen());
    // The two refused opens above do not use the reader up; it still accepts a good path.
    ASSERT_TRUE(reader->FileOpen("archive.abc"));
    EXPECT_TRUE(reader->IsFileOpen());

    ZevScene* scene = ZevScene::Create(manager, "scene");
    EXPECT_TRUE(reader->Read(scene));
    ASSERT_EQ(scene->GetRootNode()->GetChildCount(), 1);
    EXPECT_STREQ(scene->GetRootNode()->GetChild(0)->GetName(), "archive.abc");
    EXPECT_EQ(status.GetCode(), 0);

    EXPECT_TRUE(reader->FileClose());
    // Checked while the reader is still alive, so it is FileClose and not the reader's destructor
    // that frees the back end.
    EXPECT_EQ(FakeAlembicBackend::sDestroyed, 1);
    EXPECT_FALSE(reader->IsFileOpen());
    // Closed for good: no new back end, no message about a missing one.
    EXPECT_FALSE(reader->FileOpen("archive.abc"));
    EXPECT_EQ(status.GetCode(), 0);
}

TEST_F(AbcFileReaderTest, ReadRefusesANullDocumentLoudlyAndANonSceneSilently)
{
    AbcSetSceneImportBackendFactory(&MakeFakeAlembicBackend);
    AbcFileReader reader(*manager, 5, status);
    ASSERT_TRUE(reader.FileOpen("archive.abc"));

    EXPECT_FALSE(reader.Read(nullptr));
    EXPECT_EQ(status.GetCode(), 1);
    EXPECT_STREQ(status.GetErrorText(), "Invalid document handle");

    status.Clear();
    ZevDocument* document = ZevDocument::Create(manager, "not a scene");
    // The archive is open, so only the kind of document can make this fail.
    EXPECT_FALSE(reader.Read(document));
    EXPECT_EQ(status.GetCode(), 0);
    EXPECT_STREQ(status.GetErrorText(), "");
}

TEST_F(AbcFileReaderTest, TheImporterReachesTheReaderByExtension)
{
    ZevImporter* importer = ZevImporter::Create(manager, "");
    ASSERT_NE(importer, nullptr);
    // No back end: the importer reports the reader's failure.
    EXPECT_FALSE(importer->Initialize("/data/model.abc"));
    EXPECT_EQ(importer->GetFileFormat(), 5);
    EXPECT_EQ(importer->GetStatus().GetCode(), 1);
    // The importer adds the file and why it cannot be read.
    EXPECT_STREQ(importer->GetStatus().GetErrorText(),
                 "No Alembic back end is available to read /data/model.abc: /data/model.abc: No such file or directory");

    // The same importer is used again after its failure, so the factory is looked up at each
    // Initialize and not once at the importer's creation.
    AbcSetSceneImportBackendFactory(&MakeFakeAlembicBackend);
    ASSERT_TRUE(importer->Initialize("/data/model.abc")) << importer->GetStatus().GetErrorText();
    ZevScene* scene = ZevScene::Create(manager, "scene");
    EXPECT_TRUE(importer->Import(scene)) << importer->GetStatus().GetErrorText();
    EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 1);

    // A document that is not a scene is refused, and the failure is said.
    ASSERT_TRUE(importer->Initialize("/data/model.abc"));
    EXPECT_FALSE(importer->Import(ZevDocument::Create(manager, "document")));
    // Read itself leaves the code at 0 for such a document, so this error has to come from the
    // importer.
    EXPECT_NE(importer->GetStatus().GetCode(), 0);
    EXPECT_STRNE(importer->GetStatus().GetErrorText(), "");
    importer->Destroy();
}

TEST_F(AbcFileReaderTest, StartUpInstallsTheImportThatBuildsTheArchiveIntoTheScene)
{
    ASSERT_NE(installed, nullptr);
    // SetUp cleared the factory, so the real one must be put back before the importer makes its
    // reader.
    AbcSetSceneImportBackendFactory(installed);
    ZevImporter* importer = ZevImporter::Create(manager, "");
    ASSERT_NE(importer, nullptr);
    const std::string path = std::string(TEST_SOURCE_DIR) + "/../archive/data/worked_example.abc";
    ASSERT_TRUE(importer->Initialize(path.c_str())) << importer->GetStatus().GetErrorText();
    ZevScene* scene = ZevScene::Create(manager, "scene");
    ASSERT_TRUE(importer->Import(scene)) << importer->GetStatus().GetErrorText();
    ZevNode* root = scene->GetRootNode();
    ASSERT_EQ(root->GetChildCount(), 1);
    EXPECT_STREQ(root->GetChild(0)->GetName(), "xf");
    ASSERT_EQ(root->GetChild(0)->GetChildCount(), 1);
    EXPECT_STREQ(root->GetChild(0)->GetChild(0)->GetName(), "tri");
    importer->Destroy();
}

TEST_F(AbcFileReaderTest, TheBackEndsReasonForAFailedOpenReachesTheStatus)
{
    AbcSetSceneImportBackendFactory(installed);
    ZevImporter* importer = ZevImporter::Create(manager, "");
    ASSERT_NE(importer, nullptr);
    const std::string path = std::string(TEST_SOURCE_DIR) + "/../archive/data/issue283.abc";
    EXPECT_FALSE(importer->Initialize(path.c_str()));
    EXPECT_EQ(importer->GetStatus().GetCode(), 1);
    // The exact match also shows that the back end's own words stand alone, without the generic
    // message or the added path of the missing-file case.
    EXPECT_STREQ(importer->GetStatus().GetErrorText(), "not an Alembic archive");
    importer->Destroy();
}

TEST_F(AbcFileReaderTest, EachReaderReportsIntoItsOwnStatus)
{
    ZevStatus other;
    AbcFileReader first(*manager, 5, status);
    AbcFileReader second(*manager, 5, other);
    EXPECT_FALSE(second.FileOpen("b.abc"));
    // Both readers are alive when the second fails, so a status shared between them would show up
    // here.
    EXPECT_EQ(status.GetCode(), 0);
    EXPECT_EQ(other.GetCode(), 1);
    EXPECT_EQ(&first.GetStatus(), &status);
}

} // namespace
