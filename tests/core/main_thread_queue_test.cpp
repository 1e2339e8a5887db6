/*
 * Checks that work posted from another thread waits until the main thread calls RunPending, and
 * that RaiseOnMainThread defers event raises in the same way when called off the main thread.
 * Queue, task manager and event bus are shared by the whole process, so the fixture resets what
 * earlier tests may have left. Posted work runs inside RunPending on the test's own thread, so the
 * vectors it fills need no lock.
 */
#include "core/main_thread_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/task_manager.h"

namespace {

// Runs fn on a task-manager thread and waits for it to end.
void OnWorker(const std::function<void()>& fn) {
  const uint32_t id = TaskManager::Instance().CreateThread("Queue_Test", fn);
  if (auto thread = TaskManager::Instance().FindThread(id)) thread->Join();
}

class MainThreadQueueTest : public ::testing::Test {
 protected:
  MainThreadQueueTest() {
    TaskManager::Instance();  // this thread is the main thread
    // Work left over from an earlier test would otherwise be counted in the results of this one.
    MainThreadQueue::Instance().RunPending();
    EventBus::NextWorldGeneration();
  }
  MainThreadQueue& queue = MainThreadQueue::Instance();
};

TEST_F(MainThreadQueueTest, PostedWorkRunsOnTheMainThreadInOrderAndOnlyOnce) {
  std::vector<std::string> ran;
  OnWorker([&] {
    EXPECT_FALSE(IsMainThread());
    for (const char* item : {"first", "second", "third"}) {
      // item is copied because the loop variable is gone by the time the work runs. IsMainThread
      // is asked when the item runs, not when it is posted.
      queue.Post([&ran, item] { ran.push_back(std::string(item) + (IsMainThread() ? "" : " off main")); });
    }
  });
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(IsMainThread());

  EXPECT_EQ(queue.RunPending(), 3u);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(queue.RunPending(), 0u);
  EXPECT_EQ(ran.size(), 3u);
}

TEST_F(MainThreadQueueTest, WorkPostedWhileRunningWaitsForTheNextRunAndAFailureSkipsOnlyItself) {
  std::vector<std::string> ran;
  queue.Post([&] {
    ran.push_back("a");
    queue.Post([&] { ran.push_back("later"); });
  });
  queue.Post([] { throw std::runtime_error("broken item"); });
  queue.Post([&] { ran.push_back("b"); });

  // The item that throws is counted among the three; the one posted during the run is not, and
  // stays pending.
  EXPECT_EQ(queue.RunPending(), 3u);
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(queue.PendingCount(), 1u);
  queue.RunPending();
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "later"}));
}

TEST_F(MainThreadQueueTest, RaisesOffTheMainThreadAreDeliveredLaterUnderTheGenerationOfTheirCall) {
  const std::int32_t id = 1001;  // an id the game does not use
  std::vector<std::string> heard;
  const std::int32_t generation = EventBus::worldGeneration.load();
  EventBus::AddListener<std::string>(id, [&](std::string text) { heard.push_back(text); }, generation, false);

  RaiseOnMainThread<std::string>(id, "at once");
  EXPECT_EQ(heard, std::vector<std::string>{"at once"});

  OnWorker([&] { RaiseOnMainThread<std::string>(id, "from a worker"); });
  // The worker has made its raise, but the listener hears nothing until the queue runs.
  EXPECT_EQ(heard.size(), 1u);
  queue.RunPending();
  EXPECT_EQ(heard, (std::vector<std::string>{"at once", "from a worker"}));

  // A raise made for a world that is torn down before it is delivered
  // reaches none of that world's listeners, but the persistent ones.
  std::vector<std::string> persistent;
  EventBus::AddListener<std::string>(id, [&](std::string text) { persistent.push_back(text); }, generation, true);
  OnWorker([&] { RaiseOnMainThread<std::string>(id, "stale"); });
  EventBus::NextWorldGeneration();
  EventBus::AddListener<std::string>(id, [&](std::string text) { heard.push_back("next world: " + text); },
                                     EventBus::worldGeneration.load(), false);
  queue.RunPending();
  // Neither the old world's listener nor the one just added for the next world was called; either
  // would have added a third entry.
  EXPECT_EQ(heard.size(), 2u);
  EXPECT_EQ(persistent, std::vector<std::string>{"stale"});
}

}  // namespace
