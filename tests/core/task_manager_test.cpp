/*
 * Checks TaskManager, which runs a task only once the calling thread holds the locks in its
 * LockSet: read bits, write bits and the regions they apply to. Readers of a region share it,
 * while a write bit keeps out other threads using the same bit there. The tests start threads
 * through the manager, hold them inside tasks with atomic flags, and watch whether a competing
 * task gets in. WaitUntil is for what must happen, and GiveOtherThreadsTime gives what must not
 * happen a chance to show. Locks a task added go when it ends, even by an exception.
 */
#include "core/task_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/core/tasks_test_support.h"

namespace {

using tasks_test::GiveOtherThreadsTime;
using tasks_test::WaitUntil;

class TaskManagerTest : public ::testing::Test {
 protected:
  // A thread that runs one task and ends.
  uint32_t StartTaskThread(const std::string& name, LockSet locks, std::function<void()> fn) {
    // Everything but `this` is captured by value, since the parameters are gone by the time the
    // thread runs.
    return manager->CreateThread(name, [this, name, locks, fn] { manager->RunTask(Task(name, locks, fn)); });
  }

  // Looks at the calling thread, so it speaks for the main thread only when called from there.
  RegionLocks MainHolds(uint32_t region) { return manager->CurrentThread()->HeldLocks().On(region); }

  // Declared before the manager, so the folder outlives it and the profile path stays good until
  // the manager is gone.
  tasks_test::ScratchFolder folder;
  std::unique_ptr<TaskManager> manager = std::make_unique<TaskManager>(folder / "task_profile.json");
};

// Opens every gate when the test ends, so a failed check leaves no thread
// waiting forever.
struct Gates {
  std::vector<std::atomic<bool>*> gates;
  ~Gates() {
    for (auto* gate : gates) gate->store(true);
  }
};

TEST_F(TaskManagerTest, ReadersOverlapAndAWriterWaitsForBoth) {
  std::atomic<bool> releaseFirst{false}, releaseSecond{false};
  // Declared after the flags it points to, so its destructor opens them while they still exist.
  Gates gates{{&releaseFirst, &releaseSecond}};
  std::atomic<int> readersInside{0}, readersDone{0};
  std::atomic<int> overlapping{0};

  auto reader = [&](std::atomic<bool>* release) {
    // `release` is a parameter of the outer lambda and ends when that returns, so it is captured
    // by value; the counters belong to the test and are captured by reference.
    return [&, release] {
      ++readersInside;
      // Each reader stays inside until it sees both, so `overlapping` reaches 2 only if they held
      // the region together.
      if (WaitUntil([&] { return readersInside.load() == 2; })) ++overlapping;
      WaitUntil([release] { return release->load(); });
      ++readersDone;
    };
  };
  StartTaskThread("Reader_1", LockSet(1, 0, {5}), reader(&releaseFirst));
  StartTaskThread("Reader_2", LockSet(1, 0, {5}), reader(&releaseSecond));
  ASSERT_TRUE(WaitUntil([&] { return overlapping.load() == 2; })) << "the two readers did not run at once";

  // -1 means that the writer has not run. It then records how many readers had finished. Readers
  // count themselves while still inside their task, so a writer that waited for both must see 2.
  std::atomic<int> readersDoneWhenWriterRan{-1};
  StartTaskThread("Writer", LockSet(0, 1, {5}), [&] { readersDoneWhenWriterRan = readersDone.load(); });
  GiveOtherThreadsTime();
  EXPECT_EQ(readersDoneWhenWriterRan.load(), -1) << "writer ran beside two readers";

  releaseFirst = true;
  ASSERT_TRUE(WaitUntil([&] { return readersDone.load() == 1; }));
  GiveOtherThreadsTime();
  EXPECT_EQ(readersDoneWhenWriterRan.load(), -1) << "writer ran beside the second reader";

  releaseSecond = true;
  ASSERT_TRUE(WaitUntil([&] { return readersDoneWhenWriterRan.load() != -1; }));
  EXPECT_EQ(readersDoneWhenWriterRan.load(), 2);
}

TEST_F(TaskManagerTest, TaskWithoutRegionsNeverWaits) {
  std::atomic<bool> holderInside{false}, releaseHolder{false}, holderLeft{false};
  Gates gates{{&releaseHolder}};
  StartTaskThread("Holder", LockSet(4095, 4095, {1, 2, 3}), [&] {
    holderInside = true;
    WaitUntil([&] { return releaseHolder.load(); });
    holderLeft = true;
  });
  ASSERT_TRUE(WaitUntil([&] { return holderInside.load(); }));

  bool ran = false;
  // Asks for the same bits as the holder but names no region, so there is nothing to clash over.
  // RunTask works on the calling thread, which is why a plain bool will do.
  manager->RunTask(Task("Global", LockSet(4095, 4095, {}), [&] { ran = true; }));
  EXPECT_TRUE(ran);
  // The holder reads this frame's flags: it must be done before they go.
  releaseHolder = true;
  EXPECT_TRUE(WaitUntil([&] { return holderLeft.load(); }));
}

TEST_F(TaskManagerTest, NestedCoveredTaskRunsWhileAnotherThreadWaitsAndKeepsTheOuterLocks) {
  std::atomic<bool> otherRan{false};
  bool nestedRan = false;
  RegionLocks heldAfterNested;

  manager->RunTask(Task("Outer", LockSet(0, 1, {5}), [&] {
    StartTaskThread("Other", LockSet(0, 1, {5}), [&] { otherRan = true; });
    // Lets the other writer start waiting first. The nested task must then go ahead on locks its
    // thread already holds; queueing behind that writer would be a deadlock, since the writer
    // waits for the outer task.
    GiveOtherThreadsTime();
    manager->RunTask(Task("Nested", LockSet(0, 1, {5}), [&] { nestedRan = true; }));
    heldAfterNested = MainHolds(5);
    // The nested task has ended by now. Had it given up region 5, the waiting writer would get in
    // during this pause.
    GiveOtherThreadsTime();
    EXPECT_FALSE(otherRan.load()) << "the nested task released the outer task's locks";
  }));

  EXPECT_TRUE(nestedRan);
  EXPECT_EQ(heldAfterNested, (RegionLocks{0, 1}));
  EXPECT_TRUE(WaitUntil([&] { return otherRan.load(); }));
  EXPECT_TRUE(manager->CurrentThread()->HeldLocks().Empty());
}

TEST_F(TaskManagerTest, NestedTaskAddingBitsOnAHeldRegionWaitsForTheirHolder) {
  std::atomic<bool> readerInside{false}, outerInside{false}, readerLeaving{false};
  Gates gates{{&outerInside}};
  StartTaskThread("Reader", LockSet(2, 0, {5}), [&] {
    readerInside = true;
    WaitUntil([&] { return outerInside.load(); });
    // The pause keeps the reader inside after the outer task has begun, so a nested task that did
    // not wait would find readerLeaving still false.
    GiveOtherThreadsTime();
    readerLeaving = true;
  });
  ASSERT_TRUE(WaitUntil([&] { return readerInside.load(); }));

  bool readerLeftBeforeNested = false;
  // Writing type 1 does not touch the reader's type 2; writing type 2 does.
  manager->RunTask(Task("Outer", LockSet(0, 1, {5}), [&] {
    outerInside = true;
    manager->RunTask(Task("Nested", LockSet(0, 2, {5}), [&] { readerLeftBeforeNested = readerLeaving.load(); }));
    // The added write bit 2 went with the nested task, and the outer task's bit 1 is left.
    EXPECT_EQ(MainHolds(5), (RegionLocks{0, 1}));
  }));
  EXPECT_TRUE(readerLeftBeforeNested) << "nested write ran beside another thread's read";
}

// Locks taken for another thread: the taking waits for a conflicting
// holder, the locks hold writers off from then on, the holder's own tasks
// find them taken, and they go when the holder lets them go.
TEST_F(TaskManagerTest, LocksTakenForAnotherThreadHoldUntilItLetsThemGo) {
  std::atomic<bool> handed{false}, holderTaskRan{false}, letGo{false};
  std::atomic<bool> releaseFirstWriter{false};
  Gates gates{{&handed, &letGo, &releaseFirstWriter}};
  const uint32_t holder = manager->CreateThread("Holder", [&] {
    WaitUntil([&] { return handed.load(); });
    // The thread already has this read lock, taken on its behalf, so the task neither waits for it
    // nor releases it on ending. The lock stays until ReleaseHeldLocks below.
    manager->RunTask(Task("Covered", LockSet(1, 0, {5}), [&] { holderTaskRan = true; }));
    WaitUntil([&] { return letGo.load(); });
    manager->ReleaseHeldLocks(LockSet(1, 0, {5}));
  });

  std::atomic<bool> firstWriterInside{false};
  StartTaskThread("First writer", LockSet(0, 1, {5}), [&] {
    firstWriterInside = true;
    WaitUntil([&] { return releaseFirstWriter.load(); });
  });
  ASSERT_TRUE(WaitUntil([&] { return firstWriterInside.load(); }));
  std::atomic<bool> taken{false};
  manager->CreateThread("Taker", [&] {
    // Called from a third thread: the wait for the first writer happens here, but the locks go to
    // the holder's account.
    manager->AcquireLocksFor(holder, LockSet(1, 0, {5}));
    taken = true;
  });
  GiveOtherThreadsTime();
  EXPECT_FALSE(taken.load()) << "the locks were taken beside a writer";
  releaseFirstWriter = true;
  ASSERT_TRUE(WaitUntil([&] { return taken.load(); }));

  std::atomic<bool> secondWriterRan{false};
  // Started before the holder's task is let go, to put a writer in line for the region that the
  // task reads.
  StartTaskThread("Second writer", LockSet(0, 1, {5}), [&] { secondWriterRan = true; });
  handed = true;
  ASSERT_TRUE(WaitUntil([&] { return holderTaskRan.load(); })) << "the holder's task waited for its own locks";
  GiveOtherThreadsTime();
  EXPECT_FALSE(secondWriterRan.load()) << "a writer ran beside locks taken for another thread";
  letGo = true;
  EXPECT_TRUE(WaitUntil([&] { return secondWriterRan.load(); }));
}

TEST_F(TaskManagerTest, LocksCannotBeTakenForAThreadTheManagerDoesNotKnow) {
  EXPECT_THROW(manager->AcquireLocksFor(999999, LockSet(1, 0, {5})), std::logic_error);
}

struct FailingTaskCase {
  std::string label;
  std::function<void()> fn;
  // EXPECT_THROW needs its exception type at compile time, so each case carries its own call
  // instead of a value to compare.
  std::function<void(TaskManager&, const Task&)> runExpectingThrow;
};

TEST_F(TaskManagerTest, ThrowingTaskReleasesItsLocks) {
  const std::vector<FailingTaskCase> cases = {
      {"function throws", [] { throw std::runtime_error("task failed"); },
       [](TaskManager& m, const Task& t) { EXPECT_THROW(m.RunTask(t), std::runtime_error); }},
      {"empty function", nullptr,
       [](TaskManager& m, const Task& t) { EXPECT_THROW(m.RunTask(t), std::bad_function_call); }},
  };
  for (const FailingTaskCase& c : cases) {
    c.runExpectingThrow(*manager, Task("Fails", LockSet(0, 1, {5}), c.fn));
    // Checks this thread's own record; the task on another thread below checks that the region is
    // really free. Without the release it would wait in vain.
    ASSERT_TRUE(manager->CurrentThread()->HeldLocks().Empty()) << c.label;
    std::atomic<bool> otherRan{false};
    StartTaskThread("Other", LockSet(0, 1, {5}), [&] { otherRan = true; });
    EXPECT_TRUE(WaitUntil([&] { return otherRan.load(); })) << c.label;
  }
}

TEST_F(TaskManagerTest, ThrowingNestedTaskReleasesOnlyItsOwnPart) {
  manager->RunTask(Task("Outer", LockSet(0, 1, {5}), [&] {
    // Region 5 is already held by the outer task and region 6 is new, so the exception must give
    // back 6 and keep 5.
    EXPECT_THROW(manager->RunTask(Task("Nested", LockSet(0, 1, {5, 6}), [] { throw std::runtime_error("x"); })),
                 std::runtime_error);
    EXPECT_EQ(MainHolds(5), (RegionLocks{0, 1}));
    EXPECT_EQ(MainHolds(6), (RegionLocks{}));
  }));
  EXPECT_TRUE(manager->CurrentThread()->HeldLocks().Empty());
}

TEST_F(TaskManagerTest, RunTaskOnAThreadTheManagerDoesNotKnowThrows) {
  // Plain bools are enough, as the main thread reads them only after the join.
  bool threw = false;
  bool ran = false;
  bool found = true;
  // Started directly and not through CreateThread, so the manager has no entry for it.
  std::thread stranger([&] {
    found = manager->CurrentThread() != nullptr;
    // Caught on this thread, because an exception leaving a thread's function would end the whole
    // program.
    try {
      manager->RunTask(Task("Stranger", LockSet(1, 0, {1}), [&] { ran = true; }));
    } catch (const std::logic_error&) {
      threw = true;
    }
  });
  stranger.join();
  EXPECT_FALSE(found);
  EXPECT_TRUE(threw);
  EXPECT_FALSE(ran);
}

TEST_F(TaskManagerTest, ManyThreadsWritingOneRegionNeverOverlap) {
  constexpr int kThreads = 6;
  constexpr int kTasksEach = 300;
  std::atomic<int> inside{0}, maxInside{0}, finished{0};
  // Not atomic on purpose of the check: if two tasks overlapped, increments could be lost and the
  // total fall short of 6 * 300 = 1800.
  int counter = 0;  // guarded only by the task locks
  for (int t = 0; t < kThreads; ++t) {
    manager->CreateThread("Writer_" + std::to_string(t), [&] {
      for (int i = 0; i < kTasksEach; ++i) {
        manager->RunTask(Task("Increment", LockSet(1, 1, {3}), [&] {
          int now = ++inside;
          int seen = maxInside.load();
          // Raises the recorded maximum to `now`. A failed exchange reloads `seen`, so the loop
          // ends once the value is stored or another thread has stored one at least as high.
          while (now > seen && !maxInside.compare_exchange_weak(seen, now)) {
          }
          ++counter;
          --inside;
        }));
      }
      ++finished;
    });
  }
  // Waits until each thread has finished its last task, so `counter` is no longer being written
  // when it is read.
  ASSERT_TRUE(WaitUntil([&] { return finished.load() == kThreads; }, std::chrono::seconds(60)));
  EXPECT_EQ(maxInside.load(), 1);
  EXPECT_EQ(counter, kThreads * kTasksEach);
}

}  // namespace
