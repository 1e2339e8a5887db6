#include <gtest/gtest.h>
#include <errno.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/world/crash_losing_unsynced.h"
#include "tests/world/store_test_support.h"
#include "core/anchored_folder.h"
#include "world/entity_table_file.h"
#include "world/region_manager.h"
#include "world/save_commit.h"
#include "world_test_support.h"

// A loaded world's save takes each step of every region's commit before
// one sync of the file system. Whatever single file operation it dies at,
// each region reopens as the whole old or the whole new save, the entity
// table knows every entity the regions hold, and nothing is left behind.
namespace {

using namespace world;

// Per region, per mask, every record as "type id value".
using WorldContent = std::map<uint32_t, std::map<uint64_t, std::vector<std::string>>>;

Position WorldSavePositionAt(uint32_t id, float x, float z) {
  Position position({x, 0, z}, {0, 0, 0, 1}, {1, 1, 1});
  position.id = id;
  return position;
}

Movement WorldSaveMovementOf(float speed) { return Movement({speed, 0, 0}, {0, 0, 0}); }

class WorldSaveCrashTest : public world_test::WorldTest {
 protected:
  std::filesystem::path Root() const { return quick.path; }
  std::filesystem::path Folder() const { return Root() / "Component"; }

  std::unique_ptr<RegionManager> Open(uint32_t width = kWidth) {
    std::filesystem::create_directories(Folder());
    return std::make_unique<RegionManager>(Folder(), width, 64, 10);
  }

  static WorldContent Read(RegionManager& manager) {
    WorldContent content;
    for (const auto& row : manager.grid) {
      for (const auto& region : row) {
        AllRegionCaches all;
        region->CollectAllCaches(all, [](uint64_t) { return true; });
        content[region->id];  // a region without records too
        for (const auto& [mask, caches] : all.Entries()) {
          auto& records = content[region->id][mask];
          if (const auto& positions = std::get<0>(caches))
            for (const Position& p : positions->records)
              records.push_back("P" + std::to_string(p.id) + " " + std::to_string(p.position.x));
          if (const auto& movements = std::get<1>(caches))
            for (const Movement& m : movements->records)
              records.push_back("M" + std::to_string(m.id) + " " + std::to_string(m.velocity.x));
        }
      }
    }
    return content;
  }

  // Walkers in three of the four regions, saved twice so that the next
  // save rewrites records in place as well as appending. Made once, then
  // copied.
  void MakeOldWorld() {
    store_test::MadeOnceThenCopied(Folder(), Root() / "old", [this] {
      {
        auto manager = Open();
        for (const auto& [x, z] : {std::pair{10.0f, 10.0f}, {20.0f, 20.0f}, {100.0f, 10.0f}, {100.0f, 100.0f}}) {
          Position at = WorldSavePositionAt(0, x, z);
          Movement movement = WorldSaveMovementOf(x + z);
          ASSERT_NE(manager->CreateEntity(at, movement), 0u);
        }
      }
      Open().reset();
    });
  }

  // Every walker moved on (rewritten in place) and two new ones, one in
  // the region that had none (the entity table grows).
  static void ChangeToNew(RegionManager& manager) {
    for (const auto& row : manager.grid) {
      for (const auto& region : row) {
        AllRegionCaches all;
        region->CollectAllCaches(all, [](uint64_t) { return true; });
        for (auto& [mask, caches] : all.Entries())
          if (const auto& positions = std::get<0>(caches))
            for (Position& p : positions->records) p.position.x += 0.5f;
      }
    }
    for (const auto& [x, z] : {std::pair{30.0f, 30.0f}, {10.0f, 100.0f}}) {
      Position at = WorldSavePositionAt(0, x, z);
      Movement movement = WorldSaveMovementOf(7);
      ASSERT_NE(manager.CreateEntity(at, movement), 0u);
    }
  }

  // The old world's content and the new one that ChangeToNew makes of it.
  void ReadOldAndNew(WorldContent& old, WorldContent& fresh) {
    MakeOldWorld();
    auto manager = Open();
    old = Read(*manager);
    ChangeToNew(*manager);
    fresh = Read(*manager);
    manager->Close();
  }

  // The old world opened, changed to the new one and closed while a
  // `Crash`, made from `args` after the change, fails its file changes.
  template <class Crash, class... Args>
  std::unique_ptr<Crash> CloseNewWorldCrashing(Args&&... args) {
    MakeOldWorld();
    auto manager = Open();
    ChangeToNew(*manager);
    auto crash = std::make_unique<Crash>(std::forward<Args>(args)...);
    manager->Close();
    return crash;
  }

  // Reopens the world after a crash: each region holds the old or the new
  // content (noted in sawOld, sawNew), the world loads (the entity table
  // knows where every stored entity is) and a second opening agrees.
  void ExpectEachRegionOldOrNew(const WorldContent& old, const WorldContent& fresh, const std::string& crash,
                                bool& sawOld, bool& sawNew) {
    auto reopened = Open();
    const WorldContent after = Read(*reopened);
    for (const auto& [region, content] : after) {
      const bool isOld = content == old.at(region), isNew = content == fresh.at(region);
      EXPECT_TRUE(isOld || isNew) << "region " << region << ", crash " << crash;
      sawOld = sawOld || isOld;
      sawNew = sawNew || isNew;
      for (const auto& [mask, records] : content) {
        for (const std::string& record : records) {
          if (record[0] != 'P') continue;
          const auto id = static_cast<uint32_t>(std::stoul(record.substr(1)));
          EXPECT_FALSE(reopened->GetEntityRegionIds(id).empty()) << "entity " << id << ", crash " << crash;
        }
      }
    }
    reopened.reset();
    EXPECT_EQ(Read(*Open()), after) << "a second opening agrees, crash " << crash;
  }

  // The entity table as a save left it on disk, once what a crash left of
  // the save is taken up: one "T id mask i j" line per named id.
  std::vector<std::string> SavedTable() const {
    RecoverSaveCommit(AnchoredFolder(Folder()));
    const EntityTableContent table =
        DecodeEntityTable(store_test::ReadBytes(Folder() / "entity.index"), Folder() / "entity.index");
    std::vector<std::string> lines{"count " + std::to_string(table.count)};
    for (const auto& [id, entry] : table.named)
      lines.push_back("T" + std::to_string(id) + " " + std::to_string(entry.mask) + " " +
                      std::to_string(entry.regionX) + " " + std::to_string(entry.regionZ));
    return lines;
  }

  // What the folder holds as saved: its table and every region's records.
  std::pair<std::vector<std::string>, WorldContent> SavedWorld() {
    auto table = SavedTable();
    return {std::move(table), Read(*Open())};
  }

  // The same of a copy of the folder, taken while a manager still has it
  // open: what a crash at this moment would leave.
  std::pair<std::vector<std::string>, WorldContent> SavedWorldOfACopy() {
    const std::filesystem::path kept = Root() / "open";
    std::filesystem::remove_all(kept);
    std::filesystem::rename(Folder(), kept);
    std::filesystem::copy(kept, Folder(), std::filesystem::copy_options::recursive);
    auto saved = SavedWorld();
    std::filesystem::remove_all(Folder());
    std::filesystem::rename(kept, Folder());
    return saved;
  }

  static constexpr uint32_t kWidth = 128;  // 2 x 2 regions of 64
  store_test::QuickScratchFolder quick;
};

// Fails only the n-th file change of those counted, with the error a full
// disk gives: one write the disk refused, the rest going through.
class FailOneChange {
 public:
  explicit FailOneChange(int failingStep) {
    SetFileFaultHook([this, failingStep](FileOperation, const std::filesystem::path&) {
      if (++steps != failingStep) return FileFault{};
      fired = true;
      return FileFault{true, 0, ENOSPC};
    });
  }
  ~FailOneChange() { SetFileFaultHook(nullptr); }
  FailOneChange(const FailOneChange&) = delete;
  FailOneChange& operator=(const FailOneChange&) = delete;

  int steps = 0;
  bool fired = false;
};

TEST_F(WorldSaveCrashTest, EveryReopenAfterACrashGivesEachRegionOldOrNew) {
  WorldContent old, fresh;
  ReadOldAndNew(old, fresh);
  ASSERT_EQ(old.size(), 4u);
  ASSERT_NE(old, fresh);

  bool sawOld = false, sawNew = false;
  for (int step = 1;; ++step) {
    const bool crashed = CloseNewWorldCrashing<store_test::CrashAfter>(step)->fired;
    ExpectEachRegionOldOrNew(old, fresh, "at step " + std::to_string(step), sawOld, sawNew);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Folder())) {
      const std::string name = entry.path().filename().string();
      EXPECT_FALSE(store_test::IsSaveLeftover(name)) << name << " left behind, step " << step;
    }
    if (!crashed) break;
    ASSERT_LT(step, 1000) << "the save never completed";
  }
  EXPECT_TRUE(sawOld);
  EXPECT_TRUE(sawNew);
}

using store_test::CrashLosingUnsyncedChanges;

TEST_F(WorldSaveCrashTest, EveryReopenAfterACrashThatLosesUnsyncedChangesGivesEachRegionOldOrNew) {
  WorldContent old, fresh;
  ReadOldAndNew(old, fresh);
  for (const auto loss : {CrashLosingUnsyncedChanges::Loss::kAllLost, CrashLosingUnsyncedChanges::Loss::kBytesLost}) {
    const std::string lost = loss == CrashLosingUnsyncedChanges::Loss::kAllLost ? "all lost" : "bytes lost";
    bool sawOld = false, sawNew = false;
    for (int step = 1;; ++step) {
      const auto crash = CloseNewWorldCrashing<CrashLosingUnsyncedChanges>(Folder(), step);
      const bool crashed = crash->fired;
      crash->Lose(loss);
      ExpectEachRegionOldOrNew(old, fresh, "at step " + std::to_string(step) + ", " + lost, sawOld, sawNew);
      if (!crashed) break;
      ASSERT_LT(step, 1000) << "the save never completed";
    }
    EXPECT_TRUE(sawOld) << lost;
    EXPECT_TRUE(sawNew) << lost;
  }
}

// A world's save is one save: whatever file operation a crash stops it at,
// the reopened world is the whole old one or the whole new one, its entity
// table and every region alike, never new regions beside old ones.
TEST_F(WorldSaveCrashTest, EveryReopenAfterACrashGivesTheWholeWorldOldOrNew) {
  MakeOldWorld();
  const auto old = SavedWorld();
  WorldContent oldRegions, newRegions;
  ReadOldAndNew(oldRegions, newRegions);
  const auto fresh = SavedWorld();
  ASSERT_NE(old.first, fresh.first);
  ASSERT_NE(old.second, fresh.second);

  for (const auto loss : {std::optional<CrashLosingUnsyncedChanges::Loss>{},
                          std::optional{CrashLosingUnsyncedChanges::Loss::kAllLost},
                          std::optional{CrashLosingUnsyncedChanges::Loss::kBytesLost}}) {
    bool sawOld = false, sawNew = false;
    for (int step = 1;; ++step) {
      bool crashed = false;
      if (loss) {
        const auto crash = CloseNewWorldCrashing<CrashLosingUnsyncedChanges>(Folder(), step);
        crashed = crash->fired;
        crash->Lose(*loss);
      } else {
        crashed = CloseNewWorldCrashing<store_test::CrashAfter>(step)->fired;
      }
      const std::string label = "crash at step " + std::to_string(step) +
                                (!loss ? "" : *loss == CrashLosingUnsyncedChanges::Loss::kAllLost ? ", all lost"
                                                                                                 : ", bytes lost");
      const auto after = SavedWorld();
      EXPECT_TRUE(after == old || after == fresh) << label;
      sawOld = sawOld || after == old;
      sawNew = sawNew || after == fresh;
      if (!crashed) break;
      ASSERT_LT(step, 1000) << "the save never completed";
    }
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);
  }
}

// A save that one file operation fails (a full disk) is not made at all:
// the folder keeps the last whole save, the manager keeps what it holds,
// and once the disk takes it the same save is made whole.
TEST_F(WorldSaveCrashTest, ASaveThatFailsAtAnyFileKeepsTheLastWholeSaveAndIsMadeLater) {
  MakeOldWorld();
  const auto old = SavedWorld();
  WorldContent oldRegions, newRegions;
  ReadOldAndNew(oldRegions, newRegions);
  const auto fresh = SavedWorld();

  bool sawFailed = false;
  for (int step = 1;; ++step) {
    MakeOldWorld();
    auto manager = Open();
    ChangeToNew(*manager);
    bool saved = false, fired = false;
    {
      FailOneChange fault(step);
      saved = manager->Save();
      fired = fault.fired;
    }
    const std::string label = "failure at step " + std::to_string(step);
    EXPECT_EQ(SavedWorldOfACopy(), saved ? fresh : old) << label << (saved ? ", saved" : ", not saved");
    sawFailed = sawFailed || !saved;
    EXPECT_TRUE(manager->Save()) << label;
    EXPECT_EQ(SavedWorldOfACopy(), fresh) << label << ", saved again";
    manager.reset();
    EXPECT_EQ(SavedWorld(), fresh) << label << ", closed";
    if (!fired) break;
    ASSERT_LT(step, 1000) << "the save never completed";
  }
  EXPECT_TRUE(sawFailed);
}

// The syncs of a save do not grow with the regions it holds.
TEST_F(WorldSaveCrashTest, ASaveOfManyRegionsSyncsAsOftenAsASaveOfFew) {
  const auto syncsOfASave = [this](uint32_t width) {
    std::filesystem::remove_all(Folder());
    auto manager = Open(width);
    for (uint32_t x = 10; x < width; x += 64) {
      for (uint32_t z = 10; z < width; z += 64) {
        Position at = WorldSavePositionAt(0, float(x), float(z));
        Movement movement = WorldSaveMovementOf(1);
        manager->CreateEntity(at, movement);
      }
    }
    int syncs = 0;
    SetFileFaultHook([&syncs](FileOperation operation, const std::filesystem::path&) {
      if (operation == FileOperation::kSync) ++syncs;
      return FileFault{};
    });
    const bool saved = manager->Close();
    SetFileFaultHook(nullptr);
    EXPECT_TRUE(saved);
    return syncs;
  };
  const int few = syncsOfASave(128);   // 4 regions
  const int many = syncsOfASave(512);  // 64 regions
  EXPECT_GT(few, 0);
  EXPECT_EQ(many, few);
}

}  // namespace
