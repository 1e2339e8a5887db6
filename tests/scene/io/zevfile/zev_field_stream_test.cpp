/*
 * Checks how a field stream opens files, user streams, memory and attached files, and how streams
 * stacked on each other share the work. A stream either has a file of its own or passes calls to
 * an inner stream, and a constructor flag says whether it also destroys that inner one. The
 * opening tests compare the mode the stream ends up in, including after a refused open. The layer
 * tests use a counting layer to see which calls pass through the top and when it is destroyed.
 */
#include "scene/core/zev_alloc.h"
#include "scene/io/zevfile/zev_buffered_file.h"
#include "scene/io/zevfile/zev_field_stream.h"
#include "scene/io/zevfile/zev_memory_file.h"

#include "string_user_stream.h"
#include "counting_bytes.h"
#include "tests/scene/core/scratch_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A layer that counts what passes through its Write.
class CountingLayer : public ZevFieldStream {
public:
    // Takes over inner, since the last argument to the base makes the layer its owner. If
    // destroyed is given, it must outlive the layer, because the destructor writes to it.
    CountingLayer(ZevFieldStream* inner, bool* destroyed = nullptr)
        : ZevFieldStream(0, inner, eClosed, true), mDestroyed(destroyed)
    {
    }
    ~CountingLayer() override
    {
        if (mDestroyed)
            *mDestroyed = true;
    }
    uint64_t Write(const void* buffer, uint64_t size) override
    {
        // Counted before the call is passed on, so the totals show what was asked for, even if
        // less is accepted below.
        ++writes;
        written += size;
        return ZevFieldStream::Write(buffer, size);
    }
    int writes = 0;
    uint64_t written = 0;

private:
    bool* mDestroyed;
};

// A buffer size of 0 gives a plain file and any size used here above that a BufferedFile. Closing
// resets the mode but keeps the file object.
TEST(ZevFieldStreamOpen, ThePathOpensAPlainOrABufferedFile)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("data.bin");
    ZevFieldStream stream;
    EXPECT_EQ(stream.GetMode(), ZevFieldStream::eClosed);
    ASSERT_TRUE(stream.Open(path.c_str(), ZevFile::eWriteRead, true, 0));
    EXPECT_EQ(stream.GetMode(), ZevFieldStream::eWriteFile);
    EXPECT_EQ(dynamic_cast<BufferedFile*>(stream.GetFile()), nullptr);
    EXPECT_EQ(stream.Write("hello", 5), 5u);
    stream.Close();
    EXPECT_EQ(stream.GetMode(), ZevFieldStream::eClosed);
    EXPECT_NE(stream.GetFile(), nullptr) << "the file object stays until reopened";
    EXPECT_FALSE(stream.IsOpen());

    ASSERT_TRUE(stream.Open(path.c_str(), ZevFile::eRead, true, 8));
    EXPECT_EQ(stream.GetMode(), ZevFieldStream::eRead);
    auto* buffered = dynamic_cast<BufferedFile*>(stream.GetFile());
    ASSERT_NE(buffered, nullptr);
    // The size is given in units of 1024 bytes: 8 becomes 8192.
    EXPECT_EQ(buffered->GetBufferSize(), 8192);
    // Zeroed, so the five bytes read are followed by a terminator and can be compared as text.
    char out[8] = {};
    EXPECT_EQ(stream.Read(out, 8), 5u);
    EXPECT_STREQ(out, "hello");
    EXPECT_STREQ(stream.GetFilePath(), path.c_str());
    EXPECT_EQ(stream.GetFileMode(), ZevFile::eRead);

    // Opened while the earlier file is still open: the failure must not leave the old read mode
    // behind.
    EXPECT_FALSE(stream.Open(scratch.Sub("missing.bin").c_str(), ZevFile::eRead, true, 0));
    EXPECT_EQ(stream.GetMode(), ZevFieldStream::eClosed);
}

TEST(ZevFieldStreamOpen, UserStreamsTakeTheirModeFromTheModeText)
{
    // The "r+" row shows that a mode text starting with r gives reading, even though it also
    // allows updates.
    const struct {
        const char* modeText;
        int mode;
    } cases[] = {{"rb", ZevFieldStream::eRead}, {"w+b", ZevFieldStream::eWriteStream}, {"r+", ZevFieldStream::eRead}};
    for (const auto& c : cases) {
        StringUserStream user;
        user.bytes = "abc";
        // Starts away from 0 so that the Tell check below proves that opening moves to the start.
        user.position = 2;
        ZevFieldStream stream;
        ASSERT_TRUE(stream.OpenStream(&user, nullptr, c.modeText));
        EXPECT_EQ(stream.GetMode(), c.mode) << c.modeText;
        EXPECT_EQ(stream.Tell(), 0) << "positioned at the start";
        EXPECT_EQ(dynamic_cast<BufferedFile*>(stream.GetFile()), nullptr) << "never buffered";
        EXPECT_EQ(user.opens, 1);
    }
    ZevFieldStream stream;
    EXPECT_FALSE(stream.OpenStream(nullptr, nullptr, "rb"));
    EXPECT_EQ(stream.GetMode(), ZevFieldStream::eClosed);
}

TEST(ZevFieldStreamOpen, MemoryOpensForReading)
{
    char bytes[] = "memory";
    ZevFieldStream stream;
    // A size of 6 leaves out the terminating zero of the array.
    ASSERT_TRUE(stream.OpenMemory(bytes, 6));
    EXPECT_EQ(stream.GetMode(), ZevFieldStream::eRead);
    void* handed = nullptr;
    stream.GetMemoryBuffer(&handed);
    // The same address comes back, so the stream works on the caller's bytes and not on a copy.
    EXPECT_EQ(handed, bytes);
    EXPECT_FALSE(stream.OpenMemory(nullptr, 6));
    EXPECT_EQ(stream.GetMode(), ZevFieldStream::eClosed);
}

TEST(ZevFieldStreamOpen, AnAttachedFileGivesItsModeAndStaysTheCallers)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("data.bin");
    // The file has to exist first, because the first row opens it for reading only.
    ScratchFolder::WriteFile(path, "abc");
    // For eReadWrite, attaching succeeds and yet the mode stays eClosed, so the return value alone
    // does not tell whether the stream has a usable mode.
    const struct {
        int fileMode;
        int mode;
    } cases[] = {
        {ZevFile::eRead, ZevFieldStream::eRead},          {ZevFile::eReadWrite, ZevFieldStream::eClosed},
        {ZevFile::eWrite, ZevFieldStream::eWriteFile},    {ZevFile::eWriteRead, ZevFieldStream::eWriteFile},
        {ZevFile::eAppend, ZevFieldStream::eWriteFile},
    };
    for (const auto& c : cases) {
        ZevFile file;
        ASSERT_TRUE(file.Open(path.c_str(), c.fileMode));
        {
            // The inner scope destroys the stream and the layer before the file is checked, which
            // shows that neither closed it.
            ZevFieldStream stream;
            EXPECT_TRUE(stream.AttachFile(&file));
            EXPECT_EQ(stream.GetMode(), c.mode) << c.fileMode;
            // A layer forwards and takes the mode.
            ZevFieldStream layer(0, new ZevFieldStream, ZevFieldStream::eClosed, true);
            EXPECT_TRUE(layer.AttachFile(&file));
            EXPECT_EQ(layer.GetMode(), c.mode);
        }
        EXPECT_TRUE(file.IsOpen()) << "not the stream's to close or destroy";
    }
    ZevFieldStream stream;
    EXPECT_FALSE(stream.AttachFile(nullptr));
}

TEST(ZevFieldStreamLayers, PrintGoesThroughTheTopLayersWrite)
{
    // The block comes from ZevMalloc because writing past its end makes the file grow it through
    // the same allocator.
    void* block = ZevMalloc(1);
    bool destroyed = false;
    {
        auto* plain = new ZevFieldStream;
        ASSERT_TRUE(plain->OpenMemory(block, 0));
        CountingLayer top(plain, &destroyed);
        // The text has 11 + 1 + 8 = 20 characters: "twenty char", the dash and 7 padded to eight
        // digits. One write of 20 bytes shows that it is formatted first and then sent whole.
        EXPECT_TRUE(top.Print("%s-%08d", "twenty char", 7));
        EXPECT_EQ(top.writes, 1);
        EXPECT_EQ(top.written, 20u);
        EXPECT_EQ(top.Tell(), 20);
        EXPECT_EQ(top.GetInner()->Tell(), 20);
        void* grown = nullptr;
        top.GetMemoryBuffer(&grown);
        EXPECT_EQ(grown, nullptr) << "the layer's own file only";
        plain->GetMemoryBuffer(&grown);
        // Growth may have moved the block, so the old pointer must not be freed or read any more.
        block = grown;
        EXPECT_EQ(std::string(static_cast<char*>(block), 20), "twenty char-00000007");
        top.Close();
        EXPECT_FALSE(top.Print("x")) << "closed";
    }
    // Freed only after the streams are gone, since the block remains the caller's to release.
    ZevFree(block);
}

TEST(ZevFieldStreamLayers, DestroyingTheTopDestroysWhatItOwns)
{
    bool innerGone = false;
    bool topGone = false;
    // The inner layer owns a plain stream, and two outer layers are put on it in turn: first one
    // that borrows it, then one that owns it.
    auto* inner = new CountingLayer(new ZevFieldStream, &innerGone);
    {
        ZevFieldStream keeper(0, inner, ZevFieldStream::eClosed, false);
    }
    EXPECT_FALSE(innerGone) << "a borrowed layer stays";
    // Deleting the top must reach the inner layer through the ownership flag; deleting inner here
    // as well would free it twice.
    delete new CountingLayer(inner, &topGone);
    EXPECT_TRUE(topGone);
    EXPECT_TRUE(innerGone);
}

TEST(ZevFieldStreamLayers, QueriesAreAnsweredByTheInnermostFile)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("data.bin");
    // Three levels, with the outer two owning what is below them, so an answer has to travel
    // through a middle layer that has no file either.
    ZevFieldStream top(0, new ZevFieldStream(0, new ZevFieldStream, ZevFieldStream::eClosed, true),
                       ZevFieldStream::eClosed, true);
    EXPECT_FALSE(top.IsOpen()) << "no file below";
    EXPECT_STREQ(top.GetFilePath(), "");
    EXPECT_EQ(top.GetFileMode(), 0);
    EXPECT_EQ(top.GetError(), 0);
    ASSERT_TRUE(top.Open(path.c_str(), ZevFile::eWrite, true, 0));
    EXPECT_EQ(top.GetMode(), ZevFieldStream::eWriteFile);
    EXPECT_TRUE(top.IsOpen());
    // The top reports no file of its own, although the queries around this line are answered from
    // the file at the bottom.
    EXPECT_EQ(top.GetFile(), nullptr);
    EXPECT_STREQ(top.GetFilePath(), path.c_str());
    EXPECT_EQ(top.GetFileMode(), ZevFile::eWrite);
}

TEST(ZevFieldStreamLayers, AStreamWithNothingBelowDoesNothing)
{
    ZevFieldStream empty;
    // The mark in the first byte shows at the end that the failed reads left the buffer alone.
    char buffer[4] = {'#'};
    empty.Seek(3, 0);
    EXPECT_EQ(empty.Tell(), 0);
    EXPECT_EQ(empty.Read(buffer, 4), 0u);
    EXPECT_EQ(empty.ReadString(buffer, 4, false), nullptr);
    EXPECT_EQ(empty.Write("abc", 3), 0u);
    EXPECT_FALSE(empty.Print("abc"));
    EXPECT_FALSE(empty.Truncate(0));
    // With no file there is no end to reach, so a loop that waits for the end of the file would
    // not stop here.
    EXPECT_FALSE(empty.EndOfFile());
    EXPECT_EQ(empty.GetSize(), 0);
    empty.Close();
    EXPECT_EQ(buffer[0], '#');
}

} // namespace
