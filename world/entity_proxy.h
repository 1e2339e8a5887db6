#pragma once

#include <cstdint>
#include <memory>
#include <tuple>

#include "world/component_cache.h"

namespace world {

// One entity's records: the caches of its mask in its region for the types
// Ts, and its index in them. A snapshot for one step of a task: a later
// change of this entity's mask, or the removal of an entity before it in
// the same caches, makes the index name another record.
template <typename... Ts>
struct WorldEntityProxy {
  std::tuple<std::shared_ptr<ComponentCache<Ts>>...> caches;
  int32_t index = 0;

  // The entity's record of type T, in place. T must be in the entity's mask.
  template <typename T>
  T& Get() const {
    return std::get<std::shared_ptr<ComponentCache<T>>>(caches)->records[index];
  }
};

}  // namespace world
