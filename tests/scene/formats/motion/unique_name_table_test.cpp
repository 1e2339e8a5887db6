// The unique name table: numbering rules, cleaning, removal, long names.
#include "scene/formats/motion/zev_unique_name_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> AddUniqueNames(ZevUniqueNameTable& table, const std::vector<const char*>& names)
{
    std::vector<std::string> stored;
    int64_t key = 1;
    for (const char* name : names) {
        const char* text = table.AddUnique(name, key++);
        stored.push_back(text ? text : "<none>");
    }
    return stored;
}

} // namespace

TEST(UniqueNameTable, NumbersCopiesByTheNamingRules)
{
    struct Case {
        std::vector<const char*> names;
        std::vector<std::string> expected;
    };
    // A trailing number is counted up in place and loses its zeros, so a second "M07" becomes
    // "M8", while a name without one gets a space and a number. The digit in ".mp3" or ".mpg4" is
    // not counted up. "aB" and "Ab" both sum to 163 (97 + 66 and 65 + 98); "abc" gives 294 and
    // "ABC" 198.
    const Case cases[] = {
        {{"N", "N", "N"}, {"N", "N 1", "N 2"}},
        {{"M7", "M7"}, {"M7", "M8"}},
        {{"M07", "M07"}, {"M07", "M8"}},
        {{"   ", " "}, {"Default", "Default 1"}},
        {{"  pad  ", "pad"}, {"pad", "pad 1"}},
        {{"x.mp3", "x.mp3"}, {"x.mp3", "x.mp3 1"}},
        {{"clip.mpg4", "clip.mpg4"}, {"clip.mpg4", "clip.mpg4 1"}},
        // Same letters, other case: different character sums keep both.
        {{"abc", "ABC"}, {"abc", "ABC"}},
        // Equal character sums fall into one bucket: the second is numbered.
        {{"aB", "Ab"}, {"aB", "Ab 1"}},
        // A number taken already is skipped.
        {{"N", "N 1", "N"}, {"N", "N 1", "N 2"}},
    };
    for (const Case& item : cases) {
        // A new table per case, since "N" and its numbers occur in more than one.
        ZevUniqueNameTable table(8, 64);
        EXPECT_EQ(AddUniqueNames(table, item.names), item.expected) << item.names[0];
    }
}

TEST(UniqueNameTable, LookupsByKeyNameAndIndex)
{
    ZevUniqueNameTable table(8, 4);
    EXPECT_EQ(table.AddUnique("", 1), nullptr);
    // The empty name was refused, so key 1 is still free: A gets 1, B 2 and the second A 3.
    // FindKey answers 0 for no match, so 0 cannot serve as a key here.
    AddUniqueNames(table, {"A", "B", "A"});
    EXPECT_STREQ(table.GetTextByKey(3), "A 1");
    EXPECT_EQ(table.GetTextByKey(9), nullptr);
    EXPECT_EQ(table.FindKey("B"), 2);
    EXPECT_EQ(table.FindKey("b"), 0);
    EXPECT_EQ(table.FindKey("C"), 0);

    // Removal leaves a placeholder, so later entries keep their index.
    table.Remove("B");
    EXPECT_STREQ(table.GetTextAt(1), "Empty Space");
    EXPECT_STREQ(table.GetTextAt(2), "A 1");
    EXPECT_EQ(table.GetTextAt(3), nullptr);
    // The freed entry is reused and the name is free again.
    EXPECT_STREQ(table.AddUnique("B", 4), "B");
    EXPECT_STREQ(table.GetTextAt(1), "B");

    table.Remove("A 1");
    EXPECT_EQ(table.GetUsedEntries(), 2);
    // With "A 1" gone the next copy of A takes its number again.
    EXPECT_STREQ(table.AddUnique("A", 5), "A 1");
    table.Clear();
    EXPECT_EQ(table.GetUsedEntries(), 0);
    EXPECT_EQ(table.GetTextByKey(5), nullptr);
}

TEST(UniqueNameTable, NamesOfAnyLengthAreStoredWhole)
{
    ZevUniqueNameTable table(8, 64);
    const std::string longName(5000, 'q');
    EXPECT_EQ(std::string(table.AddUnique(longName.c_str(), 1)), longName);
    EXPECT_EQ(std::string(table.AddUnique(longName.c_str(), 2)), longName + " 1");
    // This number fits no built-in integer type, so only the first letter of the copy is checked,
    // not its numbering.
    const std::string digits = "m" + std::string(3000, '9');
    EXPECT_EQ(std::string(table.AddUnique(digits.c_str(), 3)), digits);
    EXPECT_EQ(std::string(table.AddUnique(digits.c_str(), 4)).substr(0, 1), "m");
}

TEST(UniqueNameTable, ManyCopiesOfOneNameAreAllDistinct)
{
    ZevUniqueNameTable table(8, 64);
    for (int i = 0; i < 3000; ++i)
        table.AddUnique("Marker", i + 1);
    EXPECT_STREQ(table.GetTextByKey(1), "Marker");
    EXPECT_STREQ(table.GetTextByKey(3000), "Marker 2999");
    // The plain name took key 1, so "Marker 1" has key 2 and "Marker 2999" key 3000.
    for (int i = 1; i < 3000; ++i)
        EXPECT_EQ(table.FindKey(("Marker " + std::to_string(i)).c_str()), i + 1);
}
