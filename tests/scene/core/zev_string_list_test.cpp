/*
 * Checks a list of texts that each carry an integer reference, through copying, assignment,
 * editing and the joined text form. In that form tildes separate the items; SetText replaces the
 * whole list, while GetText appends to the string it is given. The last test counts memory blocks
 * to show that the items are released.
 */
#include "scene/core/zev_string_list.h"

#include "counting_hooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies the items into a vector that can be compared as a whole. GetStringAt has to be non-null
// for an empty item too, as std::string cannot be built from null.
std::vector<std::string> Texts(const ZevStringList& list)
{
    std::vector<std::string> texts;
    for (int i = 0; i < list.GetCount(); ++i)
        texts.push_back(list.GetStringAt(i));
    return texts;
}

TEST(ZevStringListTest, CopiesCarryTextsAndReferencesInOrder)
{
    ZevStringList source;
    source.Add("alpha", 11);
    source.Add("beta", 22);
    // Inserting at 0 moves the other items up together with their references, so the 22 of beta is
    // expected at index 2.
    source.InsertAt(0, "first", 33);

    const ZevStringList copy(source);
    EXPECT_EQ(Texts(copy), (std::vector<std::string>{"first", "alpha", "beta"}));
    EXPECT_EQ(copy.GetReferenceAt(0), 33);
    EXPECT_EQ(copy.GetReferenceAt(2), 22);

    ZevStringList target;
    target.Add("old", 1);
    target = source;
    EXPECT_EQ(Texts(target), Texts(source));
    EXPECT_EQ(target.GetReferenceAt(1), 11);

    source.SetStringAt(0, "changed");
    EXPECT_STREQ(target.GetStringAt(0), "first"); // no sharing

    // Assigning a list to itself must not clear the items before they are read.
    target = target;
    EXPECT_EQ(target.GetCount(), 3);
}

// The derived list's own Clear and InsertAt run during assignment.
class CountingList : public ZevStringList {
public:
    void Clear() override
    {
        ++clears;
        ZevStringList::Clear();
    }
    int InsertAt(int index, const char* text, intptr_t reference) override
    {
        ++inserts;
        return ZevStringList::InsertAt(index, text, reference);
    }
    int clears = 0;
    int inserts = 0;
};

TEST(ZevStringListTest, AssignmentUsesTheListsOwnClearAndInsert)
{
    ZevStringList source;
    source.Add("a");
    source.Add("b");
    CountingList target;
    // The cast selects the base class assignment. Its calls are virtual and still reach the
    // overrides above: one Clear, then one InsertAt for each of the two items.
    static_cast<ZevStringList&>(target) = source;
    EXPECT_EQ(target.clears, 1);
    EXPECT_EQ(target.inserts, 2);
}

TEST(ZevStringListTest, TextFormJoinsAndSplitsAtTildes)
{
    struct Case {
        const char* text;
        std::vector<std::string> items;
        const char* joined;
    };
    // A tilde at the start makes an empty first item, but one at the end adds nothing, so "a~" is
    // joined again as "a".
    const Case cases[] = {
        {"", {}, ""},
        {"a~b", {"a", "b"}, "a~b"},
        {"a~~b", {"a", "", "b"}, "a~~b"},
        {"~a", {"", "a"}, "~a"},
        {"a~", {"a"}, "a"},
        {"x~y~z", {"x", "y", "z"}, "x~y~z"},
    };
    for (const Case& c : cases) {
        ZevStringList list;
        list.Add("stale");
        const int result = list.SetText(c.text);
        EXPECT_EQ(Texts(list), c.items) << c.text;
        // SetText returns the index of the last item, 2 for "x~y~z". An empty text also gives 0,
        // so the result cannot tell no items from one.
        EXPECT_EQ(result, c.items.empty() ? 0 : static_cast<int>(c.items.size()) - 1) << c.text;
        ZevString joined("prefix:");
        list.GetText(joined);
        EXPECT_EQ(std::string(joined.Buffer()), std::string("prefix:") + c.joined) << c.text;
    }
}

TEST(ZevStringListTest, EditsAndLookups)
{
    ZevStringList list;
    EXPECT_EQ(list.InsertAt(-1, "x"), -1);
    // An index past the end is not refused like a negative one: the item goes to the end, which is
    // 0 in an empty list.
    EXPECT_EQ(list.InsertAt(5, "a"), 0);
    EXPECT_EQ(list.Add("b"), 1);
    EXPECT_EQ(list.Find("b"), 1);
    EXPECT_EQ(list.Find("B"), -1);
    EXPECT_FALSE(list.SetStringAt(2, "c"));
    EXPECT_FALSE(list.RemoveAt(2));
    EXPECT_TRUE(list.RemoveAt(0));
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"b"}));
    EXPECT_EQ(list.GetStringAt(1), nullptr);
}

TEST(ZevStringListTest, ItemsAreReleased)
{
    // The hooks are set up before the lists and read after the inner block, when the destructors
    // have run.
    CountingHooks hooks;
    {
        ZevStringList list;
        list.Add("one");
        list.Add("two");
        ZevStringList copy(list);
        copy.SetText("x~y~z");
        list = copy;
        list.RemoveAt(1);
    }
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
}

}  // namespace
