#include "scene/formats/zev7/zev7_nested_pose_scene.h"

#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/io/zev_builtin_io_options.h"
#include "scene/io/zev_default_io_options.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_settings.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_scene.h"

#include <type_traits>
#include <vector>

namespace {

const char* const kZev7NestedImportOptions[] = {
    "Import|AdvOptGrp|FileFormat|Zev|Model",     "Import|AdvOptGrp|FileFormat|Zev|Material",
    "Import|AdvOptGrp|FileFormat|Zev|Texture",   "Import|AdvOptGrp|FileFormat|Zev|Shape",
    "Import|AdvOptGrp|FileFormat|Zev|Gobo",      "Import|AdvOptGrp|FileFormat|Zev|Pivot",
    "Import|AdvOptGrp|FileFormat|Zev|Animation", "Import|AdvOptGrp|FileFormat|Zev|Global_Settings"};

const char* const kZev7NestedExportOptions[] = {
    "Export|AdvOptGrp|Zev|Model",           "Export|AdvOptGrp|Zev|Material", "Export|AdvOptGrp|Zev|Texture",
    "Export|AdvOptGrp|Zev|Shape",           "Export|AdvOptGrp|Zev|Gobo",     "Export|AdvOptGrp|Zev|Pivot",
    "Export|AdvOptGrp|Zev|Animation",       "Export|AdvOptGrp|Zev|Global_Settings",
    "Export|AdvOptGrp|Zev|EMBEDDED"};

// The options turned off for one nested call and given their values back
// when it ends. Without settings of the caller's, settings of its own with
// the ZEV options declared serve, so the options are off all the same.
class Zev7NestedPoseOptions {
public:
    template <int Count>
    Zev7NestedPoseOptions(ZevManager& manager, ZevIOSettings* settings, bool import, const char* const (&names)[Count])
        : mSettings(settings), mNames(names, names + Count)
    {
        if (!mSettings) {
            mOwned = ZevIOSettings::Create(&manager, "IOSRoot");
            if (mOwned) {
                ZevAddCommonIOSettings(*mOwned, import);
                if (import)
                    ZevDeclareZevImportOptions(*mOwned);
                else
                    ZevDeclareZevExportOptions(*mOwned);
            }
            mSettings = mOwned;
        }
        for (const char* name : mNames) {
            mSaved.push_back(Zev7OptionBool(mSettings, name, false));
            Zev7SetOptionBool(mSettings, name, false);
        }
    }

    ~Zev7NestedPoseOptions()
    {
        for (size_t i = 0; i < mNames.size(); ++i)
            Zev7SetOptionBool(mSettings, mNames[i], mSaved[i]);
        if (mOwned)
            mOwned->Destroy();
    }

    Zev7NestedPoseOptions(const Zev7NestedPoseOptions&) = delete;
    Zev7NestedPoseOptions& operator=(const Zev7NestedPoseOptions&) = delete;

    ZevIOSettings* Settings() const { return mSettings; }

private:
    ZevIOSettings* mSettings;
    ZevIOSettings* mOwned = nullptr;
    std::vector<const char*> mNames;
    std::vector<bool> mSaved;
};

// Creates the importer or exporter, runs the nested call with the options
// off and gives the options back; the call's reason for a failure goes to
// status.
template <typename IO, int Count, typename Run>
bool Zev7RunNestedPoseCall(ZevManager& manager, ZevIOSettings* settings, const char* const (&names)[Count],
                           ZevStatus& status, Run run)
{
    IO* io = IO::Create(&manager, "");
    if (!io) {
        status.SetCode(ZevStatus::kInsufficientMemory);
        return false;
    }
    bool done = false;
    {
        const Zev7NestedPoseOptions options(manager, settings, std::is_same<IO, ZevImporter>::value, names);
        io->AttachIOSettings(options.Settings(), false);
        done = run(*io);
        if (!done)
            status = io->GetStatus();
        // Let go of the settings before they may go with the options.
        io->AttachIOSettings(nullptr, true);
    }
    io->Destroy();
    return done;
}

} // namespace

bool Zev7ImportNestedPoseScene(ZevManager& manager, ZevIOSettings* settings, ZevScene& poseScene,
                               ZevStreamFieldFile& file, ZevStatus& status)
{
    const bool legacyLayout = file.IsLegacyLayout();
    // The nested reader reports what it meets in the file's status: the
    // reason is the pose's, and the file's status is the outer read's.
    const ZevStatus fileStatus = file.GetStatus();
    file.SetLegacyLayout(true);
    const bool read = Zev7RunNestedPoseCall<ZevImporter>(manager, settings, kZev7NestedImportOptions, status,
                                                         [&](ZevImporter& importer) {
                                                             return importer.ImportFromFieldFile(&poseScene, &file);
                                                         });
    if (!read && file.GetStatus().IsError() && !fileStatus.IsError())
        status = file.GetStatus();
    file.GetStatus() = fileStatus;
    file.SetLegacyLayout(legacyLayout);
    return read;
}

bool Zev7ExportNestedPoseScene(ZevManager& manager, ZevIOSettings* settings, ZevScene& poseScene,
                               ZevStreamFieldFile& file, ZevStatus& status)
{
    return Zev7RunNestedPoseCall<ZevExporter>(manager, settings, kZev7NestedExportOptions, status,
                                              [&](ZevExporter& exporter) {
                                                  return exporter.ExportToFieldFile(&poseScene, &file);
                                              });
}
