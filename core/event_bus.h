#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

// Synchronous publish/subscribe. Every exact parameter list (types and the way
// each is passed) has its own listener table, so a raise reaches only listeners
// of the same id registered with the very same parameter list.
//
// The parameter list is always spelled out by the caller, never deduced:
//   EventBus::AddListener<std::string>(16, [](std::string menu) {...}, key, true);
//   EventBus::Raise<std::string>(16, "main");
//   EventBus::Raise<Inventory&, std::int32_t>(28, inventory, 3);
// Deduction would silently turn "main" into const char* or 0.5 into double and
// miss the intended table.
class EventBus {
 public:
  template <typename... Args>
  struct Listener {
    std::function<void(Args...)> callback;
    std::int32_t key = 0;
    bool persistent = false;
  };

  // Key of the current world. Atomic because world teardown advances it
  // while other threads register and raise.
  static inline std::atomic<std::int32_t> worldGeneration{0};

  template <typename... Args>
  static void AddListener(std::int32_t eventId,
                          std::type_identity_t<std::function<void(Args...)>> callback,
                          std::int32_t key, bool persistent) {
    auto listener = std::make_shared<const Listener<Args...>>(
        Listener<Args...>{std::move(callback), key, persistent});
    auto& table = TableOf<Args...>();
    std::lock_guard lock(table.mutex);
    auto found = table.listeners.find(eventId);
    // Copy-on-write: raises in progress keep iterating their own snapshot.
    auto grown = found != table.listeners.end()
                     ? std::make_shared<Sequence<Args...>>(*found->second)
                     : std::make_shared<Sequence<Args...>>();
    grown->push_back(std::move(listener));
    table.listeners.insert_or_assign(eventId, std::move(grown));
  }

  // Calls, in registration order, every listener of the id that is persistent
  // or was registered under `key`. No lock is held while listeners run, so
  // they may raise and register; exceptions reach the caller unchanged.
  template <typename... Args>
  static void Invoke(std::int32_t eventId, std::type_identity_t<Args>... args, std::int32_t key) {
    std::shared_ptr<const Sequence<Args...>> snapshot;
    {
      auto& table = TableOf<Args...>();
      std::lock_guard lock(table.mutex);
      auto found = table.listeners.find(eventId);
      if (found == table.listeners.end()) return;
      snapshot = found->second;
    }
    for (const auto& listener : *snapshot) {
      if (listener->persistent || listener->key == key) {
        // By-value parameters get a fresh copy per listener here.
        listener->callback(args...);
      }
    }
  }

  template <typename... Args>
  static void Raise(std::int32_t eventId, std::type_identity_t<Args>... args) {
    const std::int32_t key = worldGeneration.load();
    Invoke<Args...>(eventId, std::forward<Args>(args)..., key);
  }

  // Region is the world's region type; taken as a parameter so the bus need
  // not know the world model.
  template <typename Region>
  static void RaiseEntityMaskChanged(std::int32_t eventId, std::shared_ptr<Region> region,
                                     std::uint32_t entityId, std::uint64_t mask) {
    Raise<std::shared_ptr<Region>, std::uint32_t, std::uint64_t>(eventId, std::move(region),
                                                                 entityId, mask);
  }

  static void NextWorldGeneration() { worldGeneration.fetch_add(1); }

  // True once a listener has been registered for the id under this parameter list.
  template <typename... Args>
  static bool HasEntry(std::int32_t eventId) {
    auto& table = TableOf<Args...>();
    std::lock_guard lock(table.mutex);
    return table.listeners.contains(eventId);
  }

 private:
  template <typename... Args>
  using Sequence = std::vector<std::shared_ptr<const Listener<Args...>>>;

  template <typename... Args>
  struct Table {
    std::mutex mutex;
    std::map<std::int32_t, std::shared_ptr<const Sequence<Args...>>> listeners;
  };

  template <typename... Args>
  static Table<Args...>& TableOf() {
    // Deliberately never destroyed: teardown raises during process exit and
    // threads that outlive main() must still find their table.
    static Table<Args...>* const table = new Table<Args...>();
    return *table;
  }
};
