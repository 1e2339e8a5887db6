/*
 * Checks what destroying a world raises on the event bus and leaves on disk. Listeners are
 * registered under the generation current before the world is made, then the world is destroyed
 * and their logs are compared with the expected sequence. One test destroys a world whose config
 * was never read; the other has an entity and a queued creation, and reopens the saved world to
 * find both.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/lock_set.h"
#include "core/task.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/world.h"
#include "world_fixture.h"

namespace {

using world_test::ListTree;

// Records the teardown's events, once for listeners of the world's own
// generation and once for persistent ones.
class TeardownListeners {
 public:
  // Build this before the world is torn down: the key is the generation read here, and the
  // teardown raises that number by one.
  TeardownListeners() {
    const std::int32_t key = EventBus::worldGeneration.load();
    for (const bool persistent : {false, true}) {
      // The lambdas below copy this shared pointer, so a listener called after this object is gone
      // still writes to a living log.
      const auto into = persistent ? heardByAll : heardByWorld;
      EventBus::AddListener<>(event_id::WorldTeardown, [into] { into->push_back("11"); }, key, persistent);
      EventBus::AddListener<std::string>(
          event_id::OpenMenu, [into](std::string menu) { into->push_back("16 " + menu); }, key, persistent);
      EventBus::AddListener<const char*, std::vector<std::string>>(
          event_id::CallScript,
          [into](const char* function, std::vector<std::string> args) {
            // Joins the function name and its arguments with spaces, as in "21 LoadingProgress
            // Done 1".
            std::string line = std::string("21 ") + function;
            for (const auto& arg : args) line += " " + arg;
            into->push_back(line);
          },
          key, persistent);
      EventBus::AddListener<>(event_id::AfterPause, [into] { into->push_back("24"); }, key, persistent);
    }
  }

  // Listeners are never removed: they keep their logs alive.
  std::shared_ptr<std::vector<std::string>> heardByWorld = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<std::vector<std::string>> heardByAll = std::make_shared<std::vector<std::string>>();
};

// What a persistent listener hears, in order. One bound to the old generation hears only the
// first.
const std::vector<std::string> kTeardownEvents = {"11", "16 loading", "21 LoadingProgress Saving Entities 0.75", "24",
                                                  "21 LoadingProgress Done 1"};

class WorldTeardownTest : public world_test::WorldFolderTest {
 protected:
  // 128 / 64 gives 2 x 2 regions, so (10, 10) lies in region 0,0 and (100, 100) in region 1,1.
  void SetUp() override {
    WriteTemplate(R"({"width": 128, "regionWidth": 64, "loadRange": 10})");
    WriteSystemConfig("DeferredTaskSystem", R"({"enabled": true, "updatePeriod": 1})");
  }
};

TEST_F(WorldTeardownTest, WorldNeverReadRaisesTheEventsInOrderAndWritesNothing) {
  TeardownListeners listeners;
  const std::int32_t generation = EventBus::worldGeneration.load();
  auto world = std::make_unique<World>(Saves(), "Valley", Template());
  world->Resume();
  world.reset();
  EXPECT_EQ(*listeners.heardByAll, kTeardownEvents);
  EXPECT_EQ(*listeners.heardByWorld, std::vector<std::string>{"11"}) << "only event 11 is raised for the old world";
  EXPECT_EQ(EventBus::worldGeneration.load(), generation + 1);
  EXPECT_FALSE(std::filesystem::exists(Saves()));
}

TEST_F(WorldTeardownTest, SavesRegionsGlobalsAndEntitiesIncludingQueuedDeferredChanges) {
  const std::filesystem::path component = Saves() / "Valley" / "Component";
  // Declared outside the block, as the id is needed again after the world is gone.
  uint32_t direct = 0;
  {
    TeardownListeners listeners;
    auto world = std::make_unique<World>(Saves(), "Valley", Template());
    world->ReadConfig();
    world->CreateSystems();
    world->Resume();
    RegionManager& regions = *world->GetRegionManager();
    world::Position here({10, 0, 10}, {0, 0, 0, 1}, {1, 1, 1});
    direct = regions.CreateEntity(here);
    // A creation still queued when the world closes: nothing ticks it now.
    const LockSet locks(0, static_cast<uint32_t>(regions.typeTable.Bit<world::Position>()),
                        regions.GetRegionIdsAt({100, 0, 100}));
    // The lambda refers to the world's region manager, so the teardown has to run it while that
    // manager still exists.
    regions.deferredTasks.Add(Task("late creation", locks, [&regions] {
      world::Position there({100, 0, 100}, {0, 0, 0, 1}, {1, 1, 1});
      regions.CreateEntity(there);
    }));
    world.reset();
    EXPECT_EQ(*listeners.heardByAll, kTeardownEvents);
  }

  const auto files = ListTree(component);
  for (const char* expected : {"entity.index", "global.index", "0,0/1.index", "0,0/1.dat", "1,1/1.index",
                               "1,1/1.dat"}) {
    EXPECT_TRUE(files.contains(expected)) << expected;
  }
  // No temporary file of the save may remain once the world is closed.
  for (const auto& file : files) EXPECT_EQ(file.find(".tmp"), std::string::npos) << "left behind: " << file;

  // A second world over the same saves folder, so what follows is read back from disk and not from
  // memory.
  World reopened(Saves(), "Valley", Template());
  reopened.ReadConfig();
  RegionManager& regions = *reopened.GetRegionManager();
  EXPECT_EQ(regions.entityIds.Count(), 2u) << "the queued creation was lost";
  EntityIdTableEntry* entry = nullptr;
  // The queued creation ran after the direct one and so took the next id.
  ASSERT_TRUE(regions.entityIds.Find(direct + 1, entry));
  EXPECT_EQ(entry->mask, regions.typeTable.Bit<world::Position>());
  // Region indexes, not coordinates: 100 / 64 rounds down to 1 on both axes.
  EXPECT_EQ(std::pair(entry->regionX, entry->regionZ), std::pair(uint8_t{1}, uint8_t{1}));
}

}  // namespace
