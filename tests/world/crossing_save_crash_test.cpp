#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>

#include "core/task_manager.h"
#include "tests/world/crash_losing_unsynced.h"
#include "tests/world/held_positions.h"
#include "tests/world/store_test_support.h"
#include "world/model_component.h"
#include "world/movement.h"
#include "world/player_component.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world_test_support.h"

// The player flies from region to region while the game saves each region
// it leaves behind: a region's first save of what the player brought, and
// of the walkers that appeared on the way (its first store of movements). A kill stops the saving at some
// file operation; whichever it was, the world opens again whole: nothing is
// said lost, every entity saved before is there exactly once, the entity
// table places each where its region holds it, and the player is at one of
// the places it passed.
namespace {

using namespace world;

// Along z = 0 over a row of regions 64 wide. With a load range of 0 the
// loaded set is the player's cell and the next one, so each step of the
// flight leaves one region behind.
constexpr float kFlight[] = {10, 70, 140, 200};
constexpr float kStatues[] = {20, 84, 148, 212};

Position At(float x) { return Position({x, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}); }

// Where an opened world holds an entity: its region, mask and x.
struct Held {
  uint32_t region = 0;
  uint64_t mask = 0;
  float x = 0;
};

class CrossingSaveCrashTest : public world_test::WorldTest {
 protected:
  std::filesystem::path Root() const { return quick.path; }
  std::filesystem::path Folder() const { return Root() / "Component"; }

  std::unique_ptr<RegionManager> Open() {
    std::filesystem::create_directories(Folder());
    return std::make_unique<RegionManager>(Folder(), 256, 64, 0.0f);
  }

  static std::multimap<uint32_t, Held> Read(RegionManager& manager) {
    std::multimap<uint32_t, Held> held;
    world_test::ForEachHeldPosition(manager, [&](const Region& region, uint64_t mask, const Position& p) {
      held.emplace(p.id, Held{region.id, mask, p.position.x});
    });
    return held;
  }

  // The player at the start and a statue in each region of the row, saved
  // and closed. Made once, then copied.
  void MakeOldWorld() {
    store_test::MadeOnceThenCopied(Folder(), Root() / "old", [this] {
      auto manager = Open();
      Position start = At(kFlight[0]);
      Movement still({0, 0, 0}, {0, 0, 0});
      Player player;
      ASSERT_EQ(manager->CreateEntity(start, still, player), kPlayer);
      for (const float x : kStatues) {
        Position at = At(x);
        Model look(7, 0);
        ASSERT_NE(manager->CreateEntity(at, look), 0u);
      }
      ASSERT_TRUE(manager->Close());
    });
  }

  // The flight, the game's way: the player moves into the next region, a
  // new thing appears there, and the loaded set follows, which saves the
  // region left behind on a saver thread (waited for, so that the saves
  // come one after another). `crashFrom` starts the kill before the first
  // of those saves.
  static void Fly(RegionManager& manager, const std::function<void()>& crashFrom) {
    manager.UpdateLoadedRegions(kFlight[0], 0, 0);
    for (size_t k = 1; k < std::size(kFlight); ++k) {
      const float x = kFlight[k];
      const auto player = manager.GetProxy<Position>(kPlayer);
      ASSERT_TRUE(player);
      player->Get<Position>().position.x = x;
      ASSERT_TRUE(manager.ChangeRegion(kPlayer, {x, 0, 0}));
      // A walker: the region's first store of movements.
      Position thing = At(x + 30);
      Movement walking({1, 0, 0}, {0, 0, 0});
      ASSERT_NE(manager.CreateEntity(thing, walking), 0u);
      if (k == 1) crashFrom();
      manager.UpdateLoadedRegions(x, 0, 0);
      const uint32_t saver = manager.grid[k - 1][0]->saverThreadId;
      if (auto thread = TaskManager::Instance().FindThread(saver)) thread->Join();
    }
  }

  // The world opened after the kill: whole, as described above. `where`
  // gets the player's x.
  void ExpectWhole(const std::string& crash, std::set<float>& where) {
    auto reopened = Open();
    EXPECT_TRUE(reopened->GetLostEntities().empty())
        << DescribeLostEntities(reopened->GetLostEntities()) << ", " << crash;
    const auto held = Read(*reopened);
    std::set<uint32_t> ids;
    for (const auto& [id, at] : held) {
      EXPECT_EQ(held.count(id), 1u) << "entity " << id << " held twice, " << crash;
      EXPECT_EQ(reopened->GetEntityRegionIds(id), (std::unordered_set<uint32_t>{at.region}))
          << "entity " << id << ", " << crash;
      EntityIdTableEntry* entry = nullptr;
      EXPECT_TRUE(reopened->entityIds.Find(id, entry)) << "entity " << id << ", " << crash;
      if (entry) {
        EXPECT_EQ(entry->mask, at.mask) << "entity " << id << ", " << crash;
      }
      ids.insert(id);
    }
    // The player and the four statues saved before the flight.
    for (uint32_t id = kPlayer; id <= kPlayer + std::size(kStatues); ++id)
      EXPECT_TRUE(ids.contains(id)) << "entity " << id << " lost, " << crash;
    if (const auto player = held.find(kPlayer); player != held.end()) {
      EXPECT_TRUE(std::set<float>(std::begin(kFlight), std::end(kFlight)).contains(player->second.x)) << crash;
      where.insert(player->second.x);
    }
    reopened.reset();
    EXPECT_EQ(Read(*Open()).size(), held.size()) << "a second opening agrees, " << crash;
  }

  static constexpr uint32_t kPlayer = 1;
  store_test::QuickScratchFolder quick;
};

TEST_F(CrossingSaveCrashTest, AKillAtAnyStepOfTheSavesOfAFlightLeavesAWorldThatOpensWhole) {
  std::set<float> where;
  for (int step = 1;; ++step) {
    MakeOldWorld();
    std::unique_ptr<store_test::CrashAfter> crash;
    {
      auto manager = Open();
      Fly(*manager, [&] { crash = std::make_unique<store_test::CrashAfter>(step); });
      // Killed: nothing more is written.
      manager->Discard();
    }
    const bool fired = crash->fired;
    crash.reset();
    ExpectWhole("kill at step " + std::to_string(step), where);
    if (!fired) break;
    ASSERT_LT(step, 2000) << "the saves never completed";
  }
  // Killed before any save the player is back at the start; once the saves
  // went through, where it left the start.
  EXPECT_TRUE(where.contains(kFlight[0]));
  EXPECT_GT(where.size(), 1u);
}

TEST_F(CrossingSaveCrashTest, AKillThatLosesWhatWasNotSyncedLeavesAWorldThatOpensWhole) {
  using Loss = store_test::CrashLosingUnsyncedChanges::Loss;
  for (const Loss loss : {Loss::kAllLost, Loss::kBytesLost}) {
    const std::string lost = loss == Loss::kAllLost ? "all lost" : "bytes lost";
    std::set<float> where;
    for (int step = 1;; ++step) {
      MakeOldWorld();
      std::unique_ptr<store_test::CrashLosingUnsyncedChanges> crash;
      {
        auto manager = Open();
        Fly(*manager, [&] { crash = std::make_unique<store_test::CrashLosingUnsyncedChanges>(Folder(), step); });
        manager->Discard();
      }
      const bool fired = crash->fired;
      crash->Lose(loss);
      crash.reset();
      ExpectWhole("kill at step " + std::to_string(step) + ", " + lost, where);
      if (!fired) break;
      ASSERT_LT(step, 2000) << "the saves never completed";
    }
    EXPECT_GT(where.size(), 1u) << lost;
  }
}

}  // namespace
