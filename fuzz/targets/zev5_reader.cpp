// Bytes imported as a ZEV 5 file into a fresh scene by the ZEV 5 scene
// reader: open, options, read. The reader must refuse or read, never
// crash, hang or read outside the bytes; and every polygon it keeps names
// control points the mesh has.
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/mesh_polygon_check.h"
#include "fuzz/support/scene_manager.h"
#include "fuzz/support/scratch_folder.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev5/zev5_reader.h"
#include "scene/model/zev_scene.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto path = fuzz::FreshScratchFolder() / "input.zev";
    fuzz::WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
    ZevManager* manager = fuzz::SceneManager();
    const fuzz::InputObjects inputObjects;
    ZevScene* scene = ZevScene::Create(manager, "fuzz");
    ZevStatus status;
    {
        Zev5SceneReader reader(*manager, nullptr, 0, status);
        if (reader.FileOpen(path.string().c_str())) {
            reader.GetReadOptions(true);
            reader.Read(scene);
            fuzz::CheckMeshPolygons(*scene);
        }
    }
    scene->DestroyWithContent();
    return 0;
}
