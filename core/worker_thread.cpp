#include "core/worker_thread.h"

#include <pthread.h>

#include <atomic>
#include <exception>
#include <system_error>
#include <utility>

#include "core/debug_log.h"
#include "core/task.h"
#include "core/task_manager.h"

uint32_t CallingThreadId() {
  // Our own counter, not the system's thread id: system ids are reused once a
  // thread ends, and a stored id must never come to name another thread.
  static std::atomic<uint32_t> nextId{1};
  static thread_local const uint32_t id = nextId.fetch_add(1);
  return id;
}

WorkerThread::WorkerThread(TaskManager* manager, std::string name, const std::function<void()>& fn)
    : name(std::move(name)), manager(manager) {
  std::promise<uint32_t> started;
  std::future<uint32_t> startedId = started.get_future();
  thread = std::thread(&WorkerThread::ThreadProcedure, manager, fn, this->name, std::move(started));
  threadId.store(startedId.get());
}

WorkerThread::WorkerThread(TaskManager* manager, std::string name)
    : name(std::move(name)), manager(manager), isMain(true) {}

WorkerThread::~WorkerThread() {
  // A thread that drops the last reference to its own record cannot join
  // itself; it keeps running without the record instead of ending the process.
  if (threadId.load() != 0 && threadId.load() == CallingThreadId()) {
    thread.detach();
    return;
  }
  Join();
}

void WorkerThread::ThreadProcedure(TaskManager* manager, std::function<void()> fn, std::string name,
                                   std::promise<uint32_t> started) {
  const uint32_t id = CallingThreadId();
  // The system keeps at most 15 characters of a thread's name.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
  started.set_value(id);

  int64_t frequency = 0;
  int64_t start = 0;
  const bool timed = manager->IsProfiling() && manager->ReadCounter(frequency, start);
  // An exception escaping the work ends this thread, never the process.
  try {
    fn();
  } catch (const std::exception& error) {
    DebugLog("thread " + name + " ended by an exception: " + error.what());
  } catch (...) {
    DebugLog("thread " + name + " ended by an unknown exception");
  }
  // Whatever the function captured is released while the thread still counts
  // as running, so that work done by those destructors can still run tasks.
  fn = nullptr;
  int64_t end = 0;
  int64_t unused = 0;
  if (timed && manager->IsProfiling() && manager->ReadCounter(unused, end)) {
    manager->RecordThread(start, end, frequency, name);
  }
  manager->MarkFinished(id);
}

void WorkerThread::Join() {
  if (threadId.load() != 0 && threadId.load() == CallingThreadId()) {
    throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur),
                            "a thread cannot join itself");
  }
  std::lock_guard lock(joinMutex);
  if (!thread.joinable()) return;
  thread.join();
  threadId.store(0);
}

void WorkerThread::RunTask(const Task& task) {
  const LockSet missing = held.Missing(task.GetLocks());
  manager->AcquireLocks(*this, missing);

  // Released however the function ends, so a throwing task does not leave its
  // locks behind for every other thread to wait on.
  struct Release {
    TaskManager* manager;
    WorkerThread& thread;
    const LockSet& locks;
    ~Release() { manager->ReleaseLocks(thread, locks); }
  } release{manager, *this, missing};

  if (!manager->IsProfiling()) {
    task.GetFunction()();
    return;
  }
  int64_t frequency = 0;
  int64_t start = 0;
  const bool timed = manager->ReadCounter(frequency, start);
  task.GetFunction()();
  int64_t end = 0;
  int64_t unused = 0;
  if (timed && manager->ReadCounter(unused, end)) manager->RecordTask(start, end, frequency, task);
}
