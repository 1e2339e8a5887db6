// Bytes read as a COLLADA document into a fresh scene through FileOpen and
// Read. The reader must refuse or read, never crash, hang or read outside
// the bytes; every polygon it keeps names control points its mesh has, and
// every layer index points into its layer element.
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/mesh_polygon_check.h"
#include "fuzz/support/scene_manager.h"
#include "fuzz/support/scratch_folder.h"
#include "scene/core/zev_status.h"
#include "scene/formats/collada/collada_file_reader.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_scene.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void CheckColladaLayerIndices(ZevMesh& mesh)
{
    for (int l = 0; l < mesh.GetLayerCount(); ++l) {
        ZevLayer* layer = mesh.GetLayer(l);
        ZevLayerElementUV* uvs = layer ? layer->GetUVs() : nullptr;
        if (!uvs || uvs->GetReferenceMode() != ZevLayerElement::IndexToDirect)
            continue;
        const int direct = uvs->GetDirectArray().GetCount();
        for (int i = 0; i < uvs->GetIndexArray().GetCount(); ++i) {
            const int index = uvs->GetIndexArray().GetAt(i);
            fuzz::Check(index >= 0 && (index < direct || direct == 0), "a UV index points past its array");
        }
    }
}

void CheckColladaMeshes(ZevScene& scene)
{
    fuzz::CheckMeshPolygons(scene);
    for (int g = 0; g < scene.GetGeometryCount(); ++g) {
        ZevGeometry* geometry = scene.GetGeometry(g);
        if (geometry->GetClassId().Is(ZevMesh::ClassId))
            CheckColladaLayerIndices(*static_cast<ZevMesh*>(geometry));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto path = fuzz::FreshScratchFolder() / "input.dae";
    fuzz::WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
    ZevManager* manager = fuzz::SceneManager();
    const fuzz::InputObjects inputObjects;
    ZevScene* scene = ZevScene::Create(manager, "fuzz");
    ZevStatus status;
    {
        ColladaFileReader reader(*manager, 0, status);
        if (reader.FileOpen(path.string().c_str())) {
            reader.GetTakeInfo();
            reader.Read(scene);
            CheckColladaMeshes(*scene);
            reader.FileClose();
        }
    }
    scene->DestroyWithContent();
    return 0;
}
