#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <set>
#include <utility>

#include "geometry/voxel.h"

// One voxel of a voxel model: an ordered set of (i32, byte) entries and
// run-time data that is never stored. Record: u64 count, then each entry in
// set order as i32 and one byte.
class ModelVoxel : public Voxel {
 public:
  static constexpr std::uint64_t kMinRecordBytes = 8;

  ModelVoxel() = default;

  // Adds to the entries (a repeated entry is kept once). Throws
  // geometry::FormatError for a short record.
  void Read(std::istream& in) override;
  void Write(std::ostream& out) const override;

  std::set<std::pair<std::int32_t, std::uint8_t>> entries;
  std::shared_ptr<void> runtimeData;
};
