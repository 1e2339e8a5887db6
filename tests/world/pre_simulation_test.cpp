#include "world/pre_simulation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/task_manager.h"
#include "tests/world/world_test_support.h"
#include "world/region_manager.h"
#include "world/world.h"

namespace {

using world_test::WorldTest;

struct Cell {
  int x = 0;
  int z = 0;
  // Orders by x, then z, which lets cells be keys of the maps and sets below.
  auto operator<=>(const Cell&) const = default;
};

// One block tick as a stand-in system saw it.
struct BlockTick {
  std::string system;
  std::string thread;
  std::set<Cell> cells;
  double elapsed = 0;
};

// Records every tick it gets instead of counting down; may run an action
// on its n-th tick.
class RecordingSystem : public world::WorldSystem {
 public:
  // The cell map is the system's own copy, while the mutex and the log are references that must
  // outlive it.
  RecordingSystem(std::string name, World* world, std::map<world::Region*, Cell> cells,
                  std::mutex& logMutex, std::vector<BlockTick>& log)
      : WorldSystem(std::move(name), world), cells(std::move(cells)), logMutex(logMutex), log(log) {}

  void UpdateRegions(const double& , const world::RegionSet&) override {}
  void Tick(const double& elapsed, world::RegionSet regions) override {
    BlockTick tick{GetName(), TaskManager::Instance().CurrentThread()->GetName(), {}, elapsed};
    // A region outside the copied map makes at() throw, so a system made for an earlier grid can't
    // be used on a new one.
    for (const auto& region : regions) tick.cells.insert(cells.at(region.get()));
    int count = 0;
    {
      // Blocks of one pass may tick at the same time, so the append and the count share the lock.
      // It is released before onTick runs.
      std::lock_guard lock(logMutex);
      log.push_back(std::move(tick));
      count = ++ticks;
    }
    if (onTick) onTick(count);
    // Thrown only after the record is in the log, so a failing tick still leaves its trace.
    if (throws) throw std::runtime_error("stand-in failure");
  }

  std::function<void(int)> onTick;
  bool throws = false;

 private:
  std::map<world::Region*, Cell> cells;
  std::mutex& logMutex;
  std::vector<BlockTick>& log;
  int ticks = 0;
};

class PreSimulationTest : public WorldTest {
 protected:
  // A grid of side x side regions of 16 units and a world to own systems.
  void MakeGrid(int side) {
    // The running number gives each grid its own folder, even when a test makes the same side
    // twice.
    const auto folder = scratch.path / ("grid" + std::to_string(side) + "_" + std::to_string(grids++));
    std::filesystem::create_directories(folder);
    regions = std::make_unique<RegionManager>(folder, side * 16, 16, 0.0f);
    // The old keys point to regions of the grid just replaced.
    cells.clear();
    for (int x = 0; x < side; ++x) {
      for (int z = 0; z < side; ++z) cells[regions->grid[x][z].get()] = {x, z};
    }
  }

  std::shared_ptr<RecordingSystem> MakeSystem(const std::string& name) {
    return std::make_shared<RecordingSystem>(name, &owner, cells, logMutex, log);
  }

  std::vector<BlockTick> TakeLog() {
    std::lock_guard lock(logMutex);
    // Leaves the log empty, so each call returns only the ticks since the one before.
    return std::exchange(log, {});
  }

  World owner{scratch.path, "Owner"};
  std::unique_ptr<RegionManager> regions;
  std::map<world::Region*, Cell> cells;
  std::mutex logMutex;
  std::vector<BlockTick> log;
  int grids = 0;
};

TEST_F(PreSimulationTest, EachPassTicksEveryOtherBlockOnThreadsNamedByTheEvenIndices) {
  MakeGrid(4);
  auto first = MakeSystem("First");
  auto second = MakeSystem("Second");
  world::BlockTicker ticker(regions->grid, 1);

  for (int tick = 0; tick < 2; ++tick) {
    ASSERT_TRUE(ticker.Tick(0.25, {first, second}));
    const std::vector<BlockTick> seen = TakeLog();
    ASSERT_EQ(seen.size(), 4u * 4u * 2u);
    // Passes run one after another, so each pass's records come together.
    const Cell passes[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (int pass = 0; pass < 4; ++pass) {
      // Threads of one pass may log in any order, so the records are compared as a multiset, which
      // still notices a duplicate.
      std::multiset<std::tuple<std::string, std::string, Cell>> expected;
      for (int j : {0, 2}) {
        for (int k : {0, 2}) {
          // For example, pass (1,0) with j = 2 and k = 0 ticks block (3,0) on the thread named for
          // (2,0).
          const Cell block{j + passes[pass].x, k + passes[pass].z};
          for (const char* system : {"First", "Second"}) {
            expected.emplace(system, "GlobalTick_(" + std::to_string(j) + "," + std::to_string(k) + ")", block);
          }
        }
      }
      std::multiset<std::tuple<std::string, std::string, Cell>> actual;
      // Four blocks times two systems make 8 records a pass; pass 2 owns records 16 to 23.
      for (int i = pass * 8; i < pass * 8 + 8; ++i) {
        const BlockTick& record = seen[i];
        ASSERT_EQ(record.cells.size(), 1u);
        EXPECT_EQ(record.elapsed, 0.25);
        actual.emplace(record.system, record.thread, *record.cells.begin());
      }
      EXPECT_EQ(actual, expected) << "tick " << tick << " pass " << pass;
    }
  }
  // The four block threads serve every pass of both ticks.
  EXPECT_EQ(ticker.StartedThreads(), 4);
}

TEST_F(PreSimulationTest, EveryRegionOfTheBlockGridIsTickedOncePerTickAndNothingBeyondIt) {
  // `threads` counts the pairs of even block indices: side 5 with blocks of 1 has 0, 2 and 4 on
  // each axis, so 9. A block wider than the grid gives none, and the tick still succeeds.
  struct Case {
    int side;
    int block;
    int threads;
  };
  // Odd block counts (3, 5) must not address blocks beyond the grid;
  // regions past the last whole block (side 5, blocks of 2) are not ticked.
  const Case cases[] = {{1, 1, 1}, {2, 1, 1}, {3, 1, 4}, {4, 1, 4}, {5, 1, 9}, {4, 2, 1}, {6, 2, 4}, {5, 2, 1}, {2, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("side " + std::to_string(c.side) + ", block " + std::to_string(c.block));
    MakeGrid(c.side);
    auto probe = MakeSystem("Probe");
    world::BlockTicker ticker(regions->grid, c.block);
    ASSERT_TRUE(ticker.Tick(1.0 / 60.0, {probe}));

    // Integer division drops the partial block: side 5 with blocks of 2 covers 4 regions a side,
    // side 2 with blocks of 3 covers 0.
    const int covered = (c.side / c.block) * c.block;
    std::map<Cell, int> times;
    for (const BlockTick& record : TakeLog()) {
      EXPECT_EQ(record.cells.size(), static_cast<std::size_t>(c.block * c.block));
      for (const Cell& cell : record.cells) ++times[cell];
    }
    // Together with the bounds below, this count shows that no covered cell was missed.
    EXPECT_EQ(times.size(), static_cast<std::size_t>(covered * covered));
    for (const auto& [cell, count] : times) {
      EXPECT_LT(cell.x, covered);
      EXPECT_LT(cell.z, covered);
      EXPECT_EQ(count, 1) << cell.x << "," << cell.z;
    }
    EXPECT_EQ(ticker.StartedThreads(), c.threads);
  }
}

TEST_F(PreSimulationTest, GlobalTickRunsTheFourPassesInOrder) {
  MakeGrid(4);
  auto probe = MakeSystem("Probe");
  world::GlobalTick(regions->grid, 0.5, 2, {probe});
  // Blocks of 2 x 2 regions, 2 blocks per side: one block per pass, all on
  // the thread of the even indices (0,0), in pass order.
  const std::vector<BlockTick> seen = TakeLog();
  ASSERT_EQ(seen.size(), 4u);
  // In regions, not blocks: the second block on an axis starts at region 2.
  const Cell corners[] = {{0, 0}, {0, 2}, {2, 0}, {2, 2}};
  for (int pass = 0; pass < 4; ++pass) {
    const Cell c = corners[pass];
    EXPECT_EQ(seen[pass].thread, "GlobalTick_(0,0)");
    EXPECT_EQ(seen[pass].cells, (std::set<Cell>{c, {c.x, c.z + 1}, {c.x + 1, c.z}, {c.x + 1, c.z + 1}}));
  }
}

TEST_F(PreSimulationTest, AStopRequestStartsNoFurtherBlocksButEveryStepIsStillReported) {
  MakeGrid(2);
  auto probe = MakeSystem("Probe");
  std::vector<int> steps;
  std::shared_ptr<WorkerThread> generation;
  probe->onTick = [&](int count) {
    // With four passes a step, the tenth tick is the second pass of the third step, so the stop
    // arrives in the middle of a step.
    if (count == 10) generation->RequestStop();
  };
  world_test::RunWithin(std::chrono::seconds(60), "pre-simulation", [&] {
    // Set before the first tick, because onTick dereferences it; the stop must reach the thread
    // that calls PreSimulate.
    generation = TaskManager::Instance().CurrentThread();
    world::PreSimulate(regions->grid, {probe}, [&](int step) { steps.push_back(step); });
  });

  // One block per pass: the tick that asked for the stop was the last.
  EXPECT_EQ(TakeLog().size(), 10u);
  ASSERT_EQ(steps.size(), static_cast<std::size_t>(world::PreSimulationSteps()));
  for (int i = 0; i < static_cast<int>(steps.size()); ++i) ASSERT_EQ(steps[i], i);
  EXPECT_EQ(world::PreSimulationSteps(), 3600);
}

TEST_F(PreSimulationTest, AStoppedCallerStartsNoThreadAtAll) {
  MakeGrid(4);
  auto probe = MakeSystem("Probe");
  world_test::RunWithin(std::chrono::seconds(10), "stopped tick", [&] {
    // Requested before the ticker exists, so its very first pass already finds the caller stopped.
    TaskManager::Instance().CurrentThread()->RequestStop();
    world::BlockTicker ticker(regions->grid, 1);
    EXPECT_FALSE(ticker.Tick(1.0, {probe}));
    EXPECT_EQ(ticker.StartedThreads(), 0);
  });
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(PreSimulationTest, AFailingSystemNeitherStopsTheOthersNorItsBlockThread) {
  MakeGrid(2);
  auto failing = MakeSystem("Failing");
  failing->throws = true;
  auto healthy = MakeSystem("Healthy");
  // The failing system comes first in the list, so its exception is thrown ahead of the healthy
  // one's turn on the same block.
  world::BlockTicker ticker(regions->grid, 1);
  for (int tick = 0; tick < 3; ++tick) ASSERT_TRUE(ticker.Tick(1.0, {failing, healthy}));
  int healthyTicks = 0;
  for (const BlockTick& record : TakeLog()) healthyTicks += record.system == "Healthy";
  // Three ticks of four blocks, 12 in all, none lost to the other system's exceptions.
  EXPECT_EQ(healthyTicks, 3 * 4);
  EXPECT_EQ(ticker.StartedThreads(), 1);
}

}  // namespace
