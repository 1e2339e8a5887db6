#pragma once

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "world/component_store.h"
#include "world/component_types.h"
#include "world/little_endian.h"

namespace world {

// False for the types whose stored form leaves out the entity id; their
// loaded records get the id from a sibling record of the same archetype.
template <typename T>
inline constexpr bool kStoredFormHasId = !(std::is_same_v<T, AI> || std::is_same_v<T, VoxelGridModel>);

// The records of one component type for every entity of one component mask
// in a region, in archetype order: the k-th entity of the mask has its
// record at index k in the cache of every type of the mask.
template <typename T>
class ComponentCache {
 public:
  ComponentCache(uint64_t mask, ComponentStore* store) : mask(mask), store(store) {}

  // Fills the records from the store's bytes for the mask. Bytes after the
  // last whole raw record, and a serialised record that the data cut short,
  // are dropped; a store that cannot be read leaves the cache unchanged.
  void Load();

  uint64_t mask;
  // The owning region's store of T; not to be used once the region is gone.
  ComponentStore* store;
  std::vector<T> records;
};

template <typename T>
void ComponentCache<T>::Load() {
  if (store->GetDataSize(mask) == 0) return;
  std::string bytes;
  if (!store->Read(mask, bytes)) return;

  if constexpr (kStoredRaw<T>) {
    static_assert(std::is_trivially_copyable_v<T>, "raw records are copied byte for byte");
    const auto count = static_cast<uint32_t>(bytes.size() / sizeof(T));
    records.resize(count);
    if (count > 0) std::memcpy(static_cast<void*>(records.data()), bytes.data(), size_t{count} * sizeof(T));
  } else {
    std::istringstream in(std::move(bytes));
    uint64_t count = 0;
    if (!ReadLittleEndian(in, count)) return;
    // A record counts when its Read got every byte it asked for: a record
    // that ends exactly at the end of the data is whole, even though the
    // stream may report the end.
    for (uint64_t n = 0; n < count; ++n) {
      T record;
      record.Read(in);
      if (in.fail()) break;
      records.push_back(std::move(record));
      if (in.eof()) break;
    }
  }
}

}  // namespace world
