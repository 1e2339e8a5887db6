#pragma once

#include <cstdint>
#include <istream>
#include <limits>

#include "world/little_endian.h"

namespace world {

// Bytes between the read position and the end of a seekable stream; the
// largest u64 for a stream that cannot tell, so that only the caller's own
// cap applies there.
inline uint64_t BytesLeft(std::istream& in) {
  if (!in) return 0;
  const std::istream::pos_type here = in.tellg();
  if (here == std::istream::pos_type(-1)) {
    in.clear(in.rdstate() & ~std::ios::failbit);
    return std::numeric_limits<uint64_t>::max();
  }
  in.seekg(0, std::ios::end);
  const std::istream::pos_type end = in.tellg();
  in.seekg(here);
  if (end == std::istream::pos_type(-1) || end < here) return 0;
  return static_cast<uint64_t>(end - here);
}

// Reads a u64 count of items of at least `itemBytes` bytes each. Fails the
// stream when the count promises more than the stream holds or than `cap`:
// a damaged count must never size an allocation or a loop.
inline bool ReadCount(std::istream& in, uint64_t& count, uint64_t itemBytes, uint64_t cap) {
  count = 0;
  if (!ReadLittleEndian(in, count)) return false;
  const uint64_t left = BytesLeft(in);
  if (count > cap || (itemBytes != 0 && count > left / itemBytes)) {
    in.setstate(std::ios::failbit);
    count = 0;
    return false;
  }
  return true;
}

}  // namespace world
