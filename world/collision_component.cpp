/*
 * Stores a collision component field by field, with Read and Write in the same order.
 */
#include "world/collision_component.h"

#include "world/little_endian.h"

namespace world {

void Collision::Read(std::istream& in) {
  ReadLittleEndian(in, id);
  ReadLittleEndian(in, modelId);
  ReadLittleEndian(in, assetSource);
  // One byte at offset 12, so the factors start unaligned at 13; reading it also sets `enabled`,
  // which shares its storage.
  ReadLittleEndian(in, solid);
  ReadLittleEndian(in, firstFactor);
  ReadLittleEndian(in, secondFactor);
}

void Collision::Write(std::ostream& out) const {
  WriteLittleEndian(out, id);
  WriteLittleEndian(out, modelId);
  WriteLittleEndian(out, assetSource);
  WriteLittleEndian(out, solid);
  WriteLittleEndian(out, firstFactor);
  WriteLittleEndian(out, secondFactor);
}

}  // namespace world
