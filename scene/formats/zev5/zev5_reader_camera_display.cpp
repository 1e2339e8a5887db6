// ZEV 5 camera fields after the lens: field of view and optical centre,
// background media, plates and frustum display, safe area, colours and the
// depth-of-field and antialiasing settings.

#include "scene/formats/zev5/zev5_reader_content.h"

#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_camera.h"

namespace {

// The double of an optional field into the property.
void Zev5ReadCameraDouble(ZevStreamFieldFile& file, const char* name, ZevTypedProperty<double>& property)
{
    // An absent field leaves the property as it is, unlike the colour and bool helpers below,
    // which then store their default.
    if (file.FieldReadBegin(name)) {
        property.Set(file.FieldReadDouble());
        file.FieldReadEnd();
    }
}

void Zev5ReadCameraColor(ZevStreamFieldFile& file, const char* name, ZevTypedProperty<ZevDouble3>& property,
                         double red, double green, double blue)
{
    // The property is set in either case: from the file, or to the given default colour when the
    // field is absent.
    const double defaults[3] = {red, green, blue};
    double values[3];
    file.FieldReadNamedDouble3(name, values, defaults);
    property.Set(ZevDouble3(values[0], values[1], values[2]));
}

void Zev5ReadCameraBool(ZevStreamFieldFile& file, const char* name, ZevTypedProperty<bool>& property,
                        bool defaultValue)
{
    property.Set(file.FieldReadNamedBool(name, defaultValue));
}

} // namespace

// Most fields exist only in the legacy layout. For the other layout just four are read here:
// ShowInfoOnMoving, ShowAudio, AudioColor and CameraOrthoZoom. The version argument matters only
// for where the background comes from.
void Zev5ContentReader::ReadCameraDisplay(ZevCamera& camera, int version)
{
    if (IsLegacy()) {
        Zev5ReadCameraDouble(mFile, "FieldOfViewXProperty", camera.FieldOfViewX);
        Zev5ReadCameraDouble(mFile, "FieldOfViewYProperty", camera.FieldOfViewY);
        Zev5ReadCameraDouble(mFile, "OpticalCenterXProperty", camera.OpticalCenterX);
        Zev5ReadCameraDouble(mFile, "OpticalCenterYProperty", camera.OpticalCenterY);
        Zev5ReadCameraDouble(mFile, "TurnTable", camera.TurnTable);
        // From version 200 on the camera names its background media, stored without the prefix.
        // Older cameras give a file name in one of two fields; if both are present,
        // "VideoClipTexture" is read last and wins.
        if (version >= 200) {
            camera.SetBackgroundMediaName(StripPrefix(mFile.FieldReadNamedString("Media", "")));
        } else {
            for (const char* name : {"BackgroundTexture", "VideoClipTexture"}) {
                if (mFile.FieldReadBegin(name)) {
                    camera.SetBackgroundFileName(mFile.FieldReadString());
                    mFile.FieldReadEnd();
                }
            }
        }
        // Only a non-empty file name is entered, so that the map ties this camera to a real
        // background file.
        const char* background = camera.GetBackgroundFileName();
        if (background && *background)
            mBackgroundMap.Add(background, &camera);
        camera.ViewFrustumBackPlaneMode.Set(mFile.FieldReadNamedInt("ViewFrustumPlane", 2));
        Zev5ReadCameraBool(mFile, "ForegroundTransparent", camera.ShowFrontplate, true);
        camera.BackgroundAlphaTreshold.Set(mFile.FieldReadNamedDouble("BackgroundTreshold", 0.5));
        // One number carries four switches: 1 fit, 2 centre, 4 keep ratio, 8 crop. The default 6
        // is 2 + 4, so centre and keep ratio are on, fit and crop off; a stored 9 (1 + 8) gives
        // fit and crop only.
        const int display = mFile.FieldReadNamedInt("DisplayMode", 6);
        camera.BackPlateFitImage.Set((display & 1) != 0);
        camera.BackPlateCenter.Set((display & 2) != 0);
        camera.BackPlateKeepRatio.Set((display & 4) != 0);
        camera.BackPlateCrop.Set((display & 8) != 0);
        camera.BackPlaneDistance.Set(mFile.FieldReadNamedDouble("ViewFrustumPlaneDistance", 100.0));
        camera.BackPlaneDistanceMode.Set(mFile.FieldReadNamedInt("ViewFrustumPlaneDistanceMode", 0));
        Zev5ReadCameraBool(mFile, "ViewLookAt", camera.ViewCameraToLookAt, true);
        Zev5ReadCameraBool(mFile, "ViewFrustum", camera.ViewFrustumNearFarPlane, false);
        Zev5ReadCameraBool(mFile, "ShowGrid", camera.ShowGrid, true);
        Zev5ReadCameraBool(mFile, "ShowAzimut", camera.ShowAzimut, true);
        Zev5ReadCameraBool(mFile, "ShowName", camera.ShowName, true);
        Zev5ReadCameraBool(mFile, "ShowTimeCode", camera.ShowTimeCode, false);
        Zev5ReadCameraBool(mFile, "DisplaySafeArea", camera.DisplaySafeArea, false);
        camera.SafeAreaDisplayStyle.Set(mFile.FieldReadNamedInt("SafeAreaStyle", 1));
        Zev5ReadCameraBool(mFile, "DisplaySafeAreaOnRender", camera.DisplaySafeAreaOnRender, false);
    }
    Zev5ReadCameraBool(mFile, "ShowInfoOnMoving", camera.ShowInfoOnMoving, true);
    Zev5ReadCameraBool(mFile, "ShowAudio", camera.ShowAudio, false);
    if (IsLegacy())
        Zev5ReadCameraColor(mFile, "BackGroundColor", camera.BackgroundColor, 0.0, 0.0, 0.0);
    Zev5ReadCameraColor(mFile, "AudioColor", camera.AudioColor, 0.0, 1.0, 0.0);
    camera.OrthoZoom.Set(mFile.FieldReadNamedDouble("CameraOrthoZoom", 1.0));
    // The frame colour and the "CameraAndLens" block below are read for the legacy layout only.
    if (!IsLegacy())
        return;
    Zev5ReadCameraBool(mFile, "UseFrameColor", camera.UseFrameColor, false);
    Zev5ReadCameraColor(mFile, "FrameColor", camera.FrameColor, 0.3, 0.3, 0.3);
    // Without this field the depth-of-field, antialiasing and sampling properties keep the values
    // they had.
    if (!mFile.FieldReadBegin("CameraAndLens"))
        return;
    if (mFile.FieldReadBlockBegin()) {
        if (mFile.FieldReadBegin("DepthOfField")) {
            // The values of one field are read by position, so these calls must stay in the order
            // bool, int, double, double. Swapping two of them would put values into the wrong
            // properties.
            camera.UseDepthOfField.Set(mFile.FieldReadBool());
            camera.FocusSource.Set(mFile.FieldReadInt());
            camera.FocusAngle.Set(mFile.FieldReadDouble());
            camera.FocusDistance.Set(mFile.FieldReadDouble());
            mFile.FieldReadEnd();
        }
        if (mFile.FieldReadBegin("Antialiasing")) {
            // This value has to be read to reach the two behind it. "UseOverSamplingTime" below
            // sets the same property again and has the last word.
            camera.UseRealTimeDOFAndAA.Set(mFile.FieldReadBool());
            camera.AntialiasingMethod.Set(mFile.FieldReadInt());
            camera.AntialiasingIntensity.Set(mFile.FieldReadDouble());
            mFile.FieldReadEnd();
        }
        if (mFile.FieldReadBegin("OverSampling")) {
            // Again by position: count, type, then the accumulation buffer flag.
            camera.FrameSamplingCount.Set(mFile.FieldReadInt());
            camera.FrameSamplingType.Set(mFile.FieldReadInt());
            camera.UseAccumulationBuffer.Set(mFile.FieldReadBool());
            mFile.FieldReadEnd();
        }
        // The sense is inverted: a stored 0 turns the property on, while 1, any other number or an
        // absent field turns it off.
        camera.UseRealTimeDOFAndAA.Set(mFile.FieldReadNamedInt("UseOverSamplingTime", 1) == 0);
        mFile.FieldReadBlockEnd();
    }
    mFile.FieldReadEnd();
}
