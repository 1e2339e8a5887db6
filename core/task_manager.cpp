/*
 * Keeps the registry of threads and decides when a thread may take the locks its task wants.
 * TakeLocks waits under registryMutex until NoConflict finds no other active thread in the way;
 * ReleaseLocks removes locks and wakes the waiters. Ids of finished threads queue under a mutex of
 * their own and leave the registry later, from CreateThread or NoConflict. Timings go to the
 * profile, which the destructor writes once the workers have stopped.
 */
#include "core/task_manager.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/file_replace.h"
#include "core/json_parser.h"
#include "platform/clock.h"

TaskManager& TaskManager::Instance() {
  static TaskManager instance;
  return instance;
}

TaskManager::TaskManager(std::filesystem::path path, std::shared_ptr<platform::Clock> profileClock)
    : profilePath(std::move(path)), clock(profileClock ? std::move(profileClock) : platform::SteadyClock()) {
  threads.emplace(CallingThreadId(), std::make_shared<WorkerThread>(this, "Main thread"));
}

TaskManager::~TaskManager() {
  // Workers could still append records while the profile is written: ask
  // them all to stop and wait for them first. Repeat for threads that were
  // started meanwhile.
  for (;;) {
    // These references keep the threads alive for Join, which must run without registryMutex: a
    // worker still needs that mutex to let go of its locks.
    std::vector<std::shared_ptr<WorkerThread>> running;
    {
      std::lock_guard lock(registryMutex);
      for (const auto& [id, thread] : threads) {
        // The calling thread is left out because it cannot join itself.
        if (!thread->IsMain() && thread->IsActive() && id != CallingThreadId()) running.push_back(thread);
      }
    }
    if (running.empty()) break;
    for (const auto& thread : running) thread->RequestStop();
    for (const auto& thread : running) thread->Join();
  }
  WriteProfile();
}

uint32_t TaskManager::CreateThread(std::string name, const std::function<void()>& fn) {
  // Held from before the thread starts until it is registered, so a task it runs at once waits in
  // FindThread instead of finding no entry and throwing.
  std::lock_guard lock(registryMutex);
  auto thread = std::make_shared<WorkerThread>(this, std::move(name), fn);
  const uint32_t id = thread->GetThreadId();
  // The system may give the new thread the id of a finished one whose entry is
  // still waiting for removal; that entry must not hide the new thread.
  if (threads.count(id) != 0) RemoveFinishedThreads();
  threads[id] = std::move(thread);
  return id;
}

std::shared_ptr<WorkerThread> TaskManager::FindThread(uint32_t id) {
  std::lock_guard lock(registryMutex);
  auto it = threads.find(id);
  return it == threads.end() ? nullptr : it->second;
}

std::shared_ptr<WorkerThread> TaskManager::CurrentThread() { return FindThread(CallingThreadId()); }

void TaskManager::RunTask(const Task& task) {
  std::shared_ptr<WorkerThread> thread = CurrentThread();
  if (!thread) {
    throw std::logic_error("task \"" + task.GetName() + "\" was run on a thread that the task manager did not create");
  }
  thread->RunTask(task);
}

void TaskManager::AcquireLocksFor(uint32_t holderId, const LockSet& locks) {
  const std::shared_ptr<WorkerThread> holder = FindThread(holderId);
  if (!holder) {
    throw std::logic_error("locks were taken for thread " + std::to_string(holderId) +
                           ", which the task manager does not know");
  }
  // The wait happens on the calling thread, but only the holder's locks are exempt from the test.
  // The caller must therefore hold nothing that conflicts with these locks, or it would wait for
  // its own release.
  TakeLocks(*holder, holderId, locks);
}

void TaskManager::ReleaseHeldLocks(const LockSet& locks) {
  std::shared_ptr<WorkerThread> thread = CurrentThread();
  if (!thread) throw std::logic_error("locks were let go on a thread that the task manager did not create");
  ReleaseLocks(*thread, locks);
}

void TaskManager::EnableProfiling() { profiling.exchange(true); }

void TaskManager::ToggleProfiling() {
  bool current = profiling.load();
  // A failed exchange reloads current, so each call flips the flag exactly once even when toggles
  // race.
  while (!profiling.compare_exchange_weak(current, !current)) {
  }
}

void TaskManager::RecordTask(int64_t start, int64_t end, int64_t frequency, const Task& task) {
  profile.AddTask({CallingThreadId(), start, TaskProfile::ElapsedMicroseconds(start, end, frequency),
                   task.GetLocks().GetReadMask(), task.GetLocks().GetWriteMask(), task.GetName()});
}

void TaskManager::RecordThread(int64_t start, int64_t end, int64_t frequency, std::string name) {
  profile.AddThread(
      {CallingThreadId(), start, TaskProfile::ElapsedMicroseconds(start, end, frequency), std::move(name)});
}

void TaskManager::RecordLockWait(int64_t start, int64_t end, int64_t frequency) {
  profile.AddLockWait({CallingThreadId(), start, TaskProfile::ElapsedMicroseconds(start, end, frequency), {}});
}

void TaskManager::WriteProfile() { ReplaceFileAtomically(profilePath, profile.ToJson().ToString()); }

bool TaskManager::ReadCounter(int64_t& frequency, int64_t& counter) const {
  return clock->QueryFrequency(frequency) && frequency > 0 && clock->QueryCounter(counter);
}

void TaskManager::AcquireLocks(WorkerThread& thread, const LockSet& wanted) {
  TakeLocks(thread, CallingThreadId(), wanted);
}

void TaskManager::TakeLocks(WorkerThread& holder, uint32_t holderId, const LockSet& wanted) {
  // Waiting gives up just one level of this recursive mutex. The caller must not hold it already,
  // or no other thread could get in to release its locks.
  std::unique_lock lock(registryMutex);
  int64_t frequency = 0;
  int64_t start = 0;
  // Read before the first test, so requests granted at once are recorded too, with a wait near
  // zero. Profiling has to be on both here and after the wait for a record to be made.
  const bool timed = profiling.load() && ReadCounter(frequency, start);
  while (!NoConflict(wanted, holderId)) locksReleased.wait(lock);
  int64_t end = 0;
  int64_t unused = 0;
  if (timed && profiling.load() && ReadCounter(unused, end)) RecordLockWait(start, end, frequency);
  // Added under the same hold of the mutex as the successful test, so that two threads cannot both
  // pass with conflicting sets.
  holder.HeldLocks().Add(wanted);
}

void TaskManager::ReleaseLocks(WorkerThread& thread, const LockSet& released) {
  if (released.Empty()) return;
  {
    std::lock_guard lock(registryMutex);
    thread.HeldLocks().Remove(released);
  }
  // Wakes all waiters, since each may want a different set: a single wake-up could go to one that
  // is still blocked, while another that could now proceed sleeps on.
  locksReleased.notify_all();
}

bool TaskManager::NoConflict(const LockSet& wanted, uint32_t callerId) {
  RemoveFinishedThreads();
  for (const auto& [id, thread] : threads) {
    // A thread never conflicts with itself, so a nested task can ask for more than the outer one
    // holds. Inactive threads are passed over whatever their entries still list.
    if (id == callerId || !thread->IsActive()) continue;
    if (thread->HeldLocks().Conflicts(wanted)) return false;
  }
  return true;
}

void TaskManager::RemoveFinishedThreads() {
  // Swapped out so that finishedMutex is free again before the erasing below, which may have to
  // join a thread.
  std::deque<uint32_t> finished;
  {
    std::lock_guard lock(finishedMutex);
    finished.swap(finishedThreadIds);
  }
  // Dropping the last reference joins the thread; its function has returned.
  for (uint32_t id : finished) threads.erase(id);
}

void TaskManager::MarkFinished(uint32_t id) {
  // Uses finishedMutex rather than registryMutex, so a thread can report its end even while
  // another holds the registry and joins it.
  std::lock_guard lock(finishedMutex);
  finishedThreadIds.push_back(id);
}
