/*
 * Checks the low-level reads and writes that work on the current file: key headers, texts,
 * fixed-width fields, chunk lengths and the error list behind them. Most tests write into a memory
 * file, compare its raw bytes, and read them back through a new record or after a seek. The
 * current file and the pending errors are shared state, and a pending error makes later reads give
 * nothing, so loops close files or clear errors before each pass. The last test compares buffered
 * with unbuffered reading over many random positions.
 */
#include "scene/formats/3ds/tds_encoding.h"

#include "tds_test_support.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using namespace tds_test;

class ThreeDsEncodingTest : public ToolkitTest {
protected:
    void OpenOutput() { ThreeDsSetCurrentFile(OpenMemory({})); }
    // Looks at whichever file is current, so it has to be called before a test switches to another
    // record.
    Bytes Written() { return ContentOf(ThreeDsCurrentFile()); }
};

TEST_F(ThreeDsEncodingTest, KeyHeaderTakesOneFloatPerSplineBitAndRoundTrips)
{
    struct Case {
        uint16_t flags;
        size_t bytes;
    };
    // The fixed part takes 6 bytes and each of the low five bits adds a 4-byte float: 0x001F gives
    // 6 + 5 * 4 = 26. The upper bits of 0xFFE0 add no bytes, yet they must survive the round trip.
    for (const Case& c : {Case{0x0000, 6}, Case{0x001F, 26}, Case{0xFFE0, 6}}) {
        SCOPED_TRACE(c.flags);
        ThreeDsCloseAllFiles();
        OpenOutput();
        ThreeDsKeyHeader key{7, c.flags, 0.5f, 0.25f, 0.125f, 1.0f, 2.0f};
        ThreeDsWriteKeyHeader(&key);
        const Bytes written = Written();
        ASSERT_EQ(written.size(), c.bytes);
        EXPECT_EQ(ThreeDsKeyHeaderSize(c.flags), c.bytes);

        ThreeDsSetCurrentFile(OpenMemory(written));
        ThreeDsKeyHeader read{};
        ThreeDsReadKeyHeader(&read);
        EXPECT_EQ(read.frame, 7u);
        EXPECT_EQ(read.splineFlags, c.flags);
        // A value whose bit is clear is not stored, so it reads as zero although the written key
        // held 0.5.
        EXPECT_EQ(read.tension, c.flags & 1 ? 0.5f : 0.0f);
        EXPECT_EQ(read.easeFrom, c.flags & 0x10 ? 2.0f : 0.0f);
        // Writing the key that was just read must give the same bytes, which also covers the three
        // floats not compared above.
        ThreeDsSetCurrentFile(OpenMemory({}));
        ThreeDsWriteKeyHeader(&read);
        EXPECT_EQ(Written(), written);
        EXPECT_FALSE(ThreeDsErrorsPending());
    }
}

TEST_F(ThreeDsEncodingTest, NameOf63CharactersReadsAnd64WithoutNulFails)
{
    const std::string name(63, 'n');
    Bytes bytes;
    PutText(bytes, name);
    ThreeDsSetCurrentFile(OpenMemory(bytes));
    char* read = nullptr;
    // The limit counts characters without the NUL, so a 63-character name just fits.
    ThreeDsReadStringCopy(&read, 63);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::string(read), name);
    ZevFree(read);
    EXPECT_FALSE(ThreeDsErrorsPending());

    ThreeDsSetCurrentFile(OpenMemory(Bytes(64, 'x')));
    // Reset so that the null check below tests this read and not the pointer freed above.
    read = nullptr;
    ThreeDsReadStringCopy(&read, 63);
    EXPECT_EQ(read, nullptr);
    EXPECT_TRUE(ThreeDsErrorsPending());
    EXPECT_EQ(ThreeDsLastError(), ERR_READING_FILE);
}

TEST_F(ThreeDsEncodingTest, FixedStringFillsItsFieldExactly)
{
    struct Case {
        std::string text;
        uint32_t size;
        std::string expected;
    };
    const Case cases[] = {
        {"", 64, std::string(64, '\0')},
        {"ten chars!", 64, "ten chars!" + std::string(54, '\0')},
        // A text that fills the field is cut so that its NUL still fits.
        {std::string(64, 'a'), 64, std::string(63, 'a') + std::string(1, '\0')},
        {std::string(70, 'b'), 8, std::string(7, 'b') + std::string(1, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ThreeDsCloseAllFiles();
        OpenOutput();
        ThreeDsWriteFixedString(c.text.c_str(), c.size);
        const Bytes written = Written();
        // Building the string from the byte range keeps the NULs, so the padding is compared as
        // well as the text.
        EXPECT_EQ(std::string(written.begin(), written.end()), c.expected);
    }
}

TEST_F(ThreeDsEncodingTest, FixedFieldReadsBackItsText)
{
    OpenOutput();
    // The 80 characters are cut to 63 and a NUL. Reading back with limit 63 must consume all 64
    // bytes of the field, which the marker after it proves: a read that stopped one byte off would
    // not give 0xBEEF.
    ThreeDsWriteFixedString(std::string(80, 'c').c_str(), 64);
    ThreeDsWriteU16(0xBEEF);
    ThreeDsSeek(0);
    char* text = nullptr;
    ThreeDsReadFixedStringCopy(&text, 63);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), std::string(63, 'c'));
    ZevFree(text);
    EXPECT_EQ(ThreeDsReadU16(), 0xBEEF);
}

TEST_F(ThreeDsEncodingTest, StringLengthLimitPassesOneMoreCharacter)
{
    // With a limit of 30, a length of 31 is still returned and 32 is refused. Refusal and a null
    // text both return 0, so the error code is what tells them apart.
    EXPECT_EQ(ThreeDsCheckStringLength(std::string(31, 'm').c_str(), 30), 31u);
    EXPECT_FALSE(ThreeDsErrorsPending());
    EXPECT_EQ(ThreeDsCheckStringLength(std::string(32, 'm').c_str(), 30), 0u);
    EXPECT_EQ(ThreeDsLastError(), ERR_STRING_TOO_LONG);
    ThreeDsClearErrors();
    EXPECT_EQ(ThreeDsCheckStringLength(nullptr, 30), 0u);
    EXPECT_EQ(ThreeDsLastError(), ERR_INVALID_ARG);
}

TEST_F(ThreeDsEncodingTest, PatchedLengthLandsAfterTheIdAndPositionReturnsToEnd)
{
    OpenOutput();
    // The filler puts the chunk at offset 100, so a patch that ignored the start position would
    // show. The chunk ends at 100 + 6 + 54 = 160, its length is 60, and the length field begins at
    // 102, behind the two bytes of the id.
    ThreeDsWriteBytes(100, Bytes(100, 0xAA).data());
    ThreeDsWriteChunkHeader(0x4D4D, 0);
    ThreeDsWriteBytes(54, Bytes(54, 0x55).data());
    ASSERT_EQ(ThreeDsTell(), 160);
    ThreeDsPatchChunkLength(100, 160);
    EXPECT_EQ(ThreeDsTell(), 160);
    const Bytes written = Written();
    ASSERT_EQ(written.size(), 160u);
    EXPECT_EQ(written[102], 60);
    EXPECT_EQ(written[103], 0);
    EXPECT_EQ(written[101], 0x4D);
}

TEST_F(ThreeDsEncodingTest, ShortReadGivesZeroAndStaysPending)
{
    ThreeDsSetCurrentFile(OpenMemory({0x01}));
    // One byte is there where four are needed; the result is 0 and not the partial value 1.
    EXPECT_EQ(ThreeDsReadU32(), 0u);
    EXPECT_EQ(ThreeDsLastError(), ERR_READING_FILE);
    // Sticky: a text read afterwards reads nothing.
    char buffer[8] = "keep";
    ThreeDsReadString(buffer, sizeof(buffer));
    // The old text is gone as well, so a caller sees an empty string and not stale contents.
    EXPECT_STREQ(buffer, "");
}

TEST_F(ThreeDsEncodingTest, ErrorListOverflowsIntoTooManyErrors)
{
    for (int i = 0; i < 20; ++i)
        ThreeDsPushError(ERR_INVALID_DATA);
    const ThreeDsErrorEntry* list = ThreeDsErrorList();
    // After 20 pushes, entries 0 to 18 are filled, entry 19 stays zero and the entry at
    // kThreeDsErrorListSize holds the code. One more push turns that entry into N_ERRORS, while
    // the last error text still describes the pushed code.
    EXPECT_EQ(list[18].code, ERR_INVALID_DATA);
    EXPECT_EQ(list[19].code, 0);
    EXPECT_EQ(list[kThreeDsErrorListSize].code, ERR_INVALID_DATA);
    ThreeDsPushError(ERR_INVALID_DATA);
    EXPECT_EQ(list[kThreeDsErrorListSize].code, N_ERRORS);
    EXPECT_STREQ(ThreeDsLastErrorText(), ThreeDsErrorText(ERR_INVALID_DATA));
    EXPECT_STREQ(ThreeDsErrorText(20), "Unknown error code was encountered");
    EXPECT_STREQ(ThreeDsErrorText(0), "3DS-NO_FTK_ERRORS: No errors are pending");
}

}  // namespace

namespace {

using namespace tds_test;

// What one read gave: its bytes or text, where the file stands after it
// and the error it left.
struct ReadOutcome {
    std::string got;
    int64_t position = 0;
    int32_t error = 0;
    // The defaulted comparison covers all three members, so a read with the right text but a wrong
    // position or error counts as different.
    bool operator==(const ReadOutcome&) const = default;
};

// Texts and values read through a file's window come out as they do from a
// record with no window (open for both reading and writing), at random
// places and sizes: across the window's edges, at the file's end, texts
// longer than their limit among them.
TEST_F(ToolkitTest, ReadsThroughTheWindowGiveWhatReadsWithoutOneGive)
{
    // The fixed seed makes a failure repeatable. The shift drops the low bits of the generator,
    // which repeat after short periods.
    uint32_t state = 2024;
    auto next = [&state](uint32_t bound) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % bound;
    };
    // Two full blocks of 65536 and a tail of 777 bytes put block edges at 65536 and 131072 and the
    // file's end in the middle of a block.
    Bytes content(2 * 65536 + 777);
    for (uint8_t& byte : content)
        byte = next(6) == 0 ? 0 : uint8_t(0x20 + next(0x5F));
    ThreeDsFile* windowed = OpenMemory(content, kThreeDsModeRead);
    ThreeDsFile* direct = OpenMemory(content, kThreeDsModeReadWrite);
    const int64_t size = int64_t(content.size());
    int differ = 0;
    for (int step = 0; step < 30000; ++step) {
        // Lands from 40 bytes before to 39 bytes after a block edge, for example 65496 to 65575.
        // Around block 0 this can be negative, hence the clamp below.
        const int64_t edge = int64_t(next(3)) * 65536 - 40 + int64_t(next(80));
        const int64_t at = next(3) == 0 ? std::clamp<int64_t>(edge, 0, size) : int64_t(next(uint32_t(size)));
        const uint32_t limit = 1 + next(80);
        const uint32_t kind = next(6);
        ReadOutcome outcomes[2];
        for (int which = 0; which < 2; ++which) {
            // An error left by the previous read would make this one return nothing and hide a
            // difference.
            ThreeDsClearErrors();
            ThreeDsSetCurrentFile(which == 0 ? windowed : direct);
            ThreeDsSeek(at);
            ReadOutcome& outcome = outcomes[which];
            char buffer[96];
            // The known fill lets the comparison of all 96 bytes also catch writes beyond the
            // text. With a limit of at most 80 there is room for the text and its NUL.
            memset(buffer, 0x5A, sizeof buffer);
            switch (kind) {
            case 0:
                ThreeDsReadString(buffer, limit);
                outcome.got.assign(buffer, sizeof buffer);
                break;
            case 1: {
                char* text = nullptr;
                ThreeDsReadStringCopy(&text, limit);
                // The prefix keeps an empty text apart from a null result.
                outcome.got = text ? "+" + std::string(text) : "-";
                ZevFree(text);
                break;
            }
            case 2:
                ThreeDsReadFixedString(buffer, limit);
                outcome.got.assign(buffer, sizeof buffer);
                break;
            case 3:
                outcome.got = std::to_string(ThreeDsReadU16());
                break;
            case 4:
                outcome.got = std::to_string(ThreeDsReadU32());
                break;
            default: {
                const float value = ThreeDsReadF32();
                uint32_t bits = 0;
                // The bit pattern is compared because the decimal form from std::to_string is
                // rounded to six places and would make tiny values look equal.
                memcpy(&bits, &value, sizeof bits);
                outcome.got = std::to_string(bits);
                break;
            }
            }
            outcome.position = ThreeDsTell();
            outcome.error = ThreeDsErrorsPending() ? ThreeDsErrorList()[0].code : 0;
        }
        differ += !(outcomes[0] == outcomes[1]);
    }
    ThreeDsClearErrors();
    EXPECT_EQ(differ, 0);
}

} // namespace
