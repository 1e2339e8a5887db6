#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <tuple>
#include <type_traits>

#include "tests/world/persistence_model.h"
#include "world/region.h"
#include "world/region_manager.h"

// The world's side of the persistence model: records that carry a model
// value, and what a region manager holds as a WorldState.
namespace persistence_model {

using namespace world;

template <class T>
constexpr bool kModelled =
    std::is_same_v<T, Position> || std::is_same_v<T, Movement> || std::is_same_v<T, VoxelGridModel> ||
    std::is_same_v<T, Collision> || std::is_same_v<T, Model> || std::is_same_v<T, Inventory>;

// Each modelled record keeps its value in one field; the rest stay default.
template <class T>
T RecordWith(uint32_t id, int32_t value) {
  T record;
  if constexpr (std::is_same_v<T, Position>) record.position.y = static_cast<float>(value);
  if constexpr (std::is_same_v<T, Movement>) record.velocity.x = static_cast<float>(value);
  if constexpr (std::is_same_v<T, VoxelGridModel>) {
    record.grid = ModelVoxelGrid(1, 1, 1);
    record.grid.At(0, 0, 0).entries.insert({value, 1});
  }
  if constexpr (std::is_same_v<T, Collision>) record.modelId = value;
  if constexpr (std::is_same_v<T, Model>) record.modelAssetId = value;
  if constexpr (std::is_same_v<T, Inventory>) record.parameterC = value;
  record.id = id;
  return record;
}

template <class T>
int32_t ValueOf(const T& record) {
  if constexpr (std::is_same_v<T, Position>) return static_cast<int32_t>(record.position.y);
  if constexpr (std::is_same_v<T, Movement>) return static_cast<int32_t>(record.velocity.x);
  if constexpr (std::is_same_v<T, VoxelGridModel>) {
    const auto& grid = record.grid;
    if (grid.sizeX != 1 || grid.sizeY != 1 || grid.sizeZ != 1 || grid.At(0, 0, 0).entries.size() != 1) return -1;
    return grid.At(0, 0, 0).entries.begin()->first;
  }
  if constexpr (std::is_same_v<T, Collision>) return record.modelId;
  if constexpr (std::is_same_v<T, Model>) return record.modelAssetId;
  if constexpr (std::is_same_v<T, Inventory>) return record.parameterC;
  return -1;
}

template <class T>
void SetValue(T& record, int32_t value) {
  const uint32_t id = record.id;
  record = RecordWith<T>(id, value);
}

// Calls f.template operator()<T>(bit) for each modelled type in bit order.
template <class F>
void ForModelledTypes(const ComponentTypeTable& types, F&& f) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          using T = std::tuple_element_t<I, RegionComponentTypes>;
          if constexpr (kModelled<T>) f.template operator()<T>(types.Bit<T>());
        }(),
        ...);
  }
  (std::make_index_sequence<kRegionComponentTypeCount>());
}

// Creates an entity of kCreated[kind] whose records carry value + bit.
inline uint32_t CreateOfKind(RegionManager& manager, uint32_t kind, uint32_t cell, int32_t value) {
  Position at = RecordWith<Position>(0, value + 1);
  at.position.x = static_cast<float>(CellI(cell) * kRegionWidth + kRegionWidth / 2);
  at.position.z = static_cast<float>(CellJ(cell) * kRegionWidth + kRegionWidth / 2);
  Movement movement = RecordWith<Movement>(0, value + 2);
  VoxelGridModel voxels = RecordWith<VoxelGridModel>(0, value + 16);
  Collision collision = RecordWith<Collision>(0, value + 32);
  Model model = RecordWith<Model>(0, value + 64);
  Inventory inventory = RecordWith<Inventory>(0, value + 256);
  switch (kind) {
    case 0:
      return manager.CreateEntity(at, model);
    case 1:
      return manager.CreateEntity(at, movement, collision, model);
    case 2:
      return manager.CreateEntity(at, voxels);
    case 3:
      return manager.CreateEntity(at, model, inventory);
    case 4:
      return manager.CreateEntity(at);
    case 5:
      return manager.CreateEntity(at, voxels, collision, model);
  }
  return 0;
}

// As the game's callers do: the mask changes, then the records of the newly
// set bits are added, carrying value + bit.
inline bool ChangeMask(RegionManager& manager, uint32_t id, uint64_t mask, int32_t value) {
  EntityIdTableEntry* entry = nullptr;
  if (!manager.entityIds.Find(id, entry)) return false;
  const uint64_t added = mask & ~entry->mask;
  if (!manager.SetComponentMask(id, mask)) return false;
  if (mask == 0 || !manager.entityIds.Find(id, entry)) return true;
  Region& region = *manager.grid[entry->regionX][entry->regionZ];
  std::lock_guard lock(manager.mutex);
  ForModelledTypes(manager.typeTable, [&]<class T>(uint64_t bit) {
    if (added & bit) region.AddComponent(RecordWith<T>(id, value + static_cast<int32_t>(bit)), mask);
  });
  return true;
}

// Sets the value of the entity's record of the type bit; false without one.
inline bool ChangeValue(RegionManager& manager, uint32_t id, uint64_t bit, int32_t value) {
  bool changed = false;
  ForModelledTypes(manager.typeTable, [&]<class T>(uint64_t typeBit) {
    if (typeBit != bit) return;
    if (const auto proxy = manager.GetProxy<T>(id)) {
      SetValue(proxy->template Get<T>(), value);
      changed = true;
    }
  });
  return changed;
}

// Every entity the regions hold, every stored mask loaded. What breaks the
// archetype order (a mask's types out of step), an entity held twice and
// records of types the model does not make are said in `problems`.
inline WorldState ReadHeld(RegionManager& manager, std::string& problems) {
  WorldState held;
  for (const auto& row : manager.grid) {
    for (const auto& region : row) {
      AllRegionCaches all;
      region->CollectAllCaches(all, [](uint64_t) { return true; });
      const std::string where = " in region " + std::to_string(region->i) + "," + std::to_string(region->j);
      for (const auto& [mask, caches] : all.Entries()) {
        // The ids from the first type that has records, then every type in step.
        std::vector<uint32_t> ids;
        std::apply(
            [&](const auto&... cache) {
              ((ids.empty() && cache && !cache->records.empty()
                    ? [&] {
                        for (const auto& record : cache->records) ids.push_back(record.id);
                      }()
                    : void()),
               ...);
            },
            caches);
        if (ids.empty()) continue;
        std::vector<EntityState> states(ids.size(), EntityState{mask, region->i, region->j, {}});
        std::apply(
            [&](const auto&... cache) {
              (
                  [&] {
                    using T = typename std::remove_cvref_t<decltype(cache->records)>::value_type;
                    const uint64_t bit = manager.typeTable.Bit<T>();
                    const size_t count = cache ? cache->records.size() : 0;
                    if ((mask & bit) == 0) {
                      if (count != 0)
                        problems +=
                            "\n  mask " + std::to_string(mask) + where + " has records of bit " + std::to_string(bit);
                      return;
                    }
                    if (!kModelled<T> || count != ids.size()) {
                      problems += "\n  mask " + std::to_string(mask) + where + ": " + std::to_string(count) +
                                  " records of bit " + std::to_string(bit) + " for " + std::to_string(ids.size()) +
                                  " entities";
                      return;
                    }
                    for (size_t k = 0; k < ids.size(); ++k) {
                      const T& record = cache->records[k];
                      if (record.id != ids[k])
                        problems += "\n  mask " + std::to_string(mask) + where + ": record " + std::to_string(k) +
                                    " of bit " + std::to_string(bit) + " is entity " + std::to_string(record.id) +
                                    "'s, not " + std::to_string(ids[k]) + "'s";
                      states[k].values[bit] = ValueOf(record);
                    }
                  }(),
                  ...);
            },
            caches);
        for (size_t k = 0; k < ids.size(); ++k) {
          if (!held.emplace(ids[k], states[k]).second)
            problems +=
                "\n  entity " + std::to_string(ids[k]) + " held twice (mask " + std::to_string(mask) + where + ")";
        }
      }
    }
  }
  return held;
}

// Whether the entity table agrees with what the regions hold: it places
// each held entity where it is held, with its mask, and no other.
inline std::string TableDisagreements(RegionManager& manager, const WorldState& held) {
  std::string problems;
  for (const auto& [id, entity] : held) {
    EntityIdTableEntry* entry = nullptr;
    if (!manager.entityIds.Find(id, entry)) {
      problems += "\n  the table does not know entity " + std::to_string(id);
    } else if (entry->mask != entity.mask || entry->regionX != entity.i || entry->regionZ != entity.j) {
      problems += "\n  the table places entity " + std::to_string(id) + " in " + std::to_string(entry->regionX) + "," +
                  std::to_string(entry->regionZ) + " with mask " + std::to_string(entry->mask) + ", held " +
                  Describe(entity);
    }
  }
  const uint32_t count = manager.entityIds.Count();
  for (uint32_t id = 1; id <= count; ++id) {
    EntityIdTableEntry* entry = nullptr;
    if (manager.entityIds.Find(id, entry) && !held.contains(id))
      problems += "\n  the table places entity " + std::to_string(id) + " (mask " + std::to_string(entry->mask) +
                  ") where no store holds it";
  }
  return problems;
}

}  // namespace persistence_model
