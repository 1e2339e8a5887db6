#pragma once

#include <cstdint>
#include <vector>

#include "core/serialization.h"
#include "world/world_component.h"

namespace world {

// One counted item kind of an inventory; stored as three 4-byte fields.
class InventoryItem : public ISerialization {
 public:
  uint32_t TypeEntity = 0;
  int32_t Type = 0;
  uint32_t Quantity = 0;

  InventoryItem() = default;
  InventoryItem(uint32_t typeEntity, int32_t type, uint32_t quantity)
      : TypeEntity(typeEntity), Type(type), Quantity(quantity) {}

  void Read(std::istream& in) override;
  void Write(std::ostream& out) const override;
};

// What an entity owns. Stored form (25 + 12 N bytes): id u32, N i32, the N
// items, parameterA f32, parameterB f32, parameterC i32, flag u8,
// SelectedIndex i32.
class Inventory : public ISerialization, public JSON, public WorldComponent {
 public:
  std::vector<InventoryItem> entries;
  float parameterA = 0;
  float parameterB = 0;
  int32_t parameterC = 0;
  uint8_t flag = 0;
  int32_t SelectedIndex = 0;

  Inventory() = default;
  Inventory(float a, float b, int32_t c) : parameterA(a), parameterB(b), parameterC(c) {}

  // Takes one unit from the entry at `index` (out of range: nothing); an
  // entry left with none is erased, and the selection is kept within the
  // entries (-1 when none are left).
  void RemoveOne(int index);

  // Appends the stored items to those already present.
  void Read(std::istream& in) override;
  void Write(std::ostream& out) const override;
  // Inventories are never imported from JSON.
  void Import(const JsonParser&) override {}
  // {"Items":[{"Quantity":..,"Type":..,"TypeEntity":..}, ...],"SelectedIndex":..}
  JsonParser Export() const override;
};

}  // namespace world
