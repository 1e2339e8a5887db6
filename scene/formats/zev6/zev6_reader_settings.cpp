// The ZEV 6 reader's scene-wide settings: the older "Version5" block (light,
// time and renderer settings, read as the ZEV 5 reader reads them, with the
// timeline span of these files) and the "GlobalSettings" object.

#include "scene/core/zev_time.h"
#include "scene/core/zev_time_span.h"
#include "scene/formats/zev5/zev5_reader_content.h"
#include "scene/formats/zev6/zev6_file_reader.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_global_light_settings.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_scene.h"

namespace {

// The named time of the current block, the default when absent.
ZevTime Zev6ReadNamedTimeOr(ZevStreamFieldFile& file, const char* name, int64_t defaultTicks)
{
    if (!file.FieldReadBegin(name))
        return ZevTime(defaultTicks);
    // The field has to be closed before returning: FieldReadEnd pairs with the FieldReadBegin that
    // succeeded above. When the field is absent nothing was opened, so the default path returns
    // without closing.
    const ZevTime time = file.FieldReadTime();
    file.FieldReadEnd();
    return time;
}

} // namespace

void Zev6FileReader::ReadVersion5Settings(ZevScene* scene)
{
    // An absent "Version5" field returns here and leaves the scene's settings untouched. Even the
    // reset to defaults in ReadGlobalLightSettings does not run then.
    if (!scene || !mFieldFile || !mFieldFile->FieldReadBegin("Version5"))
        return;
    if (mFieldFile->FieldReadBlockBegin()) {
        // The three reads look up their fields inside the block opened above, so they must run
        // before FieldReadBlockEnd.
        ReadGlobalLightSettings(scene);
        ReadGlobalTimeSettings(scene);
        ReadRendererSettings(scene);
        mFieldFile->FieldReadBlockEnd();
    }
    mFieldFile->FieldReadEnd();
}

void Zev6FileReader::ReadGlobalLightSettings(ZevScene* scene)
{
    if (!scene || !mFieldFile)
        return;
    // The reset comes first, so a light setting the reads below do not supply ends at its default
    // and not at a value the scene held before.
    scene->GlobalLightSettings().RestoreDefaultSettings();
    ReadAmbientRenderSettings(scene);
    ReadFogOptions(scene);
    ReadShadowPlanes(scene);
}

void Zev6FileReader::ReadAmbientRenderSettings(ZevScene* scene)
{
    // The ZEV 5 reader is a temporary working on the same field file, so it reads inside whatever
    // block the caller has open.
    if (scene && mFieldFile)
        Zev5ContentReader(*mFieldFile, mIOSettings).ReadAmbientRenderSettings(*scene);
}

void Zev6FileReader::ReadFogOptions(ZevScene* scene)
{
    if (scene && mFieldFile)
        Zev5ContentReader(*mFieldFile, mIOSettings).ReadFogOptions(*scene);
}

void Zev6FileReader::ReadShadowPlanes(ZevScene* scene)
{
    if (scene && mFieldFile)
        Zev5ContentReader(*mFieldFile, mIOSettings).ReadShadowPlanes(*scene);
}

void Zev6FileReader::ReadGlobalTimeSettings(ZevScene* scene)
{
    // A null scene gives null settings, so the one test below also covers the later use of *scene.
    ZevGlobalSettings* settings = scene ? scene->GetGlobalSettings() : nullptr;
    if (!settings || !mFieldFile || !mFieldFile->FieldReadBegin("Settings"))
        return;
    ZevStreamFieldFile& file = *mFieldFile;
    if (file.FieldReadBlockBegin()) {
        Zev5ContentReader(file, mIOSettings).ReadTimeFields(*scene);
        // Each end has its own default. A block with neither field gives a span from 0 to one
        // second, and one with only a stop time of five seconds gives 0 to five seconds.
        const ZevTime start = Zev6ReadNamedTimeOr(file, "TimeLineStartTime", 0);
        const ZevTime stop = Zev6ReadNamedTimeOr(file, "TimeLineStopTime", ZevTime::kTicksPerSecond);
        settings->SetTimelineDefaultTimeSpan(ZevTimeSpan(start, stop));
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
}

void Zev6FileReader::ReadRendererSettings(ZevScene* scene)
{
    if (scene && mFieldFile)
        Zev5ContentReader(*mFieldFile, mIOSettings).ReadRendererSetting(*scene);
}

// Returns true on both paths, so a null argument or a missing field file counts as nothing to read
// and not as a failure.
bool Zev6FileReader::ReadGlobalSettings(ZevGlobalSettings* settings)
{
    if (!settings || !mFieldFile)
        return true;
    // The version is read but its value is not used: the properties are read the same way for each
    // version.
    mFieldFile->FieldReadNamedInt("Version", 1000);
    ReadObjectProperties(settings, *mFieldFile, true);
    return true;
}
