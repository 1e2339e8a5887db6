#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "world/region.h"
#include "world/region_caches.h"
#include "world/region_order.h"

// Every entity with a given set of component types in a given set of
// regions. Filled under the region manager's lock by
// RegionManager::CollectView, then walked without a lock by the task that
// holds the locks on the types and regions. During a walk records may
// change but no entity may be added or removed.
template <typename... Ts>
class ComponentView {
 public:
  using Caches = RegionCaches<Ts...>;
  using Cursor = CacheCursor<Ts...>;
  // Walked in grid order, like every region set.
  using RegionMap = std::map<std::shared_ptr<world::Region>, Caches, world::RegionOrder>;

  class Iterator {
   public:
    bool operator==(const Iterator& other) const { return view == other.view && counter == other.counter; }

    Iterator& operator++() {
      ++counter;
      // Most steps stay within one mask's records and need no skipping.
      if (cursor->StepWithinEntry()) return *this;
      cursor->SkipExhausted();
      SkipEmptyRegions();
      return *this;
    }

    // The iterator itself stands for the current entity.
    const Iterator& operator*() const { return *this; }

    template <typename T>
    T& Get() const {
      return cursor->template Get<T>();
    }
    uint64_t Mask() const { return cursor->Mask(); }
    int32_t Index() const { return cursor->Index(); }
    const typename Caches::Tuple& Tuple() const { return cursor->Tuple(); }
    const std::shared_ptr<world::Region>& Region() const { return region->first; }

   private:
    friend class ComponentView;

    Iterator(ComponentView* walked, int32_t start) : view(walked), counter(start), region(walked->regions.begin()) {}

    void Start() {
      if (region == view->regions.end()) return;
      cursor.emplace(Cursor::Begin(region->second));
      SkipEmptyRegions();
    }

    void SkipEmptyRegions() {
      if (!cursor || !cursor->AtEnd()) return;
      for (auto next = std::next(region); next != view->regions.end(); ++next) {
        if (next->second.Count() == 0) continue;
        region = next;
        cursor.emplace(Cursor::Begin(next->second));
        return;
      }
    }

    ComponentView* view;
    int32_t counter;
    typename RegionMap::iterator region;
    std::optional<Cursor> cursor;
  };

  // The view's regions, once each, with nothing collected yet.
  ComponentView(uint64_t viewMask, const world::RegionSet& regionSet)
      : mask(viewMask) {
    for (const auto& region : regionSet) regions.try_emplace(region);
  }

  // Entities of the view: the primary records over all regions, now.
  uint64_t Count() const {
    uint64_t count = 0;
    for (const auto& entry : regions) count += entry.second.Count();
    return count;
  }

  Iterator begin() {
    Iterator first(this, 0);
    if (Count() != 0) first.Start();
    return first;
  }
  Iterator end() { return Iterator(this, static_cast<int32_t>(Count())); }

  uint64_t mask;
  RegionMap regions;
};

namespace world {

template <typename... Ts>
using EntityQuery = ComponentView<Ts...>;

}  // namespace world
