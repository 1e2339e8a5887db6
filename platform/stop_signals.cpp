#include "platform/stop_signals.h"

#include <signal.h>

#include <atomic>

namespace platform {
namespace {

// Written by the handler: only a lock-free atomic may be.
std::atomic<int> pendingStop{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int signal) {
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

int TakeStopSignal() { return pendingStop.exchange(0); }

const char* StopSignalName(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}

}  // namespace platform
