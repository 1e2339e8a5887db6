#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tests/world/held_positions.h"
#include "tests/world/record_makers.h"
#include "tests/world/store_test_support.h"
#include "world/entity_table_agreement.h"
#include "world/entity_table_file.h"
#include "world/region.h"
#include "world/region_manager.h"
#include "world/region_saver.h"
#include "world_test_support.h"

// What an opening makes of an entity table and region stores that a crash,
// an older game or lost files left disagreeing: each entity is loaded from
// one region, the table places it there, and only what no store holds is
// left out and said.
namespace {

using namespace world;

constexpr uint64_t kStatue = 1 | 64;  // Position, Model

struct GridCell {
  uint32_t i = 0;
  uint32_t j = 0;
};

struct Stored {
  GridCell cell;
  uint32_t id = 0;
};

struct Case {
  const char* name;
  std::vector<Stored> stored;
  std::vector<EntityIdTableEntry> table;  // ids 1, 2 ...
  std::map<uint32_t, std::optional<GridCell>> opened;  // where each id is loaded from; none: left out
  uint32_t lost = 0;
};

class EntityTableAgreementTest : public world_test::WorldTest {
 protected:
  EntityTableAgreementTest() { types.SetStandardBits(); }

  std::filesystem::path Folder() const { return scratch.path / "Component"; }

  // Each cell's statues written by the region itself, and the table's file.
  void Write(const Case& test) {
    std::filesystem::remove_all(Folder());
    std::filesystem::create_directories(Folder());
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> byCell;
    for (const Stored& statue : test.stored) byCell[{statue.cell.i, statue.cell.j}].push_back(statue.id);
    for (const auto& [cell, ids] : byCell) {
      const auto [i, j] = cell;
      Region region(Folder() / (std::to_string(i) + "," + std::to_string(j)), &types,
                    RegionRectangle{int32_t(i) * 64, int32_t(j) * 64, 64, 64}, i * 2 + j, i, j);
      for (const uint32_t id : ids) {
        region.AddComponent(world_test::PositionOf(id, float(i * 64 + 10)), kStatue);
        region.AddComponent(world_test::ModelOf(id, 7), kStatue);
      }
      ASSERT_TRUE(SaveRegion(region));
      region.saveOnRelease = false;
    }
    std::string bytes = store_test::U32(uint32_t(test.table.size()));
    for (const EntityIdTableEntry& entry : test.table)
      bytes += store_test::U64(entry.mask) + std::string{char(entry.regionX), char(entry.regionZ)} +
               std::string(6, '\0');
    store_test::WriteBytes(Folder() / "entity.index", bytes);
  }

  // Each id held by the opened world, with the ids of the regions holding it.
  static std::map<uint32_t, std::vector<uint32_t>> Held(RegionManager& manager) {
    std::map<uint32_t, std::vector<uint32_t>> held;
    world_test::ForEachHeldPosition(manager, [&](const Region& region, uint64_t, const Position& p) {
      held[p.id].push_back(region.id);
    });
    return held;
  }

  void ExpectOpened(const Case& test, const std::string& when) {
    RegionManager manager(Folder(), 128, 64, 0.0f);
    const auto held = Held(manager);
    uint32_t lost = 0;
    for (const LostEntities& entities : manager.GetLostEntities()) lost += entities.count;
    EXPECT_EQ(lost, test.lost) << when;
    for (const auto& [id, cell] : test.opened) {
      const auto at = held.find(id);
      if (!cell) {
        EXPECT_EQ(at, held.end()) << "entity " << id << ", " << when;
        EXPECT_TRUE(manager.GetEntityRegionIds(id).empty()) << "entity " << id << ", " << when;
        continue;
      }
      const uint32_t region = cell->i * 2 + cell->j;
      ASSERT_NE(at, held.end()) << "entity " << id << ", " << when;
      EXPECT_EQ(at->second, std::vector<uint32_t>{region}) << "entity " << id << ", " << when;
      EXPECT_EQ(manager.GetEntityRegionIds(id), std::unordered_set<uint32_t>{region}) << "entity " << id << ", "
                                                                                      << when;
    }
  }

  ComponentTypeTable types;
};

TEST_F(EntityTableAgreementTest, EachEntityOpensFromOneRegionThatTheTablePlacesItIn) {
  const Case cases[] = {
      {"held by two regions: the table's wins", {{{0, 0}, 1}, {{1, 0}, 1}}, {EntityIdTable::MakeEntry(kStatue, 1, 0)},
       {{1, GridCell{1, 0}}}},
      {"placed where no store holds it: found where one does",
       {{{0, 0}, 1}},
       {EntityIdTable::MakeEntry(kStatue, 1, 1)},
       {{1, GridCell{0, 0}}}},
      {"placed nowhere, held in its cell: saved before the table caught up",
       {{{1, 0}, 1}},
       {EntityIdTable::MakeEntry(0, 1, 0)},
       {{1, GridCell{1, 0}}}},
      {"placed nowhere, held in another cell: a copy of an entity gone since",
       {{{0, 0}, 1}},
       {EntityIdTable::MakeEntry(0, 1, 0)},
       {{1, std::nullopt}}},
      {"unknown to the table: taken in",
       {{{0, 0}, 1}, {{0, 1}, 2}},
       {EntityIdTable::MakeEntry(kStatue, 0, 0)},
       {{1, GridCell{0, 0}}, {2, GridCell{0, 1}}}},
      {"held nowhere: left out and said",
       {{{0, 0}, 2}},
       {EntityIdTable::MakeEntry(kStatue, 1, 1), EntityIdTable::MakeEntry(kStatue, 0, 0)},
       {{1, std::nullopt}, {2, GridCell{0, 0}}},
       1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Write(test);
    ExpectOpened(test, "first opening");
    // The table was made to agree: a second opening finds the same, and
    // says no loss again.
    Case again = test;
    again.lost = 0;
    ExpectOpened(again, "second opening");
  }
}

// The table names only what lives: a store's entity whose id the table
// handed out and does not name was removed (a kill came before its region
// saved again), and stays out; one beyond the ids handed out is taken in.
TEST_F(EntityTableAgreementTest, RemovedEntityStillInAStoreStaysOut) {
  const Case test{"current form",
                  {{{0, 0}, 1}, {{0, 1}, 2}, {{1, 1}, 4}},
                  {},
                  {{1, GridCell{0, 0}}, {2, std::nullopt}, {3, std::nullopt}, {4, GridCell{1, 1}}}};
  Write(test);
  store_test::WriteBytes(Folder() / "entity.index",
                         EncodeEntityTable({3, {{1, EntityIdTable::MakeEntry(kStatue, 0, 0)}}}));
  ExpectOpened(test, "first opening");
  ExpectOpened(test, "second opening");
}

}  // namespace
