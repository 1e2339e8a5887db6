// A ZEV 6 file's bytes opened (global settings and statistics at open),
// asked for its options and read into a scene by the ZEV 6 reader, twice
// on the one open file. The reader must refuse or read, never crash, hang,
// read outside the bytes or allocate what the bytes do not hold.
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scene_manager.h"
#include "fuzz/support/scratch_folder.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev6/zev6_file_reader.h"
#include "scene/model/zev_scene.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZevManager* manager = fuzz::SceneManager();
    const fuzz::InputObjects inputObjects;
    const std::filesystem::path folder = fuzz::FreshScratchFolder();
    const std::string input = (folder / "input.zev").string();
    fuzz::WriteFile(input, std::string_view(reinterpret_cast<const char*>(data), size));
    ZevStatus status;
    {
        Zev6FileReader reader(*manager, nullptr, 0, status);
        if (reader.FileOpen(input.c_str(), 3)) {
            reader.GetReadOptions(true);
            for (int pass = 0; pass < 2; ++pass) {
                ZevScene* scene = ZevScene::Create(manager, "fuzzed");
                reader.Read(scene);
                scene->Destroy();
            }
            reader.FileClose();
        }
    }
    status.Clear();
    return 0;
}
