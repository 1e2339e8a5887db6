/*
 * Checks the narrow and wide string classes: searching, editing, comparison, formatting and the
 * conversions between encodings. Where the number of allocations matters, a scoped log replaces
 * the allocation hook and the test counts blocks of an exact size. That makes buffer growth and
 * the reuse of cached narrow text visible, which the resulting strings alone would not show.
 */
#include "scene/core/zev_alloc.h"
#include "scene/formats/cache/cache_narrow_string.h"
#include "scene/formats/cache/cache_wide_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the size of every block taken through the allocation hook while
// it is alive.
class CacheStringAllocationLog {
public:
    CacheStringAllocationLog()
    {
        // The list is shared by all logs, so starting a new one discards what an earlier one
        // recorded. Read the earlier counts first.
        sSizes().clear();
        mPrevious = ZevGetMallocHandler();
        // The handler captures nothing and so reaches the sizes through a static function. It
        // calls the default allocator directly instead of the previous handler, so nested logs
        // record a block once.
        ZevSetMallocHandler([](size_t size) {
            sSizes().push_back(size);
            return ZevMallocDefault(size);
        });
    }
    // Logs must end in reverse order of creation, as scopes do, so that the last one to go puts
    // the original handler back.
    ~CacheStringAllocationLog() { ZevSetMallocHandler(mPrevious); }
    static std::vector<size_t>& sSizes()
    {
        static std::vector<size_t> sizes;
        return sizes;
    }
    size_t CountOf(size_t size) const
    {
        size_t count = 0;
        for (size_t s : sSizes())
            count += s == size ? 1 : 0;
        return count;
    }

private:
    ZevMallocHandler mPrevious;
};

} // namespace

TEST(CacheNarrowString, NewStringIsEmptyAndFindsNothing)
{
    CacheNarrowString s;
    EXPECT_EQ(s.Length(), 0u);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_TRUE(s.IsNull());
    // LastIndex gives 0 here, not the wrapped value of 0 - 1, so it does not prove that a
    // character exists.
    EXPECT_EQ(s.LastIndex(), 0u);
    EXPECT_EQ(s.Find("a"), CacheNarrowString::npos);
    EXPECT_EQ(s.FindIf(CacheCharIsAlpha), CacheNarrowString::npos);
    EXPECT_EQ(s.FindLastIf(CacheCharIsAlpha), CacheNarrowString::npos);
    s.Erase(0, CacheNarrowString::npos);
    EXPECT_STREQ(s.CStr(), "");
    EXPECT_STREQ(CacheNarrowString(static_cast<const char*>(nullptr)).CStr(), "");
}

TEST(CacheNarrowString, SearchesAndRanges)
{
    const CacheNarrowString s("abcabc");
    EXPECT_EQ(s.Find(""), CacheNarrowString::npos);
    // "bc" occurs at 1 and 4. Find starts at its position and looks forward, while FindLast takes
    // its position as an upper limit, so a limit of 3 rules out the match at 4.
    EXPECT_EQ(s.Find("bc", 2), 4u);
    EXPECT_EQ(s.FindLast("bc"), 4u);
    EXPECT_EQ(s.FindLast("bc", 3), 1u);
    EXPECT_EQ(s.FindLast(""), CacheNarrowString::npos);
    EXPECT_EQ(s.Find('z'), CacheNarrowString::npos);
    EXPECT_EQ(CacheNarrowString("ab1c").FindIf(CacheCharIsDigit), 2u);
    EXPECT_EQ(CacheNarrowString("1ab2c").FindLastIf(CacheCharIsDigit), 3u);
    EXPECT_EQ(CacheNarrowString("1ab2c").FindLastIf(CacheCharIsDigit, 2), 0u);

    const CacheNarrowString three("abc");
    // The second argument is an exclusive end, not a count: 2 to 3 covers only "c", and 4 lies
    // past the length. npos stands for the end of the text, but the start must still be below the
    // length.
    EXPECT_TRUE(three.IsValidRange(2, 3));
    EXPECT_FALSE(three.IsValidRange(2, 4));
    EXPECT_TRUE(three.IsValidRange(2, CacheNarrowString::npos));
    EXPECT_FALSE(three.IsValidRange(3, CacheNarrowString::npos));
}

TEST(CacheNarrowString, EditingOperations)
{
    CacheNarrowString s("///x");
    s.TrimLeft('/');
    EXPECT_STREQ(s.CStr(), "x");
    CacheNarrowString spaces("   ");
    spaces.TrimRight();
    EXPECT_TRUE(spaces.IsEmpty());

    CacheNarrowString t("hello");
    // The calls act from left to right on the same string: "[hello", "[hello]", "[Jllo]" once the
    // two characters at 1 are replaced, then "<[Jllo]".
    t.Insert(0, "[").Append("]").Replace(1, 2, 'J').Prepend('<');
    EXPECT_STREQ(t.CStr(), "<[Jllo]");
    t.Erase(2, CacheNarrowString::npos);
    EXPECT_STREQ(t.CStr(), "<[");
    // Unlike in IsValidRange, the second argument is a count here: three characters from index 2.
    EXPECT_STREQ(CacheNarrowString("abcdef").Substring(2, 3).CStr(), "cde");
    EXPECT_STREQ(CacheNarrowString("abcdef").Substring(4).CStr(), "ef");
    EXPECT_STREQ((CacheNarrowString("ab") + CacheNarrowString("cd")).CStr(), "abcd");
    EXPECT_STREQ(CacheNarrowString(3u, 'z').CStr(), "zzz");
    EXPECT_EQ(CacheNarrowString("abc").ByteSize(), 4u);

    // The copy outlives the temporary string it came from and belongs to the caller, who releases
    // it with ZevFree.
    char* copy = CacheNarrowString("dup").Duplicate();
    EXPECT_STREQ(copy, "dup");
    ZevFree(copy);

    CacheNarrowString* created = CacheNarrowString::Create("made");
    EXPECT_STREQ(created->CStr(), "made");
    // The destructor runs by hand before the block is freed, because it still needs the object's
    // storage.
    created->~CacheNarrowString();
    ZevFree(created);
}

TEST(CacheNarrowString, ComparisonIsOrdinalOnUnsignedUnits)
{
    EXPECT_LT(CacheNarrowString("ab").Compare(CacheNarrowString("abc")), 0);
    // As unsigned units 0xC0 is 192 and sorts after 'a', which is 97. A signed char would make it
    // negative and reverse the order.
    EXPECT_GT(CacheNarrowString("\xC0").Compare(CacheNarrowString("a")), 0);
    EXPECT_EQ(CacheNarrowString("ABC").CompareNoCase(CacheNarrowString("abc")), 0);
    EXPECT_TRUE(CacheNarrowString("a") < CacheNarrowString("b"));
    EXPECT_TRUE(CacheNarrowString("a") == "a");
    EXPECT_FALSE(CacheNarrowString("\x80").IsAscii());
    EXPECT_TRUE(CacheNarrowString().IsAscii());
}

TEST(CacheNarrowString, FormatGrowsFromTheInitialSize)
{
    CacheStringAllocationLog log;
    CacheNarrowString s("old");
    const std::string longText(255, 'x');
    EXPECT_EQ(s.Format("%s", longText.c_str()), 255u);
    EXPECT_EQ(std::string(s.CStr()), longText);
    // 255 characters leave no spare character in 256: the second try fits.
    EXPECT_EQ(log.CountOf(256), 1u);
    EXPECT_EQ(log.CountOf(512), 1u);

    // With 254 characters, the terminator and the spare character fill 256 exactly, so no second
    // buffer is taken.
    CacheStringAllocationLog again;
    EXPECT_EQ(s.Format("%s", std::string(254, 'y').c_str()), 254u);
    EXPECT_EQ(again.CountOf(512), 0u);
}

TEST(CacheNarrowString, FormatFailuresKeepTheText)
{
    CacheNarrowString s("keep");
    // An empty result is reported as npos, just like a failure, and does not clear the string.
    // Callers cannot empty a string through Format.
    EXPECT_EQ(s.Format("%s", ""), CacheNarrowString::npos);
    EXPECT_STREQ(s.CStr(), "keep");
    // The growth stops at its bound instead of doubling forever.
    const std::string huge(3u << 20, 'h');
    EXPECT_EQ(s.Format("%s", huge.c_str()), CacheNarrowString::npos);
    EXPECT_STREQ(s.CStr(), "keep");
    // The leading 4 does not limit the result: all five characters come back.
    EXPECT_EQ(s.Format(4, "%d-%s", 12, "ab"), 5u);
    EXPECT_STREQ(s.CStr(), "12-ab");
    EXPECT_EQ(s.Format(CacheNarrowString("<%S>"), u"w"), 3u);
    EXPECT_STREQ(s.CStr(), "<w>");
}

TEST(CacheWideString, ReplaceAllDoesNotSearchReplacedText)
{
    // Scanning the result again would find the newly formed "ab" and shrink it to "b". In the
    // second case it would keep finding dots in its own replacement.
    CacheWideString s(u"aab");
    s.ReplaceAll(CacheWideString(u"ab"), CacheWideString(u"b"));
    EXPECT_EQ(std::u16string(s.CStr()), u"ab");
    CacheWideString t(u"x.y.z");
    t.ReplaceAll(CacheWideString(u"."), CacheWideString(u".."));
    EXPECT_EQ(std::u16string(t.CStr()), u"x..y..z");
}

TEST(CacheWideString, NarrowCacheConvertsOnlyWhenStaleOrReencoded)
{
    CacheWideString s(u"ab");
    s.Append(u"\u00e9");
    {
        CacheStringAllocationLog log;
        EXPECT_STREQ(s.Utf8Text(), "ab\xC3\xA9");
        EXPECT_STREQ(s.Utf8Text(), "ab\xC3\xA9");
        // One conversion buffer: the four UTF-8 bytes and a terminator.
        EXPECT_EQ(log.CountOf(5), 1u);
    }
    {
        // A change that keeps the text still makes the cache stale.
        s.ToLower();
        // The log starts after ToLower so that only conversions are counted. Both encodings share
        // one cached text, so going from UTF-8 to locale and back converts three times.
        CacheStringAllocationLog log;
        s.Utf8Text();
        s.LocalText();
        s.Utf8Text();
        // UTF-8 twice, the locale text (three characters) once.
        EXPECT_EQ(log.CountOf(5), 2u);
        EXPECT_EQ(log.CountOf(4), 1u);
    }
    // The C locale cannot represent U+00E9, so a question mark takes its place.
    EXPECT_STREQ(s.LocalText(), "ab?");
    EXPECT_EQ(s.Utf8ByteSize(), 5u);
}

TEST(CacheWideString, SetNarrowDropsTheByteOrderMark)
{
    CacheWideString s(u"before");
    s.SetNarrow("\xEF\xBB\xBFxy", CacheWideString::kUtf8);
    EXPECT_EQ(std::u16string(s.CStr()), u"xy");
    // A lone byte order mark leaves the earlier text in place, whereas the empty string below
    // clears it.
    s.SetNarrow("\xEF\xBB\xBF", CacheWideString::kUtf8);
    EXPECT_EQ(std::u16string(s.CStr()), u"xy");
    s.SetNarrow("", CacheWideString::kUtf8);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(std::u16string(CacheWideString("\xC3\xA9", CacheWideString::kUtf8).CStr()), u"\u00e9");
    EXPECT_EQ(std::u16string(CacheWideString(2u, 'q', CacheWideString::kLocale).CStr()), u"qq");
    EXPECT_STREQ(CacheWideString(u"n\u00e9").ToNarrowString().CStr(), "n\xC3\xA9");
}

TEST(CacheWideString, SwapRefreshesBothNarrowTexts)
{
    CacheWideString a(u"first");
    CacheWideString b(u"second");
    // Both narrow texts are requested before the swap so that each string holds a cached
    // conversion. A swap that left the caches marked as current would then return the old text.
    EXPECT_STREQ(a.Utf8Text(), "first");
    EXPECT_STREQ(b.Utf8Text(), "second");
    a.Swap(b);
    EXPECT_STREQ(a.Utf8Text(), "second");
    EXPECT_STREQ(b.Utf8Text(), "first");
    a = b;
    EXPECT_STREQ(a.Utf8Text(), "first");
    a.ToUpper();
    EXPECT_STREQ(a.Utf8Text(), "FIRST");
}

TEST(CacheWideString, FormatWithNarrowAndWideFormats)
{
    CacheWideString s;
    // The returned length counts UTF-16 units, so the accented letter adds one although it takes
    // two bytes in UTF-8.
    EXPECT_EQ(s.Format("%s=%S", "k", u"v\u00e9"), 4u);
    EXPECT_EQ(std::u16string(s.CStr()), u"k=v\u00e9");
    EXPECT_EQ(s.Format(u"%d", 5), 1u);
    EXPECT_EQ(std::u16string(s.CStr()), u"5");
    EXPECT_EQ(s.Format(u"%s", ""), CacheWideString::npos);
    EXPECT_EQ(std::u16string(s.CStr()), u"5");
    EXPECT_EQ(CacheWideString(u"Ab").CompareNoCase(CacheWideString(u"aB")), 0);
    // Two characters and the terminator, at two bytes each, make six.
    EXPECT_EQ(CacheWideString(u"ab").ByteSize(), 6u);
}
