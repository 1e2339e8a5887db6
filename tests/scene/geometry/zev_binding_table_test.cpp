/*
 * Checks a table of source and destination text pairs, and the typed views laid over one side of
 * an entry. The tests first cover default values, growth, lookups and copying on the table itself,
 * then give views a bare entry without a table. A view keeps no text of its own: what it sets
 * lands in the entry, where a second view of the same side finds it. Each side of an entry carries
 * its own type name, and that name decides whether a view counts as valid.
 */
#include "shading_test_world.h"

#include "scene/geometry/zev_binding_table.h"
#include "scene/geometry/zev_entry_view.h"

#include <string>

namespace {

class BindingTableTest : public ShadingTest {};

TEST_F(BindingTableTest, NewEntryIsEmptyAndUnknownOnBothSides)
{
    const ZevBindingTableEntry entry;
    EXPECT_STREQ(entry.GetSource(), "");
    EXPECT_STREQ(entry.GetDestination(), "");
    EXPECT_STREQ(entry.GetEntryType(true), "ZevUnknownEntry");
    EXPECT_STREQ(entry.GetEntryType(false), "ZevUnknownEntry");
    EXPECT_EQ(entry.GetUserDataPtr(), nullptr);
}

TEST_F(BindingTableTest, TheBaseCannotBeCreatedAndTheTableHasItsDefaults)
{
    EXPECT_EQ(ZevBindingTableBase::Create(manager, "base"), nullptr);
    ZevBindingTable* table = Make<ZevBindingTable>("t");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->CodeTAG.Get(), "shader");
    EXPECT_EQ(table->DescTAG.Get(), "shader");
    EXPECT_EQ(table->TargetName.Get(), "");
    EXPECT_STREQ(table->DescAbsoluteURL.GetPropertyDataType().GetName(), "XRefUrl");
    EXPECT_EQ(table->GetEntryCount(), 0u);
}

TEST_F(BindingTableTest, EntriesGrowByHalfAndKeepTheirTexts)
{
    ZevBindingTable* table = Make<ZevBindingTable>("t");
    // Capacity after each of the first 14 additions. A full table grows by half, rounded down, but
    // by at least one: 1 to 2, 2 to 3, 3 to 4, 4 to 6, 6 to 9, 9 to 13, 13 to 19.
    const uint64_t expected[] = {1, 2, 3, 4, 6, 6, 9, 9, 9, 13, 13, 13, 13, 19};
    for (uint64_t capacity : expected) {
        table->AddNewEntry();
        EXPECT_EQ(table->GetEntryCapacity(), capacity) << table->GetEntryCount();
    }
    while (table->GetEntryCount() < 1000) {
        ZevBindingTableEntry& entry = table->AddNewEntry();
        // The count already includes the new entry, so the entry at index 14 gets the text "15".
        // The check below therefore compares index i with i + 1, after the table has grown many
        // times.
        entry.SetSource(std::to_string(table->GetEntryCount()).c_str());
    }
    for (uint64_t i = 14; i < 1000; ++i)
        ASSERT_STREQ(table->GetEntry(i).GetSource(), std::to_string(i + 1).c_str());
}

TEST_F(BindingTableTest, AnIndexPastTheCountReadsADefaultEntry)
{
    ZevBindingTable* table = Make<ZevBindingTable>("t");
    table->AddNewEntry().SetSource("a");
    // Index 7 is far past the single entry, yet the call returns a reference that can be written.
    // That write must neither show up in the next read past the end, nor add an entry, nor reach
    // entry 0.
    ZevBindingTableEntry& past = table->GetEntry(7);
    past.SetSource("written");
    EXPECT_STREQ(table->GetEntry(1).GetSource(), "");
    EXPECT_STREQ(table->GetEntry(1).GetEntryType(true), "ZevUnknownEntry");
    EXPECT_EQ(table->GetEntryCount(), 1u);
    EXPECT_STREQ(table->GetEntry(0).GetSource(), "a");
}

TEST_F(BindingTableTest, LookupsFindTheLowestIndex)
{
    ZevBindingTable* table = Make<ZevBindingTable>("t");
    for (const char* text : {"x", "y", "x"}) {
        ZevBindingTableEntry& entry = table->AddNewEntry();
        entry.SetSource(text);
        entry.SetDestination(text);
    }
    // "x" sits at indices 0 and 2, and the lookup must return the first. Addresses are compared,
    // so a lookup has to hand out the table's own entry and not a copy.
    EXPECT_EQ(table->GetEntryForSource("x"), &table->GetEntry(0));
    EXPECT_EQ(table->GetEntryForDestination("y"), &table->GetEntry(1));
    EXPECT_EQ(table->GetEntryForSource("z"), nullptr);
}

TEST_F(BindingTableTest, CopyReplacesEntriesAndDropsUserData)
{
    ZevBindingTable* source = Make<ZevBindingTable>("s");
    ZevBindingTable* target = Make<ZevBindingTable>("t");
    int tag = 0;
    for (int i = 0; i < 5; ++i) {
        ZevBindingTableEntry& entry = source->AddNewEntry();
        entry.SetSource(std::to_string(i).c_str());
        entry.SetUserDataPtr(&tag);
    }
    // The target starts with more entries than the source, so a copy that only overwrote the first
    // five would leave a count of 8.
    for (int i = 0; i < 8; ++i)
        target->AddNewEntry().SetSource("old");
    target->Copy(*source);
    ASSERT_EQ(target->GetEntryCount(), 5u);
    for (uint64_t i = 0; i < 5; ++i) {
        EXPECT_STREQ(target->GetEntry(i).GetSource(), std::to_string(i).c_str());
        // The user pointer stays with the source entry; only the texts travel.
        EXPECT_EQ(target->GetEntry(i).GetUserDataPtr(), nullptr);
        EXPECT_EQ(source->GetEntry(i).GetUserDataPtr(), &tag);
    }
}

TEST_F(BindingTableTest, ViewsRetypeTheirSideOnlyWhenAsked)
{
    ZevBindingTableEntry entry;
    // Without the third argument a view leaves the entry's type alone. The side is still unknown,
    // so the view is invalid and its setter does nothing.
    ZevPropertyEntryView plain(&entry, true);
    EXPECT_FALSE(plain.IsValid());
    plain.SetProperty("ignored");
    EXPECT_STREQ(plain.GetProperty(), "");
    EXPECT_STREQ(entry.GetSource(), "");

    ZevSemanticEntryView semantic(&entry, false, true);
    EXPECT_STREQ(entry.GetEntryType(false), "ZevSemanticEntry");
    EXPECT_STREQ(entry.GetEntryType(true), "ZevUnknownEntry");
    semantic.SetSemantic("POSITION");
    ZevSemanticEntryView again(&entry, false, true);
    EXPECT_TRUE(again.IsValid());
    // Validity follows the entry's present type, not the type at the time the view was made.
    // Retyping the destination side therefore invalidates the older semantic view, while the text
    // stays in place.
    ZevPropertyEntryView retyped(&entry, false, true);
    EXPECT_STREQ(entry.GetEntryType(false), "ZevPropertyEntry");
    EXPECT_FALSE(semantic.IsValid());
    // The semantic view still reads and writes the text.
    EXPECT_EQ(semantic.GetSemantic(true), "POSITION");
    EXPECT_STREQ(retyped.GetProperty(), "POSITION");

    const ZevEntryView none(nullptr, true, true);
    EXPECT_FALSE(none.IsValid());
    // A view without an entry answers index 0, which the macro reads as false.
    EXPECT_FALSE(ZevSemanticEntryView(nullptr, true).GetIndex());
}

TEST_F(BindingTableTest, SemanticsSplitIntoNameAndIndex)
{
    const struct {
        const char* text;
        const char* semantic;
        int index;
    } cases[] = {
        {"TEXCOORD0", "TEXCOORD", 0}, {"COLOR12", "COLOR", 12}, {"POSITION", "POSITION", 0},
        {"T5", "T5", 0},              {"42", "42", 0},          {"", "", 0},
    };
    // Trailing digits become the index only when a long enough name precedes them: "COLOR12" gives
    // "COLOR" and 12, while "T5" and "42" stay whole with index 0. Passing true to GetSemantic
    // returns the full text in every case.
    for (const auto& c : cases) {
        ZevBindingTableEntry entry;
        ZevSemanticEntryView view(&entry, true, true);
        view.SetSemantic(c.text);
        EXPECT_EQ(view.GetSemantic(false), c.semantic) << c.text;
        EXPECT_EQ(view.GetSemantic(true), c.text) << c.text;
        EXPECT_EQ(view.GetIndex(), c.index) << c.text;
    }
}

} // namespace
