#pragma once

#include <cstddef>
#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include "core/event_bus.h"

// Work that other threads hand to the main thread, which runs it at the
// start of its next frame. Worker threads must not call into the script
// host or replace what the frame reads; they post that work here instead.
class MainThreadQueue {
 public:
  static MainThreadQueue& Instance();

  void Post(std::function<void()> work);

  // Runs the work posted so far, in the order it was posted; work posted
  // meanwhile waits for the next call. A throwing item is logged and the
  // rest still run. Returns how many items ran.
  std::size_t RunPending();

  std::size_t PendingCount();

 private:
  std::mutex mutex;
  std::deque<std::function<void()>> pending;
};

// True on the thread the task manager registered as its main thread.
bool IsMainThread();

// The key under which a delivery reaches persistent listeners only: no
// world generation ever takes it.
inline constexpr std::int32_t kNoWorldGeneration = INT32_MIN;

// Raises on the main thread: at once when called there, otherwise posted.
// A posted raise reaches the listeners of the world generation of its call;
// when that world has been torn down before delivery, only persistent
// listeners hear it.
template <typename... Args>
void RaiseOnMainThread(std::int32_t eventId, Args... args) {
  if (IsMainThread()) {
    EventBus::Raise<Args...>(eventId, std::move(args)...);
    return;
  }
  const std::int32_t key = EventBus::worldGeneration.load();
  MainThreadQueue::Instance().Post([eventId, key, ... args = std::move(args)]() mutable {
    const bool sameWorld = key == EventBus::worldGeneration.load();
    EventBus::Invoke<Args...>(eventId, std::move(args)..., sameWorld ? key : kNoWorldGeneration);
  });
}
