#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "world/entity_id_table.h"

namespace world {

// What "entity.index" says: how many ids were handed out, and the entries
// of the ids it names, in id order. An id handed out and not named is gone.
struct EntityTableContent {
  uint32_t count = 0;
  std::vector<std::pair<uint32_t, EntityIdTableEntry>> named;
  // Read from the earlier form, which names every id, removed ones too.
  bool earlierForm = false;
};

// The file's form: "EIDX", u32 version 2, u32 count, u32 number of named
// ids, per named id 16 bytes (u32 id, u8 regionX, u8 regionZ, two zero
// bytes, u64 mask), then the u64 checksum of all that (world/checksum.h);
// little-endian. Read as the older form the first four bytes would promise
// some 1.5 billion entries, so an older build refuses it as damaged.
std::string EncodeEntityTable(const EntityTableContent& content);

// Reads the form above or the older one (u32 count, then 16 bytes per id
// from 1 to count: u64 mask, u8 regionX, u8 regionZ, six bytes ignored),
// whose ids of mask 0 are named with their cell. Throws std::runtime_error
// naming `path` when the bytes are damaged or of a newer version.
EntityTableContent DecodeEntityTable(std::string_view bytes, const std::filesystem::path& path);

}  // namespace world
