/*
 * Runs pieces of work in forked children and brings each one's text back to the parent through a
 * pipe. Run takes a free place, forks and notes pid, pipe and deadline there; WaitForOne polls the
 * pipes and, at an end of file or a passed deadline, has Finish reap the child, judge its end and
 * call its callback. A place whose pid is 0 is free, and every loop over the places relies on
 * that. A signal only sets a flag, which cuts the waits short; Drain then kills what is left.
 */
#include "fuzz/survey/child_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <system_error>

namespace fuzz::survey {
namespace {

// Set inside a signal handler, hence the volatile sig_atomic_t, a type a handler may write.
volatile std::sig_atomic_t stopAsked = 0;

void AskStop(int) { stopAsked = 1; }

// A pipe may take only part of the text at once, so the rest goes in further rounds, and an
// interrupted write is tried again.
void WriteAll(int fd, const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    written += static_cast<size_t>(n);
  }
}

// In the child: quiet streams, no core file, a bounded address space, the
// default signal handling; then the work, whose text goes to the pipe.
[[noreturn]] void RunChild(int pipe, const std::filesystem::path& folder, size_t memoryBytes,
                           const ChildPool::Work& work) {
  // The fork copies the parent's handlers, which would only set the child's own copy of the flag;
  // with the default action back, Ctrl-C ends the child.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  const int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
  }
  const rlimit noCore = {0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  if (memoryBytes > 0) {
    const rlimit memory = {memoryBytes, memoryBytes};
    ::setrlimit(RLIMIT_AS, &memory);
  }
  // An exception becomes exit code 2 with its reason as the text, which Finish reports as a crash.
  int code = 0;
  std::string text;
  try {
    text = work(folder);
  } catch (const std::bad_alloc&) {
    text = "out of memory (past the limit)\n";
    code = 2;
  } catch (const std::exception& error) {
    text = std::string("exception: ") + error.what() + "\n";
    code = 2;
  }
  WriteAll(pipe, text);
  ::_exit(code);
}

}  // namespace

bool StopAsked() { return stopAsked != 0; }

void StopOnSignals() {
  struct sigaction action = {};
  action.sa_handler = AskStop;
  sigemptyset(&action.sa_mask);
  // No restart: a wait in poll returns, and the survey sees the flag.
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

ChildPool::ChildPool(size_t jobs, double timeoutSeconds, size_t memory, std::filesystem::path folder)
    : places(jobs > 0 ? jobs : 1), timeout(timeoutSeconds), memoryBytes(memory), scratch(std::move(folder)) {}

ChildPool::~ChildPool() { KillAll(); }

void ChildPool::Run(Work work, Done done) {
  size_t free = places.size();
  while (true) {
    for (size_t p = 0; p < places.size() && free == places.size(); ++p) {
      if (places[p].pid == 0) free = p;
    }
    if (free < places.size() || StopAsked()) break;
    WaitForOne();
  }
  // Only a stop leaves the loop without a free place; the work is then dropped and its callback
  // never called.
  if (free == places.size()) return;
  const std::filesystem::path folder = scratch / ("child" + std::to_string(free));
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  std::filesystem::create_directories(folder, error);
  int ends[2];
  if (::pipe(ends) != 0) throw std::runtime_error("no pipe for a child");
  // Text still buffered here would be copied into the child by the fork, so it is written out
  // first.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ends[0]);
    RunChild(ends[1], folder, memoryBytes, work);
  }
  ::close(ends[1]);
  if (pid < 0) {
    ::close(ends[0]);
    throw std::runtime_error("no child process");
  }
  Place& place = places[free];
  place.pid = pid;
  place.pipe = ends[0];
  place.output.clear();
  place.deadline = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout);
  place.done = std::move(done);
}

void ChildPool::WaitForOne() {
  while (!StopAsked()) {
    std::vector<pollfd> polled;
    std::vector<size_t> owners;
    auto earliest = std::chrono::steady_clock::time_point::max();
    for (size_t p = 0; p < places.size(); ++p) {
      if (places[p].pid == 0) continue;
      polled.push_back({places[p].pipe, POLLIN, 0});
      owners.push_back(p);
      earliest = std::min(earliest, places[p].deadline);
    }
    if (polled.empty()) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(earliest - std::chrono::steady_clock::now());
    // The cast drops the fraction of a millisecond, so one is added: with 2.7 ms left poll waits 3
    // ms and does not wake just before the deadline. A deadline 5 ms past gives 0, a poll that
    // returns at once.
    const int wait = static_cast<int>(std::max<long long>(0, left.count() + 1));
    const int ready = ::poll(polled.data(), polled.size(), wait);
    if (ready < 0 && errno != EINTR) throw std::runtime_error("poll failed");
    bool ended = false;
    for (size_t i = 0; ready > 0 && i < polled.size(); ++i) {
      // A closed write end can show as POLLHUP without POLLIN, so any event leads to a read; a
      // read of 0 bytes marks the end of the child's text.
      if (polled[i].revents == 0) continue;
      Place& place = places[owners[i]];
      char buffer[65536];
      const ssize_t n = ::read(place.pipe, buffer, sizeof(buffer));
      if (n > 0) {
        place.output.append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        Finish(place, ChildEnd::kFinished);
        ended = true;
      }
    }
    const auto now = std::chrono::steady_clock::now();
    for (Place& place : places) {
      // Finish sets the pid back to 0, so a child already ended through its pipe is not reaped
      // twice.
      if (place.pid != 0 && now >= place.deadline) {
        Finish(place, ChildEnd::kTimedOut);
        ended = true;
      }
    }
    if (ended) return;
  }
}

void ChildPool::Finish(Place& place, ChildEnd::How how) {
  if (how == ChildEnd::kTimedOut) ::kill(place.pid, SIGKILL);
  int status = 0;
  while (::waitpid(place.pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::close(place.pipe);
  ChildEnd end;
  end.output = std::move(place.output);
  const bool whole = end.output.size() >= 4 && end.output.compare(end.output.size() - 4, 4, "end\n") == 0;
  if (how == ChildEnd::kTimedOut) {
    end.how = ChildEnd::kTimedOut;
  } else if (WIFSIGNALED(status)) {
    end.how = ChildEnd::kCrashed;
    end.signal = WTERMSIG(status);
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && whole) {
    end.how = ChildEnd::kFinished;
  } else {
    end.how = ChildEnd::kCrashed;
    end.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The place is emptied before the call, so a callback that throws leaves no reaped pid behind
  // for KillAll to signal.
  Done done = std::move(place.done);
  place = Place{};
  if (done) done(end);
}

void ChildPool::Drain() {
  while (!StopAsked()) {
    bool running = false;
    for (const Place& place : places) running = running || place.pid != 0;
    if (!running) return;
    WaitForOne();
  }
  KillAll();
}

void ChildPool::KillAll() {
  for (Place& place : places) {
    if (place.pid == 0) continue;
    ::kill(place.pid, SIGKILL);
    // Reaping after the kill keeps the child from staying a zombie.
    int status = 0;
    while (::waitpid(place.pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(place.pipe);
    place = Place{};
  }
}

}  // namespace fuzz::survey
