/*
 * Ties live components to keys of a store on disk. Binding a component loads it at once, Load
 * repeats that for all of them, and Save writes them and then commits the index. A key whose bytes
 * fail to load is remembered as unreadable, and saving passes over it until a later load succeeds,
 * so the stored record is not replaced by a half-read component.
 */
#include "world/global_store.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/debug_log.h"

GlobalStore::GlobalStore(const AnchoredFolder& folder)
    : store(OpenStoreOrAfresh(folder, "global.index", "global.dat", &setAside, &damagedFile)) {
  if (!setAside.empty()) ShowError(setAside + " The world's air and its creatures' evolution start afresh.");
}

GlobalStore::GlobalStore(const std::filesystem::path& folder) : GlobalStore(AnchoredFolder(folder)) {}

void GlobalStore::Bind(uint64_t key, ISerialization& component) {
  auto at = std::lower_bound(keyTable.begin(), keyTable.end(), key,
                             [](const auto& entry, uint64_t k) { return entry.first < k; });
  if (at != keyTable.end() && at->first == key)
    throw std::invalid_argument("GlobalStore: key " + std::to_string(key) + " is bound already");
  // Inserting at the lower bound keeps the table sorted, which the search above relies on.
  keyTable.insert(at, {key, &component});
  LoadComponent(key, component);
}

void GlobalStore::Bind(uint64_t key, std::shared_ptr<ISerialization> component) {
  if (!component) return;
  Bind(key, *component);
  // Kept only after the other Bind has succeeded; a key bound already throws before this.
  shared.push_back(std::move(component));
}

bool GlobalStore::LoadComponent(uint64_t key, ISerialization& component) {
  if (store.GetDataSize(key) == 0) return true;
  std::string bytes;
  std::string problem;
  if (!store.Read(key, bytes)) {
    problem = "its bytes cannot be read";
  } else {
    std::istringstream in(std::move(bytes));
    component.Read(in);
    if (in.fail()) problem = "the record is cut short or damaged";
  }
  if (problem.empty()) {
    unreadableKeys.erase(key);
    return true;
  }
  // The insert succeeds only the first time, so repeated loads of the same bad record show one
  // message.
  if (unreadableKeys.insert(key).second) {
    ShowError("Global store \"" + store.GetDataPath().string() + "\": the component under key " + std::to_string(key) +
              " is not read and is kept as stored: " + problem);
  }
  return false;
}

void GlobalStore::Load() {
  for (auto& [key, component] : keyTable) LoadComponent(key, *component);
}

bool GlobalStore::Save() {
  const bool written = WriteComponents();
  // WriteIndex stands first so that a failed component does not stop the commit of those that were
  // written.
  return store.WriteIndex() && written;
}

bool GlobalStore::WriteComponents() {
  bool saved = true;
  for (auto& [key, component] : keyTable) {
    if (IsUnreadable(key)) continue;
    // Sized as last saved: a large component (the atmosphere) then fills
    // one buffer instead of copying itself each time the buffer grows.
    std::string buffer;
    buffer.reserve(static_cast<size_t>(store.GetDataSize(key)));
    std::ostringstream out(std::move(buffer));
    component->Write(out);
    // The write comes before "&& saved", so it runs even after an earlier one has failed.
    saved = store.Write(key, std::move(out).str(), 1.0f) && saved;
  }
  return saved;
}
