// Model and node-attribute fields both writers give the same form.

#include "scene/formats/zev7/zev7_attribute_fields.h"

#include "scene/core/zev_field_file.h"
#include "scene/core/zev_string_list.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_camera_stereo.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_skeleton.h"

namespace {

// Modes other than 1 and 2, out-of-range values included, give "CullingOff", so the field gets one
// of these three names whatever the node holds.
const char* Zev7CullingName(int mode)
{
    switch (mode) {
    case 1: return "CullingOnCCW";
    case 2: return "CullingOnCW";
    default: return "CullingOff";
    }
}

void Zev7WriteNamedDouble3(ZevFieldFile& file, const char* name, const ZevDouble3& value)
{
    // The three components are copied into a plain array because the field writer takes its values
    // that way.
    const double values[3] = {value[0], value[1], value[2]};
    file.FieldWriteNamedDouble3(name, values);
}

} // namespace

void Zev7WriteModelShadingField(ZevFieldFile& file, const ZevNode& node)
{
    // The table is indexed by the mode itself: slot 0 is only a filler that the range check below
    // keeps out of use, and mode 3 writes 'F'. A further mode needs both a new letter here and a
    // higher upper bound.
    static const char kLetters[] = {0, 'W', 'F', 'Y', 'T', 'U'};
    const int mode = node.GetShadingMode();
    if (mode >= 1 && mode <= 5)
        file.FieldWriteNamedCharacter("Shading", kLetters[mode]);
}

void Zev7WriteModelCullingField(ZevFieldFile& file, const ZevNode& node)
{
    // Unlike shading, this field is written for every mode.
    file.FieldWriteNamedString("Culling", Zev7CullingName(node.GetCullingMode()));
}

void Zev7WriteTypeFlagsField(ZevFieldFile& file, const ZevObject& object)
{
    const ZevStringList& list = object.GetTypeFlags();
    // All flags become values of one field, in list order. An empty list still writes the field,
    // just without values.
    file.FieldWriteBegin("TypeFlags");
    for (int i = 0; i < list.GetCount(); ++i)
        file.FieldWriteString(list.GetStringAt(i));
    file.FieldWriteEnd();
}

void Zev7WriteNullFields(ZevFieldFile& file) { file.FieldWriteNamedString("TypeFlags", "Null"); }

void Zev7WriteSkeletonFields(ZevFieldFile& file, ZevSkeleton& skeleton)
{
    const int type = skeleton.GetSkeletonType();
    // The range test relies on the enumerators from eRoot to eEffector being consecutive. The
    // flags come from the node that carries the skeleton, so without a node nothing is written.
    if (type >= ZevSkeleton::eRoot && type <= ZevSkeleton::eEffector && skeleton.GetNode())
        Zev7WriteTypeFlagsField(file, *skeleton.GetNode());
}

bool Zev7WriteCameraFields(ZevFieldFile& file, ZevCamera& camera)
{
    // Tested before the first write, so a false result means the file was not touched.
    if (!camera.GetNode())
        return false;
    Zev7WriteTypeFlagsField(file, *camera.GetNode());
    file.FieldWriteNamedInt("GeometryVersion", 124);
    Zev7WriteNamedDouble3(file, "Position", camera.Position.Get());
    Zev7WriteNamedDouble3(file, "Up", camera.UpVector.Get());
    Zev7WriteNamedDouble3(file, "LookAt", camera.InterestPosition.Get());
    file.FieldWriteNamedBool("ShowInfoOnMoving", camera.ShowInfoOnMoving.Get());
    file.FieldWriteNamedBool("ShowAudio", camera.ShowAudio.Get());
    Zev7WriteNamedDouble3(file, "AudioColor", camera.AudioColor.Get());
    file.FieldWriteNamedDouble("CameraOrthoZoom", camera.OrthoZoom.Get());
    return true;
}

void Zev7WriteCameraStereoFields(ZevStreamFieldFile& file, ZevCameraStereo& stereo, bool embed)
{
    // Without a node the two eye cameras below are left out as well.
    if (!stereo.GetNode())
        return;
    Zev7WriteTypeFlagsField(file, *stereo.GetNode());
    file.FieldWriteNamedInt("Version", 100);
    if (embed) {
        // The local strings own the text whose buffers are passed on, which keeps both pointers
        // valid for the whole call.
        const ZevString absolute = stereo.PrecompFileName.Get();
        const ZevString relative = stereo.RelativePrecompFileName.Get();
        file.FieldWriteBegin("PrecompFileContent");
        file.FieldWriteEmbeddedFile(absolute.Buffer(), relative.Buffer());
        file.FieldWriteEnd();
    }
    // Left is written before right, each straight after the stereo fields at the same level, so
    // "TypeFlags" can occur up to three times in one record. A missing camera, or one without a
    // node, adds nothing, and the result of the call is not needed.
    for (ZevCamera* camera : {stereo.GetLeftCamera(), stereo.GetRightCamera()}) {
        if (camera)
            Zev7WriteCameraFields(file, *camera);
    }
}

void Zev7WriteLightFields(ZevFieldFile& file)
{
    file.FieldWriteNamedString("TypeFlags", "Light");
    file.FieldWriteNamedInt("GeometryVersion", 124);
}

void Zev7WriteCameraSwitcherFields(ZevFieldFile& file, ZevCameraSwitcher& switcher)
{
    file.FieldWriteNamedInt("Version", 101);
    file.FieldWriteNamedString("Name", "Model::Camera Switcher");
    file.FieldWriteNamedInt("CameraId", switcher.GetDefaultCameraIndex());
    file.FieldWriteNamedInt("CameraName", 100);
    // "CameraName" above holds a fixed number; the names themselves go here, one value per name in
    // the switcher's own order.
    file.FieldWriteBegin("CameraIndexName");
    for (int i = 0; i < switcher.GetCameraNameCount(); ++i)
        file.FieldWriteString(switcher.GetCameraName(i));
    file.FieldWriteEnd();
}
