// The fields of model records and of the node attributes inside them on
// reading, shared by the ZEV 7 and ZEV 6 readers: the two file forms give
// these the same fields.

#include "scene/formats/zev7/zev7_attribute_fields.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_camera_stereo.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_marker.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_null.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_skeleton.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// An unknown letter gives 0, the same mode a record without the field ends up with.
int Zev7ShadingModeFromCharacter(char letter)
{
    switch (letter) {
    case 'W': return 1;
    case 'F': return 2;
    case 'Y': return 3;
    case 'T': return 4;
    case 'U': return 5;
    default: return 0;
    }
}

// The comparison is exact and case-sensitive, and the name must not be null. A name other than
// these two gives 0.
int Zev7CullingModeFromName(const char* name)
{
    if (std::strcmp(name, "CullingOnCCW") == 0)
        return 1;
    if (std::strcmp(name, "CullingOnCW") == 0)
        return 2;
    return 0;
}

// Opens the "Properties" block of older records; false when there is
// none (the field is consumed either way when the block fails).
bool Zev7OpenOldPropertiesBlock(ZevFieldFile& file)
{
    // On true both the field and its block are open and the caller must end with
    // Zev7CloseOldPropertiesBlock; on false neither is open and that call must be left out.
    if (!file.FieldReadBegin("Properties"))
        return false;
    if (file.FieldReadBlockBegin())
        return true;
    // The field was begun before the block failed, so it has to be ended or the following reads
    // would start inside it.
    file.FieldReadEnd();
    return false;
}

void Zev7CloseOldPropertiesBlock(ZevFieldFile& file)
{
    // The reverse of the opening order: the block lies inside the field.
    file.FieldReadBlockEnd();
    file.FieldReadEnd();
}

// Expects the Properties block to be open. A missing Size writes the current one back, and a
// missing Color leaves the limb colour as it was. The file gives three components, so alpha is set
// to 1.
void Zev7ReadLimbProperties(ZevFieldFile& file, ZevSkeleton& skeleton)
{
    skeleton.Size.Set(file.FieldReadNamedDouble("Size", skeleton.Size.Get()));
    double color[3];
    if (Zev7ReadNamedDouble3(file, "Color", color))
        skeleton.SetLimbNodeColor(ZevColor(color[0], color[1], color[2], 1.0));
}

} // namespace

bool Zev7ReadNamedDouble3(ZevFieldFile& file, const char* name, double* values)
{
    // When the field is missing the values stay untouched, so callers either fill the array with
    // defaults first or use it only after true.
    if (!file.FieldReadBegin(name))
        return false;
    file.FieldReadDouble3(values);
    file.FieldReadEnd();
    return true;
}

void Zev7ReadModelOpeningFields(ZevFieldFile& file, ZevNode& node)
{
    // A record without a version counts as 100 and so as old: 231 is old, 232 is not.
    if (file.FieldReadNamedInt("Version", 100) < 232)
        node.SetOldModel(true);
    // The value is read and dropped; nothing is set on the node.
    if (file.FieldReadBegin("Hidden")) {
        file.FieldReadString();
        file.FieldReadEnd();
    }
    Zev7ReadModelShadingField(file, node);
    Zev7ReadModelCullingField(file, node);
    Zev7ReadModelTargetRotationFields(file, node);
}

void Zev7ReadModelShadingField(ZevFieldFile& file, ZevNode& node)
{
    // Set before the field is looked for, so a record without one resets whatever mode the node
    // had.
    node.SetShadingMode(0);
    if (file.FieldReadBegin("Shading")) {
        node.SetShadingMode(Zev7ShadingModeFromCharacter(file.FieldReadCharacter()));
        file.FieldReadEnd();
    }
}

void Zev7ReadModelCullingField(ZevFieldFile& file, ZevNode& node)
{
    node.SetCullingMode(Zev7CullingModeFromName(file.FieldReadNamedString("Culling", "")));
}

void Zev7ReadModelTargetRotationFields(ZevFieldFile& file, ZevNode& node)
{
    // The zeros stand for a missing field. Both setters run either way, so values already on the
    // node are replaced.
    double post[3] = {0, 0, 0};
    double up[3] = {0, 0, 0};
    Zev7ReadNamedDouble3(file, "PostTargetRotation", post);
    Zev7ReadNamedDouble3(file, "UpTargetRotation", up);
    node.SetPostTargetRotation(ZevVector4(post[0], post[1], post[2], 0.0));
    node.SetTargetUpVector(ZevVector4(up[0], up[1], up[2], 0.0));
}

void Zev7ReadNullSizeField(ZevFieldFile& file, ZevNull& null)
{
    if (!Zev7OpenOldPropertiesBlock(file))
        return;
    // The current size is the default, so a block without the field changes nothing.
    null.Size.Set(file.FieldReadNamedDouble("Size", null.Size.Get()));
    Zev7CloseOldPropertiesBlock(file);
}

// Tells whether a subtype is one that Zev7ReadSkeletonFields knows by name. That function does no
// such check and reads an unknown subtype as a limb node.
bool Zev7IsSkeletonSubtype(const char* subtype)
{
    return std::strcmp(subtype, "Root") == 0 || std::strcmp(subtype, "Effector") == 0 ||
           std::strcmp(subtype, "Limb") == 0 || std::strcmp(subtype, "LimbNode") == 0;
}

// The subtype decides both the skeleton type and which fields are looked for: a root takes a size,
// an effector nothing, a limb its length plus size and colour, and the rest size and colour or a
// bare size.
void Zev7ReadSkeletonFields(ZevFieldFile& file, ZevSkeleton& skeleton, const char* subtype)
{
    const auto is = [subtype](const char* candidate) { return std::strcmp(subtype, candidate) == 0; };
    if (is("Root")) {
        skeleton.SetSkeletonType(ZevSkeleton::eRoot);
        if (Zev7OpenOldPropertiesBlock(file)) {
            skeleton.Size.Set(file.FieldReadNamedDouble("Size", skeleton.Size.Get()));
            Zev7CloseOldPropertiesBlock(file);
        }
    } else if (is("Effector")) {
        skeleton.SetSkeletonType(ZevSkeleton::eEffector);
    } else if (is("Limb")) {
        skeleton.SetSkeletonType(ZevSkeleton::eLimb);
        if (file.FieldReadBegin("LimbLength")) {
            skeleton.LimbLength.Set(file.FieldReadDouble());
            file.FieldReadEnd();
        }
        if (Zev7OpenOldPropertiesBlock(file)) {
            Zev7ReadLimbProperties(file, skeleton);
            Zev7CloseOldPropertiesBlock(file);
        }
    } else {
        skeleton.SetSkeletonType(ZevSkeleton::eLimbNode);
        // The old block is tried first. The bare Size field is looked for only when that block is
        // missing or cannot be opened.
        if (Zev7OpenOldPropertiesBlock(file)) {
            Zev7ReadLimbProperties(file, skeleton);
            Zev7CloseOldPropertiesBlock(file);
        } else if (file.FieldReadBegin("Size")) {
            // Outside the Properties block the size is stored on another scale: 0.5 in the file
            // becomes 50. Inside the block the same name is taken as it stands.
            skeleton.Size.Set(file.FieldReadDouble() * 100.0);
            file.FieldReadEnd();
        }
    }
}

void Zev7ReadCameraFields(ZevFieldFile& file, ZevCamera& camera)
{
    // The version is read and dropped; the fields below do not depend on it.
    file.FieldReadNamedInt("Version", 0);
    double value[3];
    if (Zev7ReadNamedDouble3(file, "Position", value))
        camera.Position.Set(ZevDouble3(value[0], value[1], value[2]));
    if (Zev7ReadNamedDouble3(file, "Up", value))
        camera.UpVector.Set(ZevDouble3(value[0], value[1], value[2]));
    if (Zev7ReadNamedDouble3(file, "LookAt", value))
        camera.InterestPosition.Set(ZevDouble3(value[0], value[1], value[2]));
    // The three vectors above keep the camera's values when their fields are missing. From here on
    // a missing field sets a fixed default instead: info shown, audio hidden, audio colour 0, 1, 0
    // and zoom 1.
    camera.ShowInfoOnMoving.Set(file.FieldReadNamedBool("ShowInfoOnMoving", true));
    camera.ShowAudio.Set(file.FieldReadNamedBool("ShowAudio", false));
    double audio[3] = {0, 1, 0};
    Zev7ReadNamedDouble3(file, "AudioColor", audio);
    camera.AudioColor.Set(ZevDouble3(audio[0], audio[1], audio[2]));
    camera.OrthoZoom.Set(file.FieldReadNamedDouble("CameraOrthoZoom", 1.0));
}

void Zev7ReadCameraSwitcherFields(ZevFieldFile& file, ZevCameraSwitcher& switcher)
{
    switcher.SetDefaultCameraIndex(file.FieldReadNamedInt("CameraId", 0));
    // Cleared before the field is looked for, so a second read does not append. Without the field
    // the list stays empty and Zev7RemapSwitcherCameraIndices has nothing to do.
    switcher.ClearCameraNames();
    if (file.FieldReadBegin("CameraIndexName")) {
        // The order of the names carries meaning: the name at position i belongs to camera index i
        // + 1 in the remapping. The prefix goes because names are compared there with plain object
        // names.
        const int count = file.FieldReadGetValueCount();
        for (int i = 0; i < count; ++i)
            switcher.AddCameraName(ZevObject::StripPrefix(file.FieldReadString()).Buffer());
        file.FieldReadEnd();
    }
}

void Zev7ReadSwitcherSectionField(ZevFieldFile& file, ZevScene* scene)
{
    if (!file.FieldReadBegin("Switcher"))
        return;
    if (file.FieldReadBlockBegin()) {
        // Without a scene or switcher the block is still opened and closed, so the field is
        // consumed and reading goes on after it.
        if (ZevCameraSwitcher* switcher = scene ? scene->GlobalCameraSettings().GetCameraSwitcher() : nullptr)
            Zev7ReadCameraSwitcherFields(file, *switcher);
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
}

void Zev7ReadCameraStereoPrecompField(ZevStreamFieldFile& file, ZevCameraStereo& stereo,
                                      const ZevIOSettings* settings)
{
    if (!Zev7OptionBool(settings, "Import|AdvOptGrp|FileFormat|Zev|ExtractEmbeddedData", true))
        return;
    ZevString absolute = stereo.PrecompFileName.Get();
    ZevString relative = stereo.RelativePrecompFileName.Get();
    // FieldReadBegin stands last in the condition, so the field is not begun when a name is empty
    // and this return leaves nothing open.
    if (absolute.IsEmpty() || relative.IsEmpty() || !file.FieldReadBegin("PrecompFileContent"))
        return;
    const ZevString preferred = Zev7OptionString(settings, "Import|IncludeGrp|EmbedTexture|ExtractFolder", "");
    // An empty option is passed as null. The string must stay alive here because the call gets its
    // buffer.
    const char* folder = file.GetMediaFolder(true, preferred.IsEmpty() ? nullptr : preferred.Buffer());
    // The extraction rewrites copies only: the camera keeps its names.
    if (folder)
        file.FieldReadEmbeddedFile(absolute, relative, folder);
    file.FieldReadEnd();
}

void Zev7ReadMarkerFields(ZevStreamFieldFile& file, ZevMarker& marker)
{
    const ZevColor current = marker.GetDefaultColor();
    // Starts from the marker's current colour, so components the record does not give keep their
    // value.
    double color[3] = {current[0], current[1], current[2]};
    if (file.FieldReadBegin("Properties")) {
        if (file.FieldReadBlockBegin()) {
            marker.Look.Set(file.FieldReadNamedInt("Look", marker.Look.Get()));
            marker.Size.Set(file.FieldReadNamedDouble("Size", marker.Size.Get()));
            double value[3];
            if (Zev7ReadNamedDouble3(file, "Color", value))
                color[0] = value[0], color[1] = value[1], color[2] = value[2];
            if (Zev7ReadNamedDouble3(file, "IKPivot", value))
                marker.IKPivot.Set(ZevDouble3(value[0], value[1], value[2]));
            marker.ShowLabel.Set(file.FieldReadNamedInt("ShowLabel", marker.ShowLabel.Get() ? 1 : 0) != 0);
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    } else {
        // Older records keep the colour in "Channel" blocks.
        while (file.FieldReadBegin("Channel")) {
            const bool isColor = ZevObject::StripPrefix(file.FieldReadString()) == "Color";
            // The block is opened only for the colour channel; other channels are ended unread and
            // the loop goes on to the next.
            if (isColor && file.FieldReadBlockBegin()) {
                while (file.FieldReadBegin("Channel")) {
                    const std::string component = file.FieldReadString();
                    // X, Y and Z pick component 0, 1 or 2. Another name gives -1, and its channel
                    // is passed over without opening the block.
                    const int which = component == "X" ? 0 : component == "Y" ? 1 : component == "Z" ? 2 : -1;
                    if (which >= 0 && file.FieldReadBlockBegin()) {
                        color[which] = file.FieldReadNamedDouble("Default", color[which]);
                        file.FieldReadBlockEnd();
                    }
                    file.FieldReadEnd();
                }
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
            // Stops after the first colour channel, even if its block could not be opened.
            if (isColor)
                break;
        }
        // The loop has moved past Channel fields, so the position is put back before the IK fields
        // below are looked for.
        file.FieldReadRewind();
    }
    // Set in both record forms, also when no colour was found; then the current one is written
    // back with alpha 1.
    marker.SetDefaultColor(ZevColor(color[0], color[1], color[2], 1.0));
    // Just the IK effector type reads these four, and a missing field sets 0 rather than keeping
    // the marker's value.
    if (marker.GetType() == ZevMarker::eEffectorIK) {
        marker.SetDefaultIKReachTranslation(file.FieldReadNamedDouble("IKReachTranslation", 0.0));
        marker.SetDefaultIKReachRotation(file.FieldReadNamedDouble("IKReachRotation", 0.0));
        marker.SetDefaultIKPull(file.FieldReadNamedDouble("IKPull", 0.0));
        marker.SetDefaultIKPullHips(file.FieldReadNamedDouble("IKPullHips", 0.0));
    }
}

// Turns the switcher's animated values from positions in its stored name list into positions of
// the scene's cameras. The cameras must already be connected to the scene's root, or their names
// find no match. Run it once: with names A, B, scene cameras B, A and firstPosition 1, a first
// call turns 1 into 2 and a second would turn it back.
void Zev7RemapSwitcherCameraIndices(ZevScene* scene, ZevCameraSwitcher* switcher, int firstPosition)
{
    const int n = switcher ? switcher->GetCameraNameCount() : 0;
    if (!scene || n == 0)
        return;
    const ZevCriteria cameraCriteria = ZevCriteria::ObjectType(ZevCamera::ClassId);
    const ZevProperty& members = scene->GetRootProperty();
    // One entry per stored name, with -1 for a name no camera carries.
    std::vector<int> table(n, -1);
    for (int i = 0; i < n; ++i) {
        const std::string wanted = switcher->GetCameraName(i);
        for (int j = 0; j < members.GetSrcObjectCount(cameraCriteria); ++j) {
            const ZevCamera* camera = static_cast<const ZevCamera*>(members.GetSrcObject(cameraCriteria, j));
            std::string cameraName = camera->GetName();
            // A camera without a name of its own is known by its node's name.
            if (cameraName.empty() && camera->GetNode())
                cameraName = camera->GetNode()->GetName();
            if (cameraName == wanted) {
                // The first match wins when cameras share a name. With firstPosition 8, the second
                // camera in the scene gives 9.
                table[i] = j + firstPosition;
                break;
            }
        }
    }
    const auto mapped = [&](int value, int& result) {
        // Stored values count from 1, the table from 0. Values out of range or without a matching
        // camera are refused, and the callers then leave them as they are.
        if (value < 1 || value > n || table[value - 1] == -1)
            return false;
        result = table[value - 1];
        return true;
    };
    ZevProperty cameraIndex = switcher->FindProperty("Camera Index");
    if (!cameraIndex.IsValid())
        return;
    const ZevCriteria stackCriteria = ZevCriteria::ObjectType(ZevAnimStack::ClassId);
    const ZevCriteria layerCriteria = ZevCriteria::ObjectType(ZevAnimLayer::ClassId);
    // The same property has a curve node per layer, so the layers of the stacks are walked one by
    // one; a layer that does not animate the index is skipped.
    for (int s = 0; s < members.GetSrcObjectCount(stackCriteria); ++s) {
        ZevAnimStack* stack = static_cast<ZevAnimStack*>(members.GetSrcObject(stackCriteria, s));
        for (int l = 0; l < stack->GetMemberCount(layerCriteria); ++l) {
            ZevAnimLayer* layer = static_cast<ZevAnimLayer*>(stack->GetMember(layerCriteria, l));
            ZevAnimCurveNode* curveNode = cameraIndex.GetCurveNode(layer, false);
            if (!curveNode)
                continue;
            int entry = 0;
            // The channel's own value is converted apart from the keys, so it follows the new
            // numbering even when there is no curve. The cast drops a fraction: 2.7 is looked up
            // as 2.
            if (mapped(static_cast<int>(curveNode->GetChannelValue(0, 0.0f)), entry))
                curveNode->SetChannelValue(0, entry);
            ZevAnimCurve* curve = curveNode->GetCurve(0);
            // The curve is tested in the loop condition, so a channel without one simply has no
            // keys to convert.
            for (int k = 0; curve && k < curve->KeyGetCount(); ++k) {
                if (mapped(static_cast<int>(curve->KeyGetValue(k)), entry))
                    curve->KeySetValue(k, static_cast<float>(entry));
            }
        }
    }
}
