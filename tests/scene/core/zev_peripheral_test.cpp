/*
 * Exercises the unloading of object content to a temporary file and its loading back, down to the
 * bytes in that file. The fixture points the temporary folder at a scratch folder, so its tests
 * can list the files a peripheral leaves there. TextObject plays the object: an unload reaches its
 * WriteContent, a load its ReadContent, and the test calls Drop in between, so that loaded text
 * can only have come from the file. The last two tests run without the fixture, on the null
 * peripheral and on the global pair created through counted allocation hooks.
 */
#include "scene/core/zev_path.h"
#include "scene/core/zev_peripheral.h"
#include "scene/core/zev_temp_file_peripheral.h"

#include "tests/scene/core/counting_hooks.h"
#include "tests/scene/core/scratch_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// An object whose content is a length-prefixed text.
class TextObject : public ZevOffloadable {
public:
    explicit TextObject(std::string text) : mText(std::move(text)) {}

    bool IsContentLoaded() const override { return mLoaded; }
    bool WriteContent(ZevStream* stream) override
    {
        // Fails before the first byte, so a refused unload here leaves no partial text of this
        // object behind.
        if (mFailWrite)
            return false;
        // Leaves a hole before the content, so that later blocks lie far out.
        if (mGapBefore > 0 && !stream->Seek(mGapBefore, 1))
            return false;
        // The length goes out as four raw bytes ahead of the text. The block sizes computed in the
        // first test rely on this prefix.
        const uint32_t length = static_cast<uint32_t>(mText.size());
        return stream->Write(&length, sizeof(length)) == sizeof(length) &&
               stream->Write(mText.data(), length) == length;
    }
    bool ReadContent(ZevStream* stream) override
    {
        // Counted before anything can fail, so a count of 0 proves that the peripheral never
        // called in, not merely that a read went wrong.
        ++mReads;
        // Skips the same gap that WriteContent left, so mGapBefore must not change between an
        // unload and its load.
        if (mGapBefore > 0 && !stream->Seek(mGapBefore, 1))
            return false;
        uint32_t length = 0;
        if (stream->Read(&length, sizeof(length)) != sizeof(length))
            return false;
        std::string text(length, '\0');
        if (stream->Read(text.data(), length) != length)
            return false;
        // Text and flag change only after the whole text was read; a short read leaves both as
        // they were.
        mText = text;
        mLoaded = true;
        return true;
    }

    // What an owner does after a successful unload.
    void Drop()
    {
        mText.clear();
        mLoaded = false;
    }

    std::string mText;
    bool mLoaded = true;
    bool mFailWrite = false;
    int64_t mGapBefore = 0;
    int mReads = 0;
};

// Points the temporary folder at a scratch folder for one test.
class PeripheralTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without its
    // scratch folder.
    void SetUp() override
    {
        ASSERT_FALSE(mScratch.Path().empty());
        ASSERT_TRUE(ZevPathUtils::SetTemporaryFolder(mScratch.Path().c_str()));
    }
    // Runs while mScratch still exists, since members are destroyed only after TearDown.
    void TearDown() override { ZevPathUtils::SetTemporaryFolder(nullptr); }

    // Directory iteration has no fixed order, so the tests use only the count or a single entry.
    std::vector<std::string> FilesInScratch() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(mScratch.Path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    ScratchFolder mScratch;
};

// The second unload appends a new block and retags the first one as stale instead of overwriting
// it, and a load has to follow the newer block.
TEST_F(PeripheralTest, UnloadTwiceThenLoadReadsTheLatestBlock)
{
    ZevTempFilePeripheral peripheral;
    TextObject object("first content");

    ASSERT_TRUE(peripheral.UnloadContentOf(&object));
    object.Drop();
    // Stands for new content in the dropped object. The flag must be set as well, because an
    // object that is not loaded is refused.
    object.mText = "second";
    object.mLoaded = true;
    ASSERT_TRUE(peripheral.UnloadContentOf(&object));
    object.Drop();

    ASSERT_TRUE(peripheral.LoadContentOf(&object));
    EXPECT_EQ(object.mText, "second");
    // Loading leaves the block current: it loads again.
    object.Drop();
    ASSERT_TRUE(peripheral.LoadContentOf(&object));
    EXPECT_EQ(object.mText, "second");

    // One file, named with the prefix, private to the user.
    const std::vector<std::string> files = FilesInScratch();
    ASSERT_EQ(files.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(files[0].rfind("tolp", 0), 0u);
    const std::string path = peripheral.GetStream().GetPath();
    EXPECT_EQ(fs::path(path).filename().string(), files[0]);
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // The mask drops the file type bits; what remains is read and write for the owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // Blocks: tag, 4-byte length, text.
    const std::string bytes = ScratchFolder::ReadFile(path);
    // With 13 characters the first block takes 1 + 4 + 13 = 18 bytes. The second has its tag at 18
    // and its text at 23, and ends the file at 18 + 1 + 4 + 6 = 29.
    const size_t firstBlock = 1 + 4 + std::string("first content").size();
    ASSERT_EQ(bytes.size(), firstBlock + 1 + 4 + std::string("second").size());
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), ZevTempFilePeripheral::kStaleTag);
    EXPECT_EQ(static_cast<unsigned char>(bytes[firstBlock]), ZevTempFilePeripheral::kCurrentTag);
    EXPECT_EQ(bytes.substr(firstBlock + 5), "second");
}

TEST_F(PeripheralTest, ObjectsKeepTheirOwnBlocks)
{
    ZevTempFilePeripheral peripheral;
    TextObject a("alpha");
    TextObject b("beta");
    TextObject never("never unloaded");
    ASSERT_TRUE(peripheral.UnloadContentOf(&a));
    ASSERT_TRUE(peripheral.UnloadContentOf(&b));
    a.Drop();
    b.Drop();
    // Loaded in the opposite order to the unloads, so reading the file from front to back would
    // not pass.
    ASSERT_TRUE(peripheral.LoadContentOf(&b));
    ASSERT_TRUE(peripheral.LoadContentOf(&a));
    EXPECT_EQ(a.mText, "alpha");
    EXPECT_EQ(b.mText, "beta");
    // An object without a block is refused before its ReadContent is called.
    EXPECT_FALSE(peripheral.LoadContentOf(&never));
    EXPECT_EQ(never.mReads, 0);
    EXPECT_FALSE(peripheral.LoadContentOf(nullptr));
    EXPECT_FALSE(peripheral.UnloadContentOf(nullptr));
}

TEST_F(PeripheralTest, ResetForgetsEverythingAndDeletesTheFile)
{
    ZevTempFilePeripheral peripheral;
    TextObject object("content");
    ASSERT_TRUE(peripheral.UnloadContentOf(&object));
    const std::string oldPath = peripheral.GetStream().GetPath();
    ASSERT_TRUE(fs::exists(oldPath));

    EXPECT_TRUE(peripheral.Reset());
    EXPECT_FALSE(fs::exists(oldPath));
    EXPECT_FALSE(peripheral.LoadContentOf(&object));
    EXPECT_EQ(object.mReads, 0);
    // The new file exists although nothing was unloaded since the Reset.
    const std::string newPath = peripheral.GetStream().GetPath();
    EXPECT_NE(newPath, oldPath);
    EXPECT_TRUE(fs::exists(newPath));
}

TEST_F(PeripheralTest, DestructionDeletesTheFile)
{
    // Declared outside the inner scope, because the path is checked after the peripheral is gone.
    std::string path;
    {
        ZevTempFilePeripheral peripheral;
        TextObject object("content");
        ASSERT_TRUE(peripheral.UnloadContentOf(&object));
        path = peripheral.GetStream().GetPath();
        ASSERT_TRUE(fs::exists(path));
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(FilesInScratch().empty());
}

TEST_F(PeripheralTest, NothingIsWrittenForContentThatIsNotLoadedOrFailsToWrite)
{
    ZevTempFilePeripheral peripheral;
    TextObject unloaded("x");
    unloaded.mLoaded = false;
    EXPECT_FALSE(peripheral.UnloadContentOf(&unloaded));
    // Neither constructing the peripheral nor a refused unload creates a file.
    EXPECT_TRUE(FilesInScratch().empty());

    TextObject failing("y");
    failing.mFailWrite = true;
    EXPECT_FALSE(peripheral.UnloadContentOf(&failing));
    // The failed write must not count as a block, so the load is refused without a read.
    EXPECT_FALSE(peripheral.LoadContentOf(&failing));
    EXPECT_EQ(failing.mReads, 0);
}

TEST_F(PeripheralTest, AFailureToMarkTheOldBlockStaleIsReported)
{
    ZevTempFilePeripheral peripheral;
    TextObject object("first");
    ASSERT_TRUE(peripheral.UnloadContentOf(&object));
    // The old block vanishes under the peripheral: its tag cannot be read.
    fs::resize_file(peripheral.GetStream().GetPath(), 0);
    object.mText = "second";
    EXPECT_FALSE(peripheral.UnloadContentOf(&object));
    // A size still at 0 shows that the new content was not appended once the old block could not
    // be marked.
    EXPECT_EQ(fs::file_size(peripheral.GetStream().GetPath()), 0u);
}

TEST_F(PeripheralTest, BlocksBeyondFourGibibytesLoadBack)
{
    // The spacer pushes the next block past 5 GiB. An offset cut to 32 bits would wrap from 5 GiB
    // to 1 GiB and the load would read from the hole.
    ZevTempFilePeripheral peripheral;
    TextObject spacer("spacer");
    // A sparse hole, so nothing of that size is written to disk.
    spacer.mGapBefore = int64_t(5) << 30;
    TextObject far("far away");
    if (!peripheral.UnloadContentOf(&spacer))
        GTEST_SKIP() << "the temporary folder takes no file of this size";
    ASSERT_TRUE(peripheral.UnloadContentOf(&far));
    ASSERT_GT(fs::file_size(peripheral.GetStream().GetPath()), uint64_t(5) << 30);
    far.Drop();
    ASSERT_TRUE(peripheral.LoadContentOf(&far));
    EXPECT_EQ(far.mText, "far away");
}

TEST(NullPeripheralTest, NeverTakesContentItCannotGiveBack)
{
    ZevNullPeripheral peripheral;
    // The object is loaded and able to write, so the refusals below come from the peripheral and
    // not from the object's state.
    TextObject object("kept");
    EXPECT_FALSE(peripheral.CanUnloadContentOf(&object));
    EXPECT_FALSE(peripheral.UnloadContentOf(&object));
    EXPECT_FALSE(peripheral.CanLoadContentOf(&object));
    EXPECT_FALSE(peripheral.LoadContentOf(&object));
    EXPECT_TRUE(peripheral.Reset());
}

TEST(GlobalPeripheralsTest, CreatedOnceThroughTheHooksAndDestroyed)
{
    // Declared before the peripherals are created and alive until they are destroyed, so both
    // their allocation and their release are counted.
    CountingHooks hooks;
    ZevCreateGlobalPeripherals();
    ZevPeripheral* tempFile = ZevGetGlobalTempFilePeripheral();
    ZevPeripheral* null = ZevGetGlobalNullPeripheral();
    ASSERT_NE(tempFile, nullptr);
    ASSERT_NE(null, nullptr);
    EXPECT_EQ(hooks.SizeOf(tempFile), sizeof(ZevTempFilePeripheral));
    // A second call keeps the existing pair: the pointers handed out before stay valid.
    ZevCreateGlobalPeripherals();
    EXPECT_EQ(ZevGetGlobalTempFilePeripheral(), tempFile);
    EXPECT_EQ(ZevGetGlobalNullPeripheral(), null);

    ZevDestroyGlobalPeripherals();
    EXPECT_EQ(ZevGetGlobalTempFilePeripheral(), nullptr);
    EXPECT_EQ(ZevGetGlobalNullPeripheral(), nullptr);
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
}

} // namespace
