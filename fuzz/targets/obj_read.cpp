// Bytes read as an OBJ file by the OBJ reader into a fresh scene. The
// reader must refuse or read, never crash, hang or read outside the bytes;
// every polygon it builds names control points its mesh has.
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/mesh_polygon_check.h"
#include "fuzz/support/scene_manager.h"
#include "fuzz/support/scratch_folder.h"
#include "scene/core/zev_status.h"
#include "scene/formats/obj/obj_file_reader.h"
#include "scene/model/zev_scene.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto path = fuzz::FreshScratchFolder() / "input.obj";
    fuzz::WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
    ZevManager* manager = fuzz::SceneManager();
    const fuzz::InputObjects inputObjects;
    ZevScene* scene = ZevScene::Create(manager, "fuzz");
    ZevStatus status;
    {
        ObjFileReader reader(*manager, 0, status);
        if (reader.FileOpen(path.string().c_str())) {
            reader.Read(scene);
            fuzz::CheckMeshPolygons(*scene);
        }
    }
    scene->DestroyWithContent();
    return 0;
}
