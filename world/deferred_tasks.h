#pragma once

#include <cstddef>
#include <istream>
#include <mutex>
#include <ostream>
#include <vector>

#include "core/lock_set.h"
#include "core/task.h"
#include "core/serialization.h"
#include "world/world_component.h"

namespace world {

// The world's queue of entity changes that a system's task may not make
// under its own locks. The deferred-task system runs the queue inside one
// task holding the union of the queued tasks' lock sets. Never persisted:
// a world always opens with an empty queue.
class DeferredTasks : public ISerialization, public WorldComponent {
 public:
  DeferredTasks() = default;
  DeferredTasks(const DeferredTasks&) = delete;
  DeferredTasks& operator=(const DeferredTasks&) = delete;

  void Read(std::istream&) override {}
  void Write(std::ostream&) const override {}

  // Queues a copy of the task and adds its locks to the union.
  void Add(const Task& task);
  // Every queued task in queue order; the queue and the union end empty.
  std::vector<Task> TakeAll();
  // The queued tasks, in order, up to the first one whose locks `held` does
  // not cover. That one and the rest stay queued and the union shrinks to
  // theirs, so a task queued after the caller took its lock snapshot waits
  // for a run that locks what it needs.
  std::vector<Task> TakeCovered(const LockSet& held);

  // A copy of the union of the queued tasks' lock sets.
  LockSet Locks();
  size_t Size();

 private:
  // With mutex held.
  void RecomputeLocks();

  // Union of the lock sets of the queued tasks.
  LockSet locks;
  // Guards tasks and every change of locks.
  std::mutex mutex;
  std::vector<Task> tasks;
};

// One run of the queue on the calling thread (which the task manager must
// know): the task "DefferedTaskSystem" takes the union's locks and runs the
// covered queued tasks' functions in queue order. Tasks queued meanwhile,
// also by the running tasks themselves, wait for the next run.
void RunDeferredTasks(DeferredTasks& queue);

}  // namespace world
