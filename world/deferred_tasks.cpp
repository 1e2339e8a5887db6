/*
 * Holds queued tasks beside the union of their lock sets and runs them inside one task that owns
 * that union. A run copies the union, takes those locks and only then removes tasks from the
 * queue, so the queue's mutex is free while a queued function runs and that function may call Add.
 */
#include "world/deferred_tasks.h"

#include <iterator>
#include <utility>

#include "core/task_manager.h"

namespace world {

void DeferredTasks::Add(const Task& task) {
  std::lock_guard lock(mutex);
  locks.Add(task.GetLocks());
  tasks.push_back(task);
}

std::vector<Task> DeferredTasks::TakeAll() {
  std::lock_guard lock(mutex);
  std::vector<Task> taken;
  taken.swap(tasks);
  RecomputeLocks();
  return taken;
}

std::vector<Task> DeferredTasks::TakeCovered(const LockSet& held) {
  std::lock_guard lock(mutex);
  // Stopping rather than filtering keeps queue order: with A covered, B not and C covered, only A
  // is taken.
  auto firstUncovered = tasks.begin();
  while (firstUncovered != tasks.end() && held.Missing(firstUncovered->GetLocks()).Empty()) ++firstUncovered;
  std::vector<Task> taken(std::make_move_iterator(tasks.begin()), std::make_move_iterator(firstUncovered));
  tasks.erase(tasks.begin(), firstUncovered);
  RecomputeLocks();
  return taken;
}

LockSet DeferredTasks::Locks() {
  std::lock_guard lock(mutex);
  return LockSet(locks);
}

size_t DeferredTasks::Size() {
  std::lock_guard lock(mutex);
  return tasks.size();
}

// Rebuilt from what is left, since a lock of a taken task may still be needed by a queued one.
void DeferredTasks::RecomputeLocks() {
  LockSet remaining;
  for (const Task& task : tasks) remaining.Add(task.GetLocks());
  locks = std::move(remaining);
}

void RunDeferredTasks(DeferredTasks& queue) {
  const LockSet snapshot = queue.Locks();
  TaskManager::Instance().RunTask(Task("DefferedTaskSystem", snapshot, [&queue, &snapshot] {
    for (const Task& task : queue.TakeCovered(snapshot)) task.GetFunction()();
  }));
}

}  // namespace world
