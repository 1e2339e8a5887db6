#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fuzz::survey {

// How a child ended.
struct ChildEnd {
  enum How { kFinished, kCrashed, kTimedOut };
  How how = kFinished;
  int signal = 0;      // a crash by a signal
  int exitCode = 0;    // a crash by an exit before the work's text was whole
  std::string output;  // what the work handed back
};

// Runs work in forked children, at most `jobs` at a time, each in a folder
// of its own (emptied before each use) with its output, standard streams
// closed, a limit on its address space and no core file; a child past its
// time is killed. A child that ends on a signal or before its text ended
// crashed: the work's text must end with "end\n".
class ChildPool {
 public:
  using Work = std::function<std::string(const std::filesystem::path& folder)>;
  using Done = std::function<void(const ChildEnd& end)>;

  ChildPool(size_t jobs, double timeoutSeconds, size_t memoryBytes, std::filesystem::path scratch);
  ~ChildPool();
  ChildPool(const ChildPool&) = delete;
  ChildPool& operator=(const ChildPool&) = delete;

  // Starts the work once a child's place is free (finishing others, and
  // calling their `done`, meanwhile); `done` runs in this process.
  void Run(Work work, Done done);
  // Waits for every child.
  void Drain();
  // Kills the children left; their `done` is not called.
  void KillAll();

 private:
  struct Place {
    pid_t pid = 0;
    int pipe = -1;
    std::string output;
    std::chrono::steady_clock::time_point deadline;
    Done done;
  };
  // Waits until at least one child ended.
  void WaitForOne();
  void Finish(Place& place, ChildEnd::How how);

  std::vector<Place> places;
  std::chrono::duration<double> timeout;
  size_t memoryBytes;
  std::filesystem::path scratch;
};

// Set by SIGINT and SIGTERM once `StopOnSignals` ran: the survey stops.
bool StopAsked();
void StopOnSignals();

}  // namespace fuzz::survey
