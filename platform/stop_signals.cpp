#include "platform/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace platform {
namespace {

// Written by the handler: only lock-free atomics may be.
std::atomic<int> pendingStop{0};
static_assert(std::atomic<int>::is_always_lock_free);
// A stop is under way: taken from a signal, or noted without one.
std::atomic<bool> stopTaken{false};
std::atomic<bool> stopNoted{false};
// What a stop signal under way says and ends with: the slot `againSlot`
// names, -1 until set. Set in the other slot and then named, so the handler
// never reads one half written.
struct Ending {
  const char* line = nullptr;
  int code = 0;
};
Ending againEndings[2];
std::atomic<int> againSlot{-1};
static_assert(std::atomic<bool>::is_always_lock_free);

// Only write(2) is safe in a handler; a short write is left short.
void WriteText(int fd, const char* text) {
  const ssize_t written = ::write(fd, text, std::strlen(text));
  (void)written;
}

void SayAndEnd(int signal, const Ending& ending) {
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    WriteText(fd, stopTaken.load() ? "asked again to stop by " : "asked to stop by ");
    WriteText(fd, StopSignalName(signal));
    WriteText(fd, stopTaken.load() ? ": " : " while the program ends: ");
    WriteText(fd, ending.line);
    WriteText(fd, "\n");
  }
  ::_exit(ending.code);
}

extern "C" void OnStopSignal(int signal) {
  if (const int slot = againSlot.load(); slot >= 0 && (stopTaken.load() || stopNoted.load()))
    SayAndEnd(signal, againEndings[slot]);
  int none = 0;
  pendingStop.compare_exchange_strong(none, signal);
}

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

}  // namespace

void CatchStopSignals() {
  for (const int signal : kStopSignals) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction caught {};
    caught.sa_handler = OnStopSignal;
    sigemptyset(&caught.sa_mask);
    // A system call the signal interrupts goes on: the request is read from the message loop.
    caught.sa_flags = SA_RESTART;
    sigaction(signal, &caught, nullptr);
  }
}

int TakeStopSignal() {
  const int signal = pendingStop.exchange(0);
  if (signal != 0) stopTaken = true;
  return signal;
}

const char* StopSignalName(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}

void SetStopAgainEnding(const char* line, int exitCode) {
  const int slot = againSlot.load() == 0 ? 1 : 0;
  againEndings[slot] = Ending{line != nullptr ? line : "", exitCode};
  againSlot = slot;
}

void NoteStopUnderWay() {
  stopNoted = true;
  pendingStop = 0;
}

}  // namespace platform
