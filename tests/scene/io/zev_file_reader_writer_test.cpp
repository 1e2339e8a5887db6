/*
 * Checks the behaviour that readers and writers inherit from their base classes, using a recording
 * reader and a stub writer over a scratch folder. Opening a ZevFile ends in the reader's path
 * overload: a file on disk passes its own path, while a streamed one is first copied into the
 * temporary folder. The fixture points that folder at a scratch subfolder, so a test can list what
 * was left there. The remaining tests cover neutral defaults, values that are set once or kept,
 * and the node name and root searches.
 */
#include "io_format_stubs.h"

#include "scene/core/zev_path.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// A reader that keeps every base behaviour and records what it opened.
class BaseBehaviourReader : public ZevFileReader {
public:
    using ZevFileReader::ZevFileReader;
    using ZevFileReader::FileOpen;
    // Declaring this overload would hide the base's stream and ZevFile overloads, which the using
    // declaration above keeps callable. The ZevFile overload arrives here with a path.
    bool FileOpen(const char* fileName) override
    {
        openedName = fileName;
        // The bytes are taken during the open, so a test can compare them without depending on how
        // long the file at that path lasts.
        openedBytes = ScratchFolder::ReadFile(fileName);
        return true;
    }
    bool FileClose() override { return true; }
    // FileClose clears nothing, so once a non-empty name was opened this stays true for the
    // reader's life.
    bool IsFileOpen() override { return !openedName.empty(); }
    bool GetReadOptions(bool) override { return true; }
    bool Read(ZevDocument*) override { return true; }

    std::string openedName;
    std::string openedBytes;
};

class ReaderWriterBases : public StubFormatWorld {
protected:
    void SetUp() override
    {
        StubFormatWorld::SetUp();
        ASSERT_TRUE(ZevPathUtils::SetTemporaryFolder(scratch.Sub("tmp").c_str()));
        std::filesystem::create_directory(scratch.Sub("tmp"));
    }
    void TearDown() override
    {
        // The folder was set through a static call, so it is reset here rather than left pointing
        // at this test's scratch folder.
        ZevPathUtils::SetTemporaryFolder(nullptr);
        StubFormatWorld::TearDown();
    }

    // Gives bare file names in no particular order. The folder must exist, since
    // directory_iterator throws otherwise; SetUp creates it.
    std::vector<std::string> TemporaryFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(scratch.Sub("tmp")))
            names.push_back(entry.path().filename().string());
        return names;
    }

    ZevStatus status;
};

TEST_F(ReaderWriterBases, AReaderWithoutOverridesGivesNeutralAnswers)
{
    BaseBehaviourReader reader(*manager, 0, status);
    // Starting from 9 shows that the base really writes zeros instead of leaving its arguments
    // alone.
    int major = 9, minor = 9, revision = 9;
    reader.GetVersion(major, minor, revision);
    EXPECT_EQ(major + minor + revision, 0);
    int mode = 9;
    EXPECT_FALSE(reader.GetFrameRate(mode));
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(reader.GetSceneInfo(), nullptr);
    EXPECT_EQ(reader.GetTakeInfo(), nullptr);
    EXPECT_FALSE(reader.GetAxisInfo(nullptr, nullptr));
    EXPECT_FALSE(reader.SupportsStreams());
    // The casts pick the overload: a bare nullptr would fit both the path and the ZevFile
    // versions.
    EXPECT_FALSE(reader.FileOpen(static_cast<ZevStream*>(nullptr), nullptr));
    EXPECT_FALSE(reader.FileOpen(static_cast<ZevFile*>(nullptr)));
    EXPECT_TRUE(reader.IsBuiltIn());
    // The answer depends on the id given at construction: 0 counts as built in, 99 does not.
    EXPECT_FALSE(BaseBehaviourReader(*manager, 99, status).IsBuiltIn());
}

TEST_F(ReaderWriterBases, TheDefaultRenderResolutionIsSetOnce)
{
    BaseBehaviourReader reader(*manager, 0, status);
    ZevString camera("untouched"), mode;
    double width = -1.0, height = -1.0;
    // Before anything is set the getter fails and must leave its outputs as they were, hence the
    // marker values.
    EXPECT_FALSE(reader.GetDefaultRenderResolution(camera, mode, width, height));
    EXPECT_EQ(camera, ZevString("untouched"));
    EXPECT_DOUBLE_EQ(width, -1.0);
    reader.SetDefaultRenderResolution("Producer Perspective", "Custom", 1920, 1080);
    // The first call wins: this second one is ignored, and the values read below are still 1920 by
    // 1080.
    reader.SetDefaultRenderResolution("Other", "Fixed", 10, 10);
    EXPECT_TRUE(reader.GetDefaultRenderResolution(camera, mode, width, height));
    EXPECT_EQ(camera, ZevString("Producer Perspective"));
    EXPECT_EQ(mode, ZevString("Custom"));
    EXPECT_DOUBLE_EQ(width, 1920.0);
    EXPECT_DOUBLE_EQ(height, 1080.0);
}

TEST_F(ReaderWriterBases, AFileOnDiskIsOpenedByItsPath)
{
    const std::string path = StubFile("disk.zev", "on disk");
    BaseBehaviourReader reader(*manager, 0, status);
    auto* file = new ZevFile();
    ASSERT_TRUE(file->Open(path.c_str(), ZevFile::eRead));
    ASSERT_TRUE(reader.FileOpen(file));
    EXPECT_EQ(reader.openedName, path);
    // A file that already has a path needs no copy, so the temporary folder stays empty.
    EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(ReaderWriterBases, AStreamedFileIsReadThroughAPrivateCopyRemovedWithTheReader)
{
    // More than one copy block.
    std::string bytes(70000, 'z');
    // Distinct first and last bytes make a lost or misplaced end of the copy show up in the
    // comparison.
    bytes[0] = 'S';
    bytes.back() = 'E';
    StubMemoryStream stream(bytes);
    {
        // The inner scope destroys the reader before the last check, which expects its copy to be
        // gone by then.
        BaseBehaviourReader reader(*manager, 0, status);
        auto* file = new ZevFile();
        ASSERT_TRUE(file->Open(&stream, nullptr));
        ASSERT_TRUE(reader.FileOpen(file));
        EXPECT_EQ(reader.openedBytes, bytes);
        const std::vector<std::string> copies = TemporaryFiles();
        ASSERT_EQ(copies.size(), 1u);
        // rfind with position 0 can match only at the start, so this tests the prefix and leaves
        // the rest of the name free.
        EXPECT_EQ(copies[0].rfind("kzevreader", 0), 0u) << copies[0];
        struct stat info {};
        ASSERT_EQ(stat(reader.openedName.c_str(), &info), 0);
        // The mask drops the file type bits; 0600 lets only the owner read and write the copy.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(ReaderWriterBases, WritersCheckNodeNamesAndFindTheirRoot)
{
    ZevScene* scene = ZevScene::Create(manager, "names");
    ZevNode* spaced = ZevNode::Create(manager, "two words");
    ZevNode* tabbed = ZevNode::Create(manager, "tab\there");
    ZevNode* plain = ZevNode::Create(manager, "plain");
    scene->GetRootNode()->AddChild(spaced);
    scene->GetRootNode()->AddChild(plain);
    plain->AddChild(tabbed);

    StubWriter writer(*manager, 0, status);
    ZevString report;
    // False means that names were found. The report lists each on its own indented line, parents'
    // order kept: "two words" first, then the tabbed name from below "plain", so tabs count and
    // the search goes down the tree.
    EXPECT_FALSE(writer.CheckSpaceInNodeNames(scene->GetRootNode(), report));
    EXPECT_EQ(report, ZevString("\n    two words\n    tab\there"));
    // This root has two children, so there is no single chain to follow.
    EXPECT_EQ(writer.FindRootNode(*scene), nullptr);

    // A single-child chain: the first flagged node along it.
    ZevScene* chain = ZevScene::Create(manager, "chain");
    ZevNode* first = ZevNode::Create(manager, "first");
    ZevNode* second = ZevNode::Create(manager, "second");
    chain->GetRootNode()->AddChild(first);
    first->AddChild(second);
    EXPECT_EQ(writer.FindRootNode(*chain), nullptr);
    second->SetFlag0x8(true);
    // The flag decides, not the depth: "first" is passed over because it is not flagged.
    EXPECT_EQ(writer.FindRootNode(*chain), second);

    BaseBehaviourReader reader(*manager, 0, status);
    ZevString duplicates;
    // Here true means that no name occurs twice, and the report stays empty.
    EXPECT_TRUE(reader.CheckDuplicateNodeNames(chain->GetRootNode(), duplicates));
    EXPECT_TRUE(duplicates.IsEmpty());
    chain->Destroy();
    scene->Destroy();
}

TEST_F(ReaderWriterBases, AWriterKeepsItsExportVersion)
{
    StubWriter writer(*manager, 3, status);
    // The version is empty until set, then returned exactly as given; the rate and renaming mode
    // start at zero.
    EXPECT_TRUE(writer.GetFileExportVersion().IsEmpty());
    EXPECT_TRUE(writer.SetFileExportVersion(ZevString("ZEV200611")));
    EXPECT_EQ(writer.GetFileExportVersion(), ZevString("ZEV200611"));
    EXPECT_DOUBLE_EQ(writer.mResamplingRate, 0.0);
    EXPECT_EQ(writer.mRenamingMode, 0);
    EXPECT_TRUE(writer.IsBuiltIn());
}

} // namespace
