// ZEV 5 scene-wide settings: ambient light, fog and shadow planes.

#include "scene/formats/zev5/zev5_reader_content.h"

#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_global_light_settings.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_scene.h"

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
        mFile.FieldReadBlockEnd();
        mFile.FieldReadEnd();
    }
    return true;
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
        if (ZevGlobalSettings* settings = scene.GetGlobalSettings())
            settings->SetAmbientColor(ZevColor(color[0], color[1], color[2]));
        mFile.FieldReadBlockEnd();
    }
    mFile.FieldReadEnd();
    return true;
}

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
    light.RemoveAllShadowPlanes();
    if (!mFile.FieldReadBegin("ShadowPlanes"))
        return true;
    if (mFile.FieldReadBlockBegin()) {
        // The count is only a bound: planes come from the fields present.
        const int count = mFile.FieldReadNamedInt("Count", 0);
        if (count > 0) {
            for (int i = 0; i < count && mFile.FieldReadBegin("Plane"); ++i) {
                ZevGlobalLightSettings::ShadowPlane plane;
                double values[3];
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
