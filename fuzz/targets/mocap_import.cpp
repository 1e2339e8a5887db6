// Bytes imported as a motion-capture file through the importer and the
// plug-in registry: the first byte picks the format by its extension, the
// rest is the file (AMC motion after a fixed ASF skeleton). The plug-in must refuse or read, never crash, hang or
// read outside the file. Marker headers announcing many markers and
// frames are valid but slow by nature and skipped (see the marker targets).
#include "fuzz/targets/motion_skeleton_import.h"
#include "scene/formats/motion/zev_aoa_document.h"
#include "scene/formats/motion/zev_c3d_document.h"
#include "scene/formats/motion/zev_trc_document.h"
#include "scene/io/zev_io_base.h"

namespace {

struct MocapFuzzFormat {
    const char* fileName;
    // Null for the skeleton formats, which bound their own work.
    bool (*cheap)(const char* path);
};

const MocapFuzzFormat kMocapFuzzFormats[] = {
    {"input.bvh", nullptr},
    {"input.htr", nullptr},
    {"input.trc", [](const char* path) { return fuzz::MotionMarkerInputIsCheap<ZevTrcDocument>(path, "r"); }},
    {"input.c3d", [](const char* path) { return fuzz::MotionMarkerInputIsCheap<ZevC3dDocument>(path, "rb"); }},
    {"input.aoa", [](const char* path) { return fuzz::MotionMarkerInputIsCheap<ZevAoaDocument>(path, "r"); }},
    {"input.mcd", [](const char* path) { return fuzz::MotionMarkerInputIsCheap<ZevAoaDocument>(path, "r"); }},
    {"input.asf", nullptr},
    {"input.amc", nullptr},
};

// Open and read; the options step only where it keeps a held skeleton.
void ImportMocapFile(const fuzz::MotionInputScene& state, const std::string& path, bool optionsStep)
{
    ZevImporter* importer = ZevImporter::Create(fuzz::SceneManager(), "");
    if (importer->Initialize(path.c_str(), -1, state.settings) && (!optionsStep || importer->GetImportOptions(0)))
        importer->Import(state.scene, false);
    importer->Destroy();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t formats = sizeof(kMocapFuzzFormats) / sizeof(kMocapFuzzFormats[0]);
    const MocapFuzzFormat& format = kMocapFuzzFormats[data[0] % formats];
    const bool motion = std::string(format.fileName) == "input.amc";
    const std::string path = fuzz::WriteSkeletonInput(data + 1, size - 1, format.fileName);
    if (format.cheap && !format.cheap(path.c_str()))
        return 0;
    // Beside the input: each input gets a fresh folder.
    const std::string skeletonPath = path + ".asf";
    if (motion)
        fuzz::WriteFile(skeletonPath,
                        std::string_view(fuzz::kAcclaimFuzzSkeleton, sizeof(fuzz::kAcclaimFuzzSkeleton) - 1));
    const fuzz::InputObjects inputObjects;
    const fuzz::MotionInputScene state;
    if (motion)
        ImportMocapFile(state, skeletonPath, true);
    ImportMocapFile(state, path, !motion);
    return 0;
}
