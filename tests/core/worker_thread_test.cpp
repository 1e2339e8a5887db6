/*
 * Follows threads through their life under a TaskManager: created and registered under an id,
 * found by that id, asked to stop, joined, and finally dropped from the registry. Results cross
 * from the created threads to the test either through a join or through an atomic flag set last.
 * Finished threads are removed when a task next acquires locks, so several tests run a task just
 * to trigger that. Destroying the manager stops and joins what still runs, and only then writes
 * the profile.
 */
#include "core/worker_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <memory>
#include <string>
#include <system_error>

#include "core/json_parser.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "tests/core/tasks_test_support.h"

namespace {

using tasks_test::GiveOtherThreadsTime;
using tasks_test::WaitUntil;

class WorkerThreadTest : public ::testing::Test {
 protected:
  tasks_test::ScratchFolder folder;
  // Declared after the folder, so it is destroyed first and can still write its profile there.
  std::unique_ptr<TaskManager> manager = std::make_unique<TaskManager>(folder / "task_profile.json");
};

TEST_F(WorkerThreadTest, CreatingThreadIsRegisteredAsMainThread) {
  std::shared_ptr<WorkerThread> main = manager->CurrentThread();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->GetName(), "Main thread");
  EXPECT_TRUE(main->IsMain());
  EXPECT_TRUE(main->IsActive());
  EXPECT_EQ(main->GetThreadId(), 0u);                       // no thread of its own ...
  EXPECT_EQ(manager->FindThread(CallingThreadId()), main);  // ... but registered under the real id
  EXPECT_EQ(manager->FindThread(0), nullptr);
  main->Join();  // nothing to join
  EXPECT_TRUE(main->IsActive());
}

TEST_F(WorkerThreadTest, CreatedThreadKnowsItsIdNameAndSystemName) {
  std::atomic<bool> done{false};
  uint32_t seenId = 0;
  uint32_t recordId = 0;
  std::string recordName;
  char systemName[32] = {};
  const uint32_t id = manager->CreateThread("Terrain_LOD_Updater", [&] {
    seenId = CallingThreadId();
    std::shared_ptr<WorkerThread> self = manager->CurrentThread();
    recordId = self->GetThreadId();
    recordName = self->GetName();
    pthread_getname_np(pthread_self(), systemName, sizeof systemName);
    done = true;
  });
  // The flag is stored last in the thread, so once it reads true the plain variables written
  // before it can be read here without a lock.
  ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
  EXPECT_NE(id, 0u);
  EXPECT_EQ(seenId, id);
  EXPECT_EQ(recordId, id);
  EXPECT_EQ(recordName, "Terrain_LOD_Updater");
  EXPECT_EQ(std::string(systemName), "Terrain_LOD_Upd");  // the system keeps 15 characters
  ASSERT_NE(manager->FindThread(id), nullptr);
  EXPECT_EQ(manager->FindThread(id)->GetName(), "Terrain_LOD_Updater");
}

TEST_F(WorkerThreadTest, FinishedThreadIsFoundUntilLocksAreNextAcquired) {
  const uint32_t id = manager->CreateThread("Plant_Update", [] {});
  std::shared_ptr<WorkerThread> thread = manager->FindThread(id);
  ASSERT_NE(thread, nullptr);
  thread->Join();
  EXPECT_FALSE(thread->IsActive());
  // A joined thread reports id 0, which is why the lookups below use the id saved at creation.
  EXPECT_EQ(thread->GetThreadId(), 0u);
  thread->Join();  // a second join returns at once
  // Gives up the test's own reference, so what FindThread returns next is kept alive by the
  // manager alone.
  thread.reset();

  EXPECT_NE(manager->FindThread(id), nullptr);
  // Even a task with an empty lock set makes the manager clear out finished threads.
  manager->RunTask(Task("Any", LockSet(), [] {}));
  EXPECT_EQ(manager->FindThread(id), nullptr);
}

TEST_F(WorkerThreadTest, StopFlagIsSetByRequestAndPolledByTheThread) {
  std::atomic<bool> sawStop{false};
  const uint32_t id = manager->CreateThread("World_Generation", [&] {
    while (!manager->CurrentThread()->IsStopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sawStop = true;
  });
  std::shared_ptr<WorkerThread> thread = manager->FindThread(id);
  ASSERT_NE(thread, nullptr);
  EXPECT_FALSE(thread->IsStopRequested());
  // Gives a loop that ended without a request time to show itself before the flag is checked.
  GiveOtherThreadsTime();
  EXPECT_FALSE(sawStop.load());

  thread->RequestStop();
  // RequestStop only sets the flag the loop polls; Join is what waits for the function to return,
  // so sawStop is final afterwards.
  thread->Join();
  EXPECT_TRUE(sawStop.load());
  EXPECT_TRUE(thread->IsStopRequested());
  EXPECT_FALSE(thread->IsActive());
}

TEST_F(WorkerThreadTest, ThreadCannotJoinItself) {
  std::atomic<bool> done{false};
  std::error_code error;
  manager->CreateThread("Region_Saver", [&] {
    // The exception is caught inside the thread because it cannot travel to the test by itself;
    // its code is handed over through error, published by done.
    try {
      manager->CurrentThread()->Join();
    } catch (const std::system_error& e) {
      error = e.code();
    }
    done = true;
  });
  ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
  EXPECT_EQ(error, std::errc::resource_deadlock_would_occur);
}

TEST_F(WorkerThreadTest, ManagerStopsAndJoinsRunningThreadsBeforeWritingTheProfile) {
  manager->EnableProfiling();
  TaskManager* running = manager.get();  // the unique_ptr is already empty while it deletes
  // The loop ends only on a stop request, so the reset below would never return if the destructor
  // joined without asking first.
  manager->CreateThread("Terrain_LOD_Updater", [running] {
    while (!running->CurrentThread()->IsStopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  manager.reset();

  const JsonParser profile(tasks_test::ReadText(folder / "task_profile.json"));
  const JsonParser threads = profile.Get("threads");
  // A thread is recorded when it ends, so finding one record shows that the file was written after
  // the join.
  ASSERT_EQ(threads.Size(), 1u);
  EXPECT_EQ(JsonParser::Unquote(threads.At(0).Get("details").text), "Terrain_LOD_Updater");
}

}  // namespace

namespace {

TEST_F(WorkerThreadTest, AnExceptionEscapingTheThreadEndsOnlyThatThread) {
  // An exception that leaves a thread's function would normally call std::terminate and end the
  // whole test program, so reaching the next lines already shows it was caught.
  const uint32_t id = manager->CreateThread("Thrower", [] { throw std::runtime_error("boom"); });
  std::shared_ptr<WorkerThread> thread = manager->FindThread(id);
  ASSERT_NE(thread, nullptr);
  thread->Join();
  thread.reset();
  // The finished thread leaves the registry; the process and the manager go on.
  EXPECT_TRUE(WaitUntil([&] { manager->RunTask(Task("After", LockSet(1, 0, {1}), [] {})); return manager->FindThread(id) == nullptr; }));
}

TEST_F(WorkerThreadTest, ThreadIdsAreNeverReused) {
  std::set<uint32_t> seen;
  for (int i = 0; i < 50; ++i) {
    const uint32_t id = manager->CreateThread("Short", [] {});
    EXPECT_TRUE(seen.insert(id).second) << "id " << id << " given twice";
    // Each thread is joined before the next is created, because an id could be handed out again
    // only once its thread has ended.
    if (std::shared_ptr<WorkerThread> thread = manager->FindThread(id)) thread->Join();
  }
}

}  // namespace
