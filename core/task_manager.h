#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/lock_set.h"
#include "core/task.h"
#include "core/task_profile.h"
#include "core/worker_thread.h"

namespace platform {
class Clock;
}

// Runs tasks under their lock sets, starts and keeps track of the game's
// threads and records the task profile. The game uses the one Instance();
// tests may build their own managers.
class TaskManager {
 public:
  static TaskManager& Instance();

  // Registers the calling thread as "Main thread". The clock times the
  // profile (the steady clock when none is given).
  explicit TaskManager(std::filesystem::path profilePath = "task_profile.json",
                       std::shared_ptr<platform::Clock> clock = nullptr);
  // Asks every thread to stop and joins it, then writes the profile.
  ~TaskManager();

  TaskManager(const TaskManager&) = delete;
  TaskManager& operator=(const TaskManager&) = delete;

  // Starts a thread that runs fn once; returns its id.
  uint32_t CreateThread(std::string name, const std::function<void()>& fn);
  // Empty when no thread is registered under id.
  std::shared_ptr<WorkerThread> FindThread(uint32_t id);
  std::shared_ptr<WorkerThread> CurrentThread();

  // Runs the task on the calling thread once no other thread holds locks that
  // conflict with the ones this thread does not hold yet. Throws
  // std::logic_error on a thread the manager did not create or register.
  void RunTask(const Task& task);

  // Takes locks for the thread registered under holderId, from another
  // thread: waits, as a task of the holder would, until no thread but the
  // holder holds locks that conflict with them, then counts them among the
  // holder's, whose tasks then find them taken. The holder lets them go
  // with ReleaseHeldLocks. Work handed to a waiting thread thus starts under
  // locks taken at the moment of the hand-over, without waiting for that
  // thread to wake. Throws std::logic_error for an id not registered.
  void AcquireLocksFor(uint32_t holderId, const LockSet& locks);
  // Lets go of locks the calling thread holds outside its own tasks (taken
  // for it by AcquireLocksFor).
  void ReleaseHeldLocks(const LockSet& locks);

  void EnableProfiling();
  void ToggleProfiling();
  bool IsProfiling() const { return profiling.load(); }

  void RecordTask(int64_t start, int64_t end, int64_t frequency, const Task& task);
  void RecordThread(int64_t start, int64_t end, int64_t frequency, std::string name);
  void RecordLockWait(int64_t start, int64_t end, int64_t frequency);

  // Writes the profile to profilePath, replacing the file atomically. A file
  // that cannot be written is silently skipped.
  void WriteProfile();

  const std::filesystem::path& GetProfilePath() const { return profilePath; }

 private:
  friend class WorkerThread;

  // Frequency and counter of the clock; false when the clock is unavailable.
  bool ReadCounter(int64_t& frequency, int64_t& counter) const;
  void AcquireLocks(WorkerThread& thread, const LockSet& wanted);
  // Waits until no thread but the holder (registered under holderId) holds
  // locks that conflict with `wanted`, then adds them to the holder's.
  void TakeLocks(WorkerThread& holder, uint32_t holderId, const LockSet& wanted);
  void ReleaseLocks(WorkerThread& thread, const LockSet& released);
  // With registryMutex held.
  bool NoConflict(const LockSet& wanted, uint32_t callerId);
  void RemoveFinishedThreads();
  void MarkFinished(uint32_t id);

  std::map<uint32_t, std::shared_ptr<WorkerThread>> threads;
  std::deque<uint32_t> finishedThreadIds;
  std::mutex finishedMutex;
  std::recursive_mutex registryMutex;
  std::condition_variable_any locksReleased;
  std::filesystem::path profilePath;
  std::shared_ptr<platform::Clock> clock;
  std::atomic<bool> profiling{false};
  TaskProfile profile;
};
