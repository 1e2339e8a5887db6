// Bytes read as a DXF drawing by the DXF reader in each of its three
// grouping modes, with and without welding. The reader must refuse or
// read, never crash, hang or read outside the bytes; every polygon names
// control points its mesh has.
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/mesh_polygon_check.h"
#include "fuzz/support/scene_manager.h"
#include "fuzz/support/scratch_folder.h"
#include "scene/core/zev_status.h"
#include "scene/formats/dxf/dxf_file_reader.h"
#include "scene/io/zev_builtin_io_options.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_scene.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto path = fuzz::FreshScratchFolder() / "input.dxf";
    fuzz::WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
    ZevManager* manager = fuzz::SceneManager();
    const fuzz::InputObjects inputObjects;
    ZevIOSettings* settings = ZevIOSettings::Create(manager, "fuzz");
    ZevDeclareDxfImportOptions(*settings);
    for (int mode = 0; mode < 3; ++mode) {
        settings->SelectEnumIndex("Import|AdvOptGrp|Dxf|ObjectDerivation", mode);
        settings->SetBoolProp("Import|AdvOptGrp|Dxf|WeldVertices", mode != 1);
        ZevScene* scene = ZevScene::Create(manager, "fuzz");
        ZevStatus status;
        {
            DxfFileReader reader(*manager, 0, status);
            reader.SetIOSettings(settings);
            if (reader.FileOpen(path.string().c_str())) {
                reader.Read(scene);
                fuzz::CheckMeshPolygons(*scene);
            }
        }
        scene->DestroyWithContent();
    }
    settings->Destroy();
    return 0;
}
