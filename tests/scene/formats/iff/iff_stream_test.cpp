/*
 * Drives streams through opening, reading, writing, seeking and closing, over plain files, mapped
 * files, memory regions, pipes and standard input. The fixture switches special names off before
 * each test, so tests that open "fd:" or "mem:" names switch them on first. Most tests check a
 * result twice, once through the stream and once from outside it, by reading the file, the region
 * or the other end of the pipe. Pipe tests write their few bytes before anyone reads, which works
 * because so little fits in the pipe's own buffer.
 */
#include "iff_test_support.h"

#include "scene/formats/iff/iff_stream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using IffStreamTest = iff_test::ScratchFolder;
using iff_test::ReadWholeFile;
using iff_test::WriteWholeFile;


TEST_F(IffStreamTest, SeekFromTheEndAndPatchInsideTheWriteBuffer)
{
    const std::string path = PathOf("hundred.bin");
    WriteWholeFile(path, std::string(100, 'a'));
    FlStream* reader = FlOpen(path.c_str(), "r");
    ASSERT_NE(reader, nullptr);
    // Origin 2 counts backwards from the end with a positive offset: 100 - 10 = 90.
    EXPECT_EQ(FlSeek(reader, 10, 2), 0);
    EXPECT_EQ(FlTell(reader), 90);
    char byte = 0;
    EXPECT_EQ(FlRead(reader, &byte, 1), 1u);
    EXPECT_EQ(FlTell(reader), 91);
    EXPECT_EQ(FlClose(reader), 0);

    const std::string written = PathOf("ten.bin");
    FlStream* writer = FlOpen(written.c_str(), "w");
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(FlWrite(writer, "0123456789", 10), 10u);
    // Going back 6 from position 10 lands on 4, so "abcd" replaces "4567". The "89" behind it must
    // survive the close, although the stream's position is then 8.
    EXPECT_EQ(FlSeek(writer, -6, 1), 0);
    EXPECT_EQ(FlWrite(writer, "abcd", 4), 4u);
    EXPECT_EQ(FlClose(writer), 0);
    EXPECT_EQ(ReadWholeFile(written), "0123abcd89");
}

TEST_F(IffStreamTest, ReadsAfterSeeksAndWritesInTheSameStream)
{
    const std::string path = PathOf("update.bin");
    WriteWholeFile(path, "abcdefghij");
    FlStream* stream = FlOpen(path.c_str(), "r+");
    ASSERT_NE(stream, nullptr);
    char bytes[4] = {};
    EXPECT_EQ(FlRead(stream, bytes, 3), 3u);
    EXPECT_EQ(std::string(bytes, 3), "abc");
    // The write has to land at position 3, where the caller stopped reading, however far the
    // stream itself has read ahead.
    EXPECT_EQ(FlWrite(stream, "XY", 2), 2u);
    EXPECT_EQ(FlSeek(stream, 0, 0), 0);
    EXPECT_EQ(iff_test::ReadRestOfStream(stream), "abcXYfghij");
    EXPECT_EQ(FlClose(stream), 0);
    EXPECT_EQ(ReadWholeFile(path), "abcXYfghij");
}

TEST_F(IffStreamTest, OpeningFailuresKeepTheCause)
{
    const std::string empty = PathOf("empty.bin");
    WriteWholeFile(empty, "");
    // An empty file cannot be opened for reading; errno tells this case apart from a missing file.
    EXPECT_EQ(FlOpen(empty.c_str(), "r"), nullptr);
    EXPECT_EQ(FlGetError(), kFlSystemError);
    EXPECT_EQ(errno, EPIPE);

    EXPECT_EQ(FlOpen(PathOf("missing.bin").c_str(), "r"), nullptr);
    EXPECT_EQ(FlGetError(), kFlSystemError);
    EXPECT_EQ(errno, ENOENT);

    EXPECT_EQ(FlOpen(empty.c_str(), "a"), nullptr);
    EXPECT_EQ(FlGetError(), kFlInvalidArguments);
    EXPECT_EQ(FlOpen(mFolder.c_str(), "r"), nullptr);
    EXPECT_EQ(errno, EISDIR);
    // None of the failed opens may leave a stream behind in the list of open ones.
    EXPECT_EQ(FlListFirst(FlOpenStreams()), nullptr);
}

TEST_F(IffStreamTest, GetsStopsAtTheSizeOrTheLineEnd)
{
    struct Case {
        const char* content;
        const char* expected;
    };
    // A buffer of 4 holds 3 characters and the terminator, so "abcdef" is cut to "abc". Both line
    // feed and carriage return end a line and stay in the result.
    for (const Case& c : {Case{"abcdef", "abc"}, Case{"a\nb", "a\n"}, Case{"a\rb", "a\r"}}) {
        const std::string path = PathOf("line.txt");
        WriteWholeFile(path, c.content);
        FlStream* stream = FlOpen(path.c_str(), "r");
        ASSERT_NE(stream, nullptr);
        char line[4];
        ASSERT_NE(FlGets(stream, line, sizeof line), nullptr);
        EXPECT_STREQ(line, c.expected);
        // A size of 1 leaves room for the terminator only, so nothing can be read and the answer
        // is null.
        EXPECT_EQ(FlGets(stream, line, 1), nullptr);
        FlClose(stream);
    }
}

TEST_F(IffStreamTest, StandardStreamsAreNeverClosed)
{
    int feed[2];
    ASSERT_EQ(::pipe(feed), 0);
    // Descriptor 0 is replaced by the pipe's reading end below; this copy lets the test give the
    // real input back.
    const int savedInput = ::dup(0);
    ::dup2(feed[0], 0);
    ::close(feed[0]);
    ASSERT_EQ(::write(feed[1], "xyz", 3), 3);
    ::close(feed[1]);
    // The name "stdin" works although special names are switched off.
    FlStream* stream = FlOpen("stdin", "r");
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(FlIsNonSeekable(stream));
    EXPECT_EQ(iff_test::ReadRestOfStream(stream), "xyz");
    EXPECT_EQ(FlClose(stream), 0);
    // fcntl would return -1 if closing the stream had closed descriptor 0 as well.
    EXPECT_NE(::fcntl(0, F_GETFD), -1);
    ::dup2(savedInput, 0);
    ::close(savedInput);
}

TEST_F(IffStreamTest, SpecialNamesAreFileNamesWhileSwitchedOff)
{
    // The names are relative, so the test works inside the scratch folder, where the files they
    // create are removed with it. The old working folder is put back at the end.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(mFolder);
    for (const char* name : {"pipe:echo x", "fd:1", "mem:1,4", "drv:x"}) {
        FlStream* stream = FlOpen(name, "w");
        ASSERT_NE(stream, nullptr) << name;
        EXPECT_EQ(FlWrite(stream, "data", 4), 4u);
        EXPECT_EQ(FlClose(stream), 0);
        EXPECT_EQ(ReadWholeFile((mFolder / name).string()), "data") << name;
    }
    // "|" starts nothing either: it is the first letter of a file name.
    FlStream* stream = FlOpen("|echo x", "w");
    ASSERT_NE(stream, nullptr);
    FlClose(stream);
    EXPECT_TRUE(std::filesystem::exists(mFolder / "|echo x"));
    std::filesystem::current_path(previous);
}

TEST_F(IffStreamTest, CompressedMagicReadsAsItIsWhileSwitchedOff)
{
    const std::string path = PathOf("data.Z");
    WriteWholeFile(path, std::string("\x1f\x9d") + "payload");
    FlStream* stream = FlOpen(path.c_str(), "r");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(iff_test::ReadRestOfStream(stream), std::string("\x1f\x9d") + "payload");
    EXPECT_EQ(FlClose(stream), 0);

    // Writing skips the compressor too: the ".Z" name gets the five bytes as they are, and the
    // longer old content is gone.
    FlStream* writer = FlOpen(path.c_str(), "w");
    ASSERT_NE(writer, nullptr);
    FlWrite(writer, "plain", 5);
    EXPECT_EQ(FlClose(writer), 0);
    EXPECT_EQ(ReadWholeFile(path), "plain");
}

TEST_F(IffStreamTest, MappedImageAndReopenRewind)
{
    const std::string path = PathOf("mapped.bin");
    WriteWholeFile(path, "0123456789");
    FlStream* stream = FlOpen(("mmap:" + path).c_str(), "r0");
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(FlIsMemory(stream));
    // The bytes are served from the mapping, so the stream holds no descriptor.
    EXPECT_EQ(stream->descriptor, -1);
    auto* bytes = static_cast<const char*>(FlReadBytes(stream, 4));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(bytes, 4), "0123");
    // Six of the ten bytes are left. A request for seven is refused as a whole instead of
    // returning a shorter piece.
    EXPECT_EQ(FlReadBytes(stream, 7), nullptr);
    EXPECT_EQ(FlGetError(), kFlInvalidSize);
    EXPECT_EQ(FlClose(stream), 0);

    FlStream* plain = FlOpen(path.c_str(), "r");
    ASSERT_NE(plain, nullptr);
    char head[3];
    FlRead(plain, head, 3);
    // Without a name, the same stream object is reused and goes back from position 3 to 0.
    EXPECT_EQ(FlReopen(nullptr, "r", plain), plain);
    EXPECT_EQ(FlTell(plain), 0);
    EXPECT_EQ(iff_test::ReadRestOfStream(plain), "0123456789");
    FlClose(plain);
}

TEST_F(IffStreamTest, MemoryRegionNeedsASizeAndStaysWithinIt)
{
    FlSetOption(kFlOptionSpecialNames, 1);
    char region[8] = {};
    // The region's address is written in decimal; the size follows after a comma and is required.
    const std::string base = "mem:" + std::to_string(reinterpret_cast<uintptr_t>(region));
    EXPECT_EQ(FlOpen(base.c_str(), "w"), nullptr);
    EXPECT_EQ(FlGetError(), kFlInvalidArguments);
    FlStream* stream = FlOpen((base + ",6").c_str(), "w");
    ASSERT_NE(stream, nullptr);
    // Only 6 of the 8 bytes fit. The count is short, the error is set, and the last two bytes of
    // the region stay zero, which shows that nothing was written past the given size.
    EXPECT_EQ(FlWrite(stream, "abcdefgh", 8), 6u);
    EXPECT_EQ(FlGetError(), kFlInvalidSize);
    EXPECT_EQ(std::string(region, 8), std::string("abcdef\0\0", 8));
    EXPECT_EQ(FlSeek(stream, 0, 0), 0);
    char back[8];
    EXPECT_EQ(FlRead(stream, back, 8), 6u);
    FlClose(stream);
}

TEST_F(IffStreamTest, NonSeekableWritePlusGoesThroughATemporaryFile)
{
    FlSetOption(kFlOptionSpecialNames, 1);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    FlStream* stream = FlOpen(("fd:" + std::to_string(pipeEnds[1])).c_str(), "w+");
    ASSERT_NE(stream, nullptr);
    // The pipe itself cannot seek, but "w+" gives a stream that can, so the bytes at 2 and 3 can
    // still be patched.
    EXPECT_FALSE(FlIsNonSeekable(stream));
    FlWrite(stream, "0123456789", 10);
    FlSeek(stream, 2, 0);
    FlWrite(stream, "ab", 2);
    EXPECT_EQ(FlClose(stream), 0);
    char got[16] = {};
    // The pipe is read after the close, by which time the finished bytes must have arrived, with
    // the patch in place and in one run.
    EXPECT_EQ(::read(pipeEnds[0], got, sizeof got), 10);
    EXPECT_EQ(std::string(got, 10), "01ab456789");
    ::close(pipeEnds[0]);
}

TEST_F(IffStreamTest, SpoolingMakesAPipeSeekable)
{
    FlSetOption(kFlOptionSpecialNames, 1);
    for (int32_t policy : {kFlSpoolMemory, kFlSpoolTempFile}) {
        FlSetOption(kFlOptionSpoolPolicy, policy);
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        // The writing end is closed right after this, since spooling has to meet the end of the
        // data to know the size.
        ASSERT_EQ(::write(pipeEnds[1], "spooled!", 8), 8);
        ::close(pipeEnds[1]);
        // Asking for "r+" is what brings the spooling about; a pipe opened with "r" stays
        // non-seekable.
        FlStream* stream = FlOpen(("fd:" + std::to_string(pipeEnds[0])).c_str(), "r+");
        ASSERT_NE(stream, nullptr);
        EXPECT_FALSE(FlIsNonSeekable(stream));
        EXPECT_EQ(stream->size, 8);
        // Two back from the end of 8 bytes is position 6, which leaves "d!".
        EXPECT_EQ(FlSeek(stream, 2, 2), 0);
        EXPECT_EQ(iff_test::ReadRestOfStream(stream), "d!");
        EXPECT_EQ(FlSeek(stream, 0, 0), 0);
        EXPECT_EQ(iff_test::ReadRestOfStream(stream), "spooled!");
        EXPECT_EQ(FlClose(stream), 0);
    }
    // The fixture resets only the special names, so the policy has to be set back here.
    FlSetOption(kFlOptionSpoolPolicy, kFlSpoolMemory);
}

TEST_F(IffStreamTest, UnreadOnAPipeServesThePushedBackBytesFirst)
{
    FlSetOption(kFlOptionSpecialNames, 1);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ASSERT_EQ(::write(pipeEnds[1], "abcdef", 6), 6);
    ::close(pipeEnds[1]);
    FlStream* stream = FlOpen(("fd:" + std::to_string(pipeEnds[0])).c_str(), "r");
    ASSERT_NE(stream, nullptr);
    char bytes[3];
    EXPECT_EQ(FlRead(stream, bytes, 3), 3u);
    // The bytes pushed back need not be the ones that were read. The position drops from 3 to 1,
    // and "XY" comes before the unread "def".
    EXPECT_EQ(FlUnread(stream, "XY", 2), 2u);
    EXPECT_EQ(FlTell(stream), 1);
    EXPECT_EQ(iff_test::ReadRestOfStream(stream), "XYdef");
    // Seeking back is refused on a pipe, and seeking from the end fails because its size is
    // unknown.
    EXPECT_EQ(FlSeek(stream, 0, 0), kFlSeekBackwards);
    EXPECT_EQ(FlSeek(stream, 10, 2), kFlUnknownSize);
    FlClose(stream);
}

TEST_F(IffStreamTest, MemoryStatsCountTheBlocks)
{
    const std::string path = PathOf("stats.bin");
    FlStream* stream = FlOpen(path.c_str(), "w");
    ASSERT_NE(stream, nullptr);
    int64_t overhead = 0;
    // The write buffer counts from the opening on, before anything is written.
    EXPECT_GE(FlMemoryStats(stream, &overhead), int64_t(kFlWriteBehindCapacity));
    EXPECT_GE(overhead, int64_t(sizeof(FlStream)));
    EXPECT_EQ(FlFindStream(nullptr, stream->link.value), stream);
    void* record = FlAddRecord(stream, 64, 7);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(FlHasRecord(stream, 7), kFlUnsupported);
    EXPECT_EQ(FlDropRecord(stream, 7), 0);
    // The first drop removed the record, so the second finds none.
    EXPECT_EQ(FlDropRecord(stream, 7), kFlNoRecord);
    FlClose(stream);
    EXPECT_TRUE(FlCanCreate(PathOf("new.bin").c_str()));
    EXPECT_FALSE(FlCanCreate(PathOf("no/such/folder.bin").c_str()));
    EXPECT_FALSE(FlIsTerminal(path.c_str()));
    EXPECT_FALSE(FlIsTerminal("fd:-1"));
}

} // namespace
