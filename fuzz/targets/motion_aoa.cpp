// Any bytes imported as an AOA marker file through the generic marker
// reader (see motion_marker_import.h).
#include "fuzz/targets/motion_marker_import.h"
#include "scene/formats/motion/zev_aoa_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz::ImportMotionMarkerBytes<ZevAoaDocument>(data, size, "input.aoa", "r");
}
