// Collision volumes as stored in model files: a short or damaged record
// (unknown tag, counts beyond the bytes, a hull without points) is refused
// with FormatError and adds nothing; accepted volumes answer every query
// and write back stably.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/support/fuzz_input.h"
#include "geometry/binary_io.h"
#include "geometry/volume_list_record.h"

namespace {

std::string Written(const geometry::VolumeList& volumes) {
  std::ostringstream out;
  geometry::WriteVolumeList(out, volumes);
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  geometry::VolumeList volumes;
  try {
    geometry::ReadVolumeList(in, volumes);
  } catch (const geometry::FormatError&) {
    fuzz::Check(volumes.empty(), "a refused record added volumes");
    return 0;
  }
  for (const auto& volume : volumes) {
    (void)volume->GetBounds();
    (void)volume->GetVolume();
    (void)volume->Project({0.6f, 0.0f, 0.8f});
  }

  const std::string bytes = Written(volumes);
  std::istringstream again(bytes);
  geometry::VolumeList back;
  geometry::ReadVolumeList(again, back);
  fuzz::Check(back.size() == volumes.size(), "written volumes do not all read back");
  fuzz::Check(Written(back) == bytes, "volumes do not write back as read");
  return 0;
}
