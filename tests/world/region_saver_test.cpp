#include "world/region_saver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "core/task_manager.h"
#include "world/region.h"
#include "world/region_manager.h"
#include "tests/support/output_capture.h"
#include "world_test_support.h"

namespace {

using namespace world;
using namespace std::chrono_literals;

constexpr uint64_t kPosition = 1;

Position PositionAt(uint32_t id, float x, float z) {
  Position p({x, 0, z}, {0, 0, 0, 1}, {1, 1, 1});
  p.id = id;
  return p;
}

class RegionSaverTest : public world_test::WorldTest {
 protected:
  RegionSaverTest() { table.SetStandardBits(); }

  std::shared_ptr<Region> MakeRegion() {
    return std::make_shared<Region>(scratch.path / "2,3", &table, RegionRectangle{128, 192, 64, 64}, 11, 2, 3);
  }

  // The Position ids stored for mask 1, read by a fresh region.
  std::vector<uint32_t> StoredIds() {
    auto region = MakeRegion();
    RegionCaches<Position> found;
    region->CollectCaches<Position>(found, MaskEquals(kPosition));
    std::vector<uint32_t> ids;
    for (const auto& [mask, tuple] : found.Entries())
      for (const Position& p : std::get<0>(tuple)->records) ids.push_back(p.id);
    return ids;
  }

  static void WhileHolding(const LockSet& locks, const std::function<void()>& fn) {
    TaskManager::Instance().RunTask(Task("Test_Hold", locks, fn));
  }

  ComponentTypeTable table;
};

TEST_F(RegionSaverTest, ARegionLeavingTheLoadedSetIsSavedOnARegionSaverThread) {
  RegionManager manager(scratch.path, 256, 64, 10);
  manager.UpdateLoadedRegions(10, 10, 10);
  Position position = PositionAt(0, 10, 10);
  const uint32_t id = manager.CreateEntity(position);
  const auto region = manager.grid[0][0];
  const auto data = region->folder / "1.dat";

  // The save needs every type of the region, so it waits for this task.
  std::shared_ptr<WorkerThread> saver;
  WhileHolding(LockSet(0, kPosition, {region->id}), [&] {
    manager.UpdateLoadedRegions(200, 200, 10);
    saver = TaskManager::Instance().FindThread(region->saverThreadId);
    ASSERT_TRUE(saver);
    EXPECT_EQ(saver->GetName(), "Region_Saver");
    EXPECT_NE(saver->GetThreadId(), TaskManager::Instance().CurrentThread()->GetThreadId());
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(std::filesystem::exists(data)) << "saved while a task held the region";
  });
  ASSERT_TRUE(saver);
  saver->Join();
  ComponentStore reread(region->folder / "1.index", data);
  EXPECT_EQ(reread.GetDataSize(kPosition), sizeof(Position));
  EXPECT_EQ(manager.grid[0][0], region) << "the grid keeps the region";
  EXPECT_EQ(manager.GetProxy<Position>(id)->Get<Position>().position.x, 10);
}

// A region saved as the player moves on is routine: it is said on the
// standard output, and standard error, which holds what went wrong, stays
// empty.
TEST_F(RegionSaverTest, ASavedRegionIsSaidOnTheOutputNotOnStandardError) {
  RegionManager manager(scratch.path, 256, 64, 10);
  manager.UpdateLoadedRegions(10, 10, 10);
  Position position = PositionAt(0, 10, 10);
  manager.CreateEntity(position);
  const auto region = manager.grid[0][0];
  test_support::OutputCapture output(STDOUT_FILENO, scratch.path / "stdout.txt");
  test_support::OutputCapture errors(STDERR_FILENO, scratch.path / "stderr.txt");
  manager.UpdateLoadedRegions(200, 200, 10);
  if (const auto saver = TaskManager::Instance().FindThread(region->saverThreadId)) saver->Join();
  errors.Stop();
  output.Stop();
  EXPECT_EQ(errors.Text(), "");
  EXPECT_NE(output.Text().find("[game] Region 0,0 saved\n"), std::string::npos) << output.Text();
}

TEST_F(RegionSaverTest, ReleasingTheLastReferenceWaitsForTheSave) {
  auto region = MakeRegion();
  region->AddComponent(PositionAt(4, 130, 200), kPosition);
  region->AddComponent(PositionAt(5, 131, 200), kPosition);
  region.reset();
  EXPECT_EQ(StoredIds(), (std::vector<uint32_t>{4, 5}));
}

TEST_F(RegionSaverTest, ReleasingTheLastReferenceWhileHoldingTheRegionSavesWithoutDeadlock) {
  auto region = MakeRegion();
  region->AddComponent(PositionAt(6, 130, 200), kPosition);
  const uint32_t regionId = region->id;
  world_test::RunWithin(10s, "releasing a region under its own lock", [&] {
    WhileHolding(LockSet(kPosition, kPosition, {regionId}), [&] { region.reset(); });
  });
  EXPECT_EQ(StoredIds(), (std::vector<uint32_t>{6}));
}

TEST_F(RegionSaverTest, ASaverKeepsItsRegionAliveUntilTheSaveIsDone) {
  auto region = MakeRegion();
  region->AddComponent(PositionAt(8, 130, 200), kPosition);
  std::weak_ptr<Region> watched = region;
  std::atomic<bool> finished{false};

  WhileHolding(LockSet(0, kPosition, {region->id}), [&] {
    const uint32_t thread = StartRegionSaver(region, [&] { finished = true; });
    EXPECT_EQ(region->saverThreadId.load(), thread);
    region.reset();
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(watched.expired()) << "the waiting saver holds the region";
    EXPECT_FALSE(finished.load());
  });
  ASSERT_TRUE(world_test::WaitUntil([&] { return finished.load(); }));
  EXPECT_TRUE(watched.expired()) << "the saver let it go";
  EXPECT_EQ(StoredIds(), (std::vector<uint32_t>{8}));
}

// The releasing thread reads the region, and so does another thread that
// waits for it. Saving inline must not ask to write the bits it reads: that
// request would wait for the other reader, which waits for the release.
TEST_F(RegionSaverTest, AnInlineReleaseSaveDoesNotWaitForAnotherReaderOfTheRegion) {
  auto region = MakeRegion();
  region->AddComponent(PositionAt(9, 130, 200), kPosition);
  const uint32_t regionId = region->id;
  std::atomic<bool> otherReads{false}, released{false}, sawRelease{false}, otherDone{false};
  TaskManager::Instance().CreateThread("Other_Reader", [&] {
    WhileHolding(LockSet(kPosition, 0, {regionId}), [&] {
      otherReads = true;
      // Longer than the bound below: a release that waits for this reader
      // is caught there, not by a slow machine here.
      sawRelease = world_test::WaitUntil([&] { return released.load(); }, 60s);
    });
    otherDone = true;
  });
  ASSERT_TRUE(world_test::WaitUntil([&] { return otherReads.load(); }));
  world_test::RunWithin(20s, "releasing a region beside another reader", [&] {
    WhileHolding(LockSet(kPosition, 0, {regionId}), [&] { region.reset(); });
    released = true;
  });
  ASSERT_TRUE(world_test::WaitUntil([&] { return otherDone.load(); }));
  EXPECT_TRUE(sawRelease.load()) << "the release waited for the other reader";
  EXPECT_EQ(StoredIds(), (std::vector<uint32_t>{9}));
}

// A region saved during play holds ids that a crash must not hand out
// again: the entity table is committed before the region's stores.
TEST_F(RegionSaverTest, ACrashAfterARegionSaveDuringPlayNeverGivesAnIdTwice) {
  const auto live = scratch.path / "live";
  const auto image = scratch.path / "image";
  std::filesystem::create_directories(live);
  {
    RegionManager manager(live, 256, 64, 10);
    manager.UpdateLoadedRegions(10, 10, 10);
    for (float x : {10.0f, 11.0f, 12.0f}) {
      Position position = PositionAt(0, x, 10);
      manager.CreateEntity(position);
    }
    const auto region = manager.grid[0][0];
    std::shared_ptr<WorkerThread> saver;
    WhileHolding(LockSet(0, kPosition, {region->id}), [&] {
      manager.UpdateLoadedRegions(200, 200, 10);
      saver = TaskManager::Instance().FindThread(region->saverThreadId);
    });
    ASSERT_TRUE(saver);
    saver->Join();
    // What the disk holds if the game dies now.
    std::filesystem::copy(live, image, std::filesystem::copy_options::recursive);
  }
  RegionManager manager(image, 256, 64, 10);
  Position position = PositionAt(0, 13, 10);
  EXPECT_EQ(manager.CreateEntity(position), 4u);
  for (uint32_t id = 1; id <= 3; ++id) {
    auto proxy = manager.GetProxy<Position>(id);
    ASSERT_TRUE(proxy) << id;
    EXPECT_EQ(proxy->Get<Position>().position.x, float(id) + 9) << id;
  }
}

}  // namespace
