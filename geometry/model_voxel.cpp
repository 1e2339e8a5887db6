/*
 * Stores and restores the entry set of a voxel. The count goes first, so that reading can check it
 * against the bytes left before its loop starts.
 */
#include "geometry/model_voxel.h"

#include "geometry/binary_io.h"

using geometry::ReadCount;
using geometry::ReadI32;
using geometry::ReadU8;
using geometry::WriteI32;
using geometry::WriteU64;
using geometry::WriteU8;

namespace {
// Four bytes of key and one of value.
constexpr std::uint64_t kEntryBytes = 5;
}

void ModelVoxel::Read(std::istream& in) {
  const std::uint64_t count = ReadCount(in, kEntryBytes, "voxel entry count");
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::int32_t key = ReadI32(in, "voxel entry");
    const std::uint8_t value = ReadU8(in, "voxel entry");
    entries.emplace(key, value);
  }
}

void ModelVoxel::Write(std::ostream& out) const {
  WriteU64(out, entries.size());
  for (const auto& [key, value] : entries) {
    WriteI32(out, key);
    WriteU8(out, value);
  }
}
