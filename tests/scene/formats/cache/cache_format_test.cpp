/*
 * Checks the bounded printf-style formatter and the routine that swaps narrow and wide conversions
 * in a format. Each formatter case writes to a stack buffer and compares both the returned length,
 * or -1, and the text. The swap cases get a heap copy that the caller must free.
 */
#include "scene/core/zev_alloc.h"
#include "scene/formats/cache/cache_format.h"

#include <gtest/gtest.h>

#include <string>

TEST(CacheFormatBounded, FourCharacterBufferKeepsASpareCharacter)
{
    // Room for the terminator is not enough: "abc" and its zero would fill all four units, yet the
    // call gives -1. The longest accepted text is the capacity minus two, so "42" passes.
    char buffer[4];
    EXPECT_EQ(CacheFormatBounded(buffer, 4, "%s", "abc"), -1);
    EXPECT_EQ(CacheFormatBounded(buffer, 4, "%d", 42), 2);
    EXPECT_STREQ(buffer, "42");
    char16_t wide[4];
    EXPECT_EQ(CacheFormatBounded(wide, 4, u"%s", "abc"), -1);
    EXPECT_EQ(CacheFormatBounded(wide, 4, u"%s", "ab"), 2);
    EXPECT_EQ(std::u16string(wide), u"ab");
}

TEST(CacheFormatBounded, NarrowAndWideArgumentsFollowTheLibraryConvention)
{
    char narrow[64];
    ASSERT_GT(CacheFormatBounded(narrow, 64, "[%s|%S|%c|%C|%ls|%-3S|%5.1f|%%]", "n", u"w", 'x', char16_t(u'y'),
                                 u"l", u"ab", 2.25),
              0);
    EXPECT_STREQ(narrow, "[n|w|x|y|l|ab |  2.2|%]");
    char16_t wide[64];
    ASSERT_GT(CacheFormatBounded(wide, 64, u"[%s|%S|%C|%hs|%04d|%x|%lld]", "n", u"w\u00e9", char16_t(0x3005), "h", 7,
                                 255u, 1234567890123LL),
              0);
    EXPECT_EQ(std::u16string(wide), u"[n|w\u00e9|\u3005|h|0007|ff|1234567890123]");
}

TEST(CacheFormatBounded, RejectedFormatsGiveMinusOne)
{
    char buffer[32];
    int count = 0;
    EXPECT_EQ(CacheFormatBounded(buffer, 32, "ab%n", &count), -1);
    EXPECT_EQ(CacheFormatBounded(buffer, 32, "ab%"), -1);
    EXPECT_EQ(CacheFormatBounded(buffer, 0, "x"), -1);
    // A huge width is cut off at the buffer, not allocated.
    EXPECT_EQ(CacheFormatBounded(buffer, 32, "%99999999d", 1), -1);
}

TEST(CacheSwapNarrowWideSpecifiers, SwapsOnlyPlainConversions)
{
    // A flag such as '+' or a '*' width leaves the conversion as it was, while '-', digits and a
    // precision still allow the swap.
    struct Case {
        const char16_t* format;
        const char16_t* swapped;
    };
    const Case cases[] = {
        {u"%s", u"%S"},       {u"%-3S", u"%-3s"}, {u"%c", u"%C"},     {u"%ls", u"%ls"},
        {u"%%s", u"%%s"},     {u"%5.2s", u"%5.2S"}, {u"%+s", u"%+s"}, {u"%*s", u"%*s"},
        {u"a%Cb%d", u"a%cb%d"},
    };
    for (const Case& c : cases) {
        char16_t* copy = CacheSwapNarrowWideSpecifiers(c.format);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(std::u16string(copy), std::u16string(c.swapped));
        ZevFree(copy);
    }
    EXPECT_EQ(CacheSwapNarrowWideSpecifiers(nullptr), nullptr);
}
