/*
 * Drives ZipContainerReader over small archives that the tests write themselves, some through
 * ZevImporter and some by building the reader directly. In the importer path, Initialize unpacks
 * the archive and picks the file to read, and Import then adds that file's node to the scene. A
 * stub registered under eZev7FileReader plays the inner reader, so an archive entry needs only a
 * magic text and a node name. The checks follow the status code and text, the node names and what
 * is left on disk.
 */
#include "scene/formats/zip/zip_container_reader.h"

#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_format_creators.h"
#include "scene/io/zev_io_plugin_registry.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include "tests/scene/core/scratch_folder.h"
#include "zip_test_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Eight characters, the trailing space included: "ZEVSTUB Cube" leaves "Cube" once they are cut
// off.
constexpr const char* kStubZevMagic = "ZEVSTUB ";

// Stands in for the ZEV 7 reader: opens files that start with the magic
// text and reads the rest as the name of one node; "bad" fails the read,
// "short" reads with a report.
class StubZevReader : public ZevFileReader {
public:
    using ZevFileReader::FileOpen;
    using ZevFileReader::ZevFileReader;
    void GetVersion(int& major, int& minor, int& revision) override
    {
        major = 7;
        minor = 5;
        revision = 0;
    }
    bool FileOpen(const char* fileName) override
    {
        // A null name becomes an empty one before it reaches ReadFile.
        const std::string bytes = ScratchFolder::ReadFile(fileName ? fileName : "");
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. A file such as fake.zev holding "not a scene" is turned down here, before
        // mContent or mOpen change.
        if (bytes.rfind(kStubZevMagic, 0) != 0)
            return false;
        mContent = bytes.substr(std::strlen(kStubZevMagic));
        mOpen = true;
        return true;
    }
    bool FileClose() override
    {
        mOpen = false;
        return true;
    }
    bool IsFileOpen() override { return mOpen; }
    bool GetReadOptions(bool) override { return true; }
    bool Read(ZevDocument* document) override
    {
        // The cast is unchecked: the document must be a ZevScene and not null.
        auto* scene = static_cast<ZevScene*>(document);
        // The code and text go into the status before the return, and no node is added, so the
        // scene stays as it was.
        if (mContent == "bad") {
            GetStatus().SetCode(ZevStatus::kInvalidFile, "File is corrupted stub");
            return false;
        }
        scene->GetRootNode()->AddChild(ZevNode::Create(scene, mContent.c_str()));
        // A file cut short reads with a report, as the motion readers give.
        if (mContent == "short")
            GetStatus().SetCode(ZevStatus::kSuccess, "3 frames announced, 2 read");
        return true;
    }

private:
    // The text after the magic, set by FileOpen and used by Read as the node's name.
    std::string mContent;
    bool mOpen = false;
};

// Has the signature that ZevSetReaderCreator takes. The creation's status is handed to the stub,
// so what the stub reports in Read lands where the creator's caller looks. Nothing here keeps or
// deletes the new reader.
ZevFileReader* CreateStubZevReader(const ZevReaderCreation& creation)
{
    return new StubZevReader(creation.manager, creation.id, creation.status);
}

std::string StubZev(const std::string& nodeName)
{
    return kStubZevMagic + nodeName;
}

// Names of the root's direct children in child order; empty when nothing was imported.
std::vector<std::string> RootChildNames(ZevScene& scene)
{
    std::vector<std::string> names;
    for (int i = 0; i < scene.GetRootNode()->GetChildCount(); ++i)
        names.push_back(scene.GetRootNode()->GetChild(i)->GetName());
    return names;
}

// Gives each test its own manager, scene, importer and extraction folder. The reader creator is
// shared by the whole program, so it is swapped for one test at a time and put back afterwards.
class ZipContainerReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old creator must be fetched before the next line replaces it, or TearDown would have
        // nothing to restore.
        mPreviousZev7 = ZevGetReaderCreator(eZev7FileReader);
        ZevSetReaderCreator(eZev7FileReader, &CreateStubZevReader);
        manager = ZevManager::Create();
        ASSERT_NE(manager, nullptr);
        scene = ZevScene::Create(manager, "scene");
        importer = ZevImporter::Create(manager, "");
        extractInto = scratch.Path() / "extract";
        std::filesystem::create_directory(extractInto);
        importer->SetEmbeddingExtractionFolder(extractInto.c_str());
        // Kept so that TearDown can tell whether a test left the process in another working
        // folder.
        workingBefore = std::filesystem::current_path();
    }
    void TearDown() override
    {
        EXPECT_EQ(std::filesystem::current_path(), workingBefore);
        // The importer goes before the manager it was created with.
        importer->Destroy();
        manager->Destroy();
        ZevSetReaderCreator(eZev7FileReader, mPreviousZev7);
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value: a failed write
    // is recorded and the path still comes back. Writing to a name used before replaces the old
    // archive.
    std::string Archive(const std::string& name, const std::vector<ZipTestEntry>& entries)
    {
        const std::string path = scratch.Sub(name);
        EXPECT_TRUE(WriteZipTestArchive(path, entries));
        return path;
    }
    // Null when the importer's reader is of another type, so the result needs a check before use.
    ZipContainerReader* OpenReader() { return dynamic_cast<ZipContainerReader*>(importer->GetReader()); }

    ScratchFolder scratch;
    std::filesystem::path extractInto;
    std::filesystem::path workingBefore;
    ZevManager* manager = nullptr;
    ZevScene* scene = nullptr;
    ZevImporter* importer = nullptr;

private:
    ZevReaderCreator mPreviousZev7 = nullptr;
};

TEST_F(ZipContainerReaderTest, SelectsTheFirstReadableFileMakingItsFolderAndImportsIt)
{
    // The order matters: readme.txt comes first but no reader opens it, so sub/model.zev is the
    // first candidate that works, and second.zev would open too but comes later.
    const std::string archive = Archive(
        "scene.zip", {{"readme.txt", "read me"}, {"sub/model.zev", StubZev("Cube")}, {"second.zev", StubZev("No")}});
    ASSERT_TRUE(importer->Initialize(archive.c_str())) << importer->GetStatus().GetErrorText();
    EXPECT_EQ(importer->GetFileFormat(), 14);
    ZipContainerReader* reader = OpenReader();
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(reader->GetExtraction(), nullptr);

    // Unpacked into a private folder inside the importer's extraction folder.
    const std::filesystem::path folder(reader->GetExtraction()->mFolder.Buffer());
    EXPECT_EQ(folder.parent_path(), extractInto);
    EXPECT_EQ(std::string(reader->GetSelectedFile()), (folder / "sub" / "model.zev").string());
    // The whole archive is unpacked, not just the selected file. The list is sorted and shows the
    // folder "sub" as an item of its own.
    EXPECT_EQ(ZipTestTreeBelow(folder), (std::vector<std::string>{"readme.txt", "second.zev", "sub", "sub/model.zev"}));

    EXPECT_TRUE(importer->Import(scene)) << importer->GetStatus().GetErrorText();
    EXPECT_EQ(RootChildNames(*scene), std::vector<std::string>{"Cube"});
    // Code 0 together with a text means success with a report, so the code and not the text tells
    // whether the import worked.
    EXPECT_EQ(importer->GetStatus().GetCode(), 0);
    // The scene read and the other one left out are said; the text file is no scene.
    EXPECT_STREQ(importer->GetStatus().GetErrorText(),
                 "read sub/model.zev; left out second.zev (an archive gives one scene: the first file a reader opens)");
}

TEST_F(ZipContainerReaderTest, TheInnerReadersReportIsPassedOn)
{
    // The stub adds a node for "short", returns true and leaves a success text. The expected text
    // has the archive's own report first, then "; " and the inner text headed by the entry name.
    const std::string archive = Archive("short.zip", {{"cut.zev", StubZev("short")}, {"other.zev", StubZev("No")}});
    ASSERT_TRUE(importer->Initialize(archive.c_str())) << importer->GetStatus().GetErrorText();
    EXPECT_TRUE(importer->Import(scene)) << importer->GetStatus().GetErrorText();
    EXPECT_EQ(importer->GetStatus().GetCode(), 0);
    EXPECT_STREQ(importer->GetStatus().GetErrorText(),
                 "read cut.zev; left out other.zev (an archive gives one scene: the first file a reader opens); "
                 "cut.zev: 3 frames announced, 2 read");
}

TEST_F(ZipContainerReaderTest, AnArchiveOfOneSceneReadsWithoutAWord)
{
    // The text file is not counted as left out, so with one readable scene there is nothing to
    // report.
    const std::string archive = Archive("one.zip", {{"readme.txt", "read me"}, {"model.zev", StubZev("Cube")}});
    ASSERT_TRUE(importer->Initialize(archive.c_str())) << importer->GetStatus().GetErrorText();
    EXPECT_TRUE(importer->Import(scene)) << importer->GetStatus().GetErrorText();
    EXPECT_EQ(importer->GetStatus().GetCode(), 0);
    EXPECT_STREQ(importer->GetStatus().GetErrorText(), "");
}

TEST_F(ZipContainerReaderTest, AnArchiveWithNothingReadableFailsAndLeavesNothingUnpacked)
{
    // Three ways to be unreadable: plain text, binary bytes, and a .zev name whose content lacks
    // the stub's magic.
    const std::string archive =
        Archive("plain.zip", {{"readme.txt", "read me"}, {"data.bin", "\x01\x02"}, {"fake.zev", "not a scene"}});
    EXPECT_FALSE(importer->Initialize(archive.c_str()));
    EXPECT_EQ(importer->GetStatus().GetCode(), 1);
    EXPECT_EQ(std::string(importer->GetStatus().GetErrorText()), "No readable file in zip archive " + archive);
    EXPECT_TRUE(ZipTestTreeBelow(extractInto).empty());

    // The same through a reader of its own: closed, nothing selected.
    ZevStatus status;
    // This reader writes to the local status instead of the importer's, so the result can be
    // checked on its own.
    ZipContainerReader reader(*manager, 14, status, extractInto.c_str());
    EXPECT_FALSE(reader.FileOpen(archive.c_str()));
    EXPECT_FALSE(reader.IsFileOpen());
    // With nothing selected the name is an empty string, not null.
    EXPECT_STREQ(reader.GetSelectedFile(), "");
    EXPECT_EQ(status.GetCode(), 1);
}

TEST_F(ZipContainerReaderTest, UnsafeEntriesNeverLandOutsideAndFailTheOpen)
{
    for (const std::string& name : {std::string("../x.zev"), std::string("/tmp/zev_zip_reader_absolute.zev")}) {
        SCOPED_TRACE(name);
        // The good entry comes first and could be read alone, yet one bad name fails the whole
        // open.
        const std::string archive = Archive("unsafe.zip", {{"good.zev", StubZev("Fine")}, {name, StubZev("Out")}});
        EXPECT_FALSE(importer->Initialize(archive.c_str()));
        EXPECT_EQ(importer->GetStatus().GetCode(), 1);
        EXPECT_NE(std::string(importer->GetStatus().GetErrorText()).find(name), std::string::npos);
        // Empty means the private folder is gone, good.zev with it, and also that "../x.zev" did
        // not land one level above that folder. The next line covers a climb out of the extraction
        // folder itself.
        EXPECT_TRUE(ZipTestTreeBelow(extractInto).empty());
        EXPECT_FALSE(std::filesystem::exists(scratch.Path() / "x.zev"));
        // This path lies outside the scratch folder, so a file already there for another reason
        // would fail the check too.
        EXPECT_FALSE(std::filesystem::exists("/tmp/zev_zip_reader_absolute.zev"));
        std::filesystem::remove(archive);
    }
}

TEST_F(ZipContainerReaderTest, DamagedArchiveFailsWithAMessage)
{
    const std::string archive = scratch.Sub("damaged.zip");
    // Starts with the signature of a zip local header, but no central directory follows. The space
    // after \x04 also ends the hex escape.
    ScratchFolder::WriteFile(archive, "PK\x03\x04 this is no archive");
    EXPECT_FALSE(importer->Initialize(archive.c_str()));
    EXPECT_EQ(importer->GetStatus().GetCode(), 1);
    EXPECT_EQ(std::string(importer->GetStatus().GetErrorText()), "Cannot open zip archive " + archive);
}

TEST_F(ZipContainerReaderTest, AFailingInnerReadIsReportedNotSilent)
{
    const std::string archive = Archive("bad.zip", {{"model.zev", StubZev("bad")}});
    // The open works because the magic is right; the failure comes only when the content is read.
    ASSERT_TRUE(importer->Initialize(archive.c_str()));
    EXPECT_FALSE(importer->Import(scene));
    // The inner reader's code and text arrive unchanged, with no entry name put in front.
    EXPECT_EQ(importer->GetStatus().GetCode(), ZevStatus::kInvalidFile);
    EXPECT_STREQ(importer->GetStatus().GetErrorText(), "File is corrupted stub");
}

TEST_F(ZipContainerReaderTest, ArchivesInsideArchivesAreFollowedToAFixedDepth)
{
    // Each level wraps the one before in a new archive.
    std::string inner = scratch.Sub("level0.zev");
    ScratchFolder::WriteFile(inner, StubZev("Deep"));
    std::vector<std::string> levels;
    // Makes one archive more than the limit. level1.zip holds level0.zev, level2.zip holds
    // level1.zip, and so on.
    for (int level = 1; level <= ZipContainerReader::kMaxNesting + 1; ++level) {
        const std::string name = "level" + std::to_string(level) + ".zip";
        // The bytes and the file name must be taken before inner is pointed at the new archive.
        const std::string bytes = ScratchFolder::ReadFile(inner);
        const std::string innerName = std::filesystem::path(inner).filename().string();
        inner = Archive(name, {{innerName, bytes}});
        levels.push_back(inner);
    }
    // Index n holds level n + 1, so with a limit of 3 index 2 would be level3.zip, the last that
    // may open, and levels.back() would be level4.zip.
    const std::string deepest = levels[ZipContainerReader::kMaxNesting - 1];
    ASSERT_TRUE(importer->Initialize(deepest.c_str())) << importer->GetStatus().GetErrorText();
    EXPECT_TRUE(importer->Import(scene)) << importer->GetStatus().GetErrorText();
    EXPECT_EQ(RootChildNames(*scene), std::vector<std::string>{"Deep"});

    // One level too many already fails Initialize, so nested archives are followed while opening
    // and not first during Import.
    EXPECT_FALSE(importer->Initialize(levels.back().c_str()));
    EXPECT_EQ(importer->GetStatus().GetCode(), 1);
}

TEST_F(ZipContainerReaderTest, ReadNeedsADocumentAndAnOpenArchive)
{
    ZevStatus status;
    ZipContainerReader reader(*manager, 14, status, "");
    EXPECT_TRUE(reader.GetReadOptions(true));
    // The reader is not open either, so this text shows that the document is checked before the
    // open state.
    EXPECT_FALSE(reader.Read(nullptr));
    EXPECT_STREQ(status.GetErrorText(), "Invalid document handle");
    EXPECT_FALSE(reader.Read(scene));
    EXPECT_STREQ(status.GetErrorText(), "Cannot access file content");
    // The cast picks the overload that takes a file name.
    EXPECT_FALSE(reader.FileOpen(static_cast<const char*>(nullptr)));
    EXPECT_EQ(status.GetCode(), 1);
}

TEST_F(ZipContainerReaderTest, WithoutAnExtractionFolderUnpacksIntoTheTemporaryFolder)
{
    const std::string archive = Archive("scene.zip", {{"model.zev", StubZev("Temp")}});
    ZevStatus status;
    // The folder given to the constructor serves the first open only, as the second open below
    // shows.
    ZipContainerReader reader(*manager, 14, status, extractInto.c_str());
    ASSERT_TRUE(reader.FileOpen(archive.c_str())) << status.GetErrorText();
    EXPECT_EQ(std::filesystem::path(reader.GetExtraction()->mFolder.Buffer()).parent_path(), extractInto);
    EXPECT_TRUE(reader.FileClose());
    EXPECT_FALSE(reader.IsFileOpen());

    // Close forgets the folder: the next open goes to the temporary folder.
    ASSERT_TRUE(reader.FileOpen(archive.c_str())) << status.GetErrorText();
    const std::filesystem::path folder(reader.GetExtraction()->mFolder.Buffer());
    EXPECT_EQ(folder.parent_path(), std::filesystem::temp_directory_path());
    EXPECT_TRUE(reader.Read(scene));
    EXPECT_EQ(RootChildNames(*scene), std::vector<std::string>{"Temp"});
    // The test removes this folder itself because it lies outside the scratch folder.
    std::filesystem::remove_all(folder);
}

} // namespace
