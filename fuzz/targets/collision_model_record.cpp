// Collision models as stored in model files: a short or damaged record
// (unknown class tag, counts beyond the bytes, a hull without points) is
// refused with FormatError and adds nothing; accepted volumes answer every
// query and write back stably.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/support/fuzz_input.h"
#include "geometry/binary_io.h"
#include "geometry/collision_model.h"

namespace {

std::string Written(const geometry::CollisionModel& model) {
  std::ostringstream out;
  model.Write(out);
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  geometry::CollisionModel model;
  try {
    model.Read(in);
  } catch (const geometry::FormatError&) {
    fuzz::Check(model.volumes.empty(), "a refused record added volumes");
    return 0;
  }
  if (!model.volumes.empty()) (void)model.GetBounds();
  (void)model.GetMass();
  for (const auto& volume : model.volumes) (void)volume->Project({0.6f, 0.0f, 0.8f});

  const std::string bytes = Written(model);
  std::istringstream again(bytes);
  geometry::CollisionModel back;
  back.Read(again);
  fuzz::Check(back.volumes.size() == model.volumes.size(), "written volumes do not all read back");
  fuzz::Check(Written(back) == bytes, "volumes do not write back as read");
  return 0;
}
