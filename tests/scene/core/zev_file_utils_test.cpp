/*
 * Runs the file helpers against real files and checks both what they return and what they leave on
 * disk. Each test makes its own ScratchFolder, builds paths with Sub, calls ZevFileUtils with C
 * strings, and then looks at the result through std::filesystem, ReadFile or system calls. A
 * refused call is thus seen twice, in its return value and in files that kept their content or
 * were not created. The tests share no state and can run in any order.
 */
#include "scene/core/zev_file_utils.h"

#include "tests/scene/core/scratch_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

TEST(ZevFileUtilsTest, CopyWholeFilesOfAnySize)
{
    ScratchFolder scratch;
    // Two whole blocks and 123 bytes more, so the copy has to loop and then finish with a partial
    // block.
    std::string large(ZevFileUtils::kCopyBlockSize * 2 + 123, '\0');
    // The values repeat after 251 bytes, so a lost or swapped block shows up unless the block size
    // is a multiple of 251.
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 31 % 251);
    const std::string cases[] = {"", "short", large};
    for (const std::string& content : cases) {
        const std::string source = scratch.Sub("source");
        const std::string destination = scratch.Sub("destination");
        ScratchFolder::WriteFile(source, content);
        // For the empty and the five-byte source, a copy that overwrote without truncating would
        // leave the tail of this text.
        ScratchFolder::WriteFile(destination, "old content that is longer than short");
        EXPECT_TRUE(ZevFileUtils::Copy(destination.c_str(), source.c_str())) << content.size();
        EXPECT_EQ(ScratchFolder::ReadFile(destination), content) << content.size();
    }
}

TEST(ZevFileUtilsTest, CopyFailures)
{
    ScratchFolder scratch;
    const std::string source = scratch.Sub("source");
    ScratchFolder::WriteFile(source, "precious");
    const std::string destination = scratch.Sub("destination");

    EXPECT_FALSE(ZevFileUtils::Copy(destination.c_str(), scratch.Sub("missing").c_str()));
    EXPECT_FALSE(ZevFileUtils::Copy(destination.c_str(), scratch.Path().c_str()));
    // Covers both calls above: neither a missing source nor a folder as source may leave a
    // destination file.
    EXPECT_FALSE(fs::exists(destination));

    // Copying onto itself, even through a link, would empty the source first.
    EXPECT_FALSE(ZevFileUtils::Copy(source.c_str(), source.c_str()));
    const std::string link = scratch.Sub("link");
    fs::create_symlink(source, link);
    // The two path strings differ here, so comparing their text would not notice that both lead to
    // one file.
    EXPECT_FALSE(ZevFileUtils::Copy(link.c_str(), source.c_str()));
    EXPECT_EQ(ScratchFolder::ReadFile(source), "precious");

    // A source that fails to read leaves no partial destination behind.
    EXPECT_FALSE(ZevFileUtils::Copy(destination.c_str(), "/proc/self/mem"));
    // On Linux this source opens, but reading from offset 0 fails, so the error comes later than
    // for a missing file.
    EXPECT_FALSE(fs::exists(destination));
}

TEST(ZevFileUtilsTest, RenameNeverReplacesATarget)
{
    ScratchFolder scratch;
    const std::string a = scratch.Sub("a");
    const std::string b = scratch.Sub("b");
    const std::string c = scratch.Sub("c");
    ScratchFolder::WriteFile(a, "A");
    ScratchFolder::WriteFile(b, "B");

    // POSIX rename() would replace b without a word; this one has to refuse and leave both
    // contents as they were.
    EXPECT_FALSE(ZevFileUtils::Rename(a.c_str(), b.c_str()));
    EXPECT_EQ(ScratchFolder::ReadFile(a), "A");
    EXPECT_EQ(ScratchFolder::ReadFile(b), "B");

    EXPECT_TRUE(ZevFileUtils::Rename(a.c_str(), c.c_str()));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(ScratchFolder::ReadFile(c), "A");
    // The file a has become c by now, so this fails for want of a source, not because of the
    // target.
    EXPECT_FALSE(ZevFileUtils::Rename(a.c_str(), scratch.Sub("d").c_str()));
}

TEST(ZevFileUtilsTest, DeleteRemovesFilesOnly)
{
    ScratchFolder scratch;
    const std::string file = scratch.Sub("file");
    const std::string folder = scratch.Sub("folder");
    ScratchFolder::WriteFile(file, "x");
    fs::create_directory(folder);
    EXPECT_TRUE(ZevFileUtils::Delete(file.c_str()));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(ZevFileUtils::Delete(file.c_str()));
    // The folder is empty, so C's remove() would take it; Delete has to refuse it all the same.
    EXPECT_FALSE(ZevFileUtils::Delete(folder.c_str()));
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST(ZevFileUtilsTest, ExistenceSizeAndPermissions)
{
    ScratchFolder scratch;
    const std::string file = scratch.Sub("file");
    const std::string missing = scratch.Sub("missing");
    ScratchFolder::WriteFile(file, "12345");

    EXPECT_TRUE(ZevFileUtils::Exist(file.c_str()));
    EXPECT_TRUE(ZevFileUtils::Exist(scratch.Path().c_str()));
    EXPECT_FALSE(ZevFileUtils::Exist(missing.c_str()));
    EXPECT_EQ(ZevFileUtils::Size(file.c_str()), 5);
    // A missing file gives 0, just as an empty one would, so a caller who needs the difference
    // must ask Exist.
    EXPECT_EQ(ZevFileUtils::Size(missing.c_str()), 0);
    EXPECT_EQ(ZevFileUtils::GetModificationTime(missing.c_str()), 0);

    EXPECT_FALSE(ZevFileUtils::IsReadOnly(file.c_str()));
    // Mode 0444 has no write bit left, which turns the answer for the same file from false to
    // true.
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    EXPECT_TRUE(ZevFileUtils::IsReadOnly(file.c_str()));
    EXPECT_FALSE(ZevFileUtils::IsReadOnly(missing.c_str()));
}

TEST(ZevFileUtilsTest, TimesAreSixtyFourBit)
{
    ScratchFolder scratch;
    const std::string file = scratch.Sub("file");
    ScratchFolder::WriteFile(file, "x");
    // 2100-01-01 lies beyond what 32 bits of seconds can hold.
    const int64_t late = 4102444800LL;
    ASSERT_TRUE(ZevFileUtils::SetModificationTime(file.c_str(), late));
    EXPECT_EQ(ZevFileUtils::GetModificationTime(file.c_str()), late);

    ZevFileTimes times;
    // One time lies in 2001 and the other in 2100, so swapped fields would show. The extra 60
    // seconds keep the second apart from the time already set above.
    times.accessTime = 1000000000;
    times.modificationTime = late + 60;
    ASSERT_TRUE(ZevFileUtils::SetFileTimes(file.c_str(), times));
    ZevFileStatus status;
    ASSERT_TRUE(ZevFileUtils::GetFileStatus(status, file.c_str()));
    EXPECT_EQ(status.accessTime, times.accessTime);
    EXPECT_EQ(status.modificationTime, times.modificationTime);
    EXPECT_EQ(status.size, 1);
    EXPECT_FALSE(status.isFolder);
    EXPECT_FALSE(ZevFileUtils::GetFileStatus(status, scratch.Sub("missing").c_str()));
    EXPECT_FALSE(ZevFileUtils::SetModificationTime(scratch.Sub("missing").c_str(), late));
}

TEST(ZevFileUtilsTest, TemporaryFilesArePrivateAndUsedThroughTheirDescriptor)
{
    ScratchFolder scratch;
    ZevString path;
    FILE* file = ZevFileUtils::CreateTemporary(scratch.Path().c_str(), "tmpx", path);
    ASSERT_NE(file, nullptr);
    struct stat status;
    ASSERT_EQ(fstat(fileno(file), &status), 0);
    // The mask keeps the permission bits alone; 0600 lets the owner read and write and gives group
    // and others nothing.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(fs::path(path.Buffer()).parent_path(), scratch.Path());
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(fs::path(path.Buffer()).filename().string().rfind("tmpx", 0), 0u);
    EXPECT_EQ(std::fwrite("abc", 1, 3, file), 3u);
    // The caller owns the stream and closes it, which also flushes the three bytes before the file
    // is read back by path.
    std::fclose(file);
    EXPECT_EQ(ScratchFolder::ReadFile(path.Buffer()), "abc");

    ZevString unused;
    // A missing folder gives null, with no fallback to some other place.
    EXPECT_EQ(ZevFileUtils::CreateTemporary(scratch.Sub("missing").c_str(), "x", unused), nullptr);
}

} // namespace
