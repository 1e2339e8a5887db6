#include "world/global_store.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/debug_log.h"

GlobalStore::GlobalStore(const std::filesystem::path& folder)
    : store(folder / "global.index", folder / "global.dat") {}

void GlobalStore::Bind(uint64_t key, ISerialization& component) {
  auto at = std::lower_bound(keyTable.begin(), keyTable.end(), key,
                             [](const auto& entry, uint64_t k) { return entry.first < k; });
  if (at != keyTable.end() && at->first == key)
    throw std::invalid_argument("GlobalStore: key " + std::to_string(key) + " is bound already");
  keyTable.insert(at, {key, &component});
  LoadComponent(key, component);
}

void GlobalStore::Bind(uint64_t key, std::shared_ptr<ISerialization> component) {
  if (!component) return;
  Bind(key, *component);
  shared.push_back(std::move(component));
}

bool GlobalStore::LoadComponent(uint64_t key, ISerialization& component) {
  if (store.GetDataSize(key) == 0) return true;
  std::string bytes;
  if (!store.Read(key, bytes)) {
    DebugLog("GlobalStore: the component under key " + std::to_string(key) + " could not be read; it keeps its state");
    return false;
  }
  std::istringstream in(std::move(bytes));
  component.Read(in);
  return true;
}

void GlobalStore::Load() {
  for (auto& [key, component] : keyTable) LoadComponent(key, *component);
}

bool GlobalStore::Save() {
  bool saved = true;
  for (auto& [key, component] : keyTable) {
    std::ostringstream out;
    component->Write(out);
    saved = store.Write(key, std::move(out).str(), 1.0f) && saved;
  }
  return store.WriteIndex() && saved;
}
