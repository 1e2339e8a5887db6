// Reads arbitrary bytes as the off-load content of a patch (grid fields,
// then control points and layers): a malformed stream must end in a false
// answer, never in a crash or an allocation the bytes do not pay for. What
// was read writes, and reads back to the same bytes.
#include "fuzz/targets/geometry_content_round_trip.h"
#include "scene/geometry/zev_patch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return CheckGeometryContentRoundTrip<ZevPatch>(data, size, [](const ZevPatch& patch) {
    return patch.GetControlPointsCount() == patch.GetUCount() * patch.GetVCount();
  });
}
