#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "core/lock_set.h"

class Task;
class TaskManager;

// A process-unique id of the calling thread, never reused (the id the task
// manager registers threads under and writes to the profile).
uint32_t CallingThreadId();

// The task manager's record of one thread: its name, its stop flag and the
// locks it holds right now. Threads are created through
// TaskManager::CreateThread; the main thread's record has no thread of its own.
class WorkerThread {
 public:
  // Starts a new thread that runs fn once.
  WorkerThread(TaskManager* manager, std::string name, const std::function<void()>& fn);
  // Record for the already running main thread.
  WorkerThread(TaskManager* manager, std::string name);
  // Joins a thread that has not been joined yet (detaches it when the last
  // reference goes on that very thread).
  ~WorkerThread();

  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  const std::string& GetName() const { return name; }
  // 0 for the main thread's record and after a join.
  uint32_t GetThreadId() const { return threadId.load(); }
  bool IsMain() const { return isMain; }
  // The main thread, or a thread that has not been joined.
  bool IsActive() const { return isMain || threadId.load() != 0; }

  LockSet& HeldLocks() { return held; }

  // Only sets the flag; the thread's own code decides when to look at it.
  void RequestStop() { stopRequested.exchange(true); }
  bool IsStopRequested() const { return stopRequested.load(); }

  // Waits until the thread has ended. A second call returns at once; a call
  // from the thread itself throws std::system_error (deadlock would occur).
  void Join();

  // Runs a task on the calling thread, which must be this record's thread:
  // acquires what is not held yet, runs, releases it again (also on throw).
  void RunTask(const Task& task);

 private:
  static void ThreadProcedure(TaskManager* manager, std::function<void()> fn, std::string name,
                              std::promise<uint32_t> started);

  std::string name;
  TaskManager* manager;
  std::thread thread;
  std::atomic<uint32_t> threadId{0};
  bool isMain = false;
  std::atomic<bool> stopRequested{false};
  LockSet held;
  std::mutex joinMutex;  // two joiners must not touch `thread` at once
};
