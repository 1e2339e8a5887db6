// Imports arbitrary bytes as a geometry archive into a scene (keeping the
// hierarchy or baking into world space, by the input's length), then asks
// for every channel of every object and reads it at two times. Whatever the
// bytes, the import succeeds or the open is refused, and no read writes
// beyond the points the channel says it has.
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scene_manager.h"
#include "fuzz/support/scratch_folder.h"
#include "scene/formats/alembic/import/alembic_scene_importer.h"
#include "scene/model/zev_scene.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZevManager* manager = fuzz::SceneManager();
    const fuzz::InputObjects inputObjects;
    const std::filesystem::path file = fuzz::FreshScratchFolder() / "f.abc";
    fuzz::WriteFile(file, std::string_view(reinterpret_cast<const char*>(data), size));

    AlembicSceneImporter importer(size % 2 == 0);
    if (!importer.Open(file.string().c_str(), 1)) {
        fuzz::Check(!importer.IsOpen(), "a refused archive is not open");
        return 0;
    }
    ZevScene* scene = ZevScene::Create(manager, "fuzzed");
    fuzz::Check(importer.Import(scene), "an open archive imports");

    for (int h = 0; h < importer.GetHolderCount(); ++h) {
        const AlembicChannelTable* table = importer.GetChannelTable(h);
        zev_alembic::Abc::IObject object;
        if (!table || !importer.GetObjectAt(h, object))
            continue;
        for (int e = 0; e < table->entries.GetCount(); ++e) {
            const std::string name = object.getFullName() + "[" + table->entries[e]->name.Buffer() + "]";
            int index = -1;
            fuzz::Check(importer.GetChannelIndex(name.c_str(), index), "a registered object's channel resolves");
            const int points = importer.GetChannelPointCount(index);
            fuzz::Check(points >= 0, "point counts are not negative");
            importer.GetChannelSampleCount(index);
            ZevTime start, end;
            importer.GetAnimationRange(index, start, end);
            // Three floats per point at most; a guard value after them.
            std::vector<float> buffer(size_t(points) * 3 + 1, 0.0f);
            buffer.back() = 12345.0f;
            for (const ZevTime& time : {start, end}) {
                importer.ReadChannel(index, buffer.data(), points, time);
                fuzz::Check(buffer.back() == 12345.0f, "a read stays inside its points");
            }
        }
    }
    scene->Destroy(true);
    return 0;
}
