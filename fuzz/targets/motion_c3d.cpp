// Any bytes imported as a C3D marker file through the generic marker
// reader (see motion_marker_import.h).
#include "fuzz/targets/motion_marker_import.h"
#include "scene/formats/motion/zev_c3d_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz::ImportMotionMarkerBytes<ZevC3dDocument>(data, size, "input.c3d", "rb");
}
