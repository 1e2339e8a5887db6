/*
 * Checks the conversions between UTF-8, locale text and UTF-16, and the character classification
 * helpers. A null output with zero capacity asks for the needed size, and a second call with a
 * buffer does the writing. The conversions differ in whether the count includes the terminator and
 * how much room they demand, so much of the code pins down those differences.
 */
#include "scene/formats/cache/cache_char_classes.h"
#include "scene/formats/cache/cache_text_conversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(CacheUtf8ToWide, ByteOrderMarkAloneConvertsToNothingUnlessKept)
{
    const char bom[] = "\xEF\xBB\xBF";
    // Zero is also the result for a buffer that is too small, so the return value alone does not
    // separate "nothing to convert" from failure.
    EXPECT_EQ(CacheUtf8ToWide(bom, 3, nullptr, 0, false), 0);
    EXPECT_EQ(CacheUtf8ToWide(bom, 3, nullptr, 0, true), 1);
    char16_t out[2] = {};
    EXPECT_EQ(CacheUtf8ToWide(bom, 3, out, 2, true), 1);
    EXPECT_EQ(out[0], 0xFEFF);
}

TEST(CacheUtf8ToWide, LengthMinusOneCountsTheTerminator)
{
    EXPECT_EQ(CacheUtf8ToWide("ab", 2, nullptr, 0), 2);
    EXPECT_EQ(CacheUtf8ToWide("ab", -1, nullptr, 0), 3);
    // A BOM is skipped in a terminated text too.
    EXPECT_EQ(CacheUtf8ToWide("\xEF\xBB\xBFxy", -1, nullptr, 0), 3);
}

TEST(CacheUtf8ToWide, CountedBytesKeepEmbeddedZerosAndNeverReadPastTheEnd)
{
    // A lead byte at the very end of the counted bytes: the byte after it
    // (a valid continuation) must not be read.
    const char bytes[] = {'a', '\0', 'b', '\xC3', '\xA9'};
    char16_t out[8] = {};
    // Four bytes end on the lead byte 0xC3, which becomes U+FFFD. With the fifth byte the pair
    // decodes to 3 * 64 + 0x29 = 0xE9, so both calls give four units.
    ASSERT_EQ(CacheUtf8ToWide(bytes, 4, out, 8), 4);
    EXPECT_EQ(out[0], u'a');
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], u'b');
    EXPECT_EQ(out[3], 0xFFFD);
    EXPECT_EQ(CacheUtf8ToWide(bytes, 5, out, 8), 4);
    EXPECT_EQ(out[3], 0xE9);
}

TEST(CacheUtf8ToWide, TooSmallBufferGivesZeroWithoutWriting)
{
    // The filler shows whether a failed call touched the first unit.
    char16_t out[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(CacheUtf8ToWide("abc", 3, out, 2), 0);
    EXPECT_EQ(out[0], u'x');
    // The UTF conversions need no room for a terminator.
    EXPECT_EQ(CacheUtf8ToWide("abc", 3, out, 3), 3);
}

TEST(CacheWideToUtf8, PairsAndUnpairedSurrogates)
{
    // 0xD83D and 0xDE00 form U+1F600. 0xD800 has no low surrogate after it, so it is replaced
    // alone and the 'B' behind it is kept.
    const char16_t text[] = {u'A', 0xD83D, 0xDE00, 0xD800, u'B', 0};
    const int count = CacheWideToUtf8(text, -1, nullptr, 0);
    // A, 4-byte pair, EF BF BD for the lone surrogate, B, terminator.
    ASSERT_EQ(count, 1 + 4 + 3 + 1 + 1);
    std::vector<char> out(static_cast<size_t>(count));
    ASSERT_EQ(CacheWideToUtf8(text, -1, out.data(), count), count);
    // The literal is split before "B" because B is a hex digit and would otherwise be read as part
    // of the \xBD escape.
    EXPECT_EQ(std::string(out.data()), "A\xF0\x9F\x98\x80\xEF\xBF\xBD" "B");
    EXPECT_EQ(CacheWideToUtf8(text, -1, out.data(), count - 1), 0);
}

TEST(CacheUtf8BomLength, Cases)
{
    EXPECT_EQ(CacheUtf8BomLength("\xEF\xBB\xBFx", -1), 3);
    EXPECT_EQ(CacheUtf8BomLength("\xEF\xBB\xBF", 3), 3);
    EXPECT_EQ(CacheUtf8BomLength("\xEF\xBB", 2), 0);
    // With length -1 the terminator ends the comparison at the third byte.
    EXPECT_EQ(CacheUtf8BomLength("\xEF\xBB", -1), 0);
    EXPECT_EQ(CacheUtf8BomLength(nullptr, -1), 0);
}

TEST(CacheLocaleToWide, CapacityMustLeaveRoomForTheTerminator)
{
    char16_t out[4] = {};
    EXPECT_EQ(CacheLocaleToWide("abc", 3, nullptr, 0), 3);
    // Capacity 3 fails although the result is 3, because the terminator needs a unit that the
    // count leaves out.
    EXPECT_EQ(CacheLocaleToWide("abc", 3, out, 3), 0);
    ASSERT_EQ(CacheLocaleToWide("abc", 3, out, 4), 3);
    EXPECT_EQ(std::u16string(out), u"abc");
    EXPECT_EQ(CacheLocaleToWide(nullptr, 3, nullptr, 0), 0);
}

TEST(CacheLocaleToWide, StopsAtTheByteLengthOfAnUnterminatedText)
{
    const char bytes[] = {'a', 'b', 'c'};
    char16_t out[4] = {};
    ASSERT_EQ(CacheLocaleToWide(bytes, 2, out, 4), 2);
    EXPECT_EQ(std::u16string(out), u"ab");
}

TEST(CacheWideToLocale, UnmappableCharacterBecomesQuestionMarkAndClearsLossless)
{
    // The tests run in the C locale, which has no euro sign.
    const char16_t text[] = {u'a', 0x20AC, u'b', 0};
    bool lossless = true;
    // Even with length -1 the count omits the terminator, unlike CacheWideToUtf8.
    const int count = CacheWideToLocale(text, -1, nullptr, 0, &lossless);
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(lossless);
    char out[4] = {};
    // Set back to true so that the writing call has to clear the flag itself.
    lossless = true;
    EXPECT_EQ(CacheWideToLocale(text, -1, out, 4, &lossless), 3);
    EXPECT_STREQ(out, "a?b");
    EXPECT_FALSE(lossless);
    EXPECT_EQ(CacheWideToLocale(text, -1, out, 3, &lossless), 0);

    // Starting from false shows that the call sets the flag to true, even though the text does not
    // fit and the result is 0. The flag speaks only about the mapping, not about success.
    lossless = false;
    EXPECT_EQ(CacheWideToLocale(u"plain", -1, out, 4, &lossless), 0);
    EXPECT_TRUE(lossless);
}

TEST(CacheCharClasses, WideExtraLettersAndTab)
{
    EXPECT_FALSE(CacheCharIsPrint(char16_t(9)));
    EXPECT_TRUE(CacheCharIsTab(char16_t(9)));
    EXPECT_TRUE(CacheCharIsAlnum(char16_t(0x3005)));
    EXPECT_TRUE(CacheCharIsAlpha(char16_t(0x3005)));
    EXPECT_FALSE(CacheCharIsPunct(char16_t(0x30FC)));
    EXPECT_TRUE(CacheCharIsExtraLetter(char16_t(0x2103)));
    EXPECT_FALSE(CacheCharIsExtraLetter(char16_t(0x3006)));
    // 0x05 is the low byte of 0x3005, which counts as a letter only in its wide form.
    EXPECT_FALSE(CacheCharIsExtraLetter(int(0x05)));
}

TEST(CacheCharClasses, NarrowFormsUseTheLowByteOnly)
{
    // '7' + 0x100 is 0x137, whose low byte 0x37 is '7' again.
    EXPECT_TRUE(CacheCharIsDigit('7' + 0x100));
    EXPECT_TRUE(CacheCharIsAlpha('q'));
    EXPECT_FALSE(CacheCharIsAlpha('7'));
    EXPECT_TRUE(CacheCharIsNewline('\r'));
    EXPECT_EQ(CacheCharToUpper('a'), 'A');
    // A byte above 0x7F passed as a negative char stays defined.
    EXPECT_EQ(CacheCharToLower(static_cast<char>(0xC9)), 0xC9);
    EXPECT_EQ(CacheCharToUpper(u'z'), u'Z');
}
