/*
 * Reads and writes voxel grids in little-endian form: three sizes, then the voxels one after
 * another, each as a count and its key and value pairs. The number of voxels is not stored; Read
 * derives it from the sizes, so Write relies on the voxel list matching them.
 */
#include "world/voxel_grid_model.h"

#include <limits>

#include "world/little_endian.h"

namespace world {

void ModelVoxel::Read(std::istream& in) {
  uint64_t count = 0;
  ReadLittleEndian(in, count);
  // Testing the stream ends the loop at the first failed read, however large the stored count is.
  for (uint64_t i = 0; i < count && in; ++i) {
    int32_t key = 0;
    uint8_t value = 0;
    ReadLittleEndian(in, key);
    ReadLittleEndian(in, value);
    if (in) entries.emplace(key, value);
  }
}

void ModelVoxel::Write(std::ostream& out) const {
  WriteLittleEndian(out, static_cast<uint64_t>(entries.size()));
  for (const auto& [key, value] : entries) {
    WriteLittleEndian(out, key);
    WriteLittleEndian(out, value);
  }
}

// Widening x first makes the whole product size_t; 2000 * 2000 * 2000 would not fit in 32 bits.
ModelVoxelGrid::ModelVoxelGrid(uint32_t x, uint32_t y, uint32_t z)
    : sizeX(x), sizeY(y), sizeZ(z), voxels(size_t(x) * y * z) {}

void ModelVoxelGrid::Read(std::istream& in) {
  *this = ModelVoxelGrid();
  uint32_t x = 0, y = 0, z = 0;
  if (!ReadLittleEndian(in, x) || !ReadLittleEndian(in, y) || !ReadLittleEndian(in, z)) return;
  uint64_t total = uint64_t(x) * y;
  // x * y always fits in 64 bits, but the product with z may not, so it is tested by division,
  // with z = 0 kept out.
  if (z != 0 && total > std::numeric_limits<uint64_t>::max() / z) {
    in.setstate(std::ios::failbit);  // no stream holds that many voxels
    return;
  }
  total *= z;
  // Grows with the data read instead of reserving the total, which the stream may claim without
  // holding it.
  std::vector<ModelVoxel> read;
  for (uint64_t i = 0; i < total; ++i) {
    ModelVoxel voxel;
    voxel.Read(in);
    if (!in) return;  // the grid stays empty: a cut-short grid is no grid
    read.push_back(std::move(voxel));
  }
  sizeX = x;
  sizeY = y;
  sizeZ = z;
  voxels = std::move(read);
}

void ModelVoxelGrid::Write(std::ostream& out) const {
  WriteLittleEndian(out, sizeX);
  WriteLittleEndian(out, sizeY);
  WriteLittleEndian(out, sizeZ);
  for (const ModelVoxel& voxel : voxels) voxel.Write(out);
}

}  // namespace world
