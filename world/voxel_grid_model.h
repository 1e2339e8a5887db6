#pragma once

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "core/serialization.h"
#include "world/world_component.h"

namespace world {

// One voxel of a model grid: an ordered set of (i32, byte) entries.
// Stored form: u64 count, then each entry as i32 and one byte.
struct ModelVoxel {
  std::set<std::pair<int32_t, uint8_t>> entries;

  void Read(std::istream& in);
  void Write(std::ostream& out) const;
};

// A dense grid of model voxels, x outermost and z innermost. Stored form:
// size x, y, z (u32 each), then every voxel in that order.
struct ModelVoxelGrid {
  uint32_t sizeX = 0, sizeY = 0, sizeZ = 0;
  std::vector<ModelVoxel> voxels;  // index (x * sizeY + y) * sizeZ + z

  ModelVoxelGrid() = default;
  ModelVoxelGrid(uint32_t x, uint32_t y, uint32_t z);

  ModelVoxel& At(uint32_t x, uint32_t y, uint32_t z) { return voxels[(size_t(x) * sizeY + y) * sizeZ + z]; }
  const ModelVoxel& At(uint32_t x, uint32_t y, uint32_t z) const {
    return voxels[(size_t(x) * sizeY + y) * sizeZ + z];
  }

  // Replaces the grid. Voxels are read one by one, so sizes that the data
  // cannot back fail the stream instead of allocating.
  void Read(std::istream& in);
  void Write(std::ostream& out) const;
};

// A model made of voxels. Its stored form is the grid's alone; the entity id
// is not stored.
class VoxelGridModel : public ISerialization, public WorldComponent {
 public:
  ModelVoxelGrid grid;

  void Read(std::istream& in) override { grid.Read(in); }
  void Write(std::ostream& out) const override { grid.Write(out); }
};

}  // namespace world
