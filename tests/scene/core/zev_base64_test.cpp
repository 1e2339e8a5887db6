#include "scene/core/zev_base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct Vector {
    const char* bytes;
    const char* text;
};

// The standard test vectors.
const Vector kVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

TEST(ZevBase64, StandardVectorsRoundTrip)
{
    for (const Vector& v : kVectors) {
        const int size = static_cast<int>(std::strlen(v.bytes));
        ZevString text;
        EXPECT_EQ(ZevBase64Encode(v.bytes, size, text), static_cast<int>(std::strlen(v.text))) << v.bytes;
        EXPECT_EQ(text, v.text);

        char buffer[16];
        std::memset(buffer, 0x55, sizeof(buffer));
        const int produced = ZevBase64Decode(v.text, buffer, sizeof(buffer));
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
    ASSERT_EQ(ZevBase64Encode(bytes, 256, text), 344);
    unsigned char back[258];
    ASSERT_EQ(ZevBase64Decode(text, back, sizeof(back)), 256);
    EXPECT_EQ(std::memcmp(bytes, back, 256), 0);
}

TEST(ZevBase64, LastTwoAlphabetCharactersArePlusAndSlash)
{
    const unsigned char bytes[] = {0xFB, 0xFF};
    ZevString text;
    EXPECT_EQ(ZevBase64Encode(bytes, 2, text), 4);
    EXPECT_EQ(text, "+/8=");
    unsigned char back[3] = {};
    EXPECT_EQ(ZevBase64Decode("+/8=", back, 3), 2);
    EXPECT_EQ(back[0], 0xFB);
    EXPECT_EQ(back[1], 0xFF);
}

TEST(ZevBase64, EncodeRefusesABlockThatIsNotThere)
{
    ZevString text("previous");
    EXPECT_EQ(ZevBase64Encode(nullptr, 0, text), 0);
    EXPECT_TRUE(text.IsEmpty());
    text = "previous";
    EXPECT_EQ(ZevBase64Encode(nullptr, 3, text), -1);
    EXPECT_TRUE(text.IsEmpty());
    text = "previous";
    EXPECT_EQ(ZevBase64Encode("abc", -1, text), -1);
    EXPECT_TRUE(text.IsEmpty());
}

TEST(ZevBase64, DecodeRefusesBadInput)
{
    char buffer[8];
    struct Case {
        const char* text;
        int bufferSize;
    };
    const Case cases[] = {
        {"Zm9", 8},       // not a multiple of 4
        {"Zm9vYmFy", 5},  // buffer below three quarters of the text
        {"Zm9v*mFy", 8},  // outside the alphabet
        {"Zm 9", 8},
        {nullptr, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZevBase64Decode(c.text, buffer, c.bufferSize), -1) << (c.text ? c.text : "null");
}

TEST(ZevBase64, DecodeStopsAtTheFirstPad)
{
    char buffer[8];
    EXPECT_EQ(ZevBase64Decode("Zg==Zm9v", buffer, sizeof(buffer)), 1);
    EXPECT_EQ(buffer[0], 'f');
}

}  // namespace
