#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "tests/world/record_makers.h"
#include "tests/world/store_test_support.h"
#include "world/region.h"
#include "world/region_saver.h"
#include "world_test_support.h"

// A region's save spans one store per component type. Whatever single file
// operation it dies at, a reopened region must show the whole old or the
// whole new save: a mask whose types come back from different saves would
// let a view read past the end of the shorter cache.
namespace {

using namespace world;

constexpr uint64_t kPosition = 1, kMovement = 2, kCollision = 32, kModel = 64;
constexpr uint64_t kWalker = kPosition | kMovement;
constexpr uint64_t kStatue = kPosition | kModel;
constexpr uint64_t kWall = kPosition | kCollision;
constexpr uint64_t kMovingWall = kPosition | kMovement | kCollision;

// Per mask, every record the region holds, as "type id value".
using Content = std::map<uint64_t, std::vector<std::string>>;

std::string Describe(const Position& p) { return "P" + std::to_string(p.id) + " " + std::to_string(p.position.x); }
std::string Describe(const Movement& m) { return "M" + std::to_string(m.id) + " " + std::to_string(m.velocity.x); }
std::string Describe(const Model& m) { return "D" + std::to_string(m.id) + " " + std::to_string(m.modelAssetId); }
std::string Describe(const Collision& c) { return "C" + std::to_string(c.id) + " " + std::to_string(c.modelId); }
template <typename T>
std::string Describe(const T& record) {
  return "other " + std::to_string(record.id);
}

using world_test::CollisionOf;
using world_test::ModelOf;
using world_test::MovementOf;
using world_test::PositionOf;

class RegionSaveCrashTest : public world_test::WorldTest {
 protected:
  RegionSaveCrashTest() { table.SetStandardBits(); }

  std::filesystem::path Folder() const { return quick.path / "4,5"; }

  std::shared_ptr<Region> Open() {
    return std::make_shared<Region>(Folder(), &table, RegionRectangle{256, 320, 64, 64}, 37, 4, 5);
  }

  static Content Read(Region& region) {
    AllRegionCaches all;
    region.CollectAllCaches(all, [](uint64_t) { return true; });
    Content content;
    for (const auto& [mask, caches] : all.Entries()) {
      std::apply(
          [&](const auto&... cache) {
            auto add = [&](const auto& one) {
              if (!one) return;
              for (const auto& record : one->records) content[mask].push_back(Describe(record));
            };
            (add(cache), ...);
          },
          caches);
    }
    return content;
  }

  Content Reopened() {
    auto region = Open();
    return Read(*region);
  }

  // Two saves of the same content, so that the next save rewrites chunks
  // in place as well as appending and erasing. Made once, then copied.
  void MakeOldRegion() {
    const std::filesystem::path saved = quick.path / "old";
    std::filesystem::remove_all(Folder());
    if (std::filesystem::exists(saved)) {
      std::filesystem::copy(saved, Folder());
      return;
    }
    SaveOldRegion();
    std::filesystem::copy(Folder(), saved);
  }

  void SaveOldRegion() {
    auto region = Open();
    for (uint32_t id : {1u, 2u}) {
      region->AddComponent(PositionOf(id, float(id)), kWalker);
      region->AddComponent(MovementOf(id, float(id) * 10), kWalker);
    }
    region->AddComponent(PositionOf(3, 3), kStatue);
    region->AddComponent(ModelOf(3, 30), kStatue);
    region->AddComponent(PositionOf(4, 4), kWall);
    region->AddComponent(CollisionOf(4, 40), kWall);
    ASSERT_TRUE(SaveRegion(*region));
    ASSERT_TRUE(SaveRegion(*region));
  }

  // Every kind of change a save carries: records rewritten in place, a mask
  // grown, one emptied (erased from its stores) and one new.
  static void ChangeToNew(Region& region) {
    AllRegionCaches all;
    region.CollectAllCaches(all, [](uint64_t) { return true; });
    for (auto& p : std::get<0>(all.Entries().at(kWalker))->records) p.position.x += 100;
    for (auto& m : std::get<1>(all.Entries().at(kWalker))->records) m.velocity.x += 100;
    std::get<5>(all.Entries().at(kWall))->records[0].modelId = 41;
    region.AddComponent(PositionOf(5, 5), kWalker);
    region.AddComponent(MovementOf(5, 50), kWalker);
    region.MoveEntity(all.Entries().at(kStatue), 3, kStatue, 0);
    region.AddComponent(PositionOf(6, 6), kMovingWall);
    region.AddComponent(MovementOf(6, 60), kMovingWall);
    region.AddComponent(CollisionOf(6, 60), kMovingWall);
  }

  store_test::QuickScratchFolder quick;
  ComponentTypeTable table;
};

TEST_F(RegionSaveCrashTest, EveryReopenAfterACrashGivesTheOldOrTheNewRegion) {
  MakeOldRegion();
  const Content old = Reopened();
  ASSERT_EQ(old.size(), 3u);
  Content fresh;
  {
    auto region = Open();
    ChangeToNew(*region);
    fresh = Read(*region);
  }
  ASSERT_NE(old, fresh);

  for (size_t torn : {size_t{0}, size_t{5}}) {
    bool sawOld = false, sawNew = false;
    for (int step = 1;; ++step) {
      MakeOldRegion();
      bool crashed = false;
      {
        auto region = Open();
        ChangeToNew(*region);
        store_test::CrashAfter crash(step, torn);
        SaveRegion(*region);
        region.reset();  // its release tries once more, into the same crash
        crashed = crash.fired;
      }
      const Content after = Reopened();
      EXPECT_TRUE(after == old || after == fresh) << "crash at step " << step << ", torn " << torn;
      sawOld = sawOld || after == old;
      sawNew = sawNew || after == fresh;
      EXPECT_EQ(Reopened(), after) << "a second opening agrees, step " << step;
      for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(store_test::IsSaveLeftover(name)) << name << " left behind, step " << step;
      }
      if (!crashed) break;
      ASSERT_LT(step, 400) << "the save never completed";
    }
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);
  }
}

// A failure that is no crash (a full disk for one step) is reported, and
// the same region completes its save when asked again.
TEST_F(RegionSaveCrashTest, OneFailedStepIsMadeGoodByTheNextSave) {
  Content fresh;
  {
    MakeOldRegion();
    auto region = Open();
    ChangeToNew(*region);
    fresh = Read(*region);
  }
  for (int step = 1;; ++step) {
    MakeOldRegion();
    bool fired = false, saved = false;
    {
      auto region = Open();
      ChangeToNew(*region);
      int steps = 0;
      SetFileFaultHook([&](FileOperation, const std::filesystem::path&) {
        const bool fail = ++steps == step;
        fired = fired || fail;
        return FileFault{fail, 0};
      });
      saved = SaveRegion(*region);
      SetFileFaultHook(nullptr);
      // A failed step may be made good within the same save (a retried
      // rename); one that is not is reported.
      if (!fired) {
        EXPECT_TRUE(saved) << "step " << step;
      }
      EXPECT_TRUE(SaveRegion(*region)) << "step " << step;
      EXPECT_EQ(Read(*region), fresh) << "step " << step;
    }
    EXPECT_EQ(Reopened(), fresh) << "step " << step;
    if (!fired) break;
    ASSERT_LT(step, 400);
  }
}

}  // namespace
