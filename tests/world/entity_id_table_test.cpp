#include "world/entity_id_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/world/store_test_support.h"

namespace {

using store_test::ReadBytes;
using store_test::U32;
using store_test::U64;
using store_test::WriteBytes;

std::string EntryBytes(uint64_t mask, uint8_t x, uint8_t z) {
  return U64(mask) + std::string{char(x), char(z)} + std::string(6, '\0');
}

TEST(EntityIdTable, EmptyTableSavesItsZeroCount) {
  store_test::ScratchFolder folder;
  { EntityIdTable table(folder.path); }
  EXPECT_EQ(ReadBytes(folder.path / "entity.index"), U32(0));
}

TEST(EntityIdTable, AddedEntriesAreStoredInIdOrder) {
  store_test::ScratchFolder folder;
  {
    EntityIdTable table(folder.path);
    EXPECT_EQ(table.Add(EntityIdTable::MakeEntry(97, 3, 7)), 1u);
    EXPECT_TRUE(table.Save());
    EXPECT_EQ(ReadBytes(folder.path / "entity.index"), U32(1) + EntryBytes(97, 3, 7));
    EXPECT_EQ(table.Add(EntityIdTable::MakeEntry(1025, 0, 0)), 2u);
    EXPECT_EQ(table.Add(EntityIdTable::MakeEntry(0, 255, 1)), 3u);
  }
  EXPECT_EQ(ReadBytes(folder.path / "entity.index"),
            U32(3) + EntryBytes(97, 3, 7) + EntryBytes(1025, 0, 0) + EntryBytes(0, 255, 1));

  EntityIdTable reloaded(folder.path);
  EXPECT_EQ(reloaded.Count(), 3u);
  EntityIdTableEntry* entry = nullptr;
  ASSERT_TRUE(reloaded.Find(1, entry));
  EXPECT_EQ(entry->mask, 97u);
  EXPECT_EQ(entry->regionX, 3);
  EXPECT_EQ(entry->regionZ, 7);
  EXPECT_EQ(reloaded.Add(EntityIdTableEntry{}), 4u);  // ids are never given again
}

TEST(EntityIdTable, FindReportsOnlyLiveEntries) {
  store_test::ScratchFolder folder;
  EntityIdTable table(folder.path);
  table.Add(EntityIdTable::MakeEntry(1, 0, 0));
  table.Add(EntityIdTable::MakeEntry(0, 0, 0));

  EntityIdTableEntry sentinel;
  for (uint32_t id : {0u, 3u, 0xFFFFFFFFu}) {
    EntityIdTableEntry* entry = &sentinel;
    EXPECT_FALSE(table.Find(id, entry)) << id;
    EXPECT_EQ(entry, &sentinel) << id;
  }
  EntityIdTableEntry* dead = &sentinel;
  EXPECT_FALSE(table.Find(2, dead));
  ASSERT_NE(dead, &sentinel);
  dead->mask = 4;  // callers change entries in place
  EntityIdTableEntry* again = nullptr;
  EXPECT_TRUE(table.Find(2, again));
  EXPECT_EQ(again, dead);
}

TEST(EntityIdTable, DamagedFileIsRefusedAndKept) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"no count", "\x01\x00"},
      {"count beyond entries", U32(3) + EntryBytes(1, 0, 0) + EntryBytes(2, 0, 0)},
      {"huge count", U32(0xFFFFFFFF)},
      {"last entry cut short", U32(1) + EntryBytes(1, 0, 0).substr(0, 15)},
  };
  store_test::ScratchFolder folder;
  for (const auto& c : cases) {
    WriteBytes(folder.path / "entity.index", c.bytes);
    EXPECT_THROW(EntityIdTable table(folder.path), std::runtime_error) << c.name;
    EXPECT_EQ(ReadBytes(folder.path / "entity.index"), c.bytes) << c.name;
  }
}

TEST(EntityIdTable, CellsBeyondOneByteAreRefused) {
  EXPECT_NO_THROW(EntityIdTable::CheckRegionsPerSide(256));
  EXPECT_THROW(EntityIdTable::CheckRegionsPerSide(257), std::length_error);
  EXPECT_EQ(EntityIdTable::MakeEntry(5, 255, 255).regionX, 255);
  EXPECT_THROW(EntityIdTable::MakeEntry(5, 256, 0), std::out_of_range);
  EXPECT_THROW(EntityIdTable::MakeEntry(5, 0, 300), std::out_of_range);
}

// Entries found on one thread stay put while others add, and every id is
// handed out once.
TEST(EntityIdTable, ConcurrentAddsKeepFoundEntriesAndIdsUnique) {
  store_test::ScratchFolder folder;
  EntityIdTable table(folder.path);
  table.Add(EntityIdTable::MakeEntry(42, 1, 2));
  EntityIdTableEntry* first = nullptr;
  ASSERT_TRUE(table.Find(1, first));

  constexpr int kThreads = 4, kPerThread = 20000;
  std::vector<std::vector<uint32_t>> ids(kThreads);
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    EntityIdTableEntry* entry = nullptr;
    while (!stop.load()) {
      uint32_t count = table.Count();
      if (table.Find(count, entry)) {
        EXPECT_NE(entry->mask, 0u);
      }
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) ids[t].push_back(table.Add(EntityIdTable::MakeEntry(t + 1, 0, 0)));
    });
  for (std::thread& writer : writers) writer.join();
  stop = true;
  reader.join();

  EXPECT_EQ(first->mask, 42u);
  EntityIdTableEntry* again = nullptr;
  ASSERT_TRUE(table.Find(1, again));
  EXPECT_EQ(again, first);

  std::vector<uint32_t> all;
  for (auto& list : ids) all.insert(all.end(), list.begin(), list.end());
  std::sort(all.begin(), all.end());
  ASSERT_EQ(all.size(), size_t(kThreads) * kPerThread);
  for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], i + 2);
  for (int t = 0; t < kThreads; ++t) {
    EntityIdTableEntry* entry = nullptr;
    ASSERT_TRUE(table.Find(ids[t].back(), entry));
    EXPECT_EQ(entry->mask, uint64_t(t + 1));
  }
}

TEST(EntityIdTable, InterruptedSaveKeepsTheOldFile) {
  store_test::ScratchFolder folder;
  std::filesystem::path path = folder.path / "entity.index";
  const std::string old = U32(1) + EntryBytes(1, 0, 0);
  const std::string saved = U32(2) + EntryBytes(1, 0, 0) + EntryBytes(2, 0, 0);
  for (int step = 1;; ++step) {
    WriteBytes(path, old);
    EntityIdTable table(folder.path);
    table.Add(EntityIdTable::MakeEntry(2, 0, 0));
    store_test::CrashAfter crash(step, 3);
    table.Save();
    std::string after = ReadBytes(path);
    if (!crash.fired) {
      EXPECT_EQ(after, saved);
      break;
    }
    // Dying once the rename is done but before the folder is flushed
    // already shows the new table.
    EXPECT_TRUE(after == old || after == saved) << "step " << step;
    if (step == 1) {
      EXPECT_EQ(after, old);
    }
    ASSERT_LT(step, 20);
  }
}

// A table that follows region saves writes the entries as the region
// stores hold them: an id handed out is covered but placed nowhere until
// its region's save has committed it; an entity that changed since is
// written as last committed; one gone from a mask its region wrote whole
// is written gone.
TEST(EntityIdTable, FollowingRegionSavesWritesWhatTheStoresHold) {
  store_test::ScratchFolder folder;
  const std::filesystem::path path = folder.path / "entity.index";
  WriteBytes(path, U32(1) + EntryBytes(65, 1, 0));
  EntityIdTable table(folder.path);
  table.FollowRegionSaves();
  EXPECT_EQ(table.Add(EntityIdTable::MakeEntry(3, 2, 0)), 2u);
  EXPECT_EQ(table.Add(EntityIdTable::MakeEntry(3, 2, 1)), 3u);
  EntityIdTableEntry* moved = nullptr;
  ASSERT_TRUE(table.Find(1, moved));
  moved->regionX = 2;  // in memory the statue left region 1,0

  // Before a save's commit point: every id covered, the new ones nowhere.
  ASSERT_TRUE(table.CommitIds());
  EXPECT_EQ(ReadBytes(path), U32(3) + EntryBytes(65, 1, 0) + EntryBytes(0, 2, 0) + EntryBytes(0, 2, 1));
  EXPECT_TRUE(table.KeepsDeparted(1, 1, 0));
  EXPECT_FALSE(table.KeepsDeparted(1, 2, 0));
  EXPECT_FALSE(table.KeepsDeparted(2, 2, 0));

  // Region 2,0 committed the walker and the statue that came in.
  table.NoteRegionSaved(2, 0, {{3, 65}, {{3, 2}, {65, 1}}, {}});
  ASSERT_TRUE(table.CommitSaved());
  EXPECT_EQ(ReadBytes(path), U32(3) + EntryBytes(65, 2, 0) + EntryBytes(3, 2, 0) + EntryBytes(0, 2, 1));
  EXPECT_FALSE(table.KeepsDeparted(1, 1, 0));

  // Region 2,0 wrote its walkers whole without the walker: gone.
  table.NoteRegionSaved(2, 0, {{3}, {}, {}});
  ASSERT_TRUE(table.CommitSaved());
  EXPECT_EQ(ReadBytes(path), U32(3) + EntryBytes(65, 2, 0) + EntryBytes(0, 2, 0) + EntryBytes(0, 2, 1));
  // Nothing changed since: the file is left alone.
  WriteBytes(path, "untouched");
  EXPECT_TRUE(table.CommitSaved());
  EXPECT_EQ(ReadBytes(path), "untouched");
}

}  // namespace
