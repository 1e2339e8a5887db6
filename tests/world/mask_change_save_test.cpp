#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "tests/world/crash_losing_unsynced.h"
#include "tests/world/store_test_support.h"
#include "world/entity_table_file.h"
#include "world/region_manager.h"
#include "world_test_support.h"

// An entity whose components change, and that stays in the world, is kept
// by the next save with its new components: in the entity table on disk, in
// its region's stores, and in the world opened again.
namespace {

using namespace world;

constexpr uint64_t kStatue = 1 | 64;         // Position, Model
constexpr uint64_t kItem = 1 | 2 | 32 | 64;  // Position, Movement, Collision, Model
constexpr uint64_t kCarried = 1 | 32 | 64;   // an item without its Movement
constexpr uint64_t kLook = 64;               // Model alone
constexpr uint64_t kShape = 32 | 64;         // Collision, Model
constexpr int32_t kModelAsset = 7;

template <typename T>
T Stamped(T record, uint32_t id) {
  record.id = id;
  return record;
}

enum class Step { kMask, kMove, kReopen };

struct Action {
  Step step;
  uint64_t mask = 0;  // kMask: the new mask
  float x = 0;        // kMove: where to
};

Action Mask(uint64_t mask) { return {Step::kMask, mask, 0}; }
Action Move(float x) { return {Step::kMove, 0, x}; }
Action Reopen() { return {Step::kReopen, 0, 0}; }

struct Case {
  const char* what;
  uint64_t created;  // kStatue or kItem, at x = 10
  std::vector<Action> actions;
  uint64_t mask;  // after the last close
  uint32_t i;     // its region's cell along x
};

class MaskChangeSaveTest : public world_test::WorldTest {
 protected:
  std::filesystem::path Folder() const { return quick.path / "Component"; }

  std::unique_ptr<RegionManager> Open() {
    std::filesystem::create_directories(Folder());
    return std::make_unique<RegionManager>(Folder(), 128, 64, 0.0f);
  }

  static uint32_t Create(RegionManager& manager, uint64_t mask) {
    Position at({10, 0, 10}, {0, 0, 0, 1}, {1, 1, 1});
    Model look(kModelAsset, 0);
    if (mask == kStatue) return manager.CreateEntity(at, look);
    Collision shape(kModelAsset, 0, 1.0f, true);
    if (mask == kCarried) return manager.CreateEntity(at, shape, look);
    Movement still({0, 0, 0}, {0, 0, 0});
    return manager.CreateEntity(at, still, shape, look);
  }

  // As callers do: the mask changes, then the records of new bits are added.
  static void ChangeMask(RegionManager& manager, uint32_t id, uint64_t mask) {
    EntityIdTableEntry* entry = nullptr;
    ASSERT_TRUE(manager.entityIds.Find(id, entry));
    const uint64_t added = mask & ~entry->mask;
    ASSERT_TRUE(manager.SetComponentMask(id, mask));
    if (mask == 0) return;
    ASSERT_TRUE(manager.entityIds.Find(id, entry));
    Region& region = *manager.grid[entry->regionX][entry->regionZ];
    std::lock_guard lock(manager.mutex);
    if (added & 1) region.AddComponent(Stamped(Position({10, 0, 10}, {0, 0, 0, 1}, {1, 1, 1}), id), mask);
    if (added & 2) region.AddComponent(Stamped(Movement({0, 0, 0}, {0, 0, 0}), id), mask);
    if (added & 32) region.AddComponent(Stamped(Collision(kModelAsset, 0, 1.0f, true), id), mask);
    ASSERT_EQ(added & ~uint64_t{1 | 2 | 32}, 0u) << "the cases add no other record";
  }

  // The mask that "entity.index" on disk records for the id.
  uint64_t MaskOnDisk(uint32_t id) const {
    const std::filesystem::path path = Folder() / "entity.index";
    for (const auto& [named, entry] : DecodeEntityTable(store_test::ReadBytes(path), path).named)
      if (named == id) return entry.mask;
    return 0;
  }

  store_test::QuickScratchFolder quick;

  // The case from a fresh world; the checks follow the last close.
  void Run(const Case& c) {
    std::filesystem::remove_all(Folder());
    auto manager = Open();
    const uint32_t id = Create(*manager, c.created);
    ASSERT_EQ(id, 1u);
    for (const Action& action : c.actions) {
      switch (action.step) {
        case Step::kMask:
          ChangeMask(*manager, id, action.mask);
          break;
        case Step::kMove:
          ASSERT_TRUE(manager->ChangeRegion(id, {action.x, 0, 10}));
          break;
        case Step::kReopen:
          ASSERT_TRUE(manager->Close());
          manager = Open();
          break;
      }
    }
    ASSERT_TRUE(manager->Close());
    manager.reset();

    EXPECT_EQ(MaskOnDisk(id), c.mask);
    manager = Open();
    EXPECT_TRUE(manager->GetLostEntities().empty()) << DescribeLostEntities(manager->GetLostEntities());
    const Region& region = *manager->grid[c.i][0];
    EXPECT_EQ(region.stores.at(64).GetStoredMasks(), std::vector<uint64_t>{c.mask});
    EntityIdTableEntry* entry = nullptr;
    ASSERT_TRUE(manager->entityIds.Find(id, entry));
    EXPECT_EQ(entry->mask, c.mask);
    EXPECT_EQ(manager->GetEntityRegionIds(id), std::unordered_set<uint32_t>{region.id});
    const auto look = manager->GetProxy<Model>(id);
    ASSERT_TRUE(look);
    EXPECT_EQ(look->Get<Model>().modelAssetId, kModelAsset);
    EXPECT_EQ(static_cast<bool>(manager->GetProxy<Position>(id)), (c.mask & 1) != 0);
    EXPECT_EQ(static_cast<bool>(manager->GetProxy<Movement>(id)), (c.mask & 2) != 0);
    EXPECT_EQ(static_cast<bool>(manager->GetProxy<Collision>(id)), (c.mask & 32) != 0);
    // Opened again, nothing more changes.
    ASSERT_TRUE(manager->Close());
    EXPECT_EQ(MaskOnDisk(id), c.mask);
  }
};

TEST_F(MaskChangeSaveTest, AnEntityWhoseMaskChangesIsKeptWithItsNewComponents) {
  const Case cases[] = {
      {"down to its model after a reopen", kStatue, {Reopen(), Mask(kLook)}, kLook, 0},
      {"down to its model before the first close", kStatue, {Mask(kLook)}, kLook, 0},
      {"an item lifted after a reopen", kItem, {Reopen(), Mask(kCarried)}, kCarried, 0},
      {"an item lifted, carried away and let go",
       kItem,
       {Mask(kCarried), Reopen(), Move(80), Reopen(), Mask(kItem)},
       kItem,
       1},
      {"an item lifted and let go between two saves", kItem, {Reopen(), Mask(kCarried), Mask(kItem)}, kItem, 0},
      {"into another region, then down to its shape", kItem, {Reopen(), Move(80), Mask(kShape)}, kShape, 1},
      {"down to its shape, then into another region", kItem, {Reopen(), Mask(kShape), Move(80)}, kShape, 1},
      {"down to its model and back", kStatue, {Mask(kLook), Reopen(), Mask(kStatue)}, kStatue, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Run(c);
  }
}

// Records of a mask made only of types whose stored form leaves out the id
// (VoxelGridModel, AI), or with a bit no type has, would load without
// saying whose they are: such a mask is refused and the entity stays as it
// was.
TEST_F(MaskChangeSaveTest, AMaskWhoseRecordsWouldNotNameTheirEntityIsRefused) {
  auto manager = Open();
  const uint32_t id = Create(*manager, kItem);
  for (const uint64_t mask : {uint64_t{16}, uint64_t{2048}, uint64_t{16 | 2048}, uint64_t{4096}, uint64_t{4096 | 1}}) {
    SCOPED_TRACE(mask);
    EXPECT_FALSE(manager->SetComponentMask(id, mask));
    EntityIdTableEntry* entry = nullptr;
    ASSERT_TRUE(manager->entityIds.Find(id, entry));
    EXPECT_EQ(entry->mask, kItem);
    EXPECT_TRUE((manager->GetProxy<Position, Movement, Collision, Model>(id)));
  }
  EXPECT_TRUE(manager->SetComponentMask(id, 16 | 64)) << "Model names the entity";
  EXPECT_TRUE(manager->SetComponentMask(id, 0));
}

// Whatever file step of the save after the change a kill stops at, the
// world opens with the entity as it was or as it became (gone, when it was
// removed), the entity table agreeing, and no loss said.
TEST_F(MaskChangeSaveTest, AKillInTheSaveAfterTheChangeLeavesTheOldOrTheNewEntity) {
  struct KillCase {
    const char* what;
    uint64_t created;
    uint64_t changed;
  };
  const KillCase cases[] = {{"down to its model", kStatue, kLook},
                            {"an item lifted", kItem, kCarried},
                            {"an item let go", kCarried, kItem},
                            {"removed", kStatue, 0}};
  using Crash = store_test::CrashLosingUnsyncedChanges;
  const std::optional<Crash::Loss> losses[] = {std::nullopt, Crash::Loss::kAllLost, Crash::Loss::kBytesLost};
  for (const KillCase& c : cases) {
    for (const auto& loss : losses) {
      SCOPED_TRACE(std::string(c.what) + (!loss ? "" : *loss == Crash::Loss::kAllLost ? ", all lost" : ", bytes lost"));
      bool sawOld = false, sawNew = false;
      for (int step = 1;; ++step) {
        SCOPED_TRACE("kill from file step " + std::to_string(step));
        const uint32_t id = 1;
        store_test::MadeOnceThenCopied(Folder(), Folder().parent_path() / ("old " + std::string(c.what)), [&] {
          auto manager = Open();
          ASSERT_EQ(Create(*manager, c.created), id);
          ASSERT_NE(Create(*manager, kStatue), 0u) << "a neighbour that stays";
          ASSERT_TRUE(manager->Close());
        });
        bool fired = false;
        {
          auto manager = Open();
          ChangeMask(*manager, id, c.changed);
          std::optional<store_test::CrashAfter> plain;
          std::optional<Crash> losing;
          if (loss)
            losing.emplace(Folder(), step);
          else
            plain.emplace(step);
          manager->Close();
          manager.reset();
          fired = loss ? losing->fired : plain->fired;
          if (loss) losing->Lose(*loss);
        }
        auto reopened = Open();
        EXPECT_TRUE(reopened->GetLostEntities().empty()) << DescribeLostEntities(reopened->GetLostEntities());
        EntityIdTableEntry* entry = nullptr;
        const bool found = reopened->entityIds.Find(id, entry);
        const uint64_t mask = found ? entry->mask : 0;
        EXPECT_TRUE(mask == c.created || mask == c.changed) << "mask " << mask;
        sawOld = sawOld || mask == c.created;
        sawNew = sawNew || mask == c.changed;
        const auto look = reopened->GetProxy<Model>(id);
        EXPECT_EQ(static_cast<bool>(look), found) << "the table and the stores agree";
        if (look) {
          EXPECT_EQ(look->Get<Model>().modelAssetId, kModelAsset);
        }
        EXPECT_EQ(static_cast<bool>(reopened->GetProxy<Movement>(id)), (mask & 2) != 0);
        if (!fired) break;
        ASSERT_LT(step, 1000) << "the save never completed";
      }
      EXPECT_TRUE(sawOld);
      EXPECT_TRUE(sawNew);
    }
  }
}

}  // namespace
