/*
 * Checks the six converters between UTF-8, UTF-16 and Windows-1252: the text they produce, the
 * length they report and the size of the block they allocate. Most tests send a table of inputs
 * through Convert, which runs one conversion under counting hooks, copies the result and frees the
 * block. The reported length is the capacity of the block in output units, terminator included,
 * and is often larger than the text. Two round-trip tests at the end call the converters directly
 * and free their own blocks.
 */
#include "scene/core/zev_encoding.h"

#include "counting_hooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs one conversion under counting hooks and captures text, reported
// length and the real size of the block in bytes.
template <typename In, typename Out>
struct Converted {
    // Holds the output only up to its first terminator, so unused room at the end of the block
    // does not show here.
    std::basic_string<Out> text;
    size_t length = 0;
    size_t blockBytes = 0;
};

// All six converters share this shape: input pointer, output pointer by reference and an optional
// length. The template arguments follow from the function that is passed in.
template <typename In, typename Out>
Converted<In, Out> Convert(void (*convert)(const In*, Out*&, size_t*), const In* input)
{
    // The hooks must be in place before the conversion allocates and stay until ZevFree has run,
    // so that they see both ends of the block's life.
    CountingHooks hooks;
    Out* out = nullptr;
    Converted<In, Out> result;
    convert(input, out, &result.length);
    EXPECT_NE(out, nullptr);
    if (out) {
        result.text = out;
        // The size has to be asked for while the block is still live, so this comes before
        // ZevFree.
        result.blockBytes = hooks.SizeOf(out);
        ZevFree(out);
    }
    // The result is already freed here, so a count above zero means that the converter kept a
    // block of its own.
    EXPECT_EQ(hooks.LiveBlocks(), 0u) << "temporary blocks must be given back";
    return result;
}

// One UTF-8 byte yields at most one UTF-16 unit, so input bytes plus one is enough room. The euro
// sign with "!" is 4 bytes: the text has 2 units, yet the length is 5 and the block 10 bytes.
TEST(ZevEncodingTest, Utf8ToWideGivesBlocksOfInputBytesPlusOneUnits)
{
    struct Case {
        const char* input;
        std::u16string expected;
    };
    const Case cases[] = {
        {"abc", u"abc"},
        {"\xC3\xA9", u"\u00e9"},
        {"\xE2\x82\xAC!", u"\u20ac!"},
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"", u""},
    };
    for (const Case& c : cases) {
        const auto r = Convert(ZevUTF8ToWide, c.input);
        const size_t n = std::char_traits<char>::length(c.input);
        EXPECT_EQ(r.text, c.expected) << c.input;
        EXPECT_EQ(r.length, n + 1) << c.input;
        EXPECT_EQ(r.blockBytes, 2 * (n + 1)) << c.input;
    }
}

// A sequence that starts well and is cut short gives one U+FFFD for all its bytes, so E2 82
// becomes one mark. When the second byte already rules the sequence out, each byte gets its own
// mark: F4 90 80 80 gives four. That is still no more than one unit per byte, so the block size
// rule holds.
TEST(ZevEncodingTest, IllFormedUtf8BecomesReplacementCharacters)
{
    struct Case {
        const char* input;
        std::u16string expected;
    };
    const Case cases[] = {
        {"\x80", u"\uFFFD"},                                     // stray continuation byte
        {"a\xC3", u"a\uFFFD"},                                   // cut short by the terminator
        {"\xE2\x82x", u"\uFFFDx"},                               // cut short by another character
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                           // overlong '/'
        {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},                 // overlong NUL
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},                 // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},       // above U+10FFFF
        {"\xFFz", u"\uFFFDz"},
    };
    for (const Case& c : cases) {
        const auto r = Convert(ZevUTF8ToWide, c.input);
        // PrintToString shows the raw bytes as escapes, since these inputs are not valid text for
        // a failure message.
        EXPECT_EQ(r.text, c.expected) << testing::PrintToString(c.input);
        EXPECT_EQ(r.length, std::char_traits<char>::length(c.input) + 1);
    }
}

TEST(ZevEncodingTest, AnsiToWideReadsWindows1252)
{
    // Bytes 80 and 9F map to characters far from their own value, while E9 keeps its value.
    // Windows-1252 assigns no character to 81, and it passes through as U+0081.
    const auto r = Convert(ZevAnsiToWide, "\x80\x9F\xE9\x81x");
    EXPECT_EQ(r.text, std::u16string(u"\u20ac\u0178\u00e9\u0081x"));
    // Each byte becomes one unit, so five bytes and the terminator make 6 units, or 12 bytes.
    EXPECT_EQ(r.length, 6u);
    EXPECT_EQ(r.blockBytes, 12u);
}

TEST(ZevEncodingTest, WideToUtf8ReportsEightBytesPerUnitPlusEight)
{
    struct Case {
        std::u16string input;
        std::string expected;
    };
    // Adjacent literals keep a following letter out of a hex escape: without the split, the "a"
    // after D800 would be read as another hex digit.
    const Case cases[] = {
        {u"abc", "abc"},
        {u"\u20ac", "\xE2\x82\xAC"},
        {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {u"\xD800" u"a", "\xEF\xBF\xBD" "a"},   // unpaired high surrogate
        {u"a\xDC00", "a\xEF\xBF\xBD"},          // unpaired low surrogate
    };
    for (const Case& c : cases) {
        const auto r = Convert(ZevWideToUTF8, c.input.c_str());
        EXPECT_EQ(r.text, c.expected);
        // The length depends only on the number of input units, whatever the text needs. For "abc"
        // it is 8 * 3 + 8 = 32, although the text and its terminator take 4 bytes.
        EXPECT_EQ(r.length, 8 * c.input.size() + 8);
        EXPECT_EQ(r.blockBytes, r.length);
    }
    EXPECT_EQ(Convert(ZevWideToUTF8, u"xyz").length, 32u);
}

TEST(ZevEncodingTest, WideToAnsiMarksCharactersOutside1252)
{
    struct Case {
        std::u16string input;
        std::string expected;
    };
    const Case cases[] = {
        {u"\u20ac\u00e9a", "\x80\xE9" "a"},
        {u"\u0178\u2122", "\x9F\x99"},
        {u"\u0101b", "?b"},            // not in the code page
        {u"\xD83D\xDE00!", "?!"},      // one mark per character, not per unit
        {u"\xD800", "?"},
    };
    for (const Case& c : cases) {
        const auto r = Convert(ZevWideToAnsi, c.input.c_str());
        EXPECT_EQ(r.text, c.expected);
        // A surrogate pair counts as two units here even though it gives one "?". The pair with
        // "!" is 3 units, so the length is 2 * 3 + 2 = 8 for a text of two bytes.
        EXPECT_EQ(r.length, 2 * c.input.size() + 2);
        EXPECT_EQ(r.blockBytes, r.length);
    }
}

TEST(ZevEncodingTest, AnsiToUtf8SizesTheBlockExactly)
{
    struct Case {
        const char* input;
        std::string expected;
    };
    const Case cases[] = {
        {"caf\xE9", "caf\xC3\xA9"},
        {"\x80", "\xE2\x82\xAC"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const Case& c : cases) {
        const auto r = Convert(ZevAnsiToUTF8, c.input);
        EXPECT_EQ(r.text, c.expected);
        // A Windows-1252 byte grows to between one and three UTF-8 bytes, so this length follows
        // the output and not the input: four input bytes ending in E9 give 5 bytes and a length of
        // 6.
        EXPECT_EQ(r.length, c.expected.size() + 1);
        EXPECT_EQ(r.blockBytes, r.length);
    }
}

TEST(ZevEncodingTest, Utf8ToAnsiGivesBlocksOfInputBytesPlusOne)
{
    struct Case {
        const char* input;
        std::string expected;
    };
    const Case cases[] = {
        {"caf\xC3\xA9", "caf\xE9"},
        {"\xE2\x82\xAC" "5", "\x80" "5"},
        {"\xE4\xB8\xAD", "?"},     // outside the code page
        {"a\xC3", "a?"},           // ill-formed
    };
    for (const Case& c : cases) {
        const auto r = Convert(ZevUTF8ToAnsi, c.input);
        EXPECT_EQ(r.text, c.expected);
        // The length follows the input bytes even when the text shrinks: the three bytes E4 B8 AD
        // give a single "?" and a length of 4.
        EXPECT_EQ(r.length, std::char_traits<char>::length(c.input) + 1);
        EXPECT_EQ(r.blockBytes, r.length);
    }
}

TEST(ZevEncodingTest, NullInputGivesNullOutputAndLeavesTheLengthAlone)
{
    const size_t untouched = 777;
    size_t length = untouched;
    // The stale pointers are set again before each reuse, so a converter that left its output
    // untouched would fail. They point at stack arrays and must not reach ZevFree.
    char16_t stale16[1] = {u'x'};
    char stale8[1] = {'x'};
    char16_t* wide = stale16;
    char* narrow = stale8;

    ZevUTF8ToWide(nullptr, wide, &length);
    EXPECT_EQ(wide, nullptr);
    wide = stale16;
    ZevAnsiToWide(nullptr, wide, &length);
    EXPECT_EQ(wide, nullptr);
    ZevWideToUTF8(nullptr, narrow, &length);
    EXPECT_EQ(narrow, nullptr);
    narrow = stale8;
    ZevWideToAnsi(nullptr, narrow, &length);
    EXPECT_EQ(narrow, nullptr);
    narrow = stale8;
    ZevAnsiToUTF8(nullptr, narrow, &length);
    EXPECT_EQ(narrow, nullptr);
    narrow = stale8;
    ZevUTF8ToAnsi(nullptr, narrow, &length);
    EXPECT_EQ(narrow, nullptr);
    // One check at the end covers all six calls, since any write to the length would still show.
    EXPECT_EQ(length, untouched);
}

TEST(ZevEncodingTest, EveryAnsiByteSurvivesARoundTripThroughUtf8AndUtf16)
{
    std::string all;
    // Zero is left out because it would end the C string early.
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);

    char* utf8 = nullptr;
    ZevAnsiToUTF8(all.c_str(), utf8);
    char* back = nullptr;
    ZevUTF8ToAnsi(utf8, back);
    EXPECT_EQ(std::string(back), all);

    char16_t* wide = nullptr;
    ZevAnsiToWide(all.c_str(), wide);
    char* again = nullptr;
    ZevWideToAnsi(wide, again);
    EXPECT_EQ(std::string(again), all);

    ZevFree(utf8);
    ZevFree(back);
    ZevFree(wide);
    ZevFree(again);
}

TEST(ZevEncodingTest, EveryCharacterSurvivesUtf16ToUtf8AndBack)
{
    std::u16string all;
    // The loops step over D800 to DFFF, because a lone surrogate would come back as U+FFFD.
    for (char32_t cp = 1; cp < 0xD800; ++cp)
        all += static_cast<char16_t>(cp);
    for (char32_t cp = 0xE000; cp < 0x10000; ++cp)
        all += static_cast<char16_t>(cp);
    // The odd step of 0x111 keeps the string short and still reaches each high and each low
    // surrogate at least once.
    for (char32_t cp = 0x10000; cp <= 0x10FFFF; cp += 0x111) {
        // For U+10111 the offset is 0x111: the upper ten bits are 0, giving D800, and the lower
        // ten give DC00 + 0x111 = DD11.
        all += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        all += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }

    char* utf8 = nullptr;
    ZevWideToUTF8(all.c_str(), utf8);
    char16_t* back = nullptr;
    size_t length = 0;
    ZevUTF8ToWide(utf8, back, &length);
    EXPECT_EQ(std::u16string(back), all);
    EXPECT_EQ(length, std::char_traits<char>::length(utf8) + 1);
    ZevFree(utf8);
    ZevFree(back);
}

}  // namespace
