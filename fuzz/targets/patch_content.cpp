// Reads arbitrary bytes as the off-load content of a patch (grid fields,
// then control points and layers): a malformed stream must end in a false
// answer, never in a crash or an allocation the bytes do not pay for. What
// was read writes, and reads back to the same bytes.
#include <cstddef>
#include <cstdint>

#include "scene/core/zev_manager.h"
#include "scene/geometry/zev_patch.h"
#include "tests/scene/geometry/memory_stream.h"

namespace {

ZevManager* Manager()
{
    static ZevManager* manager = ZevManager::Create();
    return manager;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZevPatch* patch = ZevPatch::Create(Manager(), "fuzzed");
  GeometryMemoryStream in(data, size);
  if (patch->ReadContent(&in)) {
    if (patch->GetControlPointsCount() != patch->GetUCount() * patch->GetVCount()) __builtin_trap();
    GeometryMemoryStream out;
    if (!patch->WriteContent(&out)) __builtin_trap();
    ZevPatch* again = ZevPatch::Create(Manager(), "again");
    GeometryMemoryStream reread(out.Bytes().data(), out.Bytes().size());
    if (!again->ReadContent(&reread)) __builtin_trap();
    GeometryMemoryStream rewritten;
    if (!again->WriteContent(&rewritten) || rewritten.Bytes() != out.Bytes()) __builtin_trap();
    again->Destroy();
  }
  patch->Destroy();
  return 0;
}
