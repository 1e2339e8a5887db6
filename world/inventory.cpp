/*
 * Reads and writes an inventory in a fixed little-endian layout, takes single units out of it, and
 * exports part of it as JSON. Read and Write must list the same fields in the same order, since
 * nothing in the data marks where a field begins. A stream that runs short shows only in its
 * state, which the caller has to check after Read.
 */
#include "world/inventory.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "world/little_endian.h"

namespace world {

void InventoryItem::Read(std::istream& in) {
  ReadLittleEndian(in, TypeEntity);
  ReadLittleEndian(in, Type);
  ReadLittleEndian(in, Quantity);
}

void InventoryItem::Write(std::ostream& out) const {
  WriteLittleEndian(out, TypeEntity);
  WriteLittleEndian(out, Type);
  WriteLittleEndian(out, Quantity);
}

void Inventory::Read(std::istream& in) {
  ReadLittleEndian(in, id);
  int32_t count = 0;
  ReadLittleEndian(in, count);
  // Item by item, never reserving what the count promises: a damaged count
  // only reads until the data run out.
  for (int32_t i = 0; i < count && in; ++i) {
    InventoryItem item;
    item.Read(in);
    // An item cut off halfway is dropped. The reads after the loop then fail too and leave their
    // fields as they were.
    if (in) entries.push_back(item);
  }
  ReadLittleEndian(in, parameterA);
  ReadLittleEndian(in, parameterB);
  ReadLittleEndian(in, parameterC);
  ReadLittleEndian(in, flag);
  ReadLittleEndian(in, SelectedIndex);
}

void Inventory::Write(std::ostream& out) const {
  // The count is stored as a signed 32-bit number, so a larger list is refused before the first
  // byte goes out.
  if (entries.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw std::length_error("world::Inventory: too many entries for the stored form");
  WriteLittleEndian(out, id);
  WriteLittleEndian(out, static_cast<int32_t>(entries.size()));
  for (const InventoryItem& item : entries) item.Write(out);
  WriteLittleEndian(out, parameterA);
  WriteLittleEndian(out, parameterB);
  WriteLittleEndian(out, parameterC);
  WriteLittleEndian(out, flag);
  WriteLittleEndian(out, SelectedIndex);
}

void Inventory::RemoveOne(int index) {
  if (index < 0 || static_cast<size_t>(index) >= entries.size()) return;
  InventoryItem& entry = entries[static_cast<size_t>(index)];
  // An entry already at 0 units is erased rather than wrapped round to
  // four billion.
  if (entry.Quantity > 0) --entry.Quantity;
  if (entry.Quantity == 0) entries.erase(entries.begin() + index);
  // The size is made signed before 1 is subtracted, so an empty list gives -1. With three entries
  // and the last selected (2), erasing one gives min(2, 1) = 1.
  SelectedIndex = std::min(SelectedIndex, static_cast<int32_t>(entries.size()) - 1);
}

// Only the items and the selection are exported; the id, the parameters and the flag are left out.
JsonParser Inventory::Export() const {
  JsonParser items(JsonParser::kArray);
  for (const InventoryItem& item : entries) {
    JsonParser entry;
    entry.Set("Quantity", item.Quantity);
    entry.Set("Type", item.Type);
    entry.Set("TypeEntity", item.TypeEntity);
    items.Append(entry);
  }
  JsonParser json;
  json.Set("Items", items);
  json.Set("SelectedIndex", SelectedIndex);
  return json;
}

}  // namespace world
