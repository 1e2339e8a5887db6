/*
 * Checks the IFF data file of a geometry cache from both ends: what the writer puts on disk and
 * how the reader moves through it. A file is a header group with version, start and end time,
 * followed by block groups that hold a time and then, for each channel, a name, a size and a data
 * chunk. The format chooses 32-bit or 64-bit chunk sizes. The reader is a forward cursor: open,
 * find a block, find a channel, read its size, then its data. Some tests build files byte by byte,
 * to reach inputs that the writer does not produce.
 */
#include "geometry_cache_test_support.h"

#include "scene/formats/cache/cache_file_iff_io.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using CacheFileIffIOTest = geometry_cache_test::CacheScratchFolder;

// A one-file data file with blocks at the given times, each holding one
// float-vector channel "p" of one point whose x is the time.
void WriteTimedBlocks(const std::string& path, const CacheWideString& format, const std::vector<int32_t>& times)
{
    // The calls must keep this order: open, header, then for each block its time, the channel name
    // and the data.
    awCacheFileIffIO writer(awCacheFileIO::kWrite, format);
    ASSERT_TRUE(writer.Open(CacheWideString(path.c_str(), CacheWideString::kUtf8)));
    // The header's range stays 0 to 1 whatever the block times are, so a seek that finds 750 must
    // go by the time stored in the block.
    ASSERT_TRUE(writer.WriteHeader(CacheWideString(u"0.1"), 0, 1));
    for (int32_t time : times) {
        writer.BeginBlock();
        ASSERT_TRUE(writer.WriteTime(time));
        ASSERT_TRUE(writer.WriteChannelName(CacheWideString(u"p")));
        const float point[3] = {float(time), 1.0f, 2.0f};
        // The count is in vectors, not floats: 1 stands for the three floats of the point.
        ASSERT_TRUE(writer.WriteFloatVectorArray(point, 1));
        writer.EndBlock();
    }
    // Ends the file before the tests open it again or read its raw bytes.
    writer.Close();
}

} // namespace

TEST_F(CacheFileIffIOTest, FormatsPickWidthAndExtension)
{
    struct Case {
        const char16_t* format;
        const char* extension;
        const char* group;
    };
    // A format other than the two writes 64-bit content into ".mc" files.
    for (const Case& c : {Case{u"mcc", "mc", "FOR4"}, Case{u"mcx", "mcx", "FOR8"}, Case{u"other", "mc", "FOR8"}}) {
        // The neutral ".bin" name makes sure that the width comes from the format and not from the
        // file name.
        const std::string path = PathOf("d.bin");
        WriteTimedBlocks(path, CacheWideString(c.format), {0});
        // This writer is never opened; it only answers which extension its format has.
        awCacheFileIffIO writer(awCacheFileIO::kWrite, CacheWideString(c.format));
        EXPECT_EQ(Narrow(writer.Extension()), c.extension);
        const std::string bytes = ReadBytes(path);
        // The first four bytes give the width: "FOR4" for 32-bit and "FOR8" for 64-bit groups.
        EXPECT_EQ(bytes.substr(0, 4), c.group);
        EXPECT_NE(bytes.find("CACHVRSN"), std::string::npos);

        // A reader without a width takes the file's own.
        awCacheFileIffIO reader(awCacheFileIO::kRead, CacheWideString(u"any"));
        ASSERT_TRUE(reader.Open(Wide(path))) << c.extension;
        EXPECT_EQ(Narrow(reader.GetVersion()), "0.1");
        EXPECT_EQ(reader.GetStartTime(), 0);
        EXPECT_EQ(reader.GetEndTime(), 1);
        // The time belongs to a block, so the block has to be entered before ReadTime.
        ASSERT_TRUE(reader.FindNextBlock());
        int32_t time = -1;
        EXPECT_TRUE(reader.ReadTime(time));
        EXPECT_EQ(time, 0);
    }
}

TEST_F(CacheFileIffIOTest, ANarrowReaderRefusesAWideFile)
{
    const std::string path = PathOf("wide.mcx");
    WriteTimedBlocks(path, CacheWideString(u"mcx"), {0});
    // "mcc" asks for the 32-bit width, while the file starts with "FOR8".
    awCacheFileIffIO narrow(awCacheFileIO::kRead, CacheWideString(u"mcc"));
    EXPECT_FALSE(narrow.Open(Wide(path)));
    awCacheFileIffIO wide(awCacheFileIO::kRead, CacheWideString(u"mcx"));
    EXPECT_TRUE(wide.Open(Wide(path)));
}

TEST_F(CacheFileIffIOTest, EveryArrayKindRoundTripsBigEndian)
{
    const std::string path = PathOf("arrays.mc");
    // 1e300 does not fit a float, so a value passed through single precision on its way would not
    // come back.
    const double doubles[3] = {1.5, -2.25, 1e300};
    const float floats[3] = {0.5f, -1.0f, 3.25f};
    // The last value has four different bytes, which makes their order visible in the file.
    const int32_t ints[3] = {1, -2, 0x01020304};
    const double dvectors[6] = {1, 2, 3, 4, 5, 6};
    const float fvectors[3] = {7, 8, 9};
    {
        awCacheFileIffIO writer(awCacheFileIO::kWrite, CacheWideString(u"mcc"));
        ASSERT_TRUE(writer.Open(Wide(path)));
        ASSERT_TRUE(writer.WriteHeader(CacheWideString(u"0.1"), 5, 5));
        writer.BeginBlock();
        ASSERT_TRUE(writer.WriteChannelName(CacheWideString(u"d")));
        ASSERT_TRUE(writer.WriteDoubleArray(doubles, 3));
        ASSERT_TRUE(writer.WriteChannelName(CacheWideString(u"f")));
        ASSERT_TRUE(writer.WriteFloatArray(floats, 3));
        ASSERT_TRUE(writer.WriteChannelName(CacheWideString(u"i")));
        ASSERT_TRUE(writer.WriteIntArray(ints, 3));
        ASSERT_TRUE(writer.WriteChannelName(CacheWideString(u"dv")));
        ASSERT_TRUE(writer.WriteDoubleVectorArray(dvectors, 2));
        ASSERT_TRUE(writer.WriteChannelName(CacheWideString(u"fv")));
        ASSERT_TRUE(writer.WriteFloatVectorArray(fvectors, 1));
        ASSERT_TRUE(writer.WriteChannelName(CacheWideString(u"empty")));
        // A null pointer is fine when the count is 0. The channel is still written, and its name
        // can be found later.
        ASSERT_TRUE(writer.WriteFloatArray(nullptr, 0));
        // The writer goes out of scope right after this, which has to finish the file before its
        // bytes are read below.
        writer.EndBlock();
    }
    const std::string bytes = ReadBytes(path);
    const size_t ints_at = bytes.find("INTA");
    ASSERT_NE(ints_at, std::string::npos);
    // The tag and the 32-bit size take 8 bytes and the first two ints another 8, so the third int
    // starts at offset 16.
    EXPECT_EQ(bytes.substr(ints_at + 16, 4), std::string("\x01\x02\x03\x04", 4));

    awCacheFileIffIO reader(awCacheFileIO::kRead, CacheWideString(u"mcc"));
    ASSERT_TRUE(reader.Open(Wide(path)));
    ASSERT_TRUE(reader.FindNextBlock());
    // Channels are found from the current position on.
    ASSERT_TRUE(reader.FindChannel(CacheWideString(u"i")));
    // ReadSize takes the "SIZE" chunk and leaves the cursor at the data, so it has to come between
    // finding a channel and reading its array.
    ASSERT_EQ(reader.ReadSize(), 3u);
    int32_t intsRead[3] = {};
    ASSERT_TRUE(reader.ReadIntArray(intsRead, 3));
    EXPECT_EQ(intsRead[2], 0x01020304);
    ASSERT_TRUE(reader.FindChannel(CacheWideString(u"dv")));
    ASSERT_EQ(reader.ReadSize(), 2u);
    double dvRead[6] = {};
    ASSERT_TRUE(reader.ReadDoubleVectorArray(dvRead, 2));
    EXPECT_EQ(dvRead[5], 6.0);
    CacheWideString name;
    // Reads whichever name comes next instead of searching; after the data of "dv" that is "fv".
    ASSERT_TRUE(reader.ReadChannelName(name));
    EXPECT_EQ(Narrow(name), "fv");
    ASSERT_EQ(reader.ReadSize(), 1u);
    float fvRead[3] = {};
    // A wrong count or kind fails, leaves the buffer alone and consumes the chunk.
    EXPECT_FALSE(reader.ReadFloatVectorArray(fvRead, 2));
    EXPECT_EQ(fvRead[0], 0.0f);
    ASSERT_TRUE(reader.FindChannel(CacheWideString(u"empty")));
    EXPECT_EQ(reader.ReadSize(), 0u);
    EXPECT_TRUE(reader.ReadFloatArray(nullptr, 0));
    // "d" is the first channel of the block and lies behind the cursor; the search does not turn
    // back for it.
    EXPECT_FALSE(reader.FindChannel(CacheWideString(u"d")));
    reader.EndBlockRead();

    // Goes back to before the first block, which must then be entered again before channels can be
    // found.
    ASSERT_TRUE(reader.Rewind());
    ASSERT_TRUE(reader.FindNextBlock());
    ASSERT_TRUE(reader.FindChannel(CacheWideString(u"d")));
    ASSERT_EQ(reader.ReadSize(), 3u);
    double dRead[3] = {};
    ASSERT_TRUE(reader.ReadDoubleArray(dRead, 3));
    EXPECT_EQ(dRead[0], 1.5);
    EXPECT_EQ(dRead[2], 1e300);
    ASSERT_TRUE(reader.ReadChannelName(name));
    EXPECT_EQ(reader.ReadSize(), 3u);
    float fRead[3] = {};
    ASSERT_TRUE(reader.ReadFloatArray(fRead, 3));
    EXPECT_EQ(fRead[2], 3.25f);
    // The next chunk ("CHNM" of "i") is no "SIZE": 0, and it is consumed.
    EXPECT_EQ(reader.ReadSize(), 0u);
    // With the name chunk gone, the "SIZE" of "i" is next and gives its three ints.
    EXPECT_EQ(reader.ReadSize(), 3u);
}

// Lengths below, at and past the swap's sixteen-byte steps: every scalar
// lands big-endian in the file and reads back whole.
TEST_F(CacheFileIffIOTest, ArraysOfEveryLengthSwapEachScalar)
{
    // Sixteen bytes hold four ints or two doubles. For ints, 3 stays below one step, 4 fills it, 5
    // leaves one over, and 17 makes four steps and one left over.
    for (uint32_t count : {1u, 2u, 3u, 4u, 5u, 8u, 9u, 17u}) {
        std::vector<int32_t> ints(count);
        std::vector<double> doubles(count);
        for (uint32_t i = 0; i < count; ++i) {
            // Unsigned arithmetic, so that the overflow at i = 16 is defined: 0x01020304,
            // 0x11121314 and so on up to 0xF1F2F3F4, then wrapped to 0x02030404. Neighbouring ints
            // differ in each byte, so a swap that mixes up scalars is noticed.
            ints[i] = int32_t(0x01020304u + i * 0x10101010u);
            // The + 3 keeps the divisor away from zero, and fractions such as -1/3 fill the whole
            // mantissa with bits that a wrong byte order would disturb.
            doubles[i] = -1.0 / double(i + 3);
        }
        const std::string path = PathOf("lengths.mc");
        {
            awCacheFileIffIO writer(awCacheFileIO::kWrite, CacheWideString(u"mcc"));
            ASSERT_TRUE(writer.Open(Wide(path)));
            ASSERT_TRUE(writer.WriteHeader(CacheWideString(u"0.1"), 0, 0));
            writer.BeginBlock();
            ASSERT_TRUE(writer.WriteChannelName(CacheWideString(u"i")));
            ASSERT_TRUE(writer.WriteIntArray(ints.data(), count));
            ASSERT_TRUE(writer.WriteChannelName(CacheWideString(u"d")));
            ASSERT_TRUE(writer.WriteDoubleArray(doubles.data(), count));
            writer.EndBlock();
        }
        std::string intsBigEndian;
        std::string doublesBigEndian;
        for (uint32_t i = 0; i < count; ++i) {
            // The expected bytes are made with shifts, highest byte first, so they do not depend
            // on the byte order of the machine. The memcpy takes the bits of the double without
            // converting its value.
            uint64_t bits = 0;
            std::memcpy(&bits, &doubles[i], 8);
            for (int shift = 24; shift >= 0; shift -= 8)
                intsBigEndian += char(uint32_t(ints[i]) >> shift);
            for (int shift = 56; shift >= 0; shift -= 8)
                doublesBigEndian += char(bits >> shift);
        }
        const std::string bytes = ReadBytes(path);
        const size_t intsAt = bytes.find("INTA");
        const size_t doublesAt = bytes.find("DBLA");
        ASSERT_NE(intsAt, std::string::npos);
        ASSERT_NE(doublesAt, std::string::npos);
        // Skips the tag and the 32-bit size, 4 + 4 bytes, to compare the data alone.
        EXPECT_EQ(bytes.substr(intsAt + 8, 4 * count), intsBigEndian) << count;
        EXPECT_EQ(bytes.substr(doublesAt + 8, 8 * count), doublesBigEndian) << count;

        awCacheFileIffIO reader(awCacheFileIO::kRead, CacheWideString(u"mcc"));
        ASSERT_TRUE(reader.Open(Wide(path)));
        ASSERT_TRUE(reader.FindNextBlock());
        ASSERT_TRUE(reader.FindChannel(CacheWideString(u"i")));
        ASSERT_EQ(reader.ReadSize(), count);
        std::vector<int32_t> intsRead(count);
        ASSERT_TRUE(reader.ReadIntArray(intsRead.data(), count));
        EXPECT_EQ(intsRead, ints) << count;
        ASSERT_TRUE(reader.FindChannel(CacheWideString(u"d")));
        ASSERT_EQ(reader.ReadSize(), count);
        std::vector<double> doublesRead(count);
        ASSERT_TRUE(reader.ReadDoubleArray(doublesRead.data(), count));
        EXPECT_EQ(doublesRead, doubles) << count;
    }
}

TEST_F(CacheFileIffIOTest, ACountTheDataChunkCannotHoldReadsAsZero)
{
    const std::string path = PathOf("liar.mc");
    {
        awCacheFileIffIO writer(awCacheFileIO::kWrite, CacheWideString(u"mcc"));
        ASSERT_TRUE(writer.Open(Wide(path)));
        ASSERT_TRUE(writer.WriteHeader(CacheWideString(u"0.1"), 0, 0));
        writer.BeginBlock();
        ASSERT_TRUE(writer.WriteChannelName(CacheWideString(u"p")));
        // WriteFloatVectorArray writes a "SIZE" of its own, so this extra one sits directly after
        // the channel name and is the one that ReadSize meets first.
        ASSERT_TRUE(writer.WriteIntChunk(awIffTag("SIZE"), 0x7fffffff));
        const float point[3] = {1, 2, 3};
        ASSERT_TRUE(writer.WriteFloatVectorArray(point, 1));
        writer.EndBlock();
    }
    awCacheFileIffIO reader(awCacheFileIO::kRead, CacheWideString(u"mcc"));
    ASSERT_TRUE(reader.Open(Wide(path)));
    ASSERT_TRUE(reader.FindNextBlock());
    ASSERT_TRUE(reader.FindChannel(CacheWideString(u"p")));
    // A caller that allocates by this count gets 0 and not 2147483647 elements.
    EXPECT_EQ(reader.ReadSize(), 0u);
}

TEST_F(CacheFileIffIOTest, SeekBlockScansForwardAndRewindsOnce)
{
    const std::string path = PathOf("seek.mc");
    WriteTimedBlocks(path, CacheWideString(u"mcc"), {0, 250, 500, 750});
    awCacheFileIffIO reader(awCacheFileIO::kRead, CacheWideString(u"mcc"));
    ASSERT_TRUE(reader.Open(Wide(path)));
    int32_t found = -1;
    // Scans past the blocks at 0 and 250. On success the reader stands inside the block found, so
    // its channels can be searched straight away.
    ASSERT_TRUE(reader.SeekBlock(500, found));
    EXPECT_EQ(found, 500);
    ASSERT_TRUE(reader.FindChannel(CacheWideString(u"p")));
    ASSERT_EQ(reader.ReadSize(), 1u);
    float point[3] = {};
    ASSERT_TRUE(reader.ReadFloatVectorArray(point, 1));
    // The x of each point is its block's time, so this proves that the data comes from the block
    // at 500 and not from a neighbour.
    EXPECT_EQ(point[0], 500.0f);
    reader.EndBlockRead();
    // Behind the current position: one rewind finds it.
    ASSERT_TRUE(reader.SeekBlock(250, found));
    EXPECT_EQ(found, 250);
    // Between two stored times: not found.
    EXPECT_FALSE(reader.SeekBlock(600, found));
    // A failed seek does not spoil the reader: the first block is found again, and from there the
    // last.
    ASSERT_TRUE(reader.SeekBlock(0, found));
    ASSERT_TRUE(reader.SeekBlock(750, found));
    // Past the last block there is nothing to settle for; the nearest earlier block is not
    // returned instead.
    EXPECT_FALSE(reader.SeekBlock(1000, found));
}

TEST_F(CacheFileIffIOTest, OpeningChecksPathsModesAndHeaders)
{
    awCacheFileIffIO reader(awCacheFileIO::kRead, CacheWideString(u"mcc"));
    EXPECT_FALSE(reader.Open(CacheWideString()));
    EXPECT_FALSE(reader.Open(Wide(PathOf("missing.mc"))));
    EXPECT_FALSE(reader.IsOpen());
    // Neither failed Open left a file behind, so there is nothing to rewind.
    EXPECT_FALSE(reader.Rewind());

    awCacheFileIffIO writer(awCacheFileIO::kWrite, CacheWideString(u"mcc"));
    ASSERT_TRUE(writer.Open(Wide(PathOf("made.mc"))));
    // Reading a header is refused in write mode, even with the file open.
    EXPECT_FALSE(writer.ReadHeader());
    writer.Close();
    // Opening for writing creates the file at once, before any header is written.
    EXPECT_TRUE(std::filesystem::exists(PathOf("made.mc")));

    // Not a "CACH" header, or one without "ETIM".
    WriteBytes(PathOf("bad.mc"), std::string("FOR4\0\0\0\x04" "XXXX", 12));
    // The group is well formed, its 4 bytes being just the type "XXXX", so it is the type that
    // gets it refused.
    EXPECT_FALSE(reader.Open(Wide(PathOf("bad.mc"))));
    WriteBytes(PathOf("short.mc"),
               std::string("FOR4\0\0\0\x10" "CACH" "STIM\0\0\0\x04\0\0\0\0", 24));
    // The declared 0x10 = 16 bytes match the contents: 4 for "CACH" and 12 for "STIM" with its
    // size and value. Only the end time is lacking.
    EXPECT_FALSE(reader.Open(Wide(PathOf("short.mc"))));
    // Whatever comes first in place of "VRSN" is skipped.
    WriteBytes(PathOf("ok.mc"), std::string("FOR4\0\0\0\x28" "CACH" "XTRA\0\0\0\x04" "abcd"
                                            "STIM\0\0\0\x04\0\0\0\x07" "ETIM\0\0\0\x04\0\0\0\x09",
                                            48));
    // The group size 0x28 = 40 covers "CACH" (4) and three chunks of 12; with the 8 bytes in front
    // that makes 48. The length is passed because the zero bytes would otherwise end the string,
    // and the literals are split so that "\x04" does not take "abcd" as more hex digits.
    ASSERT_TRUE(reader.Open(Wide(PathOf("ok.mc"))));
    EXPECT_TRUE(reader.GetVersion().IsEmpty());
    EXPECT_EQ(reader.GetStartTime(), 7);
    EXPECT_EQ(reader.GetEndTime(), 9);
    // The file ends after its header, so there is no block to enter.
    EXPECT_FALSE(reader.FindNextBlock());
}

namespace {

// Writes the highest byte first whatever the machine's order: the value 4 becomes seven zero bytes
// and then 4.
std::string WideBig64(uint64_t value)
{
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[size_t(i)] = char(value >> (56 - 8 * i));
    return bytes;
}

// A chunk of the 64-bit width declaring that size, its data padded to 8.
std::string WideChunk(const char* tag, uint64_t declared, const std::string& data)
{
    // The header is 16 bytes: tag, four zero bytes and the 64-bit size. The declared size is
    // separate from the real data, so the two can disagree. The outer % 8 turns a padding of 8
    // into 0: 4 bytes of data get 4, 2 get 6, and none get none.
    return std::string(tag, 4) + std::string(4, '\0') + WideBig64(declared) + data +
           std::string((8 - data.size() % 8) % 8, '\0');
}

} // namespace

TEST_F(CacheFileIffIOTest, AChunkDeclaringAbout2To63BytesIsRefused)
{
    // The chunk's data is missing: what follows its header is the next
    // chunk, which a reader that skipped the size by wrapping around would
    // read as if nothing were wrong.
    struct Case {
        uint64_t declared;
        bool read;
    };
    // Both large sizes still fit a signed 64-bit number, but sums with them may not: the last one,
    // rounded up to a multiple of 8, is exactly 2 to the 63, and the other gets there when 80 is
    // added. The size 0 is the control case that must read normally.
    const Case cases[] = {{0, true}, {0x7fffffffffffffb0u, false}, {0x7fffffffffffffffu, false}};
    for (const Case& c : cases) {
        // In the header group (of deferred size, so its room does not limit).
        const std::string header = PathOf("header.mcx");
        WriteBytes(header, "FOR8" + std::string(4, '\0') + WideBig64(0) + "CACH" + WideChunk("VRSN", c.declared, "") +
                               WideChunk("STIM", 4, std::string("\0\0\0\x07", 4)) +
                               WideChunk("ETIM", 4, std::string("\0\0\0\x09", 4)));
        awCacheFileIffIO reader(awCacheFileIO::kRead, CacheWideString(u"mcx"));
        EXPECT_EQ(reader.Open(Wide(header)), c.read) << c.declared;
        if (c.read) {
            EXPECT_EQ(reader.GetStartTime(), 7);
            EXPECT_EQ(reader.GetEndTime(), 9);
        }
        reader.Close();

        // In a block, skipped while looking for a channel.
        const std::string block = PathOf("block.mcx");
        {
            // The writer supplies a correct header, so that in this half only the block added by
            // hand can cause a failure.
            awCacheFileIffIO writer(awCacheFileIO::kWrite, CacheWideString(u"mcx"));
            ASSERT_TRUE(writer.Open(Wide(block)));
            ASSERT_TRUE(writer.WriteHeader(CacheWideString(u"0.1"), 0, 1));
        }
        // ReadBytes runs before WriteBytes replaces the file, so the header is kept and the block
        // follows it.
        WriteBytes(block, ReadBytes(block) + "FOR8" + std::string(4, '\0') + WideBig64(0) + "MYCH" +
                              WideChunk("TIME", 4, std::string(4, '\0')) + WideChunk("NOTE", c.declared, "") +
                              WideChunk("CHNM", 2, std::string("p\0", 2)));
        ASSERT_TRUE(reader.Open(Wide(block)));
        ASSERT_TRUE(reader.FindNextBlock());
        int32_t time = -1;
        // The time comes before the "NOTE" chunk and must be readable in each case; this ties the
        // failure below to skipping "NOTE" on the way to the channel name.
        EXPECT_TRUE(reader.ReadTime(time));
        EXPECT_EQ(reader.FindChannel(CacheWideString(u"p")), c.read) << c.declared;
        reader.Close();
    }
}

TEST_F(CacheFileIffIOTest, GeneralChunksCheckTagSizeAndValue)
{
    const std::string path = PathOf("general.mc");
    {
        awCacheFileIffIO writer(awCacheFileIO::kWrite, CacheWideString(u"mcc"));
        ASSERT_TRUE(writer.Open(Wide(path)));
        ASSERT_TRUE(writer.WriteHeader(CacheWideString(u"0.1"), 0, 0));
        // Opens the block by its group type "MYCH" directly; FindNextBlock below accepts it like
        // one made with BeginBlock.
        ASSERT_TRUE(writer.BeginGroup(awIffTag("MYCH")));
        ASSERT_TRUE(writer.WriteInt3(-5));
        ASSERT_TRUE(writer.WriteBool(true));
        ASSERT_TRUE(writer.WriteTextChunk(awIffTag("NOTE"), CacheWideString(u"hi\nthere")));
        // Stores an int under the "BOOL" tag, so the tag is right and only the size of the chunk
        // is wrong.
        ASSERT_TRUE(writer.WriteIntChunk(awIffTag("BOOL"), 3));
        ASSERT_TRUE(writer.EndGroup());
    }
    awCacheFileIffIO reader(awCacheFileIO::kRead, CacheWideString(u"mcc"));
    ASSERT_TRUE(reader.Open(Wide(path)));
    ASSERT_TRUE(reader.FindNextBlock());
    int32_t value = 0;
    ASSERT_TRUE(reader.ReadInt3(value));
    EXPECT_EQ(value, -5);
    bool flag = false;
    ASSERT_TRUE(reader.ReadBool(flag));
    EXPECT_TRUE(flag);
    CacheWideString text;
    ASSERT_TRUE(reader.ReadTextChunk(awIffTag("NOTE"), text));
    // Only the text before the line break comes back, although all of "hi\nthere" was handed to
    // the writer.
    EXPECT_EQ(Narrow(text), "hi");
    // A "BOOL" of four bytes is refused.
    EXPECT_FALSE(reader.ReadBool(flag));
}
