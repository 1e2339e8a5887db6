// Reads arbitrary bytes as a ".mat" material: a malformed file must end in
// geometry::FormatError, never in a crash or an unchecked allocation.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "geometry/binary_io.h"
#include "geometry/material.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::in | std::ios::binary);
  geometry::Material material("material");
  try {
    material.Read(in);
  } catch (const geometry::FormatError&) {
    return 0;
  }
  // What was read writes, and reads back to the same bytes.
  std::ostringstream out(std::ios::out | std::ios::binary);
  material.Write(out);
  std::istringstream again(out.str(), std::ios::in | std::ios::binary);
  geometry::Material reread("material");
  reread.Read(again);
  std::ostringstream rewritten(std::ios::out | std::ios::binary);
  reread.Write(rewritten);
  if (rewritten.str() != out.str()) __builtin_trap();
  return 0;
}
