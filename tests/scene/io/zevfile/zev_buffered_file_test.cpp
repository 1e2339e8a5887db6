/*
 * Drives BufferedFile through opening, reading and writing, and compares the results with bytes
 * known beforehand or with what the disk holds after closing. Counting bytes make a block taken
 * from the wrong offset show up as a mismatch. The underlying file's own position tells whether a
 * read touched the disk, since it runs ahead of the buffered one. Written bytes may still be
 * pending in the buffer, so the disk is looked at only after Close.
 */
#include "scene/io/zevfile/zev_buffered_file.h"

#include "counting_bytes.h"
#include "tests/scene/core/scratch_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Where the disk file itself stands, past the buffer.
int64_t UnderlyingPosition(BufferedFile& file) { return file.ZevFile::Tell(); }

// Zero or a negative size falls back to 8192, 1 and 32768 are used as asked, and 32769 jumps to
// 33554432.
TEST(BufferedFileOpen, BufferSizesFollowTheThreeRules)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("data.bin");
    ScratchFolder::WriteFile(path, "abc");
    const struct {
        int64_t asked;
        int64_t used;
    } cases[] = {{0, 8192}, {1, 1}, {32768, 32768}, {32769, 33554432}, {-5, 8192}};
    for (const auto& c : cases) {
        BufferedFile file;
        file.SetBufferSize(c.asked);
        ASSERT_TRUE(file.Open(path.c_str(), ZevFile::eRead));
        EXPECT_EQ(file.GetBufferSize(), c.used) << c.asked;
        file.SetBufferSize(5);
        EXPECT_EQ(file.GetBufferSize(), c.used) << "no change while open";
    }
}

TEST(BufferedFileOpen, AppendingFailsAndReadWriteOnlyReads)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("data.bin");
    ScratchFolder::WriteFile(path, "abc");
    BufferedFile file;
    // Refused opens leave the object usable: the same one then opens the file, though only for
    // reading.
    EXPECT_FALSE(file.Open(path.c_str(), ZevFile::eAppend));
    EXPECT_FALSE(file.Open(path.c_str(), 0));
    EXPECT_FALSE(file.Open(scratch.Sub("missing.bin").c_str(), ZevFile::eRead));
    ASSERT_TRUE(file.Open(path.c_str(), ZevFile::eReadWrite));
    EXPECT_EQ(file.GetFileMode(), ZevFile::eRead);
    EXPECT_EQ(file.Write("x", 1), 0u);
    char out[4] = {};
    EXPECT_EQ(file.Read(out, 3), 3u);
    EXPECT_STREQ(out, "abc");
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ScratchFolder::ReadFile(path), "abc");
}

TEST(BufferedFileRead, AReReadInsideTheBufferLeavesTheFileAlone)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("data.bin");
    const std::string bytes = CountingBytes(20000);
    ScratchFolder::WriteFile(path, bytes);
    BufferedFile file;
    ASSERT_TRUE(file.Open(path.c_str(), ZevFile::eRead));
    char first[10];
    ASSERT_EQ(file.Read(first, 10), 10u);
    EXPECT_EQ(UnderlyingPosition(file), 8192) << "one buffer read ahead";
    // Going back 5 from 10 lands inside the 8192 bytes already held, so bytes 5 to 9 come from
    // memory.
    file.Seek(-5, 1);
    EXPECT_EQ(file.Tell(), 5);
    char again[5];
    ASSERT_EQ(file.Read(again, 5), 5u);
    EXPECT_EQ(std::memcmp(again, first + 5, 5), 0);
    EXPECT_EQ(UnderlyingPosition(file), 8192) << "no second read of the file";
}

TEST(BufferedFileRead, LargeReadsBypassTheBufferAndSeeksBackFindTheFileBytes)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("data.bin");
    const std::string bytes = CountingBytes(30000);
    ScratchFolder::WriteFile(path, bytes);
    BufferedFile file;
    ASSERT_TRUE(file.Open(path.c_str(), ZevFile::eRead));
    std::string out(9000, '\0');
    ASSERT_EQ(file.Read(out.data(), 1), 1u);
    ASSERT_EQ(file.Read(out.data(), 8191), 8191u) << "exactly the buffered bytes";
    EXPECT_EQ(out.substr(0, 8191), bytes.substr(1, 8191));
    // The reads of 1 and 8191 bytes used up the first buffer. This one starts at 8192, is larger
    // than the buffer, and ends at 17192.
    ASSERT_EQ(file.Read(out.data(), 9000), 9000u);
    EXPECT_EQ(out, bytes.substr(8192, 9000));
    EXPECT_EQ(file.Tell(), 17192);
    // The buffer must not answer this seek with the file's first 8192 bytes if it still holds
    // them: 17092 lies in what the large read handed straight out.
    file.Seek(-100, 1);
    std::string back(100, '\0');
    ASSERT_EQ(file.Read(back.data(), 100), 100u);
    EXPECT_EQ(back, bytes.substr(17092, 100));
    // The rest, and then nothing.
    std::string rest(20000, '\0');
    EXPECT_EQ(file.Read(rest.data(), 20000), 30000u - 17192u);
    EXPECT_EQ(file.Read(rest.data(), 1), 0u);
    EXPECT_TRUE(file.EndOfFile());
}

TEST(BufferedFileRead, SmallReadsAcrossBufferEdgesAndEndSeeks)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("data.bin");
    const std::string bytes = CountingBytes(1000);
    ScratchFolder::WriteFile(path, bytes);
    BufferedFile file;
    file.SetBufferSize(64);
    ASSERT_TRUE(file.Open(path.c_str(), ZevFile::eRead));
    std::string got;
    char piece[7];
    // 64 is no multiple of 7, so pieces straddle buffer edges: the tenth covers bytes 63 to 69.
    // After 142 full pieces, 994 bytes, come one of 6 and then 0, which ends the loop.
    for (uint64_t n; (n = file.Read(piece, sizeof(piece))) > 0;)
        got.append(piece, n);
    EXPECT_EQ(got, bytes);
    file.Seek(-10, 2);
    EXPECT_EQ(file.Tell(), 990);
    ASSERT_EQ(file.Read(piece, 7), 7u);
    EXPECT_EQ(std::string(piece, 7), bytes.substr(990, 7));
    EXPECT_FALSE(file.Seek(-1, 0));
    EXPECT_EQ(file.Tell(), 997) << "a refused seek keeps the position";
    file.Seek(500, 0);
    char line[8];
    // Bytes 500 to 502 count as 249, 250 and 0, so no newline ends the line early: three
    // characters and the terminator fill the limit of 4.
    ASSERT_NE(file.ReadString(line, 4, false), nullptr);
    EXPECT_EQ(file.Tell(), 503);
    ASSERT_EQ(file.Read(piece, 1), 1u);
    EXPECT_EQ(piece[0], bytes[503]);
}

TEST(BufferedFileWrite, ARewriteInsideTheBufferReplacesTheByte)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("out.bin");
    BufferedFile file;
    ASSERT_TRUE(file.Open(path.c_str(), ZevFile::eWrite));
    EXPECT_EQ(file.Write("abc", 3), 3u);
    EXPECT_TRUE(file.Seek(1, 0));
    EXPECT_EQ(file.Write("X", 1), 1u);
    EXPECT_EQ(file.Tell(), 2);
    // The size is the furthest byte written, not the position, which the rewrite left at 2.
    EXPECT_EQ(file.GetSize(), 3) << "pending bytes count";
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ScratchFolder::ReadFile(path), "aXc");
    // Closed, the file can go.
    EXPECT_EQ(std::remove(path.c_str()), 0);
}

TEST(BufferedFileWrite, MixedSizesSeeksAndRewritesLandWhereTheyBelong)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("out.bin");
    std::string model;
    auto put = [&model](size_t at, const std::string& bytes) {
        if (model.size() < at + bytes.size())
            model.resize(at + bytes.size(), '\0');
        model.replace(at, bytes.size(), bytes);
    };
    BufferedFile file;
    file.SetBufferSize(100);
    ASSERT_TRUE(file.Open(path.c_str(), ZevFile::eWriteRead));
    // With a buffer of 100, the first three writes end at 30, 120 and 370, the third larger than
    // the buffer. The write at 400 leaves a gap of zeros from 370, and the one at 395 covers part
    // of that gap and all three bytes at 400. The last three, 1 + 99 + 1 bytes from 0, fill
    // exactly one buffer's worth and go one past it.
    const struct {
        int64_t seekTo;  // -1: stay
        size_t size;
    } steps[] = {{-1, 30}, {-1, 90}, {-1, 250}, {10, 5}, {-1, 120}, {400, 3}, {395, 10}, {0, 1}, {-1, 99}, {-1, 1}};
    int start = 0;
    for (const auto& step : steps) {
        if (step.seekTo >= 0) {
            ASSERT_TRUE(file.Seek(step.seekTo, 0));
        }
        const size_t at = static_cast<size_t>(file.Tell());
        // Each step starts its count 7 higher, so a lost rewrite shows: the old bytes differ from
        // the new.
        const std::string bytes = CountingBytes(step.size, start += 7);
        ASSERT_EQ(file.Write(bytes.data(), bytes.size()), bytes.size());
        put(at, bytes);
        EXPECT_EQ(file.Tell(), static_cast<int64_t>(at + bytes.size()));
    }
    // Reading while writing sees what was written.
    ASSERT_TRUE(file.Seek(0, 0));
    std::string early(40, '\0');
    ASSERT_EQ(file.Read(early.data(), 40), 40u);
    EXPECT_EQ(early, model.substr(0, 40));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ScratchFolder::ReadFile(path), model);
}

TEST(BufferedFileWrite, PrintGoesThroughTheBuffer)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("out.txt");
    BufferedFile file;
    ASSERT_TRUE(file.Open(path.c_str(), ZevFile::eWrite, false));
    EXPECT_TRUE(file.Print("%d %s\n", 7, "seven"));
    EXPECT_TRUE(file.Print("line\n"));
    EXPECT_FALSE(file.Truncate(0));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ScratchFolder::ReadFile(path), "7 seven\nline\n");
}

// A write the disk refuses comes back short, whether it is the buffer
// handed on or a piece too large for it, with errno saying why: a caller
// told that every byte went out has nothing to report.
TEST(BufferedFileWrite, AWriteTheDiskRefusesComesBackShort)
{
    const std::string bytes(300, 'x');
    // Against a buffer of 64, pieces of 40 are gathered first, while 300 cannot fit.
    for (const uint64_t size : {uint64_t{40}, uint64_t{300}}) {
        SCOPED_TRACE(size);
        BufferedFile file;
        file.SetBufferSize(64);
        ASSERT_TRUE(file.Open("/dev/full", ZevFile::eWrite));
        // Far more than the C library gathers before its first system call.
        uint64_t last = size;
        // Cleared so that the ENOSPC of the first size cannot pass for the second's. The loop
        // stops at the first short write, before another call could change errno.
        errno = 0;
        for (int i = 0; i < 1000 && last == size; ++i)
            last = file.Write(bytes.data(), size);
        EXPECT_LT(last, size);
        EXPECT_EQ(errno, ENOSPC);
    }
}

} // namespace
