/*
 * Checks how taking one unit from an inventory entry changes the entries and the selected index,
 * and how an empty inventory is written and read back. The removal tests build an inventory from
 * plain entry values, call RemoveOne, and compare the result as values again. The last test works
 * on the raw bytes of a written record and patches its entry count before reading.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tests/world/inventory_entries.h"
#include "world/inventory.h"

namespace {

using world::Inventory;
using world::InventoryItem;

using inventory_test::Entries;
using inventory_test::Entry;

// SelectedIndex is set after the entries and without a range check, so a case must pass an index
// that fits its own list.
Inventory Make(const std::vector<Entry>& entries, int32_t selected) {
  Inventory inventory;
  for (const Entry& e : entries) inventory.entries.emplace_back(e.typeEntity, e.type, e.quantity);
  inventory.SelectedIndex = selected;
  return inventory;
}

TEST(InventoryRemoveOne, Table) {
  struct Case {
    const char* name;
    std::vector<Entry> before;
    int32_t selected;
    int index;
    std::vector<Entry> after;
    int32_t selectedAfter;
  };
  // Taking the last unit erases the entry, and the selection stays within the shorter list: index
  // 2 of three becomes 1 of two, and an emptied list gives -1. An entry with 0 units is erased
  // too, since an unsigned 0 - 1 would become 4294967295.
  const std::vector<Case> cases = {
      {"last unit erases and clamps", {{7, 0, 2}, {9, 1, 1}}, 1, 1, {{7, 0, 2}}, 0},
      {"one unit less", {{7, 0, 2}}, 0, 0, {{7, 0, 1}}, 0},
      {"only entry emptied", {{7, 0, 1}}, 0, 0, {}, -1},
      {"negative index", {{7, 0, 2}, {9, 1, 1}}, 1, -1, {{7, 0, 2}, {9, 1, 1}}, 1},
      {"index past the end", {{7, 0, 2}, {9, 1, 1}}, 1, 2, {{7, 0, 2}, {9, 1, 1}}, 1},
      {"later entries move down", {{1, 0, 1}, {2, 0, 3}, {3, 0, 4}}, 2, 0, {{2, 0, 3}, {3, 0, 4}}, 1},
      {"zero units never wrap", {{7, 0, 0}, {9, 1, 5}}, 0, 0, {{9, 1, 5}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Inventory inventory = Make(c.before, c.selected);
    inventory.RemoveOne(c.index);
    EXPECT_EQ(Entries(inventory), c.after);
    EXPECT_EQ(inventory.SelectedIndex, c.selectedAfter);
  }
}

TEST(InventoryRemoveOne, RemovalsInTurn) {
  Inventory inventory = Make({{7, 0, 2}, {9, 1, 1}}, 1);
  inventory.RemoveOne(1);
  EXPECT_EQ(inventory.SelectedIndex, 0);
  inventory.RemoveOne(0);
  EXPECT_EQ(Entries(inventory), (std::vector<Entry>{{7, 0, 1}}));
}

TEST(InventoryRecordSize, EmptyIs25BytesAndNegativeCountReadsNone) {
  Inventory empty(1.0f, 1.0f, 1);
  std::ostringstream out;
  empty.Write(out);
  std::string bytes = out.str();
  ASSERT_EQ(bytes.size(), 25u);
  // A newly built empty inventory selects 0, unlike one emptied by RemoveOne, which selects -1.
  EXPECT_EQ(empty.Export().ToString(), R"({"Items":[],"SelectedIndex":0})");

  bytes.replace(4, 4, std::string("\xff\xff\xff\xff", 4));  // N = -1
  Inventory back;
  std::istringstream in(bytes);
  back.Read(in);
  EXPECT_FALSE(in.fail());
  EXPECT_TRUE(back.entries.empty());
  EXPECT_EQ(back.parameterC, 1);
}

}  // namespace
