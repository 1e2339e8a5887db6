// Reads arbitrary bytes as a ".cmf" model: a malformed file must end in
// geometry::FormatError, never in a crash or an allocation it did not check.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "geometry/binary_io.h"
#include "geometry/cmf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::in | std::ios::binary);
  geometry::CMF model("");
  try {
    model.Read(in);
  } catch (const geometry::FormatError&) {
    return 0;
  }
  // What was read writes, and reads back to the same bytes.
  std::ostringstream out(std::ios::out | std::ios::binary);
  model.Write(out);
  std::istringstream again(out.str(), std::ios::in | std::ios::binary);
  geometry::CMF reread("");
  reread.Read(again);
  std::ostringstream rewritten(std::ios::out | std::ios::binary);
  reread.Write(rewritten);
  if (rewritten.str() != out.str()) __builtin_trap();
  return 0;
}
