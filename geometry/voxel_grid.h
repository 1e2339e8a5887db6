#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <type_traits>
#include <vector>

#include "core/serialization.h"
#include "geometry/binary_io.h"
#include "geometry/voxel.h"

// A dense grid of voxels, voxel [x][y][z]; every voxel knows its indices.
// Record: size x, y, z (u32 each), then every voxel's record with x
// outermost and z innermost.
template <class T>
class VoxelGrid : public ISerialization {
  static_assert(std::is_base_of_v<Voxel, T>, "grid elements are voxels");

 public:
  // Reading refuses grids beyond these, whatever the bytes left: planes
  // and columns take memory even when they hold no voxel, and a voxel type
  // whose record is empty would otherwise let twelve bytes ask for
  // billions of voxels.
  static constexpr std::uint64_t kMaxReadVoxels = std::uint64_t{1} << 22;
  static constexpr std::uint64_t kMaxReadColumns = std::uint64_t{1} << 20;  // planes too

  VoxelGrid() = default;
  VoxelGrid(std::uint32_t x, std::uint32_t y, std::uint32_t z) { Resize(x, y, z); }

  // Grows the grid when x exceeds the current size x, otherwise changes
  // nothing. Growing keeps the grid dense: existing planes and columns are
  // brought to the new y and z as well.
  void Resize(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    if (x <= sizeX) return;
    voxels.resize(x);
    for (auto& plane : voxels) {
      plane.resize(y);
      for (auto& column : plane) column.resize(z);
    }
    sizeX = x;
    sizeY = y;
    sizeZ = z;
    SetIndices();
  }

  T& At(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return voxels[x][y][z]; }
  const T& At(std::uint32_t x, std::uint32_t y, std::uint32_t z) const { return voxels[x][y][z]; }
  std::uint64_t Count() const { return std::uint64_t{sizeX} * sizeY * sizeZ; }

  // Replaces the grid. A record that is short or asks for more voxels than
  // its bytes can hold leaves the grid empty and the stream failed.
  void Read(std::istream& in) override {
    *this = VoxelGrid();
    try {
      ReadVoxels(in);
    } catch (const geometry::FormatError&) {
      in.setstate(std::ios::failbit);
    }
    if (in.fail()) *this = VoxelGrid();
  }

  void Write(std::ostream& out) const override {
    geometry::WriteU32(out, sizeX);
    geometry::WriteU32(out, sizeY);
    geometry::WriteU32(out, sizeZ);
    for (const auto& plane : voxels)
      for (const auto& column : plane)
        for (const T& voxel : column) voxel.Write(out);
  }

  std::vector<std::vector<std::vector<T>>> voxels;
  std::uint32_t sizeX = 0, sizeY = 0, sizeZ = 0;

 private:
  void SetIndices() {
    for (std::uint32_t x = 0; x < voxels.size(); ++x)
      for (std::uint32_t y = 0; y < voxels[x].size(); ++y)
        for (std::uint32_t z = 0; z < voxels[x][y].size(); ++z) voxels[x][y][z].SetIndex(x, y, z);
  }

  void ReadVoxels(std::istream& in) {
    using geometry::FormatError;
    using geometry::ReadU32;
    const std::uint32_t x = ReadU32(in, "grid size x");
    const std::uint32_t y = ReadU32(in, "grid size y");
    const std::uint32_t z = ReadU32(in, "grid size z");
    const std::uint64_t columns = std::uint64_t{x} * y;  // cannot overflow: both below 2^32
    if (x > kMaxReadColumns || columns > kMaxReadColumns || (z != 0 && columns > kMaxReadVoxels / z))
      throw FormatError("grid size too large");
    const std::uint64_t count = columns * z;
    if (T::kMinRecordBytes != 0 && count > geometry::RemainingBytes(in) / T::kMinRecordBytes)
      throw FormatError("grid size exceeds the bytes left");
    Resize(x, y, z);
    for (std::uint32_t i = 0; i < sizeX; ++i)
      for (std::uint32_t j = 0; j < sizeY; ++j)
        for (std::uint32_t k = 0; k < sizeZ; ++k) {
          T fresh;
          fresh.Read(in);
          if (in.fail()) return;
          fresh.SetIndex(i, j, k);
          voxels[i][j][k] = std::move(fresh);
        }
  }
};
