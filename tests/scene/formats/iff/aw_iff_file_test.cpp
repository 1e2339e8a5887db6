/*
 * Exercises awIffFile, its tags, handlers and byte decoders by writing small files into a scratch
 * folder and reading them back. The usual path is to open a writer, put chunks into nested groups,
 * close it, and then compare raw bytes or let Parse report the contents to a handler or callback.
 * The writer is closed first because the comparison looks at the finished file. Buffering is
 * switched through static calls, so it is shared between file objects, and a test that turns it on
 * must see it off again before it ends.
 */
#include "iff_test_support.h"

#include "scene/core/zev_alloc.h"
#include "scene/formats/iff/aw_iff_file.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using iff_test::ReadWholeFile;

const awIffTag kFileTestCach('C', 'A', 'C', 'H');
const awIffTag kFileTestData('D', 'A', 'T', 'A');

// Any width other than 8 gives the 4-byte class. Returning the common base lets one test body loop
// over both widths.
std::unique_ptr<awIffFileWidth> MakeIffFile(int width)
{
    if (width == 8)
        return std::make_unique<awIffFile8>();
    return std::make_unique<awIffFile4>();
}

// Writes a group of `chunks` chunks of `bytes` bytes each, in writes of
// 1000 bytes, the way a cache writer does.
void WriteTestGroup(awIffFile& file, int chunks, int bytes)
{
    // A failing ASSERT_ macro leaves just this helper, and the calling test carries on with its
    // next statement.
    ASSERT_EQ(file.BeginGroup(file.GroupTag(0), kFileTestCach), 0);
    const std::string block(1000, 'q');
    for (int c = 0; c < chunks; ++c) {
        ASSERT_EQ(file.BeginChunk(kFileTestData, bytes), 0);
        for (int done = 0; done < bytes;) {
            // The last write is cut to what is left, so the writes add up to the size declared to
            // BeginChunk: 1001 bytes go out as 1000 and then 1.
            const int step = std::min(1000, bytes - done);
            ASSERT_EQ(file.Write(block.data(), step), step);
            done += step;
        }
        ASSERT_EQ(file.EndChunk(), 0);
    }
    ASSERT_EQ(file.EndGroup(), 0);
}

// Collects every chunk the parse reports, reading each one whole.
class CollectingHandler : public awIffHandler {
public:
    int Callback2(awIffFile*, awIffTag groupTag, awIffTag type) override
    {
        // Returning 0 from a callback lets the parse go on.
        seen.push_back("group " + TagText(groupTag) + " " + TagText(type));
        return 0;
    }
    int Callback3(awIffFile* file, awIffTag tag, int32_t size) override
    {
        std::vector<char> data(size_t(size > 0 ? size : 0));
        // The chunk is read inside the callback, while the file stands at its data. A short read
        // gives 99, which no test here expects from Parse.
        if (size > 0 && file->Read(data.data(), size) != size)
            return 99;
        seen.push_back(TagText(tag) + " " + std::to_string(size));
        return 0;
    }
    static std::string TagText(awIffTag tag)
    {
        std::string text(4, ' ');
        // The first letter sits in the highest byte: for 0x5652534E, i = 0 shifts by 24 and leaves
        // 0x56, the letter V.
        for (int i = 0; i < 4; ++i)
            text[size_t(i)] = char(tag.Value() >> (24 - 8 * i));
        return text;
    }
    std::vector<std::string> seen;
};

using AwIffFileTest = iff_test::ScratchFolder;

TEST(AwIffTag, MakingAndComparing)
{
    const awIffTag fromLetters('V', 'R', 'S', 'N');
    EXPECT_EQ(fromLetters.Value(), 0x5652534Eu);
    EXPECT_EQ(awIffTag("VRSN"), fromLetters);
    EXPECT_EQ(awIffTag(0x5652534Eu), fromLetters);
    awIffTag reversed = fromLetters;
    reversed.ReverseBytes();
    EXPECT_EQ(reversed.Value(), 0x4E535256u);
    EXPECT_NE(reversed, fromLetters);
    // The cache chunk kinds map to the tag of their letters, while Count, which names no chunk,
    // must give the value 0.
    EXPECT_EQ(awIffCacheTag(ZevCacheChunk::Vrsn), fromLetters);
    EXPECT_EQ(awIffCacheTag(ZevCacheChunk::Bool), awIffTag("BOOL"));
    EXPECT_EQ(awIffCacheTag(ZevCacheChunk::Count).Value(), 0u);
}

TEST_F(AwIffFileTest, WritesParsesAndNamesGroupsInBothWidths)
{
    for (int width : {4, 8}) {
        const std::string path = PathOf("parse.iff");
        auto writer = MakeIffFile(width);
        ASSERT_TRUE(writer->Open(path.c_str(), "w", 0, 0));
        // An index outside the known group kinds, such as 7, falls back to the FOR tag. The final
        // digit follows the width of the file class.
        EXPECT_EQ(writer->GroupTag(7), awIffTag('F', 'O', 'R', width == 8 ? '8' : '4'));
        EXPECT_EQ(writer->GroupTag(1), awIffTag('C', 'A', 'T', width == 8 ? '8' : '4'));
        EXPECT_EQ(writer->GroupTag(2), awIffTag('L', 'I', 'S', width == 8 ? '8' : '4'));
        ASSERT_EQ(writer->BeginGroup(writer->GroupTag(0), kFileTestCach), 0);
        ASSERT_EQ(writer->WriteChunk(awIffCacheTag(ZevCacheChunk::Vrsn), 4, "0.1a"), 0);
        ASSERT_EQ(writer->BeginGroup(writer->GroupTag(0), awIffCacheTag(ZevCacheChunk::Mych)), 0);
        ASSERT_EQ(writer->BeginChunk(kFileTestData), 0);
        // WriteText stores the terminating zero as well, so "text" makes the 5-byte DATA chunk
        // expected below.
        ASSERT_EQ(writer->WriteText("text"), 0);
        ASSERT_EQ(writer->EndChunk(), 0);
        // The size given here leaves out the 4-byte prefix: 3 bytes of data plus the prefix become
        // the 7-byte chunk that the parse reports.
        ASSERT_EQ(writer->WritePrefixedChunk(kFileTestData, 3, "xyz", 77), 0);
        ASSERT_EQ(writer->EndGroup(), 0);
        ASSERT_EQ(writer->EndGroup(), 0);
        ASSERT_EQ(writer->Close(), 0);
        if (width == 4) {
            const std::string bytes = ReadWholeFile(path);
            EXPECT_EQ(bytes.substr(0, 4), "FOR4");
            // Offset 8 skips the group tag and its 4-byte size. The explicit length 16 keeps the
            // embedded zeros, and the literal is split after \x04 because the hex escape would
            // otherwise swallow the following 0.
            EXPECT_EQ(bytes.substr(8, 16), std::string("CACHVRSN\0\0\0\x04" "0.1a", 16));
        }

        auto reader = MakeIffFile(width);
        ASSERT_TRUE(reader->Open(path.c_str(), "r", 0, 0));
        CollectingHandler handler;
        reader->fHandler = &handler;
        EXPECT_EQ(reader->Parse(), 1);
        // The outer group holds VRSN and the inner group, which holds the two DATA chunks. Group
        // ends arrive through Callback3 as GEND with size 0, and the list has one more of them
        // than there are groups.
        const std::vector<std::string> expected = {"group FOR" + std::string(1, width == 8 ? '8' : '4') + " CACH",
                                                   "VRSN 4",
                                                   "group FOR" + std::string(1, width == 8 ? '8' : '4') + " MYCH",
                                                   "DATA 5",
                                                   "DATA 7",
                                                   "GEND 0",
                                                   "GEND 0",
                                                   "GEND 0"};
        EXPECT_EQ(handler.seen, expected) << width;

        // Parse has used up the file, so it is reopened to walk the same contents by hand. The
        // null path means the earlier one is used again.
        ASSERT_TRUE(reader->Reopen(nullptr, "r"));
        // The calls follow the written order: outer group, VRSN, inner group, first DATA, second
        // DATA. Leaving one out would make the next call meet the wrong element.
        ASSERT_EQ(reader->EnterGroup(nullptr, nullptr), 0);
        ASSERT_NE(reader->ReadChunk(nullptr, nullptr), nullptr);
        ASSERT_EQ(reader->EnterGroup(nullptr, nullptr), 0);
        char line[16];
        ASSERT_EQ(reader->ReadChunkHeader(nullptr, nullptr), 0);
        ASSERT_NE(reader->ReadLine(line, sizeof line), nullptr);
        EXPECT_STREQ(line, "text");
        ASSERT_EQ(reader->SkipChunk(), 0);
        awIffTag tag;
        int32_t size = 0;
        int32_t prefix = 0;
        auto* data = static_cast<char*>(reader->ReadPrefixedChunkAlloc(&tag, &size, &prefix));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(prefix, 77);
        EXPECT_EQ(std::string(data, size_t(size)), "xyz");
        // The returned pointer is 4 bytes into the allocation, just behind the prefix, so the
        // block has to be freed from its real start.
        ZevFree(data - 4);
        EXPECT_EQ(reader->Close(), 0);
        // Closing a file that is already closed reports -1.
        EXPECT_EQ(reader->Close(), -1);
    }
}

TEST_F(AwIffFileTest, QuietStopKeepsTheErrorCode)
{
    const std::string path = PathOf("quiet.iff");
    awIffFile4 writer;
    ASSERT_TRUE(writer.Open(path.c_str(), "w", 0, 0));
    WriteTestGroup(writer, 2, 10);
    writer.Close();
    awIffFile4 reader(path.c_str(), "r", 0, 0);
    ASSERT_TRUE(reader.IsOpen());
    // The result 47 stops the parse but leaves the error code alone, so the 123 set inside the
    // callback survives. Any other code, like the 5 below, would replace it.
    reader.fChunkCallback = [](awIffFile*, awIffTag, int32_t) {
        FlSetError(123);
        return 47;
    };
    EXPECT_EQ(reader.Parse(), 47);
    EXPECT_EQ(FlGetError(), 123);

    ASSERT_TRUE(reader.Reopen(nullptr, "r"));
    reader.fChunkCallback = [](awIffFile*, awIffTag, int32_t) { return 5; };
    EXPECT_EQ(reader.Parse(), 5);
    EXPECT_EQ(FlGetError(), 5);
}

TEST_F(AwIffFileTest, HandlerKindsAndTheirCheck)
{
    awIffHandler handler;
    // A fresh handler answers 2 here, and the kind is 3 from now on.
    EXPECT_EQ(handler.SetKind(3), 2);
    // 0 and 5 lie directly outside the accepted range of 1 to 4. A refused kind prints the
    // assertion text, returns -1 and leaves the earlier kind in place.
    for (int bad : {0, 5}) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(handler.SetKind(bad), -1);
        const std::string line = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(line.find(" assertion failed (i>0 && i<5)"), std::string::npos) << line;
        EXPECT_EQ(handler.Kind(), 3);
    }
}

TEST_F(AwIffFileTest, BufferedGroupsMatchUnbufferedWrites)
{
    struct Case {
        int width;
        int chunks;
        int bytes;
    };
    // Small groups are written with exact sizes; one over 65,536 bytes is
    // written out as it overflows and continues unbuffered.
    for (const Case& c : {Case{4, 3, 1001}, Case{8, 3, 1001}, Case{4, 10, 7003}, Case{8, 10, 7003}, Case{4, 5, 3}}) {
        const std::string plainPath = PathOf("plain.iff");
        const std::string bufferedPath = PathOf("buffered.iff");
        auto plain = MakeIffFile(c.width);
        ASSERT_TRUE(plain->Open(plainPath.c_str(), "w", 0, 0));
        ASSERT_EQ(plain->BeginGroup(plain->GroupTag(0), kFileTestCach), 0);
        WriteTestGroup(*plain, c.chunks, c.bytes);
        ASSERT_EQ(plain->EndGroup(), 0);
        ASSERT_EQ(plain->Close(), 0);

        auto buffered = MakeIffFile(c.width);
        ASSERT_TRUE(buffered->Open(bufferedPath.c_str(), "w", 0, 0));
        ASSERT_EQ(buffered->BeginGroup(buffered->GroupTag(0), kFileTestCach), 0);
        // Switched on after the outer group has begun, so just the group written by WriteTestGroup
        // goes through the buffer.
        awIffFile::SetBuffered(true);
        WriteTestGroup(*buffered, c.chunks, c.bytes);
        // Ending the buffered group turns buffering off by itself and gives its buffer index back,
        // so the outer group ends as a plain one.
        EXPECT_FALSE(awIffFile::IsBuffered());
        EXPECT_EQ(awIffBuffer::fsIndex, -1);
        ASSERT_EQ(buffered->EndGroup(), 0);
        ASSERT_EQ(buffered->Close(), 0);
        EXPECT_EQ(ReadWholeFile(bufferedPath), ReadWholeFile(plainPath)) << c.width << " " << c.chunks;
    }
    awIffFile::FreeBuffers();
}

TEST_F(AwIffFileTest, BufferingMisuseIsReportedNotFatal)
{
    awIffFile4 file;
    ASSERT_TRUE(file.Open(PathOf("misuse.iff").c_str(), "w", 0, 0));
    awIffFile::SetBuffered(true);
    ::testing::internal::CaptureStderr();
    // No buffered group has begun yet, so there is nothing to end. The refusal leaves buffering
    // on, which the next calls depend on.
    EXPECT_EQ(file.EndGroup(), kFlInvalidArguments);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("assertion failed (fInGroup)"), std::string::npos);
    ASSERT_EQ(file.BeginGroup(file.GroupTag(0), kFileTestCach), 0);
    ::testing::internal::CaptureStderr();
    // A buffered group cannot hold another group. The refused call leaves the first one open, and
    // it still ends normally.
    EXPECT_EQ(file.BeginGroup(file.GroupTag(0), kFileTestCach), kFlInvalidArguments);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("assertion failed (!fInGroup)"), std::string::npos);
    EXPECT_EQ(file.EndGroup(), 0);
    // The switch is static; left on, it would carry over into later tests of the same process.
    awIffFile::SetBuffered(false);
    awIffFile::FreeBuffers();
    file.Close();
}

TEST_F(AwIffFileTest, CopyReproducesAFileAndReportsFailures)
{
    const std::string sourcePath = PathOf("source.iff");
    awIffFile4 writer;
    ASSERT_TRUE(writer.Open(sourcePath.c_str(), "w", 0, 0));
    ASSERT_EQ(writer.BeginGroup(writer.GroupTag(0), kFileTestCach), 0);
    WriteTestGroup(writer, 3, 17);
    ASSERT_EQ(writer.WriteChunk(kFileTestData, 2, "ok"), 0);
    ASSERT_EQ(writer.EndGroup(), 0);
    writer.Close();

    const std::string copyPath = PathOf("copy.iff");
    awIffFile4 source(sourcePath.c_str(), "r", 0, 0);
    awIffFile4 destination(copyPath.c_str(), "w", 0, 0);
    int copied = 0;
    // Copy gives 0 while there is more to do and 1 at the end of the source. Any other result also
    // ends the loop and then fails the check.
    while ((copied = awIffFile4::Copy(&source, &destination)) == 0) {
    }
    EXPECT_EQ(copied, 1);
    destination.Close();
    EXPECT_EQ(ReadWholeFile(copyPath), ReadWholeFile(sourcePath));

    // A destination that cannot be written makes the copy fail.
    ASSERT_TRUE(source.Reopen(nullptr, "r"));
    awIffFile4 readOnly(copyPath.c_str(), "r", 0, 0);
    EXPECT_EQ(awIffFile4::Copy(&source, &readOnly), kFlSystemError);
}

TEST(AwIffDecoders, ReadWithinTheBytesLeft)
{
    // One byte for the bool, four for the number with the highest byte first (0x00000102), and one
    // for the last byte: together the 6 counted in remaining.
    const unsigned char bytes[] = {1, 0x00, 0x00, 0x01, 0x02, 0x7f};
    int remaining = 6;
    bool flag = false;
    int32_t number = 0;
    unsigned char byte = 0;
    const unsigned char* cursor = awIffDecodeBool(bytes, &remaining, &flag);
    EXPECT_TRUE(flag);
    cursor = awIffDecodeInt32(cursor, &remaining, &number);
    EXPECT_EQ(number, 0x102);
    cursor = awIffDecodeByte(cursor, &remaining, &byte);
    EXPECT_EQ(byte, 0x7f);
    EXPECT_EQ(remaining, 0);
    // With nothing left the decoder returns null. The result is not stored in cursor, which
    // therefore still points just past the array.
    EXPECT_EQ(awIffDecodeByte(cursor, &remaining, &byte), nullptr);
    EXPECT_EQ(cursor, bytes + 6);
}

} // namespace
