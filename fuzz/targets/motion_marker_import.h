// Bytes imported as a marker file of one format through the generic marker
// reader into a fresh scene: open, options, read. The reader must refuse or
// read, never crash, hang, read outside the file or allocate from a count it
// did not check. Headers announcing many markers and frames are valid but
// slow by nature (one node per marker, one key per frame): inputs above
// 2000 markers or 200000 points are skipped.
#pragma once

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scene_manager.h"
#include "fuzz/support/scratch_folder.h"
#include "scene/core/zev_status.h"
#include "scene/formats/motion/zev_motion_file_reader.h"
#include "scene/io/zev_builtin_io_options.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fuzz {

template <typename Document>
class MotionMarkerFuzzReader : public ZevMotionFileReader {
public:
    MotionMarkerFuzzReader(ZevManager& manager, ZevStatus& status, const char* mode)
        : ZevMotionFileReader(manager, 0, status), mMode(mode)
    {
        mFormatName = "FUZZ";
    }
    ZevMotionDocument* CreateDocument(const char* path) override
    {
        Document* document = new Document();
        if (!document->Open(path, mMode)) {
            delete document;
            return nullptr;
        }
        return document;
    }
    bool SetDefaultOptions() override { return true; }

private:
    const char* mMode;
};

template <typename Document>
bool MotionMarkerInputIsCheap(const char* path, const char* mode)
{
    Document document;
    int markers = 0;
    int frames = 0;
    ZevTime start;
    double rate = 0.0;
    double scale = 0.0;
    if (!document.Open(path, mode) || !document.ReadHeader(markers, start, frames, rate, scale))
        return true;
    return markers <= 2000 && static_cast<long long>(markers) * (frames > 0 ? frames : 1) <= 200000;
}

// The scene and the settings one input is read into, made after the
// input's InputObjects so that they go with it: kept from input to input,
// they would carry takes, keys, a rate or a frame count into the next
// input, and what a run finds would not replay alone.
struct MotionInputScene {
    ZevScene* scene = ZevScene::Create(SceneManager(), "fuzz");
    ZevIOSettings* settings = ZevIOSettings::Create(SceneManager(), "IOSRoot");
    MotionInputScene() { ZevDeclareMotionImportBase(*settings); }
    // A skeleton the settings hold between an ASF file and its motion holds
    // curves of the scene: it goes while they stand, before InputObjects
    // destroys them newest first.
    ~MotionInputScene()
    {
        settings->GetImportInfo().ReleaseOwnedDocument();
        settings->GetExportInfo().ReleaseOwnedDocument();
    }
    MotionInputScene(const MotionInputScene&) = delete;
    MotionInputScene& operator=(const MotionInputScene&) = delete;
};

template <typename Document>
int ImportMotionMarkerBytes(const uint8_t* data, size_t size, const char* fileName, const char* mode)
{
    const auto path = FreshScratchFolder() / fileName;
    WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
    if (!MotionMarkerInputIsCheap<Document>(path.string().c_str(), mode))
        return 0;
    ZevManager* manager = SceneManager();
    const InputObjects inputObjects;
    const MotionInputScene state;
    ZevScene* scene = state.scene;
    ZevIOSettings* settings = state.settings;
    settings->SetBoolProp("Import|AdvOptGrp|FileFormat|Motion_Base|MotionRenameDuplicateNames", size % 2 == 0);
    ZevStatus status;
    {
        MotionMarkerFuzzReader<Document> reader(*manager, status, mode);
        reader.SetIOSettings(settings);
        if (reader.FileOpen(path.string().c_str()) && reader.GetReadOptions(true)) {
            const int before = scene->GetRootNode()->GetChildCount();
            const bool read = reader.Read(scene);
            Check(read || scene->GetRootNode()->GetChildCount() == before, "a failed import left nodes behind");
        }
    }
    return 0;
}

} // namespace fuzz
