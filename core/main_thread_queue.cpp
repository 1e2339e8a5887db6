#include "core/main_thread_queue.h"

#include <exception>
#include <string>

#include "core/debug_log.h"
#include "core/task_manager.h"

MainThreadQueue& MainThreadQueue::Instance() {
  // Never destroyed: threads that outlive main() may still post.
  static MainThreadQueue* const queue = new MainThreadQueue();
  return *queue;
}

void MainThreadQueue::Post(std::function<void()> work) {
  std::lock_guard lock(mutex);
  pending.push_back(std::move(work));
}

std::size_t MainThreadQueue::RunPending() {
  // Only what is queued now: a busy producer must not hold the frame up.
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex);
    batch.swap(pending);
  }
  for (auto& work : batch) {
    try {
      work();
    } catch (const std::exception& error) {
      DebugLog(std::string("main-thread work failed: ") + error.what());
    } catch (...) {
      DebugLog("main-thread work failed with an unknown exception");
    }
  }
  return batch.size();
}

std::size_t MainThreadQueue::PendingCount() {
  std::lock_guard lock(mutex);
  return pending.size();
}

bool IsMainThread() {
  const std::shared_ptr<WorkerThread> current = TaskManager::Instance().CurrentThread();
  return current && current->IsMain();
}
