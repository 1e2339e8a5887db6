#pragma once

#include <cstdint>
#include <vector>

#include "world/inventory.h"

namespace inventory_test {

// An inventory entry as a comparable value: TypeEntity, Type, Quantity.
struct Entry {
  uint32_t typeEntity;
  int32_t type;
  uint32_t quantity;
  bool operator==(const Entry&) const = default;
};

inline std::vector<Entry> Entries(const world::Inventory& inventory) {
  std::vector<Entry> out;
  for (const world::InventoryItem& item : inventory.entries) out.push_back({item.TypeEntity, item.Type, item.Quantity});
  return out;
}

}  // namespace inventory_test
