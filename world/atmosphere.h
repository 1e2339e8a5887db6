#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>

#include "core/serialization.h"
#include "geometry/voxel.h"
#include "geometry/voxel_grid.h"
#include "platform/math/vector.h"
#include "world/world_component.h"

// One cell of the air grid. Record (56 bytes, little-endian): pressure,
// pressureCopy, spare, meanPressure, the six faces (-x, +x, -y, +y, -z, +z),
// wind x y z, temperature. The indices are not stored.
class AtmosphereVoxel : public Voxel {
 public:
  static constexpr std::uint64_t kMinRecordBytes = 56;

  float pressure = 1.0f;
  float meanPressure = 0;
  float pressureCopy = 0;
  float spare = 0;
  // Exchange values of the faces; read by the pressure exchange, set by
  // nothing but a stored record.
  std::array<float, 6> faces{};
  platform::math::float3 wind{0, 0, 0};
  float temperature = 0;

  // A short record leaves the stream failed.
  void Read(std::istream& in) override;
  void Write(std::ostream& out) const override;
};

namespace world {

using AtmosphereGrid = VoxelGrid<AtmosphereVoxel>;

// The world's air, kept once per world under global key 2. Stored form:
// voxelWidth (u16), then the grid's record; the entity id is not stored.
class Atmosphere : public ISerialization, public WorldComponent {
 public:
  AtmosphereGrid grid;
  std::uint16_t voxelWidth = 0;  // world samples per voxel edge

  // Replaces the grid; a damaged record leaves it empty and the stream
  // failed.
  void Read(std::istream& in) override;
  void Write(std::ostream& out) const override;
};

}  // namespace world
