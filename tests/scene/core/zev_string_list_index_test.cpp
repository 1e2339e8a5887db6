/*
 * Checks that a string list answers a bad index with false or null and keeps its items, and that
 * edits at good indexes still work.
 */
#include "scene/core/zev_string_list.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

std::string Joined(const ZevStringList& list)
{
    ZevString text;
    list.GetText(text);
    return text.Buffer();
}

// Indexes outside the list are refused and leave every item in place.
TEST(ZevStringListIndexTest, BadIndexesChangeNothingAndSaySo)
{
    // The list holds three items, the middle one empty, so 3 is the first index past the end.
    const int badIndexes[] = {-1, 3, 4, INT_MIN, INT_MAX};
    for (int index : badIndexes) {
        ZevStringList list;
        list.SetText("a~~c");
        EXPECT_FALSE(list.SetStringAt(index, "x")) << index;
        EXPECT_FALSE(list.RemoveAt(index)) << index;
        EXPECT_EQ(Joined(list), "a~~c") << index;
        EXPECT_EQ(list.GetStringAt(index), nullptr) << index;
    }
    ZevStringList list;
    list.SetText("a~~c");
    EXPECT_TRUE(list.SetStringAt(1, "b"));
    EXPECT_TRUE(list.RemoveAt(0));
    EXPECT_EQ(Joined(list), "b~c");
}

} // namespace
