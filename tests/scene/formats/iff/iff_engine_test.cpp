/*
 * Tests the chunk engine through its FlStream calls, with file contents spelled out byte by byte.
 * The fixture opens a stream on a scratch file or a pipe and sets its width, which decides whether
 * a header takes 8 or 16 bytes. Writing tests compare the output with hand-built strings; reading
 * tests feed such strings in and check statuses, FlGetError and positions. A reader enters a
 * group, takes a chunk header, reads or skips the data, and repeats this until the level ends.
 * Pipes cover streams that cannot go back to fill in a size.
 */
#include "iff_test_support.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_static_tables.h"
#include "scene/formats/iff/iff_engine.h"

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using iff_test::ReadWholeFile;
using iff_test::WriteWholeFile;

constexpr uint32_t kEngineFor4 = ZevPackChunkTag("FOR4");
constexpr uint32_t kEngineFor8 = ZevPackChunkTag("FOR8");
constexpr uint32_t kEngineForm = ZevPackChunkTag("FORM");
constexpr uint32_t kEngineProp = ZevPackChunkTag("PROP");
constexpr uint32_t kEngineCach = ZevPackChunkTag("CACH");
constexpr uint32_t kEngineVrsn = ZevPackChunkTag("VRSN");
constexpr uint32_t kEngineData = ZevPackChunkTag("DATA");

// Gives the value as four bytes, highest first, the way size fields are stored: 20 becomes 00 00
// 00 14.
std::string EngineBig32(uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[size_t(i)] = char(value >> (24 - 8 * i));
    return bytes;
}

std::string EngineBig64(uint64_t value) { return EngineBig32(uint32_t(value >> 32)) + EngineBig32(uint32_t(value)); }

class IffEngineTest : public iff_test::ScratchFolder {
protected:
    // The width is set straight after opening, before any header is read or written, because the
    // header layout depends on it. A failed open is passed on as null for the caller to check.
    FlStream* OpenWidth(const std::string& name, const char* mode, int32_t width)
    {
        FlStream* stream = FlOpen(name.c_str(), mode);
        if (stream)
            stream->width = width;
        return stream;
    }
    // Each call overwrites the same input.iff, so a stream from an earlier call should be closed
    // before the next one.
    FlStream* ReadBytes(const std::string& bytes, int32_t width)
    {
        const std::string path = PathOf("input.iff");
        WriteWholeFile(path, bytes);
        return OpenWidth(path, "r", width);
    }
    // A stream on a pipe that already holds the bytes (a non-seekable source).
    FlStream* ReadBytesFromPipe(const std::string& bytes, int32_t width)
    {
        // Names of the form "fd:N" open an existing descriptor once this option is on.
        FlSetOption(kFlOptionSpecialNames, 1);
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        // Everything is written before anyone reads, so the bytes must fit into the pipe's own
        // buffer or this call would block. Closing the write end afterwards lets the reader meet
        // the end of the data instead of waiting.
        EXPECT_EQ(::write(ends[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
        ::close(ends[1]);
        return OpenWidth("fd:" + std::to_string(ends[0]), "r", width);
    }
    // Writes through a pipe (a non-seekable destination) and gives the bytes.
    template <typename Write>
    std::string WrittenToPipe(int32_t width, Write write)
    {
        FlSetOption(kFlOptionSpecialNames, 1);
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        FlStream* stream = OpenWidth("fd:" + std::to_string(ends[1]), "w", width);
        // EXPECT_ is used because the fatal ASSERT_ macros cannot stand in a function that returns
        // a value.
        EXPECT_NE(stream, nullptr);
        EXPECT_TRUE(FlIsNonSeekable(stream));
        write(stream);
        // Closing comes before the read so that the pipe holds the complete output.
        EXPECT_EQ(FlClose(stream), 0);
        std::string bytes(4096, '\0');
        // A single read of at most 4096 bytes is enough for the short outputs tested here; longer
        // output would be cut off.
        const ssize_t got = ::read(ends[0], bytes.data(), bytes.size());
        ::close(ends[0]);
        bytes.resize(got > 0 ? size_t(got) : 0);
        return bytes;
    }
};

TEST_F(IffEngineTest, CacheVersionLayoutWithPatchedSize)
{
    const std::string path = PathOf("cache.mc");
    FlStream* stream = OpenWidth(path, "w", 4);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(FlBeginGroup(stream, kEngineFor4, kEngineCach), 0);
    ASSERT_EQ(FlWriteChunk(stream, kEngineVrsn, 5, "0.1.0"), 0);
    ASSERT_EQ(FlEndGroup(stream), 0);
    ASSERT_EQ(FlClose(stream), 0);
    // The group size counts the type, the chunk header, the data and its padding: 4 + 8 + 5 + 3 =
    // 20. The chunk's own size stays 5, without the padding.
    EXPECT_EQ(ReadWholeFile(path), "FOR4" + EngineBig32(20) + "CACHVRSN" + EngineBig32(5) + "0.1.0" + std::string(3, '\0'));

    stream = OpenWidth(path, "w", 4);
    FlBeginGroup(stream, kEngineFor4, kEngineCach);
    FlWriteChunk(stream, kEngineVrsn, 4, "0.1a");
    FlClose(stream); // closing ends the group
    // Four data bytes need no padding: 8 for the group header, 4 for the type, 8 for the chunk
    // header and 4 for the data make 24.
    EXPECT_EQ(ReadWholeFile(path).size(), 24u);
}

TEST_F(IffEngineTest, PadBytesFollowTheAlignment)
{
    struct Case {
        int32_t width;
        uint32_t group;
        size_t pad;
    };
    // Three data bytes are padded to 4 in the 4-byte layouts and to 8 in the 8-byte one, hence 1
    // and 5 pad bytes.
    for (const Case& c : {Case{4, kEngineFor4, 1}, Case{8, kEngineFor8, 5}, Case{4, kEngineForm, 1}}) {
        const std::string path = PathOf("pad.iff");
        FlStream* stream = OpenWidth(path, "w", c.width);
        ASSERT_EQ(FlBeginGroup(stream, c.group, kEngineCach), 0);
        ASSERT_EQ(FlWriteChunk(stream, kEngineData, 3, "abc"), 0);
        ASSERT_EQ(FlClose(stream), 0);
        const std::string bytes = ReadWholeFile(path);
        const size_t header = c.width == 8 ? 16 : 8;
        // For width 8 this is 16 + 4 + 16 + 3 + 5 = 44, which is no multiple of 8: the padding
        // rounds the chunk's data, not the position in the file.
        ASSERT_EQ(bytes.size(), header + 4 + header + 3 + c.pad) << c.width;
        EXPECT_EQ(bytes.substr(bytes.size() - c.pad), std::string(c.pad, '\0'));
        if (c.width == 8) {
            // The wide header is the tag, four zero bytes and an 8-byte size, here 28.
            EXPECT_EQ(bytes.substr(0, 16), "FOR8" + std::string(4, '\0') + EngineBig64(4 + 16 + 3 + 5));
        }
    }
}

TEST_F(IffEngineTest, NonSeekableDestinationsUseSentinelsAndEndRecords)
{
    for (int32_t width : {4, 8}) {
        const std::string bytes = WrittenToPipe(width, [width](FlStream* stream) {
            EXPECT_EQ(FlBeginGroup(stream, width == 8 ? kEngineFor8 : kEngineFor4, kEngineCach), 0);
            EXPECT_EQ(FlWriteChunk(stream, kEngineVrsn, 5, "0.1.0"), 0);
            // A size of -1 means the length is not known yet. A pipe cannot be patched later, so
            // the header gets a sentinel and an EOVC record marks the end of the chunk. VRSN,
            // whose size is known, keeps its real size and needs no such record.
            EXPECT_EQ(FlBeginChunk(stream, kEngineData, -1), 0);
            EXPECT_EQ(FlWriteLimited(stream, "12345", 5), 5);
            EXPECT_EQ(FlEndChunk(stream), 0);
            EXPECT_EQ(FlEndGroup(stream), 0);
        });
        std::string expected;
        // The sentinels have the top bit of the size field set, which no ordinary size has. For
        // width 8 it is the top bit of the 64-bit field. The group is closed by a GEND record of
        // size 0.
        if (width == 4)
            expected = "FOR4" + EngineBig32(0x80000002) + "CACH" + "VRSN" + EngineBig32(5) + "0.1.0" +
                       std::string(3, '\0') + "DATA" + EngineBig32(0x80000002) + "12345" + std::string(3, '\0') +
                       "EOVC" + EngineBig32(0x80000000) + "GEND" + EngineBig32(0);
        else
            expected = "FOR8" + std::string(4, '\0') + EngineBig64(0x8000000000000002) + "CACH" + "VRSN" +
                       std::string(4, '\0') + EngineBig64(5) + "0.1.0" + std::string(3, '\0') + "DATA" +
                       std::string(4, '\0') + EngineBig64(0x8000000000000002) + "12345" + std::string(3, '\0') +
                       "EOVC" + std::string(4, '\0') + EngineBig64(0x8000000000000000) + "GEND" +
                       std::string(4, '\0') + EngineBig64(0);
        EXPECT_EQ(bytes, expected) << width;

        // The same bytes are read from a file and from a pipe, and both must give the same
        // sequence of results.
        for (bool fromPipe : {false, true}) {
            FlStream* stream = fromPipe ? ReadBytesFromPipe(bytes, width) : ReadBytes(bytes, width);
            ASSERT_NE(stream, nullptr);
            uint32_t group = 0, type = 0, tag = 0;
            int64_t size = 0;
            ASSERT_EQ(FlEnterGroup(stream, &group, &type), 0);
            EXPECT_EQ(type, kEngineCach);
            auto* data = static_cast<const char*>(FlReadChunk(stream, &tag, &size));
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(tag, kEngineVrsn);
            EXPECT_EQ(std::string(data, size_t(size)), "0.1.0");
            ASSERT_EQ(FlReadChunkHeader(stream, &tag, &size), kFlPlainChunk);
            EXPECT_EQ(tag, kEngineData);
            char five[5];
            EXPECT_EQ(FlReadLimited(stream, five, 5), 5);
            // Skipping the rest of the chunk also consumes its EOVC record, so the next header met
            // is the group's GEND, reported as the end of the level.
            EXPECT_EQ(FlSkipChunk(stream), 0);
            EXPECT_EQ(FlReadChunkHeader(stream, &tag, &size), kFlEndOfLevel);
            EXPECT_EQ(FlLeaveGroup(stream), 0);
            // Back at the top level the data is used up, and this too counts as the end of a
            // level.
            EXPECT_EQ(FlEnterGroup(stream, &group, &type), kFlEndOfLevel);
            FlClose(stream);
        }
    }
}

TEST_F(IffEngineTest, WritingRefusesMisplacedTags)
{
    const std::string path = PathOf("refused.iff");
    FlStream* stream = OpenWidth(path, "w", 4);
    EXPECT_EQ(FlBeginChunk(stream, kEngineData, 4), kFlNotAtTopLevel);
    EXPECT_EQ(FlBeginGroup(stream, ZevPackChunkTag("FOR5"), kEngineCach), kFlUnsupportedDigit);
    // The type has its top bit set, which makes it negative as a signed 32-bit number.
    EXPECT_EQ(FlBeginGroup(stream, kEngineForm, 0x80000000u), kFlNegativeType);
    ASSERT_EQ(FlBeginGroup(stream, kEngineForm, kEngineCach), 0);
    // PROP belongs inside a list, and the open group is a FORM. The refusal leaves the FORM open
    // for the chunks below.
    EXPECT_EQ(FlBeginGroup(stream, kEngineProp, kEngineCach), kFlPropertyOutsideList);
    ASSERT_EQ(FlBeginChunk(stream, kEngineData, 6), 0);
    // A write larger than the declared 6 bytes is refused as a whole; nothing is cut to fit. The
    // following 4 bytes are therefore the first to be stored.
    EXPECT_EQ(FlWriteLimited(stream, "1234567", 7), 0);
    EXPECT_EQ(FlGetError(), kFlTooLarge);
    EXPECT_EQ(FlWriteLimited(stream, "1234", 4), 4);
    // Just 4 of the 6 declared bytes were written, so ending reports the size error. The chunk is
    // still closed, as the zero tag shows, and the next one can begin.
    EXPECT_EQ(FlEndChunk(stream), kFlInvalidSize);
    EXPECT_EQ(stream->current->tag, 0u);
    // Unlike WritePrefixedChunk of the file class, the size here includes the prefix: 4 + 8 = 12.
    // The prefix is expected with its lowest byte first, while the size field has its highest byte
    // first.
    EXPECT_EQ(FlWritePrefixedChunk(stream, kEngineData, 12, "abcdefgh", 0x01020304), 0);
    EXPECT_EQ(FlClose(stream), 0);
    const std::string bytes = ReadWholeFile(path);
    const std::string prefixed = "DATA" + EngineBig32(12) + std::string("\x04\x03\x02\x01", 4) + "abcdefgh";
    EXPECT_NE(bytes.find(prefixed), std::string::npos);
}

TEST_F(IffEngineTest, ReadingErrors)
{
    struct Case {
        const char* what;
        std::string bytes;
        int expected;
    };
    // The type, the DATA chunk and the GEND header end 4 + 84 + 8 = 96 bytes into a group that
    // declares 100, so the end record disagrees with the declared size.
    const std::string gend96 = "FOR4" + EngineBig32(100) + "CACH" + "DATA" + EngineBig32(76) + std::string(76, 'd') +
                               "GEND" + EngineBig32(0) + std::string(8, '\0');
    // The group sizes are chosen so that one rule breaks at a time. In "room of 3" the size 7
    // leaves 3 bytes after the type, too few for a header; in the chunk case 4 bytes are left
    // after the header for a claimed 40.
    const Case cases[] = {
        {"property in a form", "FORM" + EngineBig32(16) + "CACH" + "PROP" + EngineBig32(4) + "CACH", kFlPropertyOutsideList},
        {"unsupported digit", "FOR5" + EngineBig32(4) + "CACH", kFlUnsupportedDigit},
        {"room of 3", "FOR4" + EngineBig32(7) + "CACH" + "abc", kFlShortGroupRoom},
        {"chunk past its group", "FOR4" + EngineBig32(16) + "CACH" + "DATA" + EngineBig32(40) + std::string(40, 'x'),
         kFlInvalidSize},
        {"bad sentinel", "FOR4" + EngineBig32(12) + "CACH" + "DATA" + EngineBig32(0x80000007), kFlInvalidSize},
        {"group end mismatch", gend96, kFlGroupEndMismatch},
        {"path chunk", "FOR4" + EngineBig32(12) + "CACH" + "PATH" + EngineBig32(0), kFlUnsupported},
    };
    for (const Case& c : cases) {
        FlStream* stream = ReadBytes(c.bytes, 4);
        ASSERT_NE(stream, nullptr) << c.what;
        uint32_t tag = 0;
        int64_t size = 0;
        // The first failing step supplies the status: entering the group, the first header, or the
        // header after a plain chunk. The GEND case needs that last step, since its DATA chunk is
        // valid.
        int status = FlEnterGroup(stream, nullptr, nullptr);
        if (status == 0)
            status = FlReadChunkHeader(stream, &tag, &size);
        if (status == kFlPlainChunk) {
            FlSkipChunk(stream);
            status = FlReadChunkHeader(stream, &tag, &size);
        }
        EXPECT_EQ(status, c.expected) << c.what;
        FlClose(stream);
    }
    FlStream* top = ReadBytes("DATA" + EngineBig32(4) + "abcd", 4);
    ASSERT_NE(top, nullptr);
    // Outside any group the two calls refuse differently: the header call returns its code
    // directly, while FlReadChunk returns null and leaves another code in FlGetError.
    EXPECT_EQ(FlReadChunkHeader(top, nullptr, nullptr), kFlNotAtTopLevel);
    EXPECT_EQ(FlReadChunk(top, nullptr, nullptr), nullptr);
    EXPECT_EQ(FlGetError(), kFlChunkAtTopLevel);
    FlClose(top);
}

TEST_F(IffEngineTest, LimitedReadsAndGroupsInFrontOfChunks)
{
    // The group size is 4 for the type, 8 + 6 + 2 for the padded DATA chunk and 8 + 4 for VRSN,
    // together 32.
    const std::string bytes = "FOR4" + EngineBig32(32) + "CACH" + "DATA" + EngineBig32(6) + "abcdef" +
                              std::string(2, '\0') + "VRSN" + EngineBig32(4) + "0.10";
    FlStream* stream = ReadBytes(bytes, 4);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(FlEnterGroup(stream, nullptr, nullptr), 0);
    ASSERT_EQ(FlReadChunkHeader(stream, nullptr, nullptr), kFlPlainChunk);
    char buffer[10];
    // Reading stops at the end of the chunk: 10 bytes asked, 6 delivered, and the error code tells
    // that the request was too large.
    EXPECT_EQ(FlReadLimited(stream, buffer, 10), 6);
    EXPECT_EQ(FlGetError(), kFlTooLarge);
    // Putting back 7 bytes fails because just 6 were read from this chunk. Putting back the last
    // two works, and the next read gives them again.
    EXPECT_EQ(FlUnreadLimited(stream, buffer, 7), 0);
    EXPECT_EQ(FlUnreadLimited(stream, buffer + 4, 2), 2);
    EXPECT_EQ(FlReadLimited(stream, buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_EQ(FlSkipChunk(stream), 0);
    // The next element is a chunk, so entering fails, but its header is not lost: the read below
    // still finds VRSN.
    EXPECT_EQ(FlEnterGroup(stream, nullptr, nullptr), kFlNotAGroup);
    uint32_t tag = 0;
    int64_t size = 0;
    void* data = FlReadChunkAlloc(stream, &tag, &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(tag, kEngineVrsn);
    EXPECT_EQ(std::string(static_cast<char*>(data), size_t(size)), "0.10");
    // The caller owns the block from FlReadChunkAlloc and has to free it.
    ZevFree(data);
    EXPECT_EQ(FlEnterGroup(stream, nullptr, nullptr), kFlEndOfLevel);
    FlClose(stream);
}

TEST_F(IffEngineTest, DeclaredSizesNeverAllocateBeyondTheFile)
{
    for (int32_t width : {4, 8}) {
        std::string bytes;
        // The chunk's claimed size fits into the claimed group, so the group limit does not catch
        // it. Only the 4 bytes really present show that the claim is false.
        if (width == 4)
            bytes = "FOR4" + EngineBig32(0x7fffff00) + "CACH" + "DATA" + EngineBig32(0x7ffff000) + "tiny";
        else
            bytes = "FOR8" + std::string(4, '\0') + EngineBig64(0x7fffffffffff0000) + "CACH" + "DATA" +
                    std::string(4, '\0') + EngineBig64(0x7ffffffffff00000) + "tiny";
        for (bool fromPipe : {false, true}) {
            FlStream* stream = fromPipe ? ReadBytesFromPipe(bytes, width) : ReadBytes(bytes, width);
            ASSERT_NE(stream, nullptr);
            ASSERT_EQ(FlEnterGroup(stream, nullptr, nullptr), 0);
            // A pipe has no length to compare the claim with, so the shortage must be handled
            // there as well, ending in null and an error code.
            EXPECT_EQ(FlReadChunkAlloc(stream, nullptr, nullptr), nullptr);
            EXPECT_NE(FlGetError(), 0);
            FlClose(stream);
        }
    }
}

TEST_F(IffEngineTest, SizesWhoseEndPassesTheLargestOffsetAreRefused)
{
    // Inside a group of deferred size the room does not limit a chunk; a
    // size near 2^63 would carry the skip past the largest stream offset.
    // A 64-byte chunk first: the second one's data starts at 116.
    const std::string front =
        "FOR8" + std::string(4, '\0') + EngineBig64(0) + "CACH" + "FILL" + std::string(4, '\0') + EngineBig64(64) +
        std::string(64, 'f') + "DATA" + std::string(4, '\0');
    // 16 for the group header, 4 for the type, 16 + 64 for the FILL chunk and 16 for the DATA
    // header give 116.
    constexpr int64_t kDataStart = 116;
    // Each size fits an int64_t by itself and becomes too large once 116 is added. The last one is
    // a single byte above the limit: its data would end 6 bytes below INT64_MAX, where 7 must stay
    // free for padding.
    const uint64_t sizes[] = {0x7fffffffffffffffu, 0x7ffffffffffffff8u, 0x7fffffffffffffb0u,
                              uint64_t(INT64_MAX - kDataStart - 6)};
    for (uint64_t size : sizes) {
        const std::string bytes = front + EngineBig64(size) + "tiny";
        for (bool fromPipe : {false, true}) {
            FlStream* stream = fromPipe ? ReadBytesFromPipe(bytes, 8) : ReadBytes(bytes, 8);
            ASSERT_NE(stream, nullptr);
            ASSERT_EQ(FlEnterGroup(stream, nullptr, nullptr), 0);
            ASSERT_EQ(FlReadChunkHeader(stream, nullptr, nullptr), kFlPlainChunk);
            ASSERT_EQ(FlSkipChunk(stream), 0);
            EXPECT_EQ(FlReadChunkHeader(stream, nullptr, nullptr), kFlInvalidSize) << size << " pipe " << fromPipe;
            EXPECT_EQ(FlGetError(), kFlInvalidSize);
            // After the refused header there is no chunk data to pass over, so the skip succeeds
            // without moving and the position stays right behind the header.
            EXPECT_EQ(FlSkipChunk(stream), 0);
            EXPECT_EQ(FlTell(stream), kDataStart) << size << " pipe " << fromPipe;
            FlClose(stream);
        }
    }

    // The largest size whose padded end still fits is read as before.
    FlStream* stream = ReadBytes(front + EngineBig64(uint64_t(INT64_MAX - kDataStart - 7)), 8);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(FlEnterGroup(stream, nullptr, nullptr), 0);
    ASSERT_EQ(FlReadChunkHeader(stream, nullptr, nullptr), kFlPlainChunk);
    ASSERT_EQ(FlSkipChunk(stream), 0);
    int64_t size = 0;
    EXPECT_EQ(FlReadChunkHeader(stream, nullptr, &size), kFlPlainChunk);
    EXPECT_EQ(size, INT64_MAX - kDataStart - 7);
    FlClose(stream);
}

TEST_F(IffEngineTest, SeeksPastTheLargestOffsetFail)
{
    FlStream* stream = ReadBytes(std::string(100, 'x'), 8);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(FlSeek(stream, 100, 0), 0);
    // The last argument is the origin: 0 for the start, 1 for the current position, 2 for the end.
    // Here 100 + INT64_MAX - 50 would overflow, so the seek fails and the position stays at 100.
    EXPECT_EQ(FlSeek(stream, INT64_MAX - 50, 1), kFlSystemError);
    EXPECT_EQ(FlTell(stream), 100);
    EXPECT_EQ(FlSeek(stream, INT64_MIN, 2), kFlSystemError);
    EXPECT_EQ(FlTell(stream), 100);
    // The refused seeks leave the stream usable: 100 - 10 = 90.
    EXPECT_EQ(FlSeek(stream, -10, 1), 0);
    EXPECT_EQ(FlTell(stream), 90);
    FlClose(stream);
}

TEST_F(IffEngineTest, NestingIsBounded)
{
    // The groups are opened one inside the other and none is closed. The sentinel size spares each
    // header from counting the groups within it.
    std::string bytes;
    for (int i = 0; i < 100; ++i)
        bytes += "FOR4" + EngineBig32(0x80000002) + "CACH";
    FlStream* stream = ReadBytes(bytes, 4);
    ASSERT_NE(stream, nullptr);
    int status = 0;
    int depth = 0;
    while ((status = FlEnterGroup(stream, nullptr, nullptr)) == 0)
        ++depth;
    // 64 levels can be entered; the next attempt is refused with an error instead of going deeper.
    EXPECT_EQ(depth, 64);
    EXPECT_EQ(status, kFlUnsupported);
    FlClose(stream);
}

TEST_F(IffEngineTest, ReserveAndCommitInPlace)
{
    const std::string path = PathOf("reserved.iff");
    FlStream* stream = OpenWidth(path, "w", 4);
    ASSERT_EQ(FlBeginGroup(stream, kEngineFor4, kEngineCach), 0);
    // Reserves room for up to 8 bytes and returns the place to fill. The commit then fixes the
    // real length, so the size field reads 5 and three zero bytes follow as padding.
    auto* place = static_cast<char*>(FlReserveChunk(stream, kEngineData, 8));
    ASSERT_NE(place, nullptr);
    std::memcpy(place, "abcde", 5);
    EXPECT_EQ(FlCommitChunk(stream, 5), 0);
    EXPECT_EQ(FlEndGroup(stream), 0);
    EXPECT_EQ(FlClose(stream), 0);
    EXPECT_EQ(ReadWholeFile(path), "FOR4" + EngineBig32(20) + "CACH" + "DATA" + EngineBig32(5) + "abcde" +
                                       std::string(3, '\0'));
}

TEST_F(IffEngineTest, MemoryRegionPatchesAndResizesInPlace)
{
    FlSetOption(kFlOptionSpecialNames, 1);
    std::vector<char> region(64, '\0');
    // The name carries the address in decimal and the usable length, 40 of the 64 bytes. The
    // vector must stay alive and must not be resized while the stream is open, because the stream
    // works directly in its memory.
    const std::string name = "mem:" + std::to_string(reinterpret_cast<uintptr_t>(region.data())) + ",40";
    FlStream* stream = FlOpen(name.c_str(), "w");
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(FlBeginGroup(stream, kEngineFor4, kEngineCach), 0);
    ASSERT_EQ(FlBeginChunk(stream, kEngineData, 4), 0);
    ASSERT_EQ(FlWriteLimited(stream, "ab", 2), 2);
    // Open a 2-byte gap at the position: the chunk and its group grow by
    // the alignment (4), and their size fields follow.
    char* gap = static_cast<char*>(FlResize(stream, 2));
    ASSERT_NE(gap, nullptr);
    // The gap of 2 is rounded up to 4, so the chunk goes from 4 to 8 bytes. Its size field lies at
    // offset 16, behind the 8-byte group header, the type and the chunk tag.
    EXPECT_EQ(stream->current->size, 8);
    EXPECT_EQ(std::string(region.data() + 16, 4), EngineBig32(8));
    EXPECT_EQ(std::string(region.data() + 20, 2), "ab");
    // Another 100 bytes would run past the 40 of the region, so the call is refused.
    EXPECT_EQ(FlResize(stream, 100), nullptr);
    EXPECT_EQ(FlGetError(), kFlInvalidSize);
    // The region belongs to the test, so what was written can still be read after the stream is
    // given up. Byte 40 is the first one beyond the usable length and must be untouched.
    FlAbandon(stream);
    EXPECT_EQ(std::string(region.data(), 4), "FOR4");
    EXPECT_EQ(region[40], '\0');
}

} // namespace
