/*
 * Checks the string class from construction and indexing through slicing, searching, replacing,
 * tokens and number text to ordering and moves. Most groups are tables of input and expected text,
 * compared through the Text helper. CountingHooks watches memory blocks where they matter: an
 * empty string is expected to own none, and a block to hold the text and its terminator. Two
 * themes recur: a null pointer is accepted wherever a text is, and arguments that point into the
 * string's own buffer have to work.
 */
#include "scene/core/zev_string.h"

#include "counting_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <clocale>
#include <cstdio>
#include <locale.h>
#include <string>
#include <vector>

namespace {

// Converts to std::string so that a comparison is by content.
std::string Text(const ZevString& s) { return std::string(s.Buffer(), s.GetLength()); }

TEST(ZevStringTest, EveryEmptyFormIsEmptyAndAllocatesNothing)
{
    CountingHooks hooks;
    {
        const ZevString forms[] = {
            ZevString(), ZevString(static_cast<const char*>(nullptr)), ZevString(""),
            ZevString("abc", 0), ZevString(nullptr, 5), ZevString('x', 0),
        };
        for (const ZevString& s : forms) {
            EXPECT_TRUE(s.IsEmpty());
            EXPECT_EQ(s.GetLength(), 0u);
            EXPECT_STREQ(s.Buffer(), "");
        }
    }
    // Read after the strings are destroyed, so the destructors are covered too: with no block of
    // their own they have nothing to free.
    EXPECT_EQ(hooks.Allocations(), 0u);
    EXPECT_EQ(hooks.Frees(), 0u);
}

TEST(ZevStringTest, ConstructionFormsCopyTheirBytes)
{
    CountingHooks hooks;
    // All five bytes are copied, which with a terminator makes a block of 6, yet GetLength reports
    // 2 because it ends at the first zero byte.
    const char source[] = "ab\0cd";
    ZevString counted(source, 5);  // no stop at the zero byte
    EXPECT_EQ(counted.GetLength(), 2u);
    EXPECT_EQ(counted.Buffer()[3], 'c');
    EXPECT_EQ(hooks.SizeOf(counted.Buffer()), 6u);

    ZevString repeated('z', 3);
    EXPECT_EQ(Text(repeated), "zzz");
    EXPECT_EQ(hooks.SizeOf(repeated.Buffer()), 4u);

    ZevString copy(repeated);
    // Different addresses show that a copy gets its own block.
    EXPECT_NE(copy.Buffer(), repeated.Buffer());
    EXPECT_EQ(Text(copy), "zzz");
}

TEST(ZevStringTest, AssigningTheZeroCharacterGivesAnEmptyText)
{
    ZevString s("abc");
    s = '\0';
    EXPECT_EQ(s.GetLength(), 0u);
    EXPECT_TRUE(s.IsEmpty());
    s = 'q';
    EXPECT_EQ(Text(s), "q");
}

TEST(ZevStringTest, IndexingOutOfRangeNeverReachesTheSharedEmptyText)
{
    const ZevString abc("abc");
    EXPECT_EQ(abc[3], '\0');
    EXPECT_EQ(abc[-1], '\0');
    EXPECT_EQ(abc[1], 'b');

    ZevString s("abc");
    s[1] = 'X';
    EXPECT_EQ(Text(s), "aXc");
    // Index 3 is the place of the terminator. A write there, before the start or far past the end
    // has to leave the text as it is.
    s[3] = '!';
    s[-1] = '!';
    s[INT_MAX] = '!';
    EXPECT_EQ(Text(s), "aXc");

    ZevString empty;
    empty[0] = '!';
    empty.Buffer()[0] = '!';
    // A byte written there would make every empty string non-empty.
    const ZevString fresh;
    EXPECT_TRUE(fresh.IsEmpty());
    EXPECT_STREQ(fresh.Buffer(), "");
    // The '!' written out of range above must not turn up in later reads out of range.
    EXPECT_EQ(s[7], '\0');
    EXPECT_EQ(s[-1], '\0');
}

TEST(ZevStringTest, Slicing)
{
    const ZevString hello("hello");
    const ZevString abc("abc");
    struct Case {
        const char* what;
        ZevString got;
        const char* expected;
    };
    // A count that is too large is cut to what is left, as in Mid(1, 100). The exception is -1,
    // the largest size_t, which gives an empty text and not the rest of the string. A start at or
    // past the end gives an empty text as well.
    const Case cases[] = {
        {"Mid(1, 100)", hello.Mid(1, 100), "ello"},
        {"Mid(6, 1)", hello.Mid(6, 1), ""},
        {"Mid(5, 1)", hello.Mid(5, 1), ""},
        {"Mid(0, -1)", hello.Mid(0, static_cast<size_t>(-1)), ""},
        {"Mid(1, 3)", hello.Mid(1, 3), "ell"},
        {"Mid(2, 0)", hello.Mid(2, 0), ""},
        {"Mid(1)", hello.Mid(1), "ello"},
        {"Mid(5)", hello.Mid(5), ""},
        {"Mid(9)", hello.Mid(9), ""},
        {"Left(0)", hello.Left(0), ""},
        {"Left(2)", hello.Left(2), "he"},
        {"Left(99)", hello.Left(99), "hello"},
        {"Right(2)", hello.Right(2), "lo"},
        {"Right(0)", hello.Right(0), ""},
        {"Right(10) of abc", abc.Right(10), "abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.got), c.expected) << c.what;
    EXPECT_EQ(Text(hello), "hello");
}

TEST(ZevStringTest, Padding)
{
    const ZevString abc("abc");
    struct Case {
        int side;
        size_t size;
        const char* expected;
    };
    // Side 0 pads on the right, 1 on the left and 2 on both; another side, such as 7, adds
    // nothing. The size is the total length, so a smaller one cuts: 2 leaves "ab". With both
    // sides, an odd character goes to the right: 6 - 3 = 3 stars are split into one before and two
    // after.
    const Case cases[] = {
        {2, 7, "**abc**"}, {2, 6, "*abc**"}, {0, 2, "ab"}, {0, 5, "abc**"},
        {1, 5, "**abc"},   {1, 3, "abc"},    {2, 0, ""},   {7, 6, "abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(abc.Pad(c.side, c.size, '*')), c.expected) << c.side << "," << c.size;
}

TEST(ZevStringTest, Trimming)
{
    struct Case {
        const char* text;
        int side;
        char c;
        const char* expected;
    };
    // The sides are those of Pad: 0 trims the right end, 1 the left and 2 both. A character of 0
    // stands for white space, which includes \v and \f; spaces inside the text stay.
    const Case cases[] = {
        {"  a b \t", 2, 0, "a b"},
        {"  a b \t", 0, 0, "  a b"},
        {"\n\v\f\r a", 1, 0, "a"},
        {"xxaxx", 0, 'x', "xxa"},
        {"xxaxx", 1, 'x', "axx"},
        {"xxaxx", 2, 'x', "a"},
        {"xxxx", 2, 'x', ""},
        {"   ", 2, 0, ""},
        {"\xA0" "a\x85", 2, 0, "\xA0" "a\x85"},  // bytes above 0x7F are not white space
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(ZevString(c.text).Trim(c.side, c.c)), c.expected) << testing::PrintToString(c.text);
}

TEST(ZevStringTest, Searching)
{
    const ZevString abc("abc");
    const ZevString abca("abca");
    // A start past the end finds no character, but an empty pattern is still found there, at the
    // length: Find("", 10) gives 3.
    EXPECT_EQ(abc.Find('c', 10), -1);
    // The terminator can be searched for and is found at the index equal to the length.
    EXPECT_EQ(abc.Find('\0'), 3);
    EXPECT_EQ(abc.Find('\0', 1), 3);
    EXPECT_EQ(abca.Find('a', 1), 3);
    // A null pattern acts like an empty one and matches at 0, whereas a null set in FindOneOf
    // matches nothing.
    EXPECT_EQ(abc.Find(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(abc.Find("bc"), 1);
    EXPECT_EQ(abc.Find("bc", 2), -1);
    EXPECT_EQ(abc.Find("", 2), 2);
    EXPECT_EQ(abc.Find("", 10), 3);
    EXPECT_EQ(abca.ReverseFind('a'), 3);
    EXPECT_EQ(abca.ReverseFind('z'), -1);
    EXPECT_EQ(abca.ReverseFind('\0'), 4);
    EXPECT_EQ(abc.FindOneOf(nullptr), -1);
    EXPECT_EQ(abc.FindOneOf("cb"), 1);
    EXPECT_EQ(abc.FindOneOf("cb", 2), 2);
    EXPECT_EQ(abc.FindOneOf("z"), -1);
    EXPECT_EQ(ZevString().Find('a'), -1);
}

TEST(ZevStringTest, Replacing)
{
    struct Case {
        const char* text;
        const char* pattern;
        const char* replacement;
        bool result;
        const char* expected;
    };
    // The result tells whether anything was replaced, not whether the text grew or shrank. A null
    // or empty pattern matches nothing and gives false, while a null replacement deletes the
    // match.
    const Case cases[] = {
        {"aba", "a", "aa", true, "aabaa"},  // inserted text is not searched again
        {"100% of 5%", "%", "%%", true, "100%% of 5%%"},
        {"abc", "x", "y", false, "abc"},
        {"aab", "a", "", true, "b"},  // every replacement at the very start still counts
        {"a.b.c", ".", "::", true, "a::b::c"},
        {"abc", "abc", "", true, ""},
        {"abc", "", "x", false, "abc"},
        {"abc", nullptr, "x", false, "abc"},
        {"abc", "b", nullptr, true, "ac"},
    };
    for (const Case& c : cases) {
        ZevString s(c.text);
        EXPECT_EQ(s.ReplaceAll(c.pattern, c.replacement), c.result) << c.text;
        EXPECT_EQ(Text(s), c.expected) << c.text;
    }

    ZevString once("abab");
    // The search begins at index 1, so it passes over the match at 0 and replaces the one at 2.
    // The same call then fails, although the first "ab" is still there for the call without a
    // start.
    EXPECT_TRUE(once.FindAndReplace("ab", "X", 1));
    EXPECT_EQ(Text(once), "abX");
    EXPECT_FALSE(once.FindAndReplace("ab", "X", 1));
    EXPECT_FALSE(once.FindAndReplace("ab", "X", 99));
    EXPECT_TRUE(once.FindAndReplace("ab", "X"));
    EXPECT_EQ(Text(once), "XX");
    EXPECT_FALSE(once.FindAndReplace(nullptr, "X"));

    ZevString path("a/b/c");
    EXPECT_TRUE(path.ReplaceAllChars('/', '\\'));
    EXPECT_EQ(Text(path), "a\\b\\c");
    EXPECT_FALSE(path.ReplaceAllChars('/', '\\'));
    ZevString empty;
    // The terminator is not part of the text, so there is no character to replace; overwriting it
    // would leave the text without an end.
    EXPECT_FALSE(empty.ReplaceAllChars('\0', 'x'));
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(ZevStringTest, ReplacingWithTextTakenFromTheSameString)
{
    ZevString s("ab");
    // The replacement is the string's own buffer, so the new text has to be complete before the
    // old one is changed or freed. The b turns into "ab", which gives "aab".
    EXPECT_TRUE(s.ReplaceAll("b", s.Buffer()));
    EXPECT_EQ(Text(s), "aab");

    ZevString t("xyx");
    // Here the pattern lies in the buffer: it is the last x, and it still has to read as "x" while
    // both matches are replaced.
    EXPECT_TRUE(t.ReplaceAll(t.Buffer() + 2, "--"));
    EXPECT_EQ(Text(t), "--y--");
}

TEST(ZevStringTest, Tokens)
{
    struct Case {
        const char* text;
        const char* delimiters;
        std::vector<std::string> tokens;
    };
    // Each character of the delimiters separates on its own. Runs of them count as one, and those
    // at the ends add no empty token, so "a,,b" has two tokens. Without delimiters the whole text
    // is one token.
    const Case cases[] = {
        {"a,,b", ",", {"a", "b"}},
        {",a,", ",", {"a"}},
        {"", ",", {}},
        {",,,", ",", {}},
        {"x;;y", ";", {"x", "y"}},
        {"one two\tthree", " \t", {"one", "two", "three"}},
        {"whole", "", {"whole"}},
        {"whole", nullptr, {"whole"}},
    };
    for (const Case& c : cases) {
        const ZevString s(c.text);
        const int count = static_cast<int>(c.tokens.size());
        EXPECT_EQ(s.GetTokenCount(c.delimiters), count) << c.text;
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(Text(s.GetToken(i, c.delimiters)), c.tokens[i]) << c.text << " #" << i;
        // The count is the first index past the last token; it gives an empty string, as a
        // negative index does.
        EXPECT_TRUE(s.GetToken(count, c.delimiters).IsEmpty()) << c.text;
        EXPECT_TRUE(s.GetToken(-1, c.delimiters).IsEmpty()) << c.text;
    }
}

// The C library's "%f" of the value, in the C locale the test runs in.
std::string PrintfFixed(double value)
{
    // The longest value used, -DBL_MAX, takes a sign, 309 digits, a point and six decimals: 317
    // characters, which fit.
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), "%f", value);
    return buffer;
}

TEST(ZevStringTest, NumbersAreFormattedAsPrintfDoes)
{
    EXPECT_EQ(Text(ZevString(3)), "3");
    EXPECT_EQ(Text(ZevString(-12)), "-12");
    EXPECT_EQ(Text(ZevString(INT_MIN)), "-2147483648");
    EXPECT_EQ(Text(ZevString(1.5)), "1.500000");
    EXPECT_EQ(Text(ZevString(0.25f)), "0.250000");
    EXPECT_EQ(Text(ZevString(-0.0)), "-0.000000");
    // The sixth decimal hangs on which double lies nearest to 2.0000005, so the expected text
    // comes from the C library.
    EXPECT_EQ(Text(ZevString(2.0000005)), PrintfFixed(2.0000005));

    // Far beyond a 50-byte buffer: kept whole, nothing cut or overrun.
    for (double huge : {1e42, -1e300, DBL_MAX, -DBL_MAX}) {
        const std::string expected = PrintfFixed(huge);
        // The shortest of these is 1e42, with 43 digits, a point and six decimals: exactly 50
        // characters.
        EXPECT_GE(expected.size(), 50u);  // no room left for the terminator
        EXPECT_EQ(Text(ZevString(huge)), expected);
        ZevString appended("x");
        appended += huge;
        EXPECT_EQ(Text(appended), "x" + expected);
    }

    ZevString s;
    s = 7;
    EXPECT_EQ(Text(s), "7");
    s = 2.5f;
    EXPECT_EQ(Text(s), "2.500000");
    // Appended numbers follow without a separator, an int as plain digits and a double with six
    // decimals.
    s += 4;
    s += 0.5;
    EXPECT_EQ(Text(s), "2.50000040.500000");
}

TEST(ZevStringTest, NumberTextIgnoresTheThreadLocale)
{
    // Either locale writes a decimal comma. Neither has to be installed, so the test is skipped
    // when both are missing.
    locale_t comma = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
    if (!comma)
        comma = newlocale(LC_NUMERIC_MASK, "fr_FR.UTF-8", static_cast<locale_t>(nullptr));
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma installed";
    // uselocale switches only the calling thread. The string is built while the comma is active,
    // and the previous locale is put back before the comma locale is freed, because a locale in
    // use must not be freed.
    const locale_t previous = uselocale(comma);
    const ZevString s(1.5);
    uselocale(previous);
    freelocale(comma);
    EXPECT_EQ(Text(s), "1.500000");
}

TEST(ZevStringTest, AppendingAndAssigning)
{
    ZevString s("ab");
    // Appending a null pointer with += changes nothing, unlike Append with a null text below,
    // which empties the string.
    s += static_cast<const char*>(nullptr);
    EXPECT_EQ(Text(s), "ab");
    s += '\0';
    EXPECT_EQ(Text(s), "ab");
    // Both this and the append from Buffer() + 3 read from the block that has to grow, so the
    // source must stay readable until it is copied. Index 3 of "abab" is the last b, which gives
    // "ababb".
    s += s;  // its own text twice
    EXPECT_EQ(Text(s), "abab");
    s += s.Buffer() + 3;
    EXPECT_EQ(Text(s), "ababb");

    struct Case {
        const char* text;
        size_t count;
        const char* expected;
    };
    // The count is an upper limit: 10 characters of "xy" stop at its terminator.
    const Case appends[] = {
        {"xyz", 2, "abxy"},
        {"xy", 10, "abxy"},
        {nullptr, 3, ""},  // a null text or zero count empties the string
        {"x", 0, ""},
    };
    for (const Case& c : appends) {
        ZevString t("ab");
        t.Append(c.text, c.count);
        EXPECT_EQ(Text(t), c.expected);
    }
    const Case assigns[] = {{"hello", 3, "hel"}, {"hi", 10, "hi"}, {nullptr, 3, ""}, {"x", 0, ""}};
    for (const Case& c : assigns) {
        ZevString t("previous");
        t.Assign(c.text, c.count);
        EXPECT_EQ(Text(t), c.expected);
    }

    ZevString self("hello");
    self = self.Buffer() + 2;  // from inside its own block
    EXPECT_EQ(Text(self), "llo");
    self = static_cast<const char*>(nullptr);
    EXPECT_TRUE(self.IsEmpty());
}

TEST(ZevStringTest, Concatenation)
{
    const ZevString ab("ab");
    EXPECT_EQ(Text(ab + static_cast<const char*>(nullptr)), "ab");
    EXPECT_EQ(Text(static_cast<const char*>(nullptr) + ab), "ab");
    EXPECT_EQ(Text(ab + "cd"), "abcd");
    EXPECT_EQ(Text("cd" + ab), "cdab");
    EXPECT_EQ(Text(ab + ab), "abab");
    EXPECT_EQ(Text(ab + 'c'), "abc");
    EXPECT_EQ(Text('c' + ab), "cab");
    EXPECT_EQ(Text(ab + 3), "ab3");
    EXPECT_EQ(Text(-3 + ab), "-3ab");
    EXPECT_EQ(Text(ab + 0.5f), "ab0.500000");
    EXPECT_EQ(Text(0.5f + ab), "0.500000ab");
    EXPECT_EQ(Text(ab + 0.25), "ab0.250000");
    EXPECT_EQ(Text(ab), "ab");

    // The hooks are set up only here, so the sums above do not count. Joining two empty strings
    // must not allocate.
    CountingHooks hooks;
    const ZevString e1;
    const ZevString e2;
    const ZevString sum = e1 + e2;
    EXPECT_TRUE(sum.IsEmpty());
    EXPECT_EQ(hooks.Allocations(), 0u);
    const ZevString withChar = ab + 'c';
    EXPECT_EQ(hooks.SizeOf(withChar.Buffer()), 4u);  // length + 2
}

TEST(ZevStringTest, OrderingIsByUnsignedBytes)
{
    // Where char is signed, 0xE9 is negative and would sort before ASCII if the bytes were
    // compared as plain char.
    const ZevString a("a"), b("b"), ba("ba"), Z("Z"), high("\xE9"), tilde("~"), empty;
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b < ba);
    EXPECT_TRUE(Z < a);
    EXPECT_TRUE(tilde < high);  // 0xE9 sorts after every ASCII byte
    EXPECT_TRUE(high > "z");
    EXPECT_TRUE("z" < high);
    EXPECT_TRUE(empty < a);
    EXPECT_TRUE(a >= a);
    EXPECT_TRUE(a <= "a");
    EXPECT_TRUE("b" >= a);
    EXPECT_FALSE(a != "a");
    EXPECT_TRUE("a" == a);
    // A null pointer compares equal to an empty string, from either side, and unequal to a string
    // with text.
    EXPECT_TRUE(empty == static_cast<const char*>(nullptr));
    EXPECT_TRUE(static_cast<const char*>(nullptr) == empty);
    EXPECT_FALSE(a == static_cast<const char*>(nullptr));

    // Compare gives exactly -1, 0 or 1, not just a value with the right sign.
    EXPECT_EQ(a.Compare("b"), -1);
    EXPECT_EQ(b.Compare("a"), 1);
    EXPECT_EQ(a.Compare("a"), 0);
    EXPECT_EQ(high.Compare("\x7F"), 1);
    EXPECT_EQ(empty.Compare(nullptr), 0);

    // The accented word begins with byte 0xC3 and so comes last, even after 0x7F, and "Zebra"
    // precedes "a" because capitals have lower codes.
    std::vector<ZevString> words = {ZevString("\xC3\xA9t\xC3\xA9"), ZevString("zebra"), ZevString("Zebra"),
                                    ZevString("ab"), ZevString("a"), ZevString("\x7F")};
    std::sort(words.begin(), words.end());
    std::vector<std::string> sorted;
    for (const ZevString& w : words)
        sorted.push_back(Text(w));
    EXPECT_EQ(sorted, (std::vector<std::string>{"Zebra", "a", "ab", "zebra", "\x7F", "\xC3\xA9t\xC3\xA9"}));
}

TEST(ZevStringTest, CaseInsensitiveComparisonAndCaseMapping)
{
    // Case mapping covers ASCII letters; the byte 0xE9 has to pass through both mappings
    // unchanged.
    const ZevString s("aBc\xE9");
    EXPECT_EQ(s.CompareNoCase("AbC\xE9"), 0);
    EXPECT_LT(s.CompareNoCase("ABD"), 0);
    // Null counts as an empty text here too, so a string with text is greater and an empty one
    // equal.
    EXPECT_GT(s.CompareNoCase(nullptr), 0);
    EXPECT_EQ(ZevString().CompareNoCase(nullptr), 0);
    EXPECT_EQ(Text(s.ToUpper()), "ABC\xE9");
    EXPECT_EQ(Text(s.ToLower()), "abc\xE9");
    // The mappings return new strings and leave the source as it was.
    EXPECT_EQ(Text(s), "aBc\xE9");
}

TEST(ZevStringTest, ClearSwapAndMoveKeepBlocksBalanced)
{
    CountingHooks hooks;
    {
        ZevString a("first");
        ZevString b("second");
        a.Swap(b);
        EXPECT_EQ(Text(a), "second");
        EXPECT_EQ(Text(b), "first");
        // The cast to an rvalue reference does the work of std::move and selects the move
        // constructor. The source has to be left empty, so that the block has one owner and is
        // freed once.
        ZevString moved(static_cast<ZevString&&>(a));
        EXPECT_TRUE(a.IsEmpty());
        // The target still holds "first" here, and that block has to be released as the moved one
        // is taken over.
        b = static_cast<ZevString&&>(moved);
        EXPECT_EQ(Text(b), "second");
        EXPECT_TRUE(b.Clear().IsEmpty());
        b = "again";
        b = ZevString();
        EXPECT_TRUE(b.IsEmpty());
    }
    // Read after the inner block, when all its strings are destroyed: a lost block would show as
    // live, and the allocations have to match the frees.
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
    EXPECT_EQ(hooks.Allocations(), hooks.Frees());
    EXPECT_EQ(hooks.ForeignFrees(), 0u);
}

}  // namespace
