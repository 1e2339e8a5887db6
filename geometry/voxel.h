#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

#include "core/serialization.h"
#include "platform/math/vector.h"

// Base of every voxel type: the voxel's indices in its grid, which the grid
// sets whenever it builds, resizes or reads itself. The indices are never
// stored; a voxel type with data overrides Read and Write.
class Voxel : public ISerialization {
 public:
  // The fewest bytes one voxel's record takes; grid readers check sizes
  // against it before allocating. A type with a record redeclares it.
  static constexpr std::uint64_t kMinRecordBytes = 0;

  Voxel() = default;
  ~Voxel() override = default;
  Voxel(const Voxel&) = default;
  Voxel& operator=(const Voxel&) = default;

  void Read(std::istream&) override {}
  void Write(std::ostream&) const override {}

  void SetIndex(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    this->x = x;
    this->y = y;
    this->z = z;
  }
  std::uint32_t GetX() const { return x; }
  std::uint32_t GetY() const { return y; }
  std::uint32_t GetZ() const { return z; }
  platform::math::float3 GetIndex() const {
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  }

 private:
  std::uint32_t x = 0, y = 0, z = 0;
};
