#pragma once

#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "world/component_types.h"

// Per region component type, in type order, its bit and a default instance.
// Built with all bits 0; the owner sets them before any region uses them.
class ComponentTypeTable {
 public:
  ComponentTypeTable() = default;

  template <class T>
  uint64_t Bit() const {
    return std::get<Entry<T>>(entries).first;
  }

  template <class T>
  void SetBit(uint64_t bit) {
    std::get<Entry<T>>(entries).first = bit;
  }

  template <class T>
  const T& Default() const {
    return std::get<Entry<T>>(entries).second;
  }

  // Position 1, Movement 2, Player 4 ... AI 2048.
  void SetStandardBits() {
    SetStandardBits(std::make_index_sequence<world::kRegionComponentTypeCount>());
  }

  // The OR of the twelve bits (4095 with the standard bits).
  uint64_t AllBits() const {
    return std::apply([](const auto&... entry) { return (entry.first | ...); }, entries);
  }

  // Whether the entities of a non-zero mask can be saved and told apart
  // when loaded: each of its bits is a type's, and at least one of its
  // types keeps the entity id in its stored form.
  bool CanStore(uint64_t mask) const {
    const uint64_t naming = std::apply(
        [](const auto&... entry) {
          return ((world::kStoredFormHasId<typename std::remove_cvref_t<decltype(entry)>::second_type>
                       ? entry.first
                       : uint64_t{0}) |
                  ...);
        },
        entries);
    return (mask & ~AllBits()) == 0 && (mask & naming) != 0;
  }

 private:
  template <class T>
  using Entry = std::pair<uint64_t, T>;

  template <std::size_t... I>
  void SetStandardBits(std::index_sequence<I...>) {
    ((std::get<I>(entries).first = uint64_t{1} << I), ...);
  }

  // Same order as world::RegionComponentTypes.
  std::tuple<Entry<world::Position>, Entry<world::Movement>, Entry<world::Player>, Entry<world::Interaction>,
             Entry<world::VoxelGridModel>, Entry<world::Collision>, Entry<world::Model>, Entry<world::Plant>,
             Entry<world::Inventory>, Entry<world::Agent>, Entry<world::Terrain>, Entry<world::AI>>
      entries;
};
