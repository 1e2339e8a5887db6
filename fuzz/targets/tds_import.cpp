// Bytes read as a 3DS file in memory by the 3DS reader into a fresh scene,
// once with every import option on and once with every one off. The reader
// must refuse or read, never crash, hang or read outside the bytes; every
// polygon it builds names control points its mesh has.
#include "fuzz/support/mesh_polygon_check.h"
#include "fuzz/support/scene_manager.h"
#include "fuzz/support/tds_memory_file.h"
#include "scene/core/zev_status.h"
#include "scene/formats/3ds/plugins/tds_file_reader.h"
#include "scene/formats/3ds/tds_toolkit.h"
#include "scene/io/zev_builtin_io_options.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_scene.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

ZevIOSettings* ThreeDsImportSettings(ZevManager* manager)
{
    static ZevIOSettings* settings = nullptr;
    if (!settings) {
        settings = ZevIOSettings::Create(manager, "IOSRoot");
        ZevDeclareThreeDsImportOptions(*settings);
    }
    return settings;
}

void SetAllThreeDsOptions(ZevIOSettings* settings, bool value)
{
    for (const char* name : {"ReferenceNode", "Texture", "Material", "Animation", "Mesh", "Light", "Camera",
                             "AmbientLight", "Rescaling", "Filter", "Smoothgroup"})
        settings->SetBoolProp((std::string("Import|AdvOptGrp|FileFormat|Max_3ds|") + name).c_str(), value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZevManager* manager = fuzz::SceneManager();
    ZevIOSettings* settings = ThreeDsImportSettings(manager);
    const fuzz::InputObjects inputObjects;
    for (bool options : {true, false}) {
        SetAllThreeDsOptions(settings, options);
        ZevScene* scene = ZevScene::Create(manager, "fuzz");
        ZevStatus status;
        {
            ThreeDsFileReader reader(*manager, 0, status);
            reader.SetIOSettings(settings);
            if (reader.FileOpenRecord(fuzz::OpenThreeDsBytes(data, size, kThreeDsModeRead), "fuzz.3ds")) {
                reader.Read(scene);
                fuzz::CheckMeshPolygons(*scene);
            }
        }
        ThreeDsCloseAllFiles();
        ThreeDsClearErrors();
        scene->DestroyWithContent();
    }
    return 0;
}
