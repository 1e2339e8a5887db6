// Bytes read as the MTL library of a fixed OBJ file that names several
// materials: every block the reader finds becomes a material, never a
// crash or a read outside the bytes.
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scene_manager.h"
#include "fuzz/support/scratch_folder.h"
#include "scene/core/zev_status.h"
#include "scene/formats/obj/obj_file_reader.h"
#include "scene/model/zev_scene.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

constexpr std::string_view kMtlReadObj = "mtllib input.mtl\n"
                                         "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\n"
                                         "usemtl a\nf 1/1 2/2 3/3\n"
                                         "g second\nusemtl b\nf 1 2 3\n"
                                         "g third\nusemtl Material\nf 1 2 3\nusemtl a\nf 3 2 1\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto folder = fuzz::FreshScratchFolder();
    fuzz::WriteFile(folder / "input.mtl", std::string_view(reinterpret_cast<const char*>(data), size));
    fuzz::WriteFile(folder / "input.obj", kMtlReadObj);
    ZevManager* manager = fuzz::SceneManager();
    const fuzz::InputObjects inputObjects;
    ZevScene* scene = ZevScene::Create(manager, "fuzz");
    ZevStatus status;
    {
        ObjFileReader reader(*manager, 0, status);
        if (reader.FileOpen((folder / "input.obj").string().c_str()))
            fuzz::Check(reader.Read(scene), "the fixed OBJ file reads whatever its library holds");
    }
    scene->DestroyWithContent();
    return 0;
}
