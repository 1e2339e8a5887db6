// ZEV 5 scene-wide settings: ambient light, fog, shadow planes, the
// renderer's default camera, producer cameras and time settings.

#include "scene/formats/zev5/zev5_reader_content.h"

#include "scene/core/zev_time_mode.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_global_light_settings.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_scene.h"

#include <string>

// Fills the scene's light, camera and time settings from the file. Newer files keep them in a
// Version5 block, legacy files at the level where the reader already stands, so the block is
// opened and closed for the newer layout alone. The light defaults are restored first because the
// ambient, fog and shadow readers change them only where their fields exist. Time fields go
// through ReadTimeFields in both layouts, reached from ReadTimeSettings or
// ReadLegacyRendererSetting. Absent blocks are not errors, and the result is true throughout.
bool Zev5ContentReader::ReadGlobalSettings(ZevScene& scene)
{
    const bool inVersion5 = !IsLegacy();
    if (inVersion5 && !mFile.FieldReadBegin("Version5"))
        return true;
    if (inVersion5 && !mFile.FieldReadBlockBegin()) {
        mFile.FieldReadEnd();
        return true;
    }
    scene.GlobalLightSettings().RestoreDefaultSettings();
    ReadAmbientRenderSettings(scene);
    ReadFogOptions(scene);
    ReadShadowPlanes(scene);
    if (inVersion5) {
        ReadTimeSettings(scene);
        ReadRendererSetting(scene);
        mFile.FieldReadBlockEnd();
        mFile.FieldReadEnd();
    } else {
        ReadLegacyRendererSetting(scene);
    }
    return true;
}

namespace {

// The camera name of a renderer setting, without its class prefix.
std::string Zev5ReadDefaultCamera(ZevStreamFieldFile& file, const char* current)
{
    // The current name is the fallback, so a block without the field writes back the name already
    // in use, less its prefix.
    return Zev5ContentReader::StripPrefix(file.FieldReadNamedString("DefaultCamera", current ? current : ""));
}

// Kept in the same order as the slots in Zev5ProducerCamera, which pairs the two lists by index.
const char* const kZev5ProducerCameraNames[] = {"Producer Perspective", "Producer Top",  "Producer Bottom",
                                                "Producer Front",       "Producer Back", "Producer Right",
                                                "Producer Left"};

// Maps a name without prefix to the matching built-in camera, so "Producer Top" at index 1 gives
// slots[1]. Other names give nullptr, and the caller then skips the camera's block.
ZevCamera* Zev5ProducerCamera(ZevGlobalCameraSettings& cameras, const std::string& name)
{
    ZevCamera* const slots[] = {cameras.GetCameraProducerPerspective(), cameras.GetCameraProducerTop(),
                                cameras.GetCameraProducerBottom(),      cameras.GetCameraProducerFront(),
                                cameras.GetCameraProducerBack(),        cameras.GetCameraProducerRight(),
                                cameras.GetCameraProducerLeft()};
    // The bound must match the length of both lists; a camera added to one needs an entry at the
    // same place in the other.
    for (int i = 0; i < 7; ++i) {
        if (name == kZev5ProducerCameraNames[i])
            return slots[i];
    }
    return nullptr;
}

} // namespace

// Updates the renderer's camera and viewing mode in a newer file. Unlike the legacy reader it
// restores no defaults, so fields that are absent leave the present values standing.
void Zev5ContentReader::ReadRendererSetting(ZevScene& scene)
{
    if (!mFile.FieldReadBegin("RendererSetting"))
        return;
    if (mFile.FieldReadBlockBegin()) {
        ZevGlobalCameraSettings& cameras = scene.GlobalCameraSettings();
        ZevGlobalSettings* settings = scene.GetGlobalSettings();
        // The name is held in a local ZevString because the next line passes on its buffer, which
        // has to stay valid during the read. The global settings are preferred as its source when
        // the scene has them.
        const ZevString current = settings ? settings->GetDefaultCamera() : ZevString(cameras.GetDefaultCamera());
        const std::string camera = Zev5ReadDefaultCamera(mFile, current.Buffer());
        if (settings)
            settings->SetDefaultCamera(camera.c_str());
        // Both settings objects carry a default camera name, so both are given the same one to
        // keep them in step.
        cameras.SetDefaultCamera(camera.c_str());
        cameras.SetDefaultViewingMode(mFile.FieldReadNamedInt("DefaultViewingMode", cameras.GetDefaultViewingMode()));
        mFile.FieldReadBlockEnd();
    }
    mFile.FieldReadEnd();
}

// Covers two legacy blocks: RendererSetting for the default camera, and Settings for the producer
// cameras and time fields. The second is tried even when the first is missing.
void Zev5ContentReader::ReadLegacyRendererSetting(ZevScene& scene)
{
    ZevGlobalCameraSettings& cameras = scene.GlobalCameraSettings();
    // Done before any field is read, so the fallbacks used below are the defaults and not values
    // left from an earlier scene.
    cameras.RestoreDefaultSettings();
    if (mFile.FieldReadBegin("RendererSetting")) {
        if (mFile.FieldReadBlockBegin()) {
            cameras.SetDefaultCamera(Zev5ReadDefaultCamera(mFile, cameras.GetDefaultCamera()).c_str());
            cameras.SetDefaultViewingMode(
                mFile.FieldReadNamedInt("DefaultViewingMode", cameras.GetDefaultViewingMode()));
            mFile.FieldReadBlockEnd();
        }
        mFile.FieldReadEnd();
    }
    if (!mFile.FieldReadBegin("Settings"))
        return;
    if (mFile.FieldReadBlockBegin()) {
        while (mFile.FieldReadBegin("Camera")) {
            ZevCamera* camera = Zev5ProducerCamera(cameras, StripPrefix(mFile.FieldReadString()));
            // The block is entered only for a known producer camera. The FieldReadEnd below runs
            // in either case, which lets the loop move on to the next Camera field.
            if (camera && mFile.FieldReadBlockBegin()) {
                ReadCamera(*camera);
                mFile.FieldReadBlockEnd();
            }
            mFile.FieldReadEnd();
        }
        // Legacy files keep the time fields in the same Settings block as the cameras, so they are
        // read before it is closed.
        ReadTimeFields(scene);
        mFile.FieldReadBlockEnd();
    }
    mFile.FieldReadEnd();
}

void Zev5ContentReader::ReadTimeSettings(ZevScene& scene)
{
    if (!mFile.FieldReadBegin("Settings"))
        return;
    if (mFile.FieldReadBlockBegin()) {
        ReadTimeFields(scene);
        mFile.FieldReadBlockEnd();
    }
    mFile.FieldReadEnd();
}

// Expects the Settings block to be open already. Without global settings in the scene there is
// nowhere to store the values, and the fields are left unread.
void Zev5ContentReader::ReadTimeFields(ZevScene& scene)
{
    ZevGlobalSettings* settings = scene.GetGlobalSettings();
    if (!settings)
        return;
    // The text "0.0" doubles as the mark for no rate. A rate such as "25.0" is converted and
    // TimeMode is ignored; when FrameRate is absent or "0.0", the older numeric TimeMode code is
    // used, and if that is missing too the mode stays as it was.
    const std::string rate = mFile.FieldReadNamedString("FrameRate", "0.0");
    if (rate != "0.0")
        settings->SetTimeMode(ZevGetTimeModeFromFrameRateString(rate.c_str()));
    else if (mFile.FieldReadBegin("TimeMode")) {
        settings->SetTimeMode(ZevGetTimeModeFromLegacyCode(mFile.FieldReadInt()));
        mFile.FieldReadEnd();
    }
    settings->SetTimeProtocol(mFile.FieldReadNamedInt("TimeFormat", settings->GetTimeProtocol()));
    settings->SetSnapOnFrameMode(mFile.FieldReadNamedInt("SnapOnFrames", settings->GetSnapOnFrameMode()));
    // The file's list replaces the scene's markers and is not added to them.
    settings->RemoveAllTimeMarkers();
    while (mFile.FieldReadBegin("TimeMarker")) {
        ZevGlobalSettings::TimeMarker marker;
        marker.mName = StripPrefix(mFile.FieldReadString());
        if (mFile.FieldReadBlockBegin()) {
            marker.mTime = mFile.FieldReadNamedTime("Time");
            marker.mLoop = mFile.FieldReadNamedInt("Loop", 0) != 0;
            // Inside the block test, so a marker field that has a name but no block adds nothing.
            settings->AddTimeMarker(marker);
            mFile.FieldReadBlockEnd();
        }
        mFile.FieldReadEnd();
    }
    // Applied once every marker is there, so that any of them can be the
    // current one.
    settings->SetCurrentTimeMarker(mFile.FieldReadNamedInt("ReferenceTimeIndex", settings->GetCurrentTimeMarker()));
}

bool Zev5ContentReader::ReadAmbientRenderSettings(ZevScene& scene)
{
    if (!mFile.FieldReadBegin("AmbientRenderSettings"))
        return true;
    if (mFile.FieldReadBlockBegin()) {
        const double black[4] = {0.0, 0.0, 0.0, 0.0};
        double color[4];
        mFile.FieldReadNamedDouble4("AmbientLightColor", color, black);
        scene.GlobalLightSettings().SetAmbientColor(ZevColor(color[0], color[1], color[2], color[3]));
        // The light settings take all four components, while the global settings are given the
        // first three.
        if (ZevGlobalSettings* settings = scene.GetGlobalSettings())
            settings->SetAmbientColor(ZevColor(color[0], color[1], color[2]));
        mFile.FieldReadBlockEnd();
    }
    mFile.FieldReadEnd();
    return true;
}

// Once the block is found, each fog value is written, with false, zero or black standing in for a
// missing field. Without the block the defaults restored by ReadGlobalSettings remain.
bool Zev5ContentReader::ReadFogOptions(ZevScene& scene)
{
    if (!mFile.FieldReadBegin("FogOptions"))
        return true;
    if (mFile.FieldReadBlockBegin()) {
        ZevGlobalLightSettings& light = scene.GlobalLightSettings();
        // The field name is spelled this way in the files.
        light.SetFogEnable(mFile.FieldReadNamedBool("FlogEnable", false));
        light.SetFogMode(mFile.FieldReadNamedInt("FogMode", 0));
        light.SetFogDensity(mFile.FieldReadNamedDouble("FogDensity", 0.0));
        light.SetFogStart(mFile.FieldReadNamedDouble("FogStart", 0.0));
        light.SetFogEnd(mFile.FieldReadNamedDouble("FogEnd", 0.0));
        const double black[4] = {0.0, 0.0, 0.0, 0.0};
        double color[4];
        mFile.FieldReadNamedDouble4("FogColor", color, black);
        light.SetFogColor(ZevColor(color[0], color[1], color[2], color[3]));
        mFile.FieldReadBlockEnd();
    }
    mFile.FieldReadEnd();
    return true;
}

bool Zev5ContentReader::ReadShadowPlanes(ZevScene& scene)
{
    ZevGlobalLightSettings& light = scene.GlobalLightSettings();
    // Comes before the search for the field, so a file without ShadowPlanes still ends up with no
    // planes from an earlier read.
    light.RemoveAllShadowPlanes();
    if (!mFile.FieldReadBegin("ShadowPlanes"))
        return true;
    if (mFile.FieldReadBlockBegin()) {
        // The count is only a bound: planes come from the fields present.
        const int count = mFile.FieldReadNamedInt("Count", 0);
        // With a count of zero or less, UseShadow and ShadowIntensity are not read either, and
        // both settings stay as they were.
        if (count > 0) {
            for (int i = 0; i < count && mFile.FieldReadBegin("Plane"); ++i) {
                ZevGlobalLightSettings::ShadowPlane plane;
                double values[3];
                // One Plane field holds seven values in a row: three for the origin, three for the
                // normal, then the enable flag. The reads have to keep this order.
                mFile.FieldReadDouble3(values);
                plane.mOrigin = ZevVector4(values[0], values[1], values[2]);
                mFile.FieldReadDouble3(values);
                plane.mNormal = ZevVector4(values[0], values[1], values[2]);
                plane.mEnable = mFile.FieldReadBool();
                light.AddShadowPlane(plane);
                mFile.FieldReadEnd();
            }
            light.SetShadowEnable(mFile.FieldReadNamedBool("UseShadow", false));
            light.SetShadowIntensity(mFile.FieldReadNamedDouble("ShadowIntensity", 0.0));
        }
        mFile.FieldReadBlockEnd();
    }
    mFile.FieldReadEnd();
    return true;
}
