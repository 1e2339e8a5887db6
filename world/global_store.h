#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/serialization.h"
#include "world/atmosphere.h"
#include "world/component_store.h"
#include "world/deferred_tasks.h"

// The world's once-per-world components, kept in a ComponentStore over
// "global.index" and "global.dat" under a fixed key each, with no framing.
//
// The store holds the world's own global components (the deferred tasks and
// the atmosphere); the region manager binds them to their keys, and systems
// use them in place. Bound components are kept by reference, in key order,
// and must live as long as the store.
class GlobalStore {
  // Before the store, whose opening sets them (see OpenStoreOrAfresh).
  std::string setAside;
  std::string damagedFile;

 public:
  static constexpr uint64_t kDeferredTasksKey = 1;
  static constexpr uint64_t kAtmosphereKey = 2;
  static constexpr uint64_t kAiStateKey = 4;

  // Opens the store in `folder`; an index or journal that is no store's is
  // set aside and the store starts afresh (OpenStoreOrAfresh); throws as
  // ComponentStore does for files that cannot be read.
  explicit GlobalStore(const AnchoredFolder& folder);
  explicit GlobalStore(const std::filesystem::path& folder);

  // Keeps the component under the key and loads it from the store: a key
  // without bytes leaves it as it is. Bytes that cannot be read, or that
  // the component's Read leaves failed (a record cut short or damaged),
  // make the key unreadable: reported once, and kept as stored. Throws
  // std::invalid_argument for a key bound already.
  void Bind(uint64_t key, ISerialization& component);
  // The same, the store sharing the component's ownership: for a component
  // whose owner may go before or after the store.
  void Bind(uint64_t key, std::shared_ptr<ISerialization> component);

  // Reads every bound component again, in key order.
  void Load();
  // Writes every bound component but the unreadable ones, in key order,
  // then commits the index. False when a file could not be written (the old
  // content then stays).
  bool Save();
  // The writes of Save without its commit, for a save that commits the
  // store with others (world/region_saver.h).
  bool WriteComponents();

  bool IsUnreadable(uint64_t key) const { return unreadableKeys.contains(key); }
  // The file the opening found damaged and set aside (the store started
  // afresh); empty when none.
  const std::string& SetAsideFile() const { return damagedFile; }

  ComponentStore store;
  world::DeferredTasks deferredTasks;
  world::Atmosphere atmosphere;

 private:
  bool LoadComponent(uint64_t key, ISerialization& component);

  // Ascending keys.
  std::vector<std::pair<uint64_t, ISerialization*>> keyTable;
  std::vector<std::shared_ptr<ISerialization>> shared;
  // Keys whose stored bytes could not be read: the component's changes are
  // never saved over them.
  std::set<uint64_t> unreadableKeys;
};
