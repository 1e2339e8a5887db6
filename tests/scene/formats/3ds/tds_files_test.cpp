/*
 * Checks how file records behave on disk and in memory: replacing a file that is being read,
 * abandoning a failed write, sharing one path between records, and keeping errors and files per
 * thread. Tests place real files in a scratch folder, open them through the library, and then
 * compare both the file contents and the list of names left in the folder. A write reaches its
 * path when the writer closes with no error pending, so the order of pushing errors and closing
 * decides the result.
 */
#include "scene/formats/3ds/tds_encoding.h"
#include "scene/formats/3ds/tds_toolkit.h"

#include "tds_test_support.h"

#include "scene/core/zev_file.h"
#include "scene/core/zev_status.h"

#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace tds_test;

// A scratch folder of its own, removed with everything in it after the test.
class ThreeDsFilesTest : public ToolkitTest {
protected:

    std::string PathOf(const char* name) const { return folder + "/" + name; }

    // Leaves out the two dot entries. The order in which readdir gives names is not fixed, so the
    // comparisons here expect a folder with a single file.
    std::vector<std::string> FolderEntries() const
    {
        std::vector<std::string> names;
        if (DIR* dir = opendir(folder.c_str())) {
            while (dirent* entry = readdir(dir))
                if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                    names.push_back(entry->d_name);
            closedir(dir);
        }
        return names;
    }

    static void WriteText(const std::string& path, const std::string& text)
    {
        // The temporary stream is destroyed at the end of the statement, so the text is flushed
        // and the file closed before the caller opens the path.
        std::ofstream(path, std::ios::binary) << text;
    }

    static std::string ReadText(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Makes the record current and leaves it so, and reads on from the record's own position.
    // Bytes that could not be read may leave NULs in the result, which then fails the comparison.
    static std::string ReadFromRecord(ThreeDsFile* record, int count)
    {
        ThreeDsSetCurrentFile(record);
        std::string text(size_t(count), '\0');
        ThreeDsReadBytes(uint32_t(count), text.data());
        return text;
    }

    // Must be declared before folder, because members are initialized in order of declaration and
    // folder takes its path from here.
    test_support::ScratchFolder scratch;
    std::string folder = scratch.Path().string();
};

TEST_F(ThreeDsFilesTest, WritingAPathBeingReadKeepsTheReaderOnTheOldFile)
{
    const std::string path = PathOf("scene.3ds");
    WriteText(path, "old contents");
    ThreeDsFile* reader = ThreeDsOpenFile(path.c_str(), "rb");
    ASSERT_NE(reader, nullptr);
    // Stops after 4 of the 12 bytes, so the later read of 8 shows that the position survived the
    // replacement.
    EXPECT_EQ(ReadFromRecord(reader, 4), "old ");

    ThreeDsFile* writer = ThreeDsOpenFile(path.c_str(), "wb");
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(writer, reader);
    // While both records are open, a lookup by path gives the writer and not the older reader.
    EXPECT_EQ(ThreeDsFindOpenFile(path.c_str()), writer);
    ThreeDsSetCurrentFile(writer);
    ThreeDsWriteBytes(3, "new");
    // Until the writer closes, the path still holds the old file.
    EXPECT_EQ(ReadText(path), "old contents");
    ThreeDsCloseFile(writer);
    ASSERT_FALSE(ThreeDsErrorsPending());
    EXPECT_EQ(ReadText(path), "new");

    // The reader goes on where it was, in the old file.
    EXPECT_EQ(ReadFromRecord(reader, 8), "contents");
    ThreeDsCloseFile(reader);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"scene.3ds"});
}

TEST_F(ThreeDsFilesTest, FailedWriteLeavesTheOldFileAndNoTemporary)
{
    const std::string path = PathOf("scene.3ds");
    WriteText(path, "old contents");
    ThreeDsFile* writer = ThreeDsOpenFile(path.c_str(), "wb");
    ASSERT_NE(writer, nullptr);
    ThreeDsSetCurrentFile(writer);
    ThreeDsWriteBytes(3, "new");
    // The write itself succeeded; it is the error pending at the close that makes the library drop
    // the new contents.
    ThreeDsPushError(ERR_WRITING_DATABASE);
    ThreeDsCloseFile(writer);
    EXPECT_EQ(ReadText(path), "old contents");
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"scene.3ds"});
}

TEST_F(ThreeDsFilesTest, CloseAllClosesEveryRecordEvenWithAnErrorPending)
{
    const std::string path = PathOf("a.3ds");
    WriteText(path, "a");
    ThreeDsFile* first = ThreeDsOpenFile(path.c_str(), "rb");
    ThreeDsFile* second = OpenMemory({1, 2, 3});
    ThreeDsFile* third = ThreeDsOpenFile(PathOf("b.3ds").c_str(), "wb");
    ASSERT_TRUE(first && second && third);
    // The slot numbers are copied while the records are still open, since the records themselves
    // are not to be used after the close.
    const uint8_t slots[] = {first->slot, second->slot, third->slot};
    ThreeDsPushError(ERR_INVALID_DATA);
    ThreeDsCloseAllFiles();
    for (uint8_t slot : slots)
        EXPECT_FALSE(ThreeDsIsFileSlotValid(slot));
    // The writer's file was abandoned with the error.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"a.3ds"});
    // The error pushed above outlives the close and would otherwise still be pending for the open
    // below.
    ThreeDsClearErrors();
    // A new table starts at slot 0.
    ThreeDsFile* again = OpenMemory({});
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->slot, 0);
}

TEST_F(ThreeDsFilesTest, ModesAndRecordsOfOnePath)
{
    const std::string path = PathOf("scene.3ds");
    WriteText(path, "old");
    // "rw" reads: the first of 'r' and 'w' decides.
    ThreeDsFile* reader = ThreeDsOpenFile(path.c_str(), "rw");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->mode, kThreeDsModeRead);
    ThreeDsCloseFile(reader);

    ThreeDsFile* writer = ThreeDsOpenFile(path.c_str(), "wb");
    ASSERT_NE(writer, nullptr);
    // Opening a path again for writing hands back the record already open, even with another
    // spelling of the mode, so the path keeps a single writer.
    EXPECT_EQ(ThreeDsOpenFile(path.c_str(), "w"), writer);
    ThreeDsSetCurrentFile(writer);
    ThreeDsWriteBytes(5, "fresh");
    // Reading the path closes the writer first and reads what it wrote.
    reader = ThreeDsOpenFile(path.c_str(), "rb");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->mode, kThreeDsModeRead);
    EXPECT_EQ(ReadFromRecord(reader, 5), "fresh");
}

TEST_F(ThreeDsFilesTest, PathsLongerThan513CharactersAreRefused)
{
    // One character more than the longest accepted path; 513 passes below.
    const std::string tooLong(514, 'a');
    EXPECT_EQ(ThreeDsOpenFile(tooLong.c_str(), "rb"), nullptr);
    EXPECT_EQ(ThreeDsLastError(), ERR_STRING_TOO_LONG);
    ThreeDsClearErrors();

    ThreeDsFile* record = OpenMemory({});
    ThreeDsSetCurrentFile(record);
    const std::string longest(513, 'b');
    ThreeDsSetCurrentFilePath(longest.c_str());
    EXPECT_FALSE(ThreeDsErrorsPending());
    EXPECT_EQ(std::string(ThreeDsCurrentFilePath()), longest);
    ThreeDsSetCurrentFilePath(tooLong.c_str());
    EXPECT_EQ(ThreeDsLastError(), ERR_STRING_TOO_LONG);
    // A refused path leaves the previous one in place and is not stored in a shortened form.
    EXPECT_EQ(std::string(ThreeDsCurrentFilePath()), longest);
}

TEST_F(ThreeDsFilesTest, ErrorsAreKeptNewestFirstAndMirroredIntoTheStatus)
{
    ThreeDsPushError(ERR_INVALID_CHUNK);
    ThreeDsPushError(ERR_READING_FILE);
    char* printed = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&printed, &size);
    ThreeDsPrintErrors(stream);
    // The stream sets printed and size when it is flushed or closed, so the text is compared after
    // this, and the buffer is released with free.
    fclose(stream);
    EXPECT_EQ(std::string(printed),
              std::string(ThreeDsErrorText(ERR_READING_FILE)) + "\n" + ThreeDsErrorText(ERR_INVALID_CHUNK) + "\n");
    free(printed);
    ThreeDsClearErrors();

    // One push more than in the overflow test's first loop, enough to set the N_ERRORS mark.
    // Clearing removes the pending state but leaves that mark, so it must not be taken as a sign
    // of pending errors.
    for (int i = 0; i < 21; ++i)
        ThreeDsPushError(ERR_INVALID_DATA);
    ThreeDsClearErrors();
    EXPECT_FALSE(ThreeDsErrorsPending());
    EXPECT_EQ(ThreeDsErrorList()[kThreeDsErrorListSize].code, N_ERRORS);

    ZevStatus status;
    // Errors are copied into the status from here on, so it has to be set before the push.
    ThreeDsSetStatus(&status);
    ThreeDsPushError(ERR_OPENING_FILE);
    EXPECT_EQ(status.GetCode(), 1);
    EXPECT_STREQ(status.GetErrorText(), "3DS-ERR_OPENING_FILE: Could not open requested file");
}

TEST_F(ThreeDsFilesTest, EachThreadHasItsOwnErrorsAndFiles)
{
    ThreeDsPushError(ERR_INVALID_DATA);
    ThreeDsFile* mine = OpenMemory({});
    // Both flags start at the failing value, so the test cannot pass unless the thread really set
    // them.
    bool otherSawErrors = true;
    bool otherSawFile = true;
    std::thread other([&] {
        otherSawErrors = ThreeDsErrorsPending();
        otherSawFile = ThreeDsFileOfSlot(mine->slot) != nullptr;
    });
    // The flags are plain variables; the join makes the thread's writes visible before they are
    // read.
    other.join();
    EXPECT_FALSE(otherSawErrors);
    EXPECT_FALSE(otherSawFile);
    EXPECT_TRUE(ThreeDsErrorsPending());
}

}  // namespace
