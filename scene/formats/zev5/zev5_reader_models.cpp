// ZEV 5 models: node fields and the attributes that are not geometry.

#include "scene/formats/zev5/zev5_reader_content.h"

#include "scene/geometry/zev_nurbs_surface.h"
#include "scene/geometry/zev_patch.h"

#include "scene/core/zev_status.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_marker.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_null.h"
#include "scene/model/zev_skeleton.h"

#include <cstring>
#include <strings.h>

// Fills a node from the model block the field file stands in, then creates and fills the attribute
// that the block's type calls for. ReadModel sets the order: visibility, culling, targets and
// child names come first, then ReadNodeAttribute builds the attribute, and only after that come
// properties, limits, pivots and default values. The legacy branch inspects the attached attribute
// to decide what else to read, so the attribute step has to precede it. The helpers share the
// position of mFile, so a helper closes each field it opens before it returns.
bool Zev5ContentReader::ReadModel(ZevNode& node)
{
    // A block with no "Version" counts as 100, which is below 232, so it marks the node as an old
    // model too.
    if (mFile.FieldReadNamedInt("Version", 100) < 232)
        node.SetOldModel(true);
    ReadModelVisibilityAndShading(node);
    ReadModelCulling(node);
    ReadModelTargets(node);
    ReadModelChildren(node);
    ReadNodeAttribute(node);
    if (IsLegacy()) {
        // A failed mesh body and a camera switcher take no user properties.
        const ZevNodeAttribute* attribute = node.GetNodeAttribute();
        // ReadNodeAttribute tries a mesh when "Type" is absent and leaves the node bare if the
        // body fails, so no attribute together with no "Type" identifies that case. A block with
        // an unrecognised type also ends up without an attribute, but its "Type" field is there
        // and it still gets its user properties.
        const bool failedMesh = !attribute && mFile.FieldGetInstanceCount("Type") == 0;
        if (!failedMesh && !(attribute && attribute->GetAttributeType() == ZevNodeAttribute::eCameraSwitcher))
            ReadUserProperties(node);
        ReadModelLimits(node);
        if (Option("Import|AdvOptGrp|FileFormat|Zev|Pivot", true))
            ReadModelPivots(node);
    } else {
        ReadPropertiesBlock(node);
        // The pivots are taken from the node's properties here, so the properties block has to be
        // read first.
        node.UpdatePivotsFromProperties();
    }
    ReadModelDefaultValues(node);
    // The list serves one model at a time; emptying it keeps this model's entries from reaching
    // the next one.
    mModelTextures.Clear();
    return true;
}

// Defaults are set first and the fields override them, so a node with neither field ends up
// visible with shading mode 0.
bool Zev5ContentReader::ReadModelVisibilityAndShading(ZevNode& node)
{
    node.SetVisibility(true);
    node.Show.Set(true);
    if (mFile.FieldReadBegin("Hidden")) {
        // Only the word True, in upper or lower case, hides the node; other text leaves the
        // defaults set above.
        if (strcasecmp(mFile.FieldReadString(), "True") == 0) {
            node.SetVisibility(false);
            node.Show.Set(false);
        }
        mFile.FieldReadEnd();
    }
    node.SetShadingMode(0);
    if (mFile.FieldReadBegin("Shading")) {
        static const char kShadingLetters[] = "WFYTU";
        const char letter = mFile.FieldReadCharacter();
        // The mode is the letter's position plus one: W gives 1, Y gives 3, U gives 5, and an
        // unknown letter keeps 0. The test for a zero character is needed because strchr also
        // finds the terminator of the table, which would come out as mode 6.
        const char* found = letter ? std::strchr(kShadingLetters, letter) : nullptr;
        if (found)
            node.SetShadingMode(static_cast<int>(found - kShadingLetters) + 1);
        mFile.FieldReadEnd();
    }
    return true;
}

// The two names must match exactly, including case. An absent field or other text selects mode 0.
bool Zev5ContentReader::ReadModelCulling(ZevNode& node)
{
    const char* culling = mFile.FieldReadNamedString("Culling", "");
    int mode = 0;
    if (std::strcmp(culling, "CullingOnCCW") == 0)
        mode = 1;
    else if (std::strcmp(culling, "CullingOnCW") == 0)
        mode = 2;
    node.SetCullingMode(mode);
    return true;
}

// Look-at and up-vector targets are kept as prefix-free names paired with this node; no target
// node is looked up here. The two rotations go straight onto the node.
bool Zev5ContentReader::ReadModelTargets(ZevNode& node)
{
    if (mFile.FieldReadBegin("LookAtModel")) {
        mLookAtMap.Add(StripPrefix(mFile.FieldReadString()), &node);
        mFile.FieldReadEnd();
    }
    // Passed as the default of both rotation fields, so an absent one sets a zero vector and does
    // not repeat what the shared buffer held before.
    const double zero[3] = {0.0, 0.0, 0.0};
    double rotation[3];
    mFile.FieldReadNamedDouble3("PostTargetRotation", rotation, zero);
    node.SetPostTargetRotation(ZevVector4(rotation[0], rotation[1], rotation[2]));
    mFile.FieldReadNamedDouble3("UpTargetRotation", rotation, zero);
    node.SetTargetUpVector(ZevVector4(rotation[0], rotation[1], rotation[2]));
    if (mFile.FieldReadBegin("UpVectorModel")) {
        mUpVectorMap.Add(StripPrefix(mFile.FieldReadString()), &node);
        mFile.FieldReadEnd();
    }
    return true;
}

// Collects child names only and links no nodes. A model without the field simply gets no names.
bool Zev5ContentReader::ReadModelChildren(ZevNode& node)
{
    if (!mFile.FieldReadBegin("Children"))
        return true;
    while (mFile.FieldReadGetRemainingCount() > 0) {
        const char* name = StripPrefix(mFile.FieldReadString());
        // An empty name ends the list, and values after it are not read. The break still passes
        // through the closing call below.
        if (!*name)
            break;
        node.AddChildName(name);
    }
    mFile.FieldReadEnd();
    return true;
}

namespace {

// The "Size" (and for limbs "Color") of a skeleton's "Properties" block;
// false when there is no such block.
bool Zev5ReadSkeletonProperties(ZevStreamFieldFile& file, ZevSkeleton& skeleton, bool withColor)
{
    // False means the block is absent, not that reading failed: a block that lacks "Size" still
    // gives true. ReadNodeAttribute relies on this to decide whether a limb node takes its size
    // from the model.
    if (!file.FieldReadBegin("Properties"))
        return false;
    if (file.FieldReadBlockBegin()) {
        if (file.FieldReadBegin("Size")) {
            skeleton.Size.Set(file.FieldReadDouble());
            file.FieldReadEnd();
        }
        if (withColor && file.FieldReadBegin("Color")) {
            double color[3];
            file.FieldReadDouble3(color);
            skeleton.SetLimbNodeColor(ZevColor(color[0], color[1], color[2]));
            file.FieldReadEnd();
        }
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    return true;
}

} // namespace

// The type is read and its field closed before anything else, because the readers called below
// look for their own fields in the same model block. It returns true on every path; a type that
// matches no branch, or an object that could not be created, leaves the node without an attribute.
bool Zev5ContentReader::ReadNodeAttribute(ZevNode& node)
{
    ZevObject* container = node.GetScene();
    std::string type;
    const bool typed = mFile.FieldReadBegin("Type");
    if (typed) {
        type = mFile.FieldReadString();
        mFile.FieldReadEnd();
    }
    // No "Type" field means the block is a mesh. A mesh whose body fails is destroyed instead of
    // attached, which leaves the missing attribute that ReadModel tests for.
    if (!typed) {
        ZevMesh* mesh = ZevMesh::Create(container, "");
        if (mesh && ReadMesh(*mesh))
            node.SetNodeAttribute(mesh);
        else if (mesh)
            mesh->Destroy();
        return true;
    }
    if (type == "Null") {
        ZevNull* null = ZevNull::Create(container, "");
        if (null) {
            ReadNull(*null);
            node.SetNodeAttribute(null);
        }
        return true;
    }
    // A name's position is passed to SetSkeletonType as it stands and compared with the skeleton
    // enumerators, so the order here must follow their numbers.
    static const char* const kSkeletonTypes[] = {"Root", "Limb", "LimbNode", "Effector"};
    for (int kind = 0; kind < 4; ++kind) {
        if (type != kSkeletonTypes[kind])
            continue;
        ZevSkeleton* skeleton = ZevSkeleton::Create(container, "");
        if (!skeleton)
            return true;
        skeleton->SetSkeletonType(kind);
        if (kind == ZevSkeleton::eRoot)
            Zev5ReadSkeletonProperties(mFile, *skeleton, false);
        // The length of a limb lies directly in the model block, while its size and colour lie
        // inside "Properties".
        if (kind == ZevSkeleton::eLimb) {
            if (mFile.FieldReadBegin("LimbLength")) {
                skeleton->LimbLength.Set(mFile.FieldReadDouble());
                mFile.FieldReadEnd();
            }
            Zev5ReadSkeletonProperties(mFile, *skeleton, true);
        }
        // Older limb nodes keep their size on the model, in hundredths.
        if (kind == ZevSkeleton::eLimbNode && !Zev5ReadSkeletonProperties(mFile, *skeleton, true) &&
            mFile.FieldReadBegin("Size")) {
            // A stored 0.5 becomes 50. This is reached only when there is no "Properties" block; a
            // block without a "Size" does not fall back to the model's field.
            skeleton->Size.Set(mFile.FieldReadDouble() * 100.0);
            mFile.FieldReadEnd();
        }
        node.SetNodeAttribute(skeleton);
        return true;
    }
    if (type == "Light") {
        ZevLight* light = ZevLight::Create(container, "");
        if (light) {
            node.SetNodeAttribute(light);
            ReadLight(*light);
        }
        return true;
    }
    if (type == "Nurb") {
        // The attribute stays whatever the body gives.
        ZevNurbs* nurbs = ZevNurbs::Create(container, "");
        if (nurbs) {
            ReadNurbs(*nurbs);
            node.SetNodeAttribute(nurbs);
        }
        return true;
    }
    if (type == "Patch") {
        ZevPatch* patch = ZevPatch::Create(container, "");
        if (patch) {
            ReadPatch(*patch);
            node.SetNodeAttribute(patch);
        }
        return true;
    }
    // As with the skeleton names, the position is the number handed to SetType, so entries can't
    // be reordered freely.
    static const char* const kMarkerTypes[] = {"Marker", "OpticalMarker", "FKEffector", "IKEffector"};
    for (int kind = 0; kind < 4; ++kind) {
        if (type != kMarkerTypes[kind])
            continue;
        ZevMarker* marker = ZevMarker::Create(container, "");
        if (marker) {
            marker->SetType(kind);
            node.SetNodeAttribute(marker);
            ReadMarker(*marker);
        }
        return true;
    }
    if (type == "Optical") {
        if (ZevOpticalReference* optical = ZevOpticalReference::Create(container, ""))
            node.SetNodeAttribute(optical);
        return true;
    }
    if (type == "CameraSwitcher") {
        ZevCameraSwitcher* switcher = ZevCameraSwitcher::Create(container, "");
        if (switcher) {
            node.SetNodeAttribute(switcher);
            ReadCameraSwitcher(*switcher);
        }
        return true;
    }
    if (type == "Camera") {
        ZevCamera* camera = ZevCamera::Create(container, "");
        if (camera) {
            ReadCamera(*camera);
            node.SetNodeAttribute(camera);
        }
    }
    return true;
}

// Without the block or its "Size", the size the object was created with stays.
bool Zev5ContentReader::ReadNull(ZevNull& null)
{
    if (!mFile.FieldReadBegin("Properties"))
        return true;
    if (mFile.FieldReadBlockBegin()) {
        if (mFile.FieldReadBegin("Size")) {
            null.Size.Set(mFile.FieldReadDouble());
            mFile.FieldReadEnd();
        }
        mFile.FieldReadBlockEnd();
    }
    mFile.FieldReadEnd();
    return true;
}

// Colour, intensity, cone angle and fog count only when the light's version is above 201; older
// lights keep the values they were created with. In a newer light an absent "Intensity" sets 0,
// while an absent "Color" changes nothing. Type and cast flag are read for all versions.
bool Zev5ContentReader::ReadLight(ZevLight& light)
{
    if (mFile.FieldReadNamedInt("LightTypeVersion", 0) > 201) {
        if (mFile.FieldReadBegin("Color")) {
            double color[3];
            mFile.FieldReadDouble3(color);
            light.Color.Set(ZevDouble3(color[0], color[1], color[2]));
            mFile.FieldReadEnd();
        }
        light.Intensity.Set(mFile.FieldReadNamedDouble("Intensity", 0.0));
        light.OuterAngle.Set(mFile.FieldReadNamedDouble("ConeAngle", 0.0));
        light.Fog.Set(mFile.FieldReadNamedDouble("Fog", 0.0));
    }
    light.LightType.Set(mFile.FieldReadNamedInt("LightType", 0));
    light.CastLightOnObject.Set(mFile.FieldReadNamedBool("CastLight", true));
    return true;
}

namespace {

// Camera format and aperture names by their numbers (index 0 unused).
const char* const kZev5CameraFormats[] = {"",           "D1 NTSC", "NTSC",    "PAL",     "D1 PAL",      "HD",
                                          "640x480",    "320x200", "320x240", "128x128", "Full Screen", nullptr};
// The closing null stops the search in Zev5ReadNameIndex, and the empty first entry makes names
// count from 1. ReadCamera also picks entry 4 by its number, so inserting a name would shift that
// choice.
const char* const kZev5ApertureFormats[] = {"",
                                            "16mm Theatrical",
                                            "Super 16mm",
                                            "35mm Academy",
                                            "35mm TV Projection",
                                            "35mm Full Aperture",
                                            "35mm 1.85 Projection",
                                            "35mm Anamorphic",
                                            "70mm Projection",
                                            "VistaVision",
                                            "Dynavision",
                                            "Imax",
                                            nullptr};

// The position of the name in the table from 1 on; the fallback when absent.
int Zev5ReadNameIndex(const char* name, const char* const* table, int fallback)
{
    // Starting at 1 keeps an empty name from matching the empty first entry, so it gets the
    // fallback. In the camera table "PAL" gives 3.
    for (int i = 1; table[i]; ++i)
        if (std::strcmp(name, table[i]) == 0)
            return i;
    return fallback;
}

} // namespace

// Position, up vector and look-at point are read for every file. A file that is not legacy then
// needs only the display part; the remaining fields belong to legacy files. A missing "Version"
// counts as 0 and so takes the oldest path at each version test.
bool Zev5ContentReader::ReadCamera(ZevCamera& camera)
{
    const int version = mFile.FieldReadNamedInt("Version", 0);
    double values[3];
    if (mFile.FieldReadBegin("Position")) {
        mFile.FieldReadDouble3(values);
        camera.Position.Set(ZevDouble3(values[0], values[1], values[2]));
        mFile.FieldReadEnd();
    }
    if (mFile.FieldReadBegin("Up")) {
        mFile.FieldReadDouble3(values);
        camera.UpVector.Set(ZevDouble3(values[0], values[1], values[2]));
        mFile.FieldReadEnd();
    }
    if (mFile.FieldReadBegin("LookAt")) {
        mFile.FieldReadDouble3(values);
        camera.InterestPosition.Set(ZevDouble3(values[0], values[1], values[2]));
        mFile.FieldReadEnd();
    }
    if (!IsLegacy()) {
        ReadCameraDisplay(camera, version);
        return true;
    }
    camera.Roll.Set(mFile.FieldReadNamedDouble("Roll", 0.0));
    camera.ProjectionType.Set(mFile.FieldReadNamedInt("Type", 0));
    // Aspect sizes were stored as integers before version 117.
    double height = 0.0;
    double width = 0.0;
    if (version < 117) {
        height = mFile.FieldReadNamedInt("AspectH", 0);
        width = mFile.FieldReadNamedInt("AspectW", 0);
    } else {
        height = mFile.FieldReadNamedDouble("AspectH", 0.0);
        width = mFile.FieldReadNamedDouble("AspectW", 0.0);
    }
    // Width is passed before height, the reverse of the order in which they were read above;
    // swapping them would turn 4 by 3 into 3 by 4.
    camera.SetAspect(mFile.FieldReadNamedInt("AspectType", 0), width, height);
    camera.SetPixelRatio(mFile.FieldReadNamedDouble("PixelRatio", 1.0));
    camera.SetFormat(Zev5ReadNameIndex(mFile.FieldReadNamedString("FormatName", ""), kZev5CameraFormats, 0));
    camera.LockMode.Set(mFile.FieldReadNamedBool("CameraLock", false));
    camera.SetApertureMode(mFile.FieldReadNamedInt("ApertureMode", 0));
    if (mFile.FieldReadBegin("CameraAperture")) {
        // Width and height are consecutive values of one field, so these two reads must stay in
        // this order.
        camera.SetApertureWidth(mFile.FieldReadDouble());
        camera.SetApertureHeight(mFile.FieldReadDouble());
        mFile.FieldReadEnd();
    }
    camera.SetSqueezeRatio(mFile.FieldReadNamedDouble("SqueezeRatio", 0.0));
    // No aperture format at all means the TV projection one.
    const char* aperture = StripPrefix(mFile.FieldReadNamedString("ApertureFormat", ""));
    // Three outcomes: no name gives 4, a known one such as "Imax" gives its position, 11, and an
    // unknown one gives 0.
    camera.SetApertureFormat(*aperture ? Zev5ReadNameIndex(aperture, kZev5ApertureFormats, 0) : 4);
    camera.SetNearPlane(mFile.FieldReadNamedDouble("NearPlane", 10.0));
    camera.SetFarPlane(mFile.FieldReadNamedDouble("FarPlane", 4000.0));
    // From version 210 on the lens is described by its focal length; before that the "Aperture"
    // field supplies the field of view. Only one of the two properties is set for a camera.
    if (version >= 210)
        camera.FocalLength.Set(mFile.FieldReadNamedDouble("FocalLength", 35.0));
    else
        camera.FieldOfView.Set(mFile.FieldReadNamedDouble("Aperture", 0.0));
    ReadCameraDisplay(camera, version);
    return true;
}
