// Voxel-model grids as stored in region and global stores: a short or
// damaged record fails the stream and leaves the grid empty; an accepted
// one is dense, every voxel knows its place, and it writes back stably.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/support/fuzz_input.h"
#include "geometry/model_voxel.h"
#include "geometry/voxel_grid.h"

namespace {

std::string Written(const VoxelGrid<ModelVoxel>& grid) {
  std::ostringstream out;
  grid.Write(out);
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  VoxelGrid<ModelVoxel> grid(1, 1, 1);
  grid.Read(in);
  if (in.fail()) {
    fuzz::Check(grid.voxels.empty() && grid.Count() == 0, "a refused grid kept voxels");
    return 0;
  }
  fuzz::Check(grid.voxels.size() == grid.sizeX, "the grid has the wrong number of planes");
  for (uint32_t x = 0; x < grid.voxels.size(); ++x) {
    fuzz::Check(grid.voxels[x].size() == grid.sizeY, "a plane has the wrong number of columns");
    for (uint32_t y = 0; y < grid.voxels[x].size(); ++y) {
      fuzz::Check(grid.voxels[x][y].size() == grid.sizeZ, "a column has the wrong number of voxels");
      for (uint32_t z = 0; z < grid.voxels[x][y].size(); ++z) {
        const ModelVoxel& voxel = grid.voxels[x][y][z];
        fuzz::Check(voxel.GetX() == x && voxel.GetY() == y && voxel.GetZ() == z, "a voxel lost its place");
      }
    }
  }

  const std::string bytes = Written(grid);
  std::istringstream again(bytes);
  VoxelGrid<ModelVoxel> back;
  back.Read(again);
  fuzz::Check(!again.fail(), "a written grid does not read back");
  fuzz::Check(Written(back) == bytes, "a grid does not write back as read");
  return 0;
}
