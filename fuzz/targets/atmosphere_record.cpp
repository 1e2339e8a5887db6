// The world's atmosphere as stored in the global store: a short or damaged
// record fails the stream and leaves the grid empty; an accepted one is
// dense, every voxel knows its place, and it writes back stably.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/support/fuzz_input.h"
#include "world/atmosphere.h"

namespace {

std::string Written(const world::Atmosphere& air) {
  std::ostringstream out;
  air.Write(out);
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  world::Atmosphere air;
  air.grid.Resize(1, 1, 1);
  air.Read(in);
  if (in.fail()) {
    fuzz::Check(air.grid.voxels.empty() && air.grid.Count() == 0, "a refused atmosphere kept voxels");
    return 0;
  }
  fuzz::Check(air.grid.Count() * 56 + 14 <= size, "the grid holds more voxels than the bytes gave");
  for (uint32_t x = 0; x < air.grid.sizeX; ++x)
    for (uint32_t y = 0; y < air.grid.sizeY; ++y)
      for (uint32_t z = 0; z < air.grid.sizeZ; ++z) {
        const AtmosphereVoxel& voxel = air.grid.At(x, y, z);
        fuzz::Check(voxel.GetX() == x && voxel.GetY() == y && voxel.GetZ() == z, "a voxel lost its place");
      }

  const std::string bytes = Written(air);
  std::istringstream again(bytes);
  world::Atmosphere back;
  back.Read(again);
  fuzz::Check(!again.fail(), "a written atmosphere does not read back");
  fuzz::Check(Written(back) == bytes, "an atmosphere does not write back as read");
  return 0;
}
