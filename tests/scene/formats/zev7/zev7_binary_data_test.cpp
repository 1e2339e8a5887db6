// Embedded files travel through a file sink on reading and a file chunk
// source on writing: the bytes must arrive whole, in order, through one
// bounded buffer.

#include "scene/formats/zev7/zev7_binary_data.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Checks both ends of a file transfer against real files in a scratch folder. A sink is given a
// folder and a name inside it, is opened by Begin with the size to come, takes the bytes through
// Write and puts the file in place on Close. A source hands out pieces of an open file until
// NextChunk returns false. Expected contents come from Pattern, so pieces that are lost, doubled
// or swapped show up when the bytes are compared.
class Zev7FileTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mFolder = scratch.Path();
    }

    // The i / 7 term keeps the bytes from repeating every 256: byte 0 is 0, while byte 256 is 0 +
    // 36 = 36. The pattern repeats only after 896 bytes, so blocks swapped at a power of two do
    // not look alike.
    static std::vector<char> Pattern(size_t size)
    {
        std::vector<char> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
        return bytes;
    }

    test_support::ScratchFolder scratch;

    std::filesystem::path mFolder;
};

TEST_F(Zev7FileTransferTest, TheFileSinkMakesTheFoldersAndWritesEveryPiece)
{
    const std::filesystem::path target = mFolder / "model.fbm" / "textures" / "wood.png";
    const std::vector<char> bytes = Pattern(1000);
    Zev7FileSink sink(mFolder.string().c_str(), "model.fbm/textures/wood.png");
    ASSERT_TRUE(sink.Begin(static_cast<int>(bytes.size())));
    // The two pieces add up to the 1000 bytes announced to Begin.
    EXPECT_TRUE(sink.Write(bytes.data(), 600));
    EXPECT_TRUE(sink.Write(bytes.data() + 600, 400));
    // A negative length is refused without spoiling the transfer, as the Close after it still
    // succeeds.
    EXPECT_FALSE(sink.Write(bytes.data(), -1));
    ASSERT_TRUE(sink.Close());

    std::ifstream in(target, std::ios::binary);
    const std::vector<char> back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, bytes);
}

TEST_F(Zev7FileTransferTest, TheFileSinkRefusesAPathItCannotCreate)
{
    // A plain file stands where the sink would need a folder, so Begin fails, and a Write after
    // the failed Begin is refused too.
    const std::filesystem::path blocker = mFolder / "plain_file";
    std::ofstream(blocker) << "x";
    Zev7FileSink sink(mFolder.string().c_str(), "plain_file/inside.png");
    EXPECT_FALSE(sink.Begin(4));
    EXPECT_FALSE(sink.Write("abcd", 4));
}

// A sink dropped or failed leaves the target as it was and removes only
// its own file and the folders it made.
TEST_F(Zev7FileTransferTest, TheFileSinkReplacesOnlyWhenTheDataIsWhole)
{
    std::ofstream(mFolder / "wood.png", std::ios::binary) << "precious";
    {
        Zev7FileSink sink(mFolder.string().c_str(), "wood.png");
        ASSERT_TRUE(sink.Begin(4));
        EXPECT_TRUE(sink.Write("ab", 2));
        // Two of four bytes have arrived. After Discard the sink takes no more, and the old
        // wood.png has to be untouched.
        sink.Discard();
        EXPECT_FALSE(sink.Write("cd", 2));
    }
    {
        // This sink is neither closed nor discarded, so its destructor has to clean up at the end
        // of the block.
        Zev7FileSink unfinished(mFolder.string().c_str(), "new/deeper/fresh.png");
        ASSERT_TRUE(unfinished.Begin(4));
        EXPECT_TRUE(unfinished.Write("ab", 2));
    }
    std::vector<std::string> left;
    // The listing is recursive and names folders as well, so an empty "new" or "new/deeper" left
    // behind would fail the test.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(mFolder))
        left.push_back(std::filesystem::relative(entry.path(), mFolder).string());
    EXPECT_EQ(left, std::vector<std::string>{"wood.png"});
    std::ifstream in(mFolder / "wood.png", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "precious");

    Zev7FileSink replacing(mFolder.string().c_str(), "wood.png");
    ASSERT_TRUE(replacing.Begin(3));
    EXPECT_TRUE(replacing.Write("new", 3));
    EXPECT_TRUE(replacing.Close());
    std::ifstream replaced(mFolder / "wood.png", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(replaced)), std::istreambuf_iterator<char>()), "new");
}

TEST_F(Zev7FileTransferTest, OnlyNamesInsideTheFolderAreTaken)
{
    // Both kinds of slash separate folders, and a doubled one does no harm.
    for (const char* name : {"wood.png", "a/b/wood.png", "a\\b\\wood.png", "a//wood.png"})
        EXPECT_TRUE(Zev7FileSink::IsNameInsideFolder(name)) << name;
    // A ".." is refused even where the path would stay inside, as in "a/..". Drive letters and
    // leading slashes of either kind are refused too.
    for (const char* name : {"", "/", "../x", "a/../../x", "a/..", "./x", "/etc/x", "\\\\server\\x", "C:x", "c:/x"})
        EXPECT_FALSE(Zev7FileSink::IsNameInsideFolder(name)) << name;
    std::filesystem::create_directories(mFolder / "elsewhere");
    std::filesystem::create_directories(mFolder / "media");
    // The name "link/x.png" has nothing wrong in its text, so Begin must notice on disk that the
    // link leads out of the folder.
    std::filesystem::create_directory_symlink(mFolder / "elsewhere", mFolder / "media" / "link");
    Zev7FileSink sink((mFolder / "media").string().c_str(), "link/x.png");
    EXPECT_FALSE(sink.Begin(1));
    EXPECT_TRUE(std::filesystem::is_empty(mFolder / "elsewhere"));
}

// Sizes around the buffer's edge and requests that do and do not divide it.
TEST_F(Zev7FileTransferTest, TheChunkSourceHandsOutTheWholeFileInOrder)
{
    struct Case {
        size_t size;
        int request;
    };
    const int buffer = ZevFileChunkSource::kBufferSize;
    // An empty file must give no piece at all, and one byte past the buffer leaves a short last
    // piece. A request of twice the buffer is cut down to the buffer's size.
    const Case cases[] = {
        {0, 4096}, {1, 4096}, {4096, 4096}, {static_cast<size_t>(buffer) + 1, 4096},
        {static_cast<size_t>(buffer) * 2 + 17, 3000}, {static_cast<size_t>(buffer) * 3, buffer * 2}, {70000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + ", request " + std::to_string(c.request));
        const std::filesystem::path path = mFolder / "source.bin";
        const std::vector<char> bytes = Pattern(c.size);
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

        ZevFile file;
        ASSERT_TRUE(file.Open(path.string().c_str(), ZevFile::eRead, true));
        ZevFileChunkSource source(file, static_cast<int>(bytes.size()));
        EXPECT_EQ(source.GetSize(), static_cast<int>(bytes.size()));

        // Twice: a null piece starts again at the beginning.
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<char> back;
            const void* piece = nullptr;
            int length = 0;
            // The piece from the last call is passed back in, which tells the source to go on.
            // Setting it to null inside the loop would start the file over each time.
            while (source.NextChunk(piece, length, c.request)) {
                ASSERT_GT(length, 0);
                ASSERT_LE(length, c.request);
                ASSERT_LE(length, buffer);
                // Copied out before the next call, because the pieces share one buffer.
                back.insert(back.end(), static_cast<const char*>(piece), static_cast<const char*>(piece) + length);
            }
            EXPECT_EQ(back, bytes) << "pass " << pass;
        }
        file.Close();
    }
}

TEST_F(Zev7FileTransferTest, AFileShorterThanItsAnnouncedSizeEndsTheSource)
{
    const std::filesystem::path path = mFolder / "short.bin";
    const std::vector<char> bytes = Pattern(100);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ZevFile file;
    ASSERT_TRUE(file.Open(path.string().c_str(), ZevFile::eRead, true));
    ZevFileChunkSource source(file, 1000);
    const void* piece = nullptr;
    int length = 0;
    // The request is larger than the 100 bytes present, and the source ends at once with length 0
    // instead of handing out the part it could read.
    EXPECT_FALSE(source.NextChunk(piece, length, 4096));
    EXPECT_EQ(length, 0);
    file.Close();
}

} // namespace
