#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

#include "world/component_cache.h"

// Accepts or refuses a component mask during cache collection.
using MaskFilter = std::function<bool(uint64_t)>;

// The caches of the types Ts collected in one region, grouped by component
// mask. The first type is the primary one: counts and entity positions come
// from its caches.
template <typename... Ts>
class RegionCaches {
 public:
  static_assert(sizeof...(Ts) > 0, "a collection needs a primary type");
  using Primary = std::tuple_element_t<0, std::tuple<Ts...>>;
  using Tuple = std::tuple<std::shared_ptr<world::ComponentCache<Ts>>...>;
  using Map = std::map<uint64_t, Tuple>;

  // Puts the cache into T's slot of the mask's entry (made with the other
  // slots empty when the mask is new).
  template <typename T>
  void Set(uint64_t mask, std::shared_ptr<world::ComponentCache<T>> cache) {
    std::get<std::shared_ptr<world::ComponentCache<T>>>(entries[mask]) = std::move(cache);
  }

  // Entities covered: the primary records over all masks. An entry whose
  // primary slot is empty holds no entity.
  uint64_t Count() const {
    uint64_t count = 0;
    for (const auto& [mask, tuple] : entries) count += PrimarySize(tuple);
    return count;
  }

  static size_t PrimarySize(const Tuple& tuple) {
    const auto& primary = std::get<0>(tuple);
    return primary ? primary->records.size() : 0;
  }

  void Clear() { entries.clear(); }
  bool Empty() const { return entries.empty(); }
  const Map& Entries() const { return entries; }
  Map& Entries() { return entries; }

 private:
  Map entries;
};

// Walks the entities of one RegionCaches: masks in ascending order, records
// in vector order. The walked caches must not change size during the walk.
template <typename... Ts>
class CacheCursor {
 public:
  using Caches = RegionCaches<Ts...>;
  using Node = typename Caches::Map::iterator;

  static CacheCursor Begin(Caches& caches) {
    CacheCursor cursor(caches);
    cursor.node = caches.Entries().begin();
    cursor.count = static_cast<int32_t>(caches.Count());
    cursor.SkipExhausted();
    return cursor;
  }

  static CacheCursor End(Caches& caches) {
    CacheCursor cursor(caches);
    cursor.node = caches.Entries().end();
    cursor.count = static_cast<int32_t>(caches.Count());
    cursor.counter = cursor.count;
    return cursor;
  }

  bool operator==(const CacheCursor& other) const {
    return caches == other.caches && counter == other.counter;
  }

  CacheCursor& operator++() {
    if (!StepWithinEntry()) SkipExhausted();
    return *this;
  }

  // The advance without its skip: false when the step left the current
  // entry's records, after which SkipExhausted must follow.
  bool StepWithinEntry() {
    ++counter;
    return ++index < nodeSize;
  }

  // Moves past entries whose primary records are all visited.
  void SkipExhausted() {
    const auto end = caches->Entries().end();
    while (node != end && index >= static_cast<int32_t>(Caches::PrimarySize(node->second))) {
      index = 0;
      ++node;
    }
    if (node != end) Enter();
  }

  bool AtEnd() const { return counter == count; }
  uint64_t Mask() const { return node->first; }
  const typename Caches::Tuple& Tuple() const { return node->second; }
  int32_t Index() const { return index; }
  int32_t Counter() const { return counter; }
  int32_t Count() const { return count; }

  // The current entity's record of type T.
  template <typename T>
  T& Get() const {
    return std::get<T*>(records)[index];
  }

 private:
  explicit CacheCursor(Caches& walked) : caches(&walked) {}

  // Keeps the current entry's record arrays at hand so that reading a record
  // costs no map or handle lookup per entity.
  void Enter() {
    nodeSize = static_cast<int32_t>(Caches::PrimarySize(node->second));
    records = std::apply([](const auto&... cache) { return std::tuple<Ts*...>{Data(cache)...}; },
                         node->second);
  }

  template <typename T>
  static T* Data(const std::shared_ptr<world::ComponentCache<T>>& cache) {
    return cache ? cache->records.data() : nullptr;
  }

  Caches* caches;
  Node node{};
  int32_t index = 0;
  int32_t counter = 0;
  int32_t count = 0;
  int32_t nodeSize = 0;
  std::tuple<Ts*...> records{};
};

namespace world {

// The filters that callers hand to the collections.
inline MaskFilter MaskEquals(uint64_t mask) {
  return [mask](uint64_t m) { return m == mask; };
}

// Exact: only the query mask itself; otherwise every mask holding all its bits.
inline MaskFilter QueryMask(uint64_t query, bool exact) {
  if (exact) return MaskEquals(query);
  return [query](uint64_t m) { return (m & query) == query; };
}

inline MaskFilter IncludeExclude(uint64_t include, uint64_t exclude) {
  return [include, exclude](uint64_t m) { return (m & include) == include && (m & exclude) == 0; };
}

}  // namespace world
