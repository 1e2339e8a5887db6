#pragma once

#include "core/serialization.h"
#include "geometry/model_voxel.h"
#include "geometry/voxel_grid.h"
#include "world/world_component.h"

namespace world {

using ModelVoxel = ::ModelVoxel;
using ModelVoxelGrid = VoxelGrid<::ModelVoxel>;

// A model made of voxels. Its stored form is the grid's alone; the entity id
// is not stored.
class VoxelGridModel : public ISerialization, public WorldComponent {
 public:
  ModelVoxelGrid grid;

  void Read(std::istream& in) override { grid.Read(in); }
  void Write(std::ostream& out) const override { grid.Write(out); }
};

}  // namespace world
