#include "world/deferred_tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "core/task_manager.h"
#include "world/deferred_task_system.h"
#include "world/region_manager.h"
#include "world/world.h"
#include "world_test_support.h"

namespace {

using world::DeferredTasks;

class DeferredTasksTest : public world_test::WorldTest {
 protected:
  // A task that notes its name, with the locks it would need.
  Task Noting(const std::string& name, LockSet locks = LockSet()) {
    return Task(name, std::move(locks), [this, name] { Note(name); });
  }

  void Note(const std::string& name) {
    std::lock_guard lock(mutex);
    ran.push_back(name);
  }

  std::vector<std::string> Ran() {
    std::lock_guard lock(mutex);
    return ran;
  }

  // Bits that the calling thread holds on a region right now.
  static RegionLocks HeldOn(uint32_t region) { return TaskManager::Instance().CurrentThread()->HeldLocks().On(region); }

  DeferredTasks queue;
  std::mutex mutex;
  std::vector<std::string> ran;
};

TEST_F(DeferredTasksTest, QueuedTasksRunInOrderUnderTheUnionOfTheirLocks) {
  std::vector<RegionLocks> seen;
  queue.Add(Task("first", LockSet(0, 1, {3}), [&] { seen.push_back(HeldOn(3)); Note("first"); }));
  queue.Add(Task("second", LockSet(4, 0, {3, 8}), [&] { seen.push_back(HeldOn(8)); Note("second"); }));
  // Queued while the queue runs: waits for the next run.
  queue.Add(Task("adder", LockSet(), [&] {
    Note("adder");
    queue.Add(Noting("added", LockSet(0, 2, {5})));
  }));
  world::RunDeferredTasks(queue);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"first", "second", "adder"}));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (RegionLocks{4, 1}));
  EXPECT_EQ(seen[1], (RegionLocks{4, 0}));
  EXPECT_TRUE(HeldOn(3) == RegionLocks{}) << "released after the run";

  // The union now covers only what is still queued.
  LockSet left = queue.Locks();
  EXPECT_EQ(left.On(5), (RegionLocks{0, 2}));
  EXPECT_EQ(left.On(3), RegionLocks{});
  EXPECT_EQ(queue.Size(), 1u);

  world::RunDeferredTasks(queue);
  EXPECT_EQ(Ran().back(), "added");
  EXPECT_TRUE(queue.Locks().Empty());

  world::RunDeferredTasks(queue);  // nothing queued: runs nothing
  EXPECT_EQ(Ran().size(), 4u);
}

TEST_F(DeferredTasksTest, ATaskQueuedAfterTheLockSnapshotWaitsForARunWithItsLocks) {
  queue.Add(Noting("covered", LockSet(0, 1, {1})));
  // Another thread holds region 1, so the run waits for it after taking its
  // snapshot; meanwhile a task that needs region 7 is queued.
  std::atomic<bool> holding{false}, release{false};
  TaskManager::Instance().CreateThread("Holder", [&] {
    TaskManager::Instance().RunTask(Task("hold", LockSet(1, 0, {1}), [&] {
      holding = true;
      world_test::WaitUntil([&] { return release.load(); });
    }));
  });
  ASSERT_TRUE(world_test::WaitUntil([&] { return holding.load(); }));

  RegionLocks lateSaw{9, 9};
  std::atomic<bool> runDone{false};
  TaskManager::Instance().CreateThread("Runner", [&] {
    world::RunDeferredTasks(queue);
    runDone = true;
  });
  // Time for the runner to take its snapshot and start waiting for region 1.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(queue.Size(), 1u) << "the run went ahead despite the held region";
  queue.Add(Task("late", LockSet(0, 2, {7}), [&] {
    lateSaw = HeldOn(7);
    Note("late");
  }));
  release = true;
  ASSERT_TRUE(world_test::WaitUntil([&] { return runDone.load(); }));

  // Whether or not the snapshot was taken before the late task came, the
  // late task never ran without its lock on region 7.
  if (Ran() == std::vector<std::string>{"covered"}) {
    EXPECT_EQ(queue.Size(), 1u);
    EXPECT_EQ(queue.Locks().On(7), (RegionLocks{0, 2}));
    world::RunDeferredTasks(queue);
  }
  EXPECT_EQ(Ran(), (std::vector<std::string>{"covered", "late"}));
  EXPECT_EQ(lateSaw, (RegionLocks{0, 2}));
  EXPECT_EQ(queue.Size(), 0u);
}

TEST_F(DeferredTasksTest, TheSystemRunsTheQueueOfItsWorld) {
  const auto configFolder = scratch.path / "Test" / "Config" / "System";
  std::filesystem::create_directories(configFolder);
  std::ofstream(configFolder / "DeferredTaskSystem.json") << R"({"enabled": true, "updatePeriod": 1})";
  std::filesystem::create_directories(scratch.path / "Test" / "Component");
  World world(scratch.path, "Test");
  RegionManager manager(scratch.path / "Test" / "Component", 128, 64, 10);

  struct AttachedSystem : world::DeferredTaskSystem {
    using DeferredTaskSystem::DeferredTaskSystem;
    void Attach(RegionManager* manager) { regionManager = manager; }
  } system("DeferredTaskSystem", &world);
  EXPECT_EQ(system.GetName(), "DeferredTask");

  system.Tick(0.1, {});  // no manager yet: nothing to run, nothing thrown
  system.Attach(&manager);
  manager.deferredTasks.Add(Noting("a"));
  manager.deferredTasks.Add(Noting("b"));
  system.Tick(0.1, manager.GetAllRegions());
  EXPECT_EQ(Ran(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(manager.deferredTasks.Size(), 0u);

  manager.deferredTasks.Add(Task("empty", LockSet(), nullptr));
  EXPECT_THROW(system.Tick(0.1, {}), std::bad_function_call);
}

}  // namespace
