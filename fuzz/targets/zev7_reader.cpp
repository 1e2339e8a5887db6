// A ZEV 7 file's bytes read into a scene by the ZEV 7 reader; a file that
// reads is written again (binary) and that file must read too. The reader
// must refuse or read, never crash, hang, read outside the bytes or
// allocate what the bytes do not hold.
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scene_manager.h"
#include "fuzz/support/scratch_folder.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/model/zev_scene.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool ReadZev7Into(ZevManager& manager, const std::string& path, ZevScene* scene, std::string& error)
{
    ZevStatus status;
    Zev7FileReader reader(manager, nullptr, 0, status);
    bool read = reader.FileOpen(path.c_str());
    if (read) {
        reader.GetReadOptions(true);
        read = reader.Read(scene);
        reader.FileClose();
    }
    if (!read)
        error = status.GetErrorText();
    return read;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZevManager* manager = fuzz::SceneManager();
    const fuzz::InputObjects inputObjects;
    const std::filesystem::path folder = fuzz::FreshScratchFolder();
    const std::string input = (folder / "input.zev").string();
    fuzz::WriteFile(input, std::string_view(reinterpret_cast<const char*>(data), size));
    ZevScene* scene = ZevScene::Create(manager, "fuzzed");
    std::string error;
    if (ReadZev7Into(*manager, input, scene, error)) {
        const std::string output = (folder / "output.zev").string();
        ZevStatus status;
        bool wrote = false;
        {
            Zev7FileWriter writer(*manager, nullptr, 1, 0, status);
            wrote = writer.FileCreate(output.c_str()) && writer.Write(scene);
            wrote = writer.FileClose() && wrote;
        }
        fuzz::Check(wrote, "a scene that was read could not be written");
        if (wrote) {
            ZevScene* again = ZevScene::Create(manager, "again");
            fuzz::Check(ReadZev7Into(*manager, output, again, error), "a written scene does not read back");
            again->Destroy();
        }
    }
    scene->Destroy();
    return 0;
}
