/*
 * Checks a Base64 encoder and decoder, each in a form that takes pointers and lengths and one that
 * works on strings. Known pairs and a round trip over the 256 byte values establish the mapping;
 * the remaining tests fix the limits: how much room each direction demands, what is refused with
 * -1 and what counts as empty. Success returns the number of characters or bytes produced, so 0 is
 * a valid result and not an error.
 */
#include "scene/core/zev_base64.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

struct Base64Vector {
    const char* bytes;
    const char* text;
};

// The standard test vectors.
const Base64Vector kBase64Vectors[] = {
    {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},     {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"},     {"a", "YQ=="},
    {"ab", "YWI="},
};

TEST(ZevBase64, StandardVectorsRoundTrip)
{
    for (const Base64Vector& v : kBase64Vectors) {
        const int size = static_cast<int>(std::strlen(v.bytes));
        ZevString text;
        EXPECT_EQ(ZevBase64::EncodeToString(v.bytes, size, text), static_cast<int>(std::strlen(v.text))) << v.bytes;
        EXPECT_EQ(text, v.text);

        char buffer[16];
        // The fill value makes stray writes visible: the byte just after the decoded data must
        // still be 0x55.
        std::memset(buffer, 0x55, sizeof(buffer));
        const int produced = ZevBase64::DecodeString(v.text, buffer, sizeof(buffer));
        ASSERT_EQ(produced, size) << v.text;
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(produced)), v.bytes);
        EXPECT_EQ(static_cast<unsigned char>(buffer[produced]), 0x55) << "nothing written past the bytes";
    }
}

TEST(ZevBase64, EveryByteValueRoundTrips)
{
    unsigned char bytes[256];
    for (int i = 0; i < 256; ++i)
        bytes[i] = static_cast<unsigned char>(255 - i);
    ZevString text;
    // 256 bytes make 85 full groups and one partial group, 86 * 4 = 344 characters.
    ASSERT_EQ(ZevBase64::EncodeToString(bytes, 256, text), 344);
    // The decoder asks for three quarters of the text length, 344 / 4 * 3 = 258, although the
    // padding leaves 256 bytes.
    unsigned char back[258];
    ASSERT_EQ(ZevBase64::DecodeString(text, back, sizeof(back)), 256);
    EXPECT_EQ(std::memcmp(bytes, back, 256), 0);
}

TEST(ZevBase64, LastTwoAlphabetCharactersArePlusAndSlash)
{
    // The 16 bits split into 111110, 111111 and 1111 padded to 111100, that is 62, 63 and 60: "+",
    // "/" and "8", then one pad.
    const unsigned char bytes[] = {0xFB, 0xFF};
    ZevString text;
    EXPECT_EQ(ZevBase64::EncodeToString(bytes, 2, text), 4);
    EXPECT_EQ(text, "+/8=");
    unsigned char back[3] = {};
    EXPECT_EQ(ZevBase64::DecodeString("+/8=", back, 3), 2);
    EXPECT_EQ(back[0], 0xFB);
    EXPECT_EQ(back[1], 0xFF);
}

// The required room is (4 * size + 8) / 3, which can exceed the characters written; for one byte
// it is 12 / 3 = 4. The output is not terminated, so callers must use the returned length.
TEST(ZevBase64, EncodeNeedsRoomForAFourCharacterGroupAndAThird)
{
    char out[8];
    std::memset(out, '#', sizeof(out));
    // (4 * 3 + 8) / 3 = 6: five characters are refused though four would do.
    EXPECT_EQ(ZevBase64::Encode("abc", 3, out, 5), -1);
    EXPECT_EQ(out[0], '#') << "nothing written";
    EXPECT_EQ(ZevBase64::Encode("abc", 3, out, 6), 4);
    EXPECT_EQ(std::string(out, 4), "YWJj");
    EXPECT_EQ(out[4], '#') << "no terminating zero";
    // One byte needs four characters, and never fewer.
    EXPECT_EQ(ZevBase64::Encode("a", 1, out, 3), -1);
    EXPECT_EQ(ZevBase64::Encode("a", 1, out, 4), 4);
    EXPECT_EQ(ZevBase64::Encode("abc", 3, nullptr, 6), -1);
}

TEST(ZevBase64, EncodeOfNothing)
{
    char out[8] = {};
    EXPECT_EQ(ZevBase64::Encode(nullptr, 0, out, 8), 0);
    // A null source is an error just when bytes are asked for; a size of zero or less gives 0 with
    // or without a source.
    EXPECT_EQ(ZevBase64::Encode(nullptr, 3, out, 8), -1);
    EXPECT_EQ(ZevBase64::Encode("abc", 0, out, 8), 0);
    EXPECT_EQ(ZevBase64::Encode("abc", -1, out, 8), 0);

    ZevString text("previous");
    EXPECT_EQ(ZevBase64::EncodeToString(nullptr, 0, text), 0);
    EXPECT_TRUE(text.IsEmpty());
    // Refilled before each call, so that an empty string afterwards shows that the call cleared
    // it.
    text = "previous";
    EXPECT_EQ(ZevBase64::EncodeToString(nullptr, 3, text), -1);
    text = "previous";
    EXPECT_EQ(ZevBase64::EncodeToString("abc", -4, text), 0);
    EXPECT_TRUE(text.IsEmpty());
    // A size whose text would not fit an int.
    text = "previous";
    // The text would need 715827883 groups of four, about 2.86 billion characters. The size has to
    // be refused before the source is read, as it holds just a few bytes.
    EXPECT_EQ(ZevBase64::EncodeToString("abc", INT_MAX, text), -1);
    EXPECT_TRUE(text.IsEmpty());
}

TEST(ZevBase64, DecodeRefusesBadInput)
{
    struct Case {
        const char* text;
        // Passed explicitly because one case contains a zero byte, where a length taken from the
        // string would stop at 2.
        int length;
        int outSize;
    };
    const Case cases[] = {
        {"YQ", 2, 8},             // not a multiple of 4
        {"Zm9", 3, 8},
        {"Zm9vYmFy", 8, 5},       // buffer below three quarters of the text
        {"YQ==", 4, 2},           // even when the padded result would fit
        {"Zm9v*mFy", 8, 8},       // outside the alphabet
        {"Zm 9", 4, 8},           // a space
        {"Zm9v\nYmFy", 9, 8},     // a line break (and then no multiple of 4)
        {"Zm9\nYmFy", 8, 8},      // a line break
        {"Zm\0vYmFy", 8, 8},      // a zero byte inside the length
        {nullptr, 4, 8},
    };
    for (const Case& c : cases) {
        char out[8];
        EXPECT_EQ(ZevBase64::Decode(c.text, c.length, out, c.outSize), -1) << (c.text ? c.text : "null");
    }
    char out[8];
    EXPECT_EQ(ZevBase64::Decode("YWJj", 4, nullptr, 8), -1);
    // A null string is an error, whereas Decode with a null pointer and a length of zero or less
    // returns 0.
    EXPECT_EQ(ZevBase64::DecodeString(nullptr, out, 8), -1);
}

TEST(ZevBase64, DecodeOfAnEmptyLengthGivesNothing)
{
    char out[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(ZevBase64::Decode("YWJj", 0, out, 4), 0);
    EXPECT_EQ(ZevBase64::Decode(nullptr, -3, out, 4), 0);
    EXPECT_EQ(ZevBase64::DecodeString("", out, 0), 0);
    EXPECT_EQ(out[0], '#');
}

TEST(ZevBase64, DecodeStopsAtTheFirstPad)
{
    char out[8];
    // The total length must still be a multiple of 4, here 8, even though decoding ends at the
    // fifth character.
    EXPECT_EQ(ZevBase64::DecodeString("YWJj=AAA", out, sizeof(out)), 3);
    EXPECT_EQ(std::string(out, 3), "abc");
    // What follows the pad is not looked at, foreign bytes included.
    EXPECT_EQ(ZevBase64::DecodeString("Zg==*!\n ", out, sizeof(out)), 1);
    EXPECT_EQ(out[0], 'f');
    // Only the given length counts.
    EXPECT_EQ(ZevBase64::Decode("YWJjYWJj", 4, out, 3), 3);
}

TEST(ZevBase64, DecodeWritesNoMoreThanTheBufferHolds)
{
    // An exact-size heap buffer: the sanitizers see any byte beyond it.
    for (int length = 4; length <= 64; length += 4) {
        // Text made of "A" has no padding and decodes to zero bytes, so the output fills the
        // buffer completely: 64 characters give 48 bytes.
        const std::string text(static_cast<size_t>(length), 'A');
        const int size = length / 4 * 3;
        auto* out = new unsigned char[static_cast<size_t>(size)];
        EXPECT_EQ(ZevBase64::Decode(text.c_str(), length, out, size), size);
        delete[] out;
    }
}

} // namespace
