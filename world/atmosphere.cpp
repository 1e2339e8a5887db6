/*
 * Stores the air grid and its voxels as little-endian records. Each Read takes the fields in the
 * order its Write puts them, so the two must change together.
 */
#include "world/atmosphere.h"

#include "world/little_endian.h"

using world::ReadLittleEndian;
using world::WriteLittleEndian;

void AtmosphereVoxel::Read(std::istream& in) {
  ReadLittleEndian(in, pressure);
  ReadLittleEndian(in, pressureCopy);
  ReadLittleEndian(in, spare);
  ReadLittleEndian(in, meanPressure);
  // Four floats come before the faces, so these start at byte 16, the wind at 40 and the
  // temperature at 52.
  for (float& face : faces) ReadLittleEndian(in, face);
  ReadLittleEndian(in, wind.x);
  ReadLittleEndian(in, wind.y);
  ReadLittleEndian(in, wind.z);
  ReadLittleEndian(in, temperature);
}

void AtmosphereVoxel::Write(std::ostream& out) const {
  WriteLittleEndian(out, pressure);
  WriteLittleEndian(out, pressureCopy);
  WriteLittleEndian(out, spare);
  WriteLittleEndian(out, meanPressure);
  for (float face : faces) WriteLittleEndian(out, face);
  WriteLittleEndian(out, wind.x);
  WriteLittleEndian(out, wind.y);
  WriteLittleEndian(out, wind.z);
  WriteLittleEndian(out, temperature);
}

namespace world {

void Atmosphere::Read(std::istream& in) {
  // Emptied first, so that a failed read of the width leaves no old voxels behind.
  grid = AtmosphereGrid();
  ReadLittleEndian(in, voxelWidth);
  if (!in) return;
  grid.Read(in);
}

void Atmosphere::Write(std::ostream& out) const {
  WriteLittleEndian(out, voxelWidth);
  grid.Write(out);
}

}  // namespace world
