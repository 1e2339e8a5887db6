#include "world/entity_id_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/world/store_test_support.h"
#include "world/checksum.h"
#include "world/entity_table_file.h"

namespace {

using store_test::ReadBytes;
using store_test::U32;
using store_test::U64;
using store_test::WriteBytes;

// An entry of the earlier form: one per id, in id order after a u32 count.
std::string EntryBytes(uint64_t mask, uint8_t x, uint8_t z) {
  return U64(mask) + std::string{char(x), char(z)} + std::string(6, '\0');
}

// The bytes of the current form: `count` ids handed out, `named` entries.
std::string FileBytes(uint32_t count, std::vector<std::pair<uint32_t, EntityIdTableEntry>> named) {
  return world::EncodeEntityTable({count, std::move(named)});
}

std::pair<uint32_t, EntityIdTableEntry> Named(uint32_t id, uint64_t mask, uint8_t x, uint8_t z) {
  return {id, EntityIdTable::MakeEntry(mask, x, z)};
}

TEST(EntityIdTable, EmptyTableSavesNoEntries) {
  store_test::ScratchFolder folder;
  { EntityIdTable table(folder.path); }
  EXPECT_EQ(ReadBytes(folder.path / "entity.index"), FileBytes(0, {}));
  EntityIdTable reloaded(folder.path);
  EXPECT_EQ(reloaded.Count(), 0u);
  EXPECT_EQ(reloaded.Add(EntityIdTableEntry{}), 1u);
}

// The form is pinned byte for byte: saved worlds must stay readable.
TEST(EntityIdTable, FileFormIsVersionedAndChecksummed) {
  std::string body = std::string("EIDX") + U32(2) + U32(9) + U32(2);
  body += U32(3) + std::string{char(3), char(7), 0, 0} + U64(97);
  body += U32(9) + std::string{char(255), char(1), 0, 0} + U64(0);
  EXPECT_EQ(FileBytes(9, {Named(3, 97, 3, 7), Named(9, 0, 255, 1)}), body + U64(world::Checksum(body)));
}

TEST(EntityIdTable, AddedEntriesAreStoredInIdOrder) {
  store_test::ScratchFolder folder;
  {
    EntityIdTable table(folder.path);
    EXPECT_EQ(table.Add(EntityIdTable::MakeEntry(97, 3, 7)), 1u);
    EXPECT_TRUE(table.Save());
    EXPECT_EQ(ReadBytes(folder.path / "entity.index"), FileBytes(1, {Named(1, 97, 3, 7)}));
    EXPECT_EQ(table.Add(EntityIdTable::MakeEntry(1025, 0, 0)), 2u);
    EXPECT_EQ(table.Add(EntityIdTable::MakeEntry(0, 255, 1)), 3u);
  }
  EXPECT_EQ(ReadBytes(folder.path / "entity.index"),
            FileBytes(3, {Named(1, 97, 3, 7), Named(2, 1025, 0, 0), Named(3, 0, 255, 1)}));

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

struct DamagedCase {
  const char* name;
  std::string bytes;
};

TEST(EntityIdTable, DamagedFileIsRefusedAndKept) {
  const DamagedCase cases[] = {
      {"no count", "\x01\x00"},
      {"count beyond entries", U32(3) + EntryBytes(1, 0, 0) + EntryBytes(2, 0, 0)},
      {"huge count", U32(0xFFFFFFFF)},
      {"last entry cut short", U32(1) + EntryBytes(1, 0, 0).substr(0, 15)},
      {"bytes after the last entry", U32(1) + EntryBytes(1, 0, 0) + "x"},
  };
  const std::string good = FileBytes(5, {Named(2, 65, 1, 1), Named(4, 97, 0, 3)});
  const auto flipped = [&good](size_t at) {
    std::string bytes = good;
    bytes[at] ^= 0x10;
    return bytes;
  };
  // Records and checksum made whole again, so only the named fault remains.
  const auto resealed = [](std::string body) { return body + U64(world::Checksum(body)); };
  const std::string header = std::string("EIDX") + U32(2);
  const std::string record2 = U32(2) + std::string{1, 1, 0, 0} + U64(65);
  const std::string record4 = U32(4) + std::string{0, 3, 0, 0} + U64(97);
  const DamagedCase current[] = {
      {"a mask bit flipped", flipped(16 + 8)},
      {"the count changed", flipped(8)},
      {"the checksum changed", flipped(good.size() - 1)},
      {"cut short", good.substr(0, good.size() - 5)},
      {"header only", header},
      {"one record more than it names", resealed(header + U32(5) + U32(1) + record2 + record4)},
      {"ids out of order", resealed(header + U32(5) + U32(2) + record4 + record2)},
      {"an id beyond the count", resealed(header + U32(3) + U32(2) + record2 + record4)},
      {"stray bytes in a record", resealed(header + U32(5) + U32(1) + U32(2) + std::string{1, 1, 0, 9} + U64(65))},
      {"a later version", resealed(std::string("EIDX") + U32(3) + U32(0) + U32(0))},
  };
  store_test::ScratchFolder folder;
  for (const auto& list : {std::vector(std::begin(cases), std::end(cases)),
                           std::vector(std::begin(current), std::end(current))}) {
    for (const auto& c : list) {
      WriteBytes(folder.path / "entity.index", c.bytes);
      EXPECT_THROW(EntityIdTable table(folder.path), std::runtime_error) << c.name;
      EXPECT_EQ(ReadBytes(folder.path / "entity.index"), c.bytes) << c.name;
    }
  }
  WriteBytes(folder.path / "entity.index", good);
  EXPECT_NO_THROW(EntityIdTable table(folder.path)) << "the sound file the cases are made from";
}

// A world saved before the table kept only what lives: an entry for every
// id. It loads whole, ids of mask 0 named with their cell (an opening may
// still find them held there), and is saved in the current form.
TEST(EntityIdTable, EarlierFormLoadsWhole) {
  store_test::ScratchFolder folder;
  WriteBytes(folder.path / "entity.index",
             U32(4) + EntryBytes(65, 1, 2) + EntryBytes(0, 3, 3) + EntryBytes(97, 0, 1) + EntryBytes(0, 2, 0));
  const std::vector<std::pair<uint32_t, EntityIdTableEntry>> expected = {Named(1, 65, 1, 2), Named(2, 0, 3, 3),
                                                                         Named(3, 97, 0, 1), Named(4, 0, 2, 0)};
  {
    EntityIdTable table(folder.path);
    EXPECT_EQ(table.Count(), 4u);
    const auto named = table.Named();
    ASSERT_EQ(named.size(), expected.size());
    for (size_t k = 0; k < named.size(); ++k) {
      EXPECT_EQ(named[k].first, expected[k].first);
      EXPECT_EQ(named[k].second.mask, expected[k].second.mask);
      EXPECT_EQ(named[k].second.regionX, expected[k].second.regionX);
      EXPECT_EQ(named[k].second.regionZ, expected[k].second.regionZ);
    }
    EntityIdTableEntry* entry = nullptr;
    EXPECT_TRUE(table.Find(3, entry));
    EXPECT_FALSE(table.Find(2, entry));
  }
  EXPECT_EQ(ReadBytes(folder.path / "entity.index"), FileBytes(4, expected));
}

// What is kept, in memory and on disk, is what lives and the count: the
// removed entities' entries go, their ids stay handed out.
TEST(EntityIdTable, KeepsOnlyWhatLives) {
  store_test::ScratchFolder folder;
  constexpr uint32_t kIds = 10000;
  {
    EntityIdTable table(folder.path);
    for (uint32_t id = 1; id <= kIds; ++id) {
      ASSERT_EQ(table.Add(EntityIdTable::MakeEntry(65, id % 4, 0)), id);
      if (id % 1000 == 0) continue;
      EntityIdTableEntry* entry = nullptr;
      ASSERT_TRUE(table.Find(id, entry));
      entry->mask = 0;  // as the region manager removes an entity
      table.NoteRemoved(id);
      EXPECT_FALSE(table.Find(id, entry));
    }
    EXPECT_EQ(table.Named().size(), kIds / 1000);
    ASSERT_TRUE(table.Save());
  }
  EXPECT_EQ(ReadBytes(folder.path / "entity.index").size(), 16 + 16 * (kIds / 1000) + 8);
  EntityIdTable reloaded(folder.path);
  EXPECT_EQ(reloaded.Count(), kIds);
  for (uint32_t id = 1; id <= kIds; ++id) {
    EntityIdTableEntry* entry = nullptr;
    EXPECT_EQ(reloaded.Find(id, entry), id % 1000 == 0) << id;
  }
  EXPECT_EQ(reloaded.Add(EntityIdTableEntry{}), kIds + 1);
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
  const std::string saved = FileBytes(2, {Named(1, 1, 0, 0), Named(2, 2, 0, 0)});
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
  EXPECT_EQ(ReadBytes(path), FileBytes(3, {Named(1, 65, 1, 0), Named(2, 0, 2, 0), Named(3, 0, 2, 1)}));
  EXPECT_TRUE(table.KeepsDeparted(1, 1, 0));
  EXPECT_FALSE(table.KeepsDeparted(1, 2, 0));
  EXPECT_FALSE(table.KeepsDeparted(2, 2, 0));

  // Region 2,0 committed the walker and the statue that came in.
  table.NoteRegionSaved(2, 0, {{3, 65}, {{3, 2}, {65, 1}}, {}});
  ASSERT_TRUE(table.CommitSaved());
  EXPECT_EQ(ReadBytes(path), FileBytes(3, {Named(1, 65, 2, 0), Named(2, 3, 2, 0), Named(3, 0, 2, 1)}));
  EXPECT_FALSE(table.KeepsDeparted(1, 1, 0));

  // Region 2,0 wrote its walkers whole without the walker: gone.
  table.NoteRegionSaved(2, 0, {{3}, {}, {}});
  ASSERT_TRUE(table.CommitSaved());
  EXPECT_EQ(ReadBytes(path), FileBytes(3, {Named(1, 65, 2, 0), Named(2, 0, 2, 0), Named(3, 0, 2, 1)}));
  // The statue removed: gone from the file once the next save covers ids.
  EntityIdTableEntry* statue = nullptr;
  ASSERT_TRUE(table.Find(1, statue));
  statue->mask = 0;
  table.NoteRemoved(1);
  EXPECT_FALSE(table.KeepsDeparted(1, 2, 0));
  ASSERT_TRUE(table.CommitIds());
  EXPECT_EQ(ReadBytes(path), FileBytes(3, {Named(2, 0, 2, 0), Named(3, 0, 2, 1)}));
  // Nothing changed since: the file is left alone.
  WriteBytes(path, "untouched");
  EXPECT_TRUE(table.CommitSaved());
  EXPECT_EQ(ReadBytes(path), "untouched");
}

}  // namespace
