#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "world/component_store.h"
#include "world/component_types.h"
#include "world/stored_form.h"

namespace world {

// The records of one component type for every entity of one component mask
// in a region, in archetype order: the k-th entity of the mask has its
// record at index k in the cache of every type of the mask.
template <typename T>
class ComponentCache {
 public:
  ComponentCache(uint64_t mask, ComponentStore* store) : mask(mask), store(store) {}

  // Fills the records from the store's bytes for the mask. Bytes after the
  // last whole raw record, and a serialised record that the data cut short,
  // are dropped. False, with the cache unchanged, when the store's bytes
  // cannot be read: that is not the same as nothing stored, which loads
  // no record and succeeds.
  bool Load();

  uint64_t mask;
  // The owning region's store of T; not to be used once the region is gone.
  ComponentStore* store;
  std::vector<T> records;
};

template <typename T>
bool ComponentCache<T>::Load() {
  if (store->GetDataSize(mask) == 0) return true;
  std::string bytes;
  if (!store->Read(mask, bytes)) return false;
  records = DecodeStoredForm<T>(bytes);
  return true;
}

}  // namespace world
