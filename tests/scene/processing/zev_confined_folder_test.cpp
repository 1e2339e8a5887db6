// Writing below a folder named by its caller with names that come from
// files: whole-file reads with a size limit, sources that must be regular
// files, and links met on the way down or at the name.

#include "tests/support/scratch_folder.h"

#include "scene/core/zev_alloc.h"
#include "scene/processing/zev_confined_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Parent folders are created first because ofstream does not make them: "elsewhere/victim" would
// otherwise fail to open. Opening truncates an existing file, so one name can be written again
// with other contents.
void WriteConfinedFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Bytes no two positions of which repeat soon, so a misplaced block shows.
std::string CountingBytes(size_t size)
{
    std::string bytes(size, '\0');
    // A step of 7 visits all 26 letters once per run of 26, and i / 26 shifts each next run by one
    // letter: i = 0 gives 'a', 1 gives 'h', 26 gives 'b'. The pattern repeats after 26 * 26 = 676
    // bytes, which does not divide 4096, so a block put 4096 bytes off does not match.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return bytes;
}

struct WholeFileRead {
    bool ok = false;
    std::string bytes;
    bool terminated = false;
};

// On success the reader hands over a buffer that is released here with ZevFree. On failure it must
// leave null and zero, so the same call then gets the null pointer.
WholeFileRead ReadWhole(int fd, size_t maxBytes)
{
    WholeFileRead result;
    char* bytes = nullptr;
    size_t size = 0;
    result.ok = ZevReadWholeFile(fd, maxBytes, bytes, size);
    if (result.ok) {
        result.bytes.assign(bytes, size);
        // This looks one byte past the reported size, so the reader must allocate at least size +
        // 1 bytes and return a real buffer even for an empty file.
        result.terminated = bytes[size] == '\0';
    } else {
        EXPECT_EQ(bytes, nullptr);
        EXPECT_EQ(size, 0u);
    }
    ZevFree(bytes);
    return result;
}

} // namespace

TEST(ZevConfinedFolder, WholeFilesAreReadUpToTheLimitAndNoFurther)
{
    test_support::ScratchFolder folder;
    constexpr size_t kLimit = 10000;
    // Around the first block (4096), its doublings and the limit.
    for (const size_t size : {size_t(0), size_t(1), size_t(4095), size_t(4096), size_t(4097), kLimit - 1, kLimit,
                              kLimit + 1, 3 * kLimit}) {
        const std::string bytes = CountingBytes(size);
        WriteConfinedFile(folder / "file", bytes);
        const int fd = ZevOpenRegularFile((folder / "file").c_str());
        ASSERT_GE(fd, 0);
        // The limit is inclusive: 10000 bytes are read whole, while 10001 must fail outright and
        // not come back cut short.
        const WholeFileRead read = ReadWhole(fd, kLimit);
        ::close(fd);
        EXPECT_EQ(read.ok, size <= kLimit) << size;
        if (read.ok) {
            // Comparing inside EXPECT_TRUE keeps a failure from printing thousands of bytes; the
            // streamed size tells which pass failed.
            EXPECT_TRUE(read.bytes == bytes) << size;
            EXPECT_TRUE(read.terminated) << size;
        }
    }
}

TEST(ZevConfinedFolder, AStreamWithoutASizeIsFollowedToTheLimit)
{
    // A pipe tells no size: the buffer grows as the bytes come.
    constexpr size_t kLimit = 10000;
    for (const size_t size : {size_t(9000), kLimit, kLimit + 1}) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        const std::string bytes = CountingBytes(size);
        // Nobody reads yet, so the whole write must fit in the pipe's own buffer or it would block
        // for good; 10001 bytes fit the default 64 KiB on Linux. The write end is closed before
        // reading, as the reader would otherwise never see the end of the stream.
        ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(ends[1]);
        const WholeFileRead read = ReadWhole(ends[0], kLimit);
        ::close(ends[0]);
        EXPECT_EQ(read.ok, size <= kLimit) << size;
        if (read.ok) {
            EXPECT_TRUE(read.bytes == bytes) << size;
        }
    }
}

TEST(ZevConfinedFolder, OnlyRegularFilesOpenAsSources)
{
    test_support::ScratchFolder folder;
    WriteConfinedFile(folder / "real", "real");
    fs::create_symlink(folder / "real", folder / "link");
    fs::create_symlink(folder / "nowhere", folder / "dangling");
    fs::create_directories(folder / "folder");
    fs::create_directory_symlink(folder / "folder", folder / "folder-link");
    // Opening a FIFO for reading normally waits for a writer. None ever comes here, so the refusal
    // must also return without blocking.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    // A link to a regular file counts as one: the kind of the target decides, not that of the
    // name.
    for (const char* accepted : {"real", "link"}) {
        const int fd = ZevOpenRegularFile((folder / accepted).c_str());
        EXPECT_GE(fd, 0) << accepted;
        if (fd >= 0)
            ::close(fd);
    }
    for (const char* refused : {"dangling", "folder", "folder-link", "fifo", "missing"})
        EXPECT_EQ(ZevOpenRegularFile((folder / refused).c_str()), -1) << refused;
}

TEST(ZevConfinedFolder, LinksAreNeitherDescendedNorWrittenThrough)
{
    test_support::ScratchFolder folder;
    WriteConfinedFile(folder / "source", "copy");
    WriteConfinedFile(folder / "elsewhere/victim", "keep");
    fs::create_directories(folder / "out");
    fs::create_directory_symlink(folder / "elsewhere", folder / "out/linked");

    ZevConfinedFolder out;
    ASSERT_TRUE(out.Open((folder / "out").c_str()));
    // With true, missing folders may be made on the way down, as the last step of this test shows.
    // "sub/../linked" starts with a harmless missing name, so a walk that made folders before
    // checking the whole path would leave "sub" behind.
    for (const char* refused : {"linked", "linked/deeper", "sub/../linked", "..", "./sub"})
        EXPECT_FALSE(out.Descend(refused, true)) << refused;
    EXPECT_FALSE(fs::exists(folder / "out/sub")) << "a refused path makes nothing";

    // A link at the name is replaced by the copy, never followed.
    fs::create_symlink(folder / "elsewhere/victim", folder / "out/name");
    ASSERT_TRUE(out.ReplaceWithCopyOf("name", (folder / "source").c_str()));
    EXPECT_FALSE(fs::is_symlink(folder / "out/name"));
    EXPECT_EQ(test_support::ReadFileBytes(folder / "out/name"), "copy");
    EXPECT_EQ(test_support::ReadFileBytes(folder / "elsewhere/victim"), "keep");
    EXPECT_FALSE(out.ReplaceWithCopyOf("../escape", (folder / "source").c_str()));

    // Exclusive creation counts a dangling link as a taken name.
    fs::create_symlink(folder / "nowhere", folder / "out/dangling");
    // Starts false, so the true expected below must come from the call; it tells a taken name from
    // other failures.
    bool exists = false;
    EXPECT_FALSE(out.CreateCopyOf("dangling", (folder / "source").c_str(), exists));
    EXPECT_TRUE(exists);
    EXPECT_FALSE(fs::exists(folder / "nowhere"));

    // The refused calls above must have left the object at "out". A successful Descend moves it,
    // so the next name is taken relative to out/sub/deeper.
    ASSERT_TRUE(out.Descend("sub/deeper", true));
    ASSERT_TRUE(out.ReplaceWithBytes("file", "bytes", 5));
    EXPECT_EQ(test_support::ReadFileBytes(folder / "out/sub/deeper/file"), "bytes");
}
