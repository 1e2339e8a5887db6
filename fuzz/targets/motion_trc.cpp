// Any bytes imported as a TRC marker file through the generic marker
// reader (see motion_marker_import.h).
#include "fuzz/targets/motion_marker_import.h"
#include "scene/formats/motion/zev_trc_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz::ImportMotionMarkerBytes<ZevTrcDocument>(data, size, "input.trc", "r");
}
