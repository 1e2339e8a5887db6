/*
 * Checks ZevFile in its two roles: over a file on disk and as a front for a ZevStream. The disk
 * tests work in a scratch folder of their own and compare what was written with what the disk
 * holds. The stream test uses MemoryStream, whose public fields let the test see which calls were
 * passed on. Text reading goes through ReadAll, which gathers the pieces ReadString returns until
 * it gives null, so buffer limits can be compared as lists of strings.
 */
#include "scene/core/zev_file.h"

#include "tests/scene/core/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A stream over bytes in memory; only the default ReadString is inherited.
class MemoryStream : public ZevStream {
public:
    explicit MemoryStream(std::string bytes = {}) : mBytes(std::move(bytes)) {}

    int GetState() override { return mOpen ? eOpen : eClosed; }
    bool Open(void* data) override
    {
        // Kept so that the test can see that ZevFile hands the caller's pointer on unchanged.
        mOpenData = data;
        mOpen = true;
        return true;
    }
    bool Close() override
    {
        mOpen = false;
        return true;
    }
    bool Discard() override { return true; }
    uint64_t Write(const void* data, uint64_t size) override
    {
        // Writing covers the bytes after the position and extends the buffer past its end. With
        // one byte left, writing three replaces that byte and adds two more.
        mBytes.replace(mPosition, std::min<size_t>(size, mBytes.size() - mPosition), static_cast<const char*>(data),
                       size);
        mPosition += size;
        return size;
    }
    uint64_t Read(void* buffer, uint64_t size) override
    {
        // The request is cut to the bytes that remain, so reading at the end returns 0. The
        // subtraction relies on the position not being past the end, which Seek ensures.
        const size_t count = std::min<size_t>(size, mBytes.size() - mPosition);
        std::memcpy(buffer, mBytes.data() + mPosition, count);
        mPosition += count;
        return count;
    }
    int GetReaderId() override { return -1; }
    int GetWriterId() override { return -1; }
    bool Seek(int64_t offset, int origin) override
    {
        // Origin 0 counts from the start, 1 from the current position, and other values from the
        // end.
        const int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(mPosition)
                                                  : static_cast<int64_t>(mBytes.size());
        // Targets before the start or past the end are refused and the position stays put. The end
        // itself is allowed, so writing can append.
        if (base + offset < 0 || base + offset > static_cast<int64_t>(mBytes.size()))
            return false;
        mPosition = static_cast<size_t>(base + offset);
        return true;
    }
    int64_t GetPosition() override { return static_cast<int64_t>(mPosition); }
    bool SetPosition(int64_t position) override { return Seek(position, 0); }
    int GetError() override { return mError; }
    void ClearError() override { mError = 0; }

    std::string mBytes;
    size_t mPosition = 0;
    bool mOpen = false;
    void* mOpenData = nullptr;
    // Starts non-zero so that a passed-on error can be told from the 0 that ZevFile gives when
    // closed.
    int mError = 7;
};

// Every piece ReadString hands out until the end.
std::vector<std::string> ReadAll(ZevFile& file, int bufferSize, bool words)
{
    std::vector<std::string> pieces;
    std::vector<char> buffer(static_cast<size_t>(bufferSize));
    // The buffer is reused for each piece, so each one is copied into a string before the next
    // call.
    while (const char* piece = file.ReadString(buffer.data(), bufferSize, words)) {
        pieces.emplace_back(piece);
        // Stops a ReadString that would not reach null from looping forever; the comparison then
        // fails.
        if (pieces.size() > 100)
            break;
    }
    return pieces;
}

TEST(ZevFileTest, OpenModes)
{
    ScratchFolder scratch;
    const std::string missing = scratch.Sub("missing.bin");
    struct Case {
        int mode;
        bool opensMissing;
    };
    // Modes 1 and 2 need an existing file, while 3 to 5 create one. 0 and 6 lie just outside the
    // range and must neither open nor create anything.
    const Case cases[] = {{1, false}, {2, false}, {3, true}, {4, true}, {5, true}, {0, false}, {6, false}};
    for (const Case& c : cases) {
        // An earlier mode may have created the file, so it is removed to give each case the same
        // start.
        std::filesystem::remove(missing);
        ZevFile file;
        EXPECT_EQ(file.Open(missing.c_str(), c.mode, true), c.opensMissing) << c.mode;
        EXPECT_EQ(file.IsOpen(), c.opensMissing) << c.mode;
        EXPECT_EQ(std::filesystem::exists(missing), c.opensMissing) << c.mode;
        if (c.opensMissing) {
            EXPECT_STREQ(file.GetFilePathName(), missing.c_str());
            EXPECT_EQ(file.GetFileMode(), c.mode);
        }
        // Close succeeds even when Open failed, and it resets the path and the mode.
        EXPECT_TRUE(file.Close());
        EXPECT_STREQ(file.GetFilePathName(), "");
        EXPECT_EQ(file.GetFileMode(), 0);
    }
}

TEST(ZevFileTest, OpeningAFolderFailsInEveryMode)
{
    ScratchFolder scratch;
    // Mode 1 needs this check most, because on Linux fopen can open a folder for reading without
    // an error.
    for (int mode = 1; mode <= 5; ++mode) {
        for (bool binary : {true, false}) {
            ZevFile file;
            EXPECT_FALSE(file.Open(scratch.Path().c_str(), mode, binary)) << mode;
            EXPECT_FALSE(file.IsOpen());
        }
    }
}

TEST(ZevFileTest, ClosedFileGivesNeutralResults)
{
    ZevFile file;
    char buffer[8] = {};
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.Seek(0, 0));
    EXPECT_EQ(file.Tell(), 0);
    EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 0u);
    EXPECT_EQ(file.Write("x", 1), 0u);
    EXPECT_EQ(file.ReadString(buffer, sizeof(buffer), false), nullptr);
    EXPECT_FALSE(file.Print("x"));
    EXPECT_FALSE(file.Truncate(0));
    // A closed file does not report its end, so a loop that waits only for EndOfFile would not
    // stop on it.
    EXPECT_FALSE(file.EndOfFile());
    EXPECT_EQ(file.GetSize(), 0);
    EXPECT_EQ(file.GetLastError(), 0);
}

TEST(ZevFileTest, WriteSeekReadAndSizeKeepsThePosition)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("data.bin");
    ZevFile file;
    ASSERT_TRUE(file.Open(path.c_str(), ZevFile::eWriteRead, true));
    EXPECT_EQ(file.Write("0123456789", 10), 10u);
    ASSERT_TRUE(file.Seek(3, 0));
    // Measuring the size must not move the position, which the following Tell and Read depend on.
    EXPECT_EQ(file.GetSize(), 10);
    EXPECT_EQ(file.Tell(), 3);
    char buffer[4] = {};
    EXPECT_EQ(file.Read(buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), "345");
    // Two bytes before the end of ten is position 8, so a request for four bytes returns only
    // "89".
    ASSERT_TRUE(file.Seek(-2, 2));
    EXPECT_EQ(file.Read(buffer, 4), 2u);
    EXPECT_EQ(std::string(buffer, 2), "89");
    // EndOfFile is asked after a read that came up short, when the end has been met.
    EXPECT_EQ(file.Read(buffer, 1), 0u);
    EXPECT_TRUE(file.EndOfFile());
    // Only origins 0, 1 and 2 exist, so 3 is refused.
    EXPECT_FALSE(file.Seek(0, 3));

    EXPECT_TRUE(file.Truncate(4));
    EXPECT_EQ(file.GetSize(), 4);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ScratchFolder::ReadFile(path), "0123");
}

TEST(ZevFileTest, ReadLineKeepsLineEndsAndSplitsThemWhenTheBufferIsTiny)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("lines.txt");
    // Holds each kind of line end, CR LF, a lone CR and a lone LF, and a last line with none.
    ScratchFolder::WriteFile(path, "ab\r\ncd\rx\nlast");
    struct Case {
        int bufferSize;
        std::vector<std::string> expected;
    };
    // The buffer size includes the terminator, so size 4 holds three characters: "ab" and CR fill
    // it, and the LF becomes a piece of its own. Size 1 has no room for text and gives null at
    // once.
    const Case cases[] = {
        {64, {"ab\r\n", "cd\r", "x\n", "last"}},
        // A CR LF pair only fits whole when there is room for both.
        {4, {"ab\r", "\n", "cd\r", "x\n", "las", "t"}},
        {2, {"a", "b", "\r", "\n", "c", "d", "\r", "x", "\n", "l", "a", "s", "t"}},
        {1, {}},
    };
    for (const Case& c : cases) {
        ZevFile file;
        ASSERT_TRUE(file.Open(path.c_str(), ZevFile::eRead, false));
        EXPECT_EQ(ReadAll(file, c.bufferSize, false), c.expected) << c.bufferSize;
    }
}

TEST(ZevFileTest, ReadWordSkipsWhitespace)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("words.txt");
    ScratchFolder::WriteFile(path, "  first \t second\r\nthirdlong  ");
    ZevFile file;
    ASSERT_TRUE(file.Open(path.c_str(), ZevFile::eRead, false));
    // Six bytes hold five letters, so "second" is split into "secon" and "d". The blanks at the
    // end yield no empty word before null.
    EXPECT_EQ(ReadAll(file, 6, true), (std::vector<std::string>{"first", "secon", "d", "third", "long"}));
}

TEST(ZevFileTest, PrintWritesFormattedTextThatFits)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("printed.txt");
    ZevFile file;
    ASSERT_TRUE(file.Open(path.c_str(), ZevFile::eWrite, false));
    EXPECT_TRUE(file.Print("%s=%d\n", "count", 42));
    // As many characters as the buffer has bytes leaves no room for the terminator, so Print
    // refuses. One character fewer is the longest text that passes.
    const std::string tooLong(ZevFile::kPrintBufferSize, 'x');
    EXPECT_FALSE(file.Print("%s", tooLong.c_str()));
    const std::string longest(ZevFile::kPrintBufferSize - 1, 'y');
    EXPECT_TRUE(file.Print("%s", longest.c_str()));
    ASSERT_TRUE(file.Close());
    // The refused text left no part behind: the first line is followed directly by the longest
    // one.
    EXPECT_EQ(ScratchFolder::ReadFile(path), "count=42\n" + longest);
}

TEST(ZevFileTest, StreamBackedFile)
{
    MemoryStream stream("line one\nword  two");
    ZevFile file;
    int data = 0;
    // The cast selects the stream overload, since a bare nullptr would also fit the path overload.
    EXPECT_FALSE(file.Open(static_cast<ZevStream*>(nullptr), &data));
    ASSERT_TRUE(file.Open(&stream, &data));
    EXPECT_EQ(stream.mOpenData, &data);
    EXPECT_TRUE(file.IsStream());
    EXPECT_STREQ(file.GetFilePathName(), "");

    char buffer[32];
    ASSERT_NE(file.ReadString(buffer, sizeof(buffer), false), nullptr);
    EXPECT_STREQ(buffer, "line one\n");
    // The stream default ends a word at the first blank and eats it.
    ASSERT_NE(file.ReadString(buffer, sizeof(buffer), true), nullptr);
    EXPECT_STREQ(buffer, "word");
    ASSERT_NE(file.ReadString(buffer, sizeof(buffer), true), nullptr);
    // The first blank after "word" was consumed with it, so the second blank ends a word with no
    // letters. An empty string is therefore a valid piece here, and only null means the end.
    EXPECT_STREQ(buffer, "");
    ASSERT_NE(file.ReadString(buffer, sizeof(buffer), true), nullptr);
    EXPECT_STREQ(buffer, "two");
    EXPECT_EQ(file.ReadString(buffer, sizeof(buffer), true), nullptr);

    ASSERT_TRUE(file.Seek(5, 0));
    // The text is 9 + 4 + 2 + 3 = 18 bytes, and the position stays at 5 after the size is taken.
    EXPECT_EQ(file.GetSize(), 18);
    EXPECT_EQ(file.Tell(), 5);
    EXPECT_EQ(file.Write("ONE", 3), 3u);
    EXPECT_EQ(stream.mBytes.substr(0, 9), "line ONE\n");

    // Plain-file operations refuse a stream.
    EXPECT_FALSE(file.Print("x"));
    EXPECT_FALSE(file.Truncate(0));
    EXPECT_FALSE(file.EndOfFile());
    // The 7 comes from the stream itself, so the error calls are passed on, unlike Print, Truncate
    // and EndOfFile.
    EXPECT_EQ(file.GetLastError(), 7);
    file.ClearError();
    EXPECT_EQ(file.GetLastError(), 0);

    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(stream.mOpen);
    // Closing shuts the stream, but the object still counts as stream-backed.
    EXPECT_TRUE(file.IsStream());
}

TEST(ZevFileTest, AnOpenFileIsNotReopened)
{
    ScratchFolder scratch;
    const std::string first = scratch.Sub("first");
    const std::string second = scratch.Sub("second");
    ZevFile file;
    ASSERT_TRUE(file.Open(first.c_str(), ZevFile::eWrite, true));
    // The second Open must fail before it touches the disk, so the first file stays open under its
    // own name and the second is not created.
    EXPECT_FALSE(file.Open(second.c_str(), ZevFile::eWrite, true));
    EXPECT_STREQ(file.GetFilePathName(), first.c_str());
    EXPECT_FALSE(std::filesystem::exists(second));
}

} // namespace
