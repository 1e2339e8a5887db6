// The ZEV 5 camera switcher (body, section, renumbering of its camera
// indices) and the gobo manager that gives lights their gobo images.

#include "scene/formats/zev5/zev5_reader_content.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/animation/kfcurve.h"
#include "scene/geometry/zev_light.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Restores the camera switcher and the gobo images of lights. ReadCameraSwitcher stores the file's
// list of camera names, which RemapCameraSwitcherIndices later uses to turn the file's camera
// numbers into positions in the scene, so it needs the cameras and animation curves to be loaded
// first. ReadGobos collects the gobos into a temporary list of these records and then copies their
// values to the lights that refer to them by name.
struct Zev5ReadGobo {
    std::string name;
    std::string path;
    bool flags[3] = {false, false, false};
};

// The camera's name, or its first node's when it has none.
const char* Zev5SwitcherCameraName(const ZevCamera& camera)
{
    const char* name = camera.GetName();
    if (name && *name)
        return name;
    const ZevNode* node = camera.GetNode(0);
    return node ? node->GetName() : "";
}

} // namespace

// Needs the switcher's block to be open. The old names are cleared first, since their order gives
// the camera numbers their meaning and leftovers would shift it.
bool Zev5ContentReader::ReadCameraSwitcher(ZevCameraSwitcher& switcher)
{
    switcher.SetDefaultCameraIndex(mFile.FieldReadNamedInt("CameraId", 0));
    switcher.ClearCameraNames();
    if (mFile.FieldReadBegin("CameraIndexName")) {
        // The field states no count of its own, so names are taken until no values remain.
        while (mFile.FieldReadGetRemainingCount() > 0)
            switcher.AddCameraName(StripPrefix(mFile.FieldReadString()));
        mFile.FieldReadEnd();
    }
    return true;
}

void Zev5ContentReader::ReadCameraSwitcherSection(ZevScene& scene)
{
    if (!mFile.FieldReadBegin("Switcher"))
        return;
    if (mFile.FieldReadBlockBegin()) {
        ZevCameraSwitcher* switcher = scene.GlobalCameraSettings().GetCameraSwitcher();
        // A legacy file keeps the switcher's own model in this block ("CameraId"
        // comes with it); the scene, cleared for the read, has none yet.
        if (!switcher && IsLegacy() && mFile.FieldGetInstanceCount("CameraId") > 0)
            switcher = CreateLegacyCameraSwitcher(scene);
        // Without a switcher the block is closed unread and the scene stays as it was.
        if (switcher)
            ReadCameraSwitcher(*switcher);
        mFile.FieldReadBlockEnd();
    }
    mFile.FieldReadEnd();
}

// Builds the node and its switcher attribute together. If the switcher cannot be created, the node
// is destroyed so that no empty node stays in the scene.
ZevCameraSwitcher* Zev5ContentReader::CreateLegacyCameraSwitcher(ZevScene& scene)
{
    ZevNode* node = ZevNode::Create(&scene, "Camera Switcher");
    ZevCameraSwitcher* switcher = node ? ZevCameraSwitcher::Create(&scene, "") : nullptr;
    if (!switcher) {
        if (node)
            node->Destroy();
        return nullptr;
    }
    node->SetNodeAttribute(switcher);
    // Registers the switcher where RemapCameraSwitcherIndices looks for it.
    scene.GlobalCameraSettings().SetCameraSwitcher(switcher);
    return switcher;
}

// Rewrites the camera numbers in the switcher's animation. The name list is left unchanged, so
// this must run once per read: a second run would translate numbers that are already translated.
void Zev5ContentReader::RemapCameraSwitcherIndices(ZevScene& scene)
{
    ZevCameraSwitcher* switcher = scene.GlobalCameraSettings().GetCameraSwitcher();
    if (!switcher)
        return;
    const int nameCount = switcher->GetCameraNameCount();
    // Entry i holds the 1-based scene position of the camera with name i, or -1 if none has it.
    // With names B, A and scene cameras A, B the map is 2, 1. When cameras share a name, the first
    // one counts.
    std::vector<int> map(nameCount, -1);
    const int cameraCount = scene.GetSrcObjectCount<ZevCamera>();
    for (int i = 0; i < nameCount; ++i) {
        const char* wanted = switcher->GetCameraName(i);
        for (int c = 0; c < cameraCount && wanted; ++c) {
            if (std::strcmp(Zev5SwitcherCameraName(*scene.GetSrcObject<ZevCamera>(c)), wanted) == 0) {
                map[i] = c + 1;
                break;
            }
        }
    }
    // With the map 2, 1 a value of 1 becomes 2. Values that are fractional, outside 1 to nameCount
    // or without a matching camera come back unchanged.
    const auto remap = [&](double value) {
        const int index = static_cast<int>(value);
        if (static_cast<double>(index) != value || index < 1 || index > nameCount || map[index - 1] == -1)
            return value;
        return static_cast<double>(map[index - 1]);
    };
    for (int s = 0; s < scene.GetSrcObjectCount<ZevAnimStack>(); ++s) {
        ZevAnimStack* stack = scene.GetSrcObject<ZevAnimStack>(s);
        // Only the first layer of each stack is looked at; a stack without a layer or without a
        // CameraIndex curve is skipped.
        ZevAnimLayer* layer = stack ? stack->GetSrcObject<ZevAnimLayer>(0) : nullptr;
        ZevAnimCurve* curve = layer ? switcher->CameraIndex.GetCurve(layer, nullptr, nullptr, false) : nullptr;
        if (!curve)
            continue;
        // The curve holds a value besides its keys, and it is a camera number too, so it gets the
        // same translation.
        if (KFCurve* values = curve->GetKFCurve())
            values->SetValue(static_cast<float>(remap(values->GetValue())));
        // The key changes are kept between the begin and end calls so that they are made as one
        // edit of the curve.
        curve->KeyModifyBegin();
        for (int k = 0; k < curve->KeyGetCount(); ++k)
            curve->KeySetValue(k, static_cast<float>(remap(curve->KeyGetValue(k))));
        curve->KeyModifyEnd();
    }
}

// Works in two passes inside the GoboManager block, because a LightGobo names its gobo and can be
// resolved only when the whole list is known.
void Zev5ContentReader::ReadGobos(ZevScene& scene)
{
    if (!mFile.FieldReadBegin("GoboManager"))
        return;
    if (!mFile.FieldReadBlockBegin()) {
        mFile.FieldReadEnd();
        return;
    }
    std::vector<Zev5ReadGobo> gobos;
    while (mFile.FieldReadBegin("Gobo")) {
        if (mFile.FieldReadBlockBegin()) {
            Zev5ReadGobo gobo;
            gobo.name = StripPrefix(mFile.FieldReadNamedString("GoboName", ""));
            gobo.path = mFile.FieldReadNamedString("GoboPath", "");
            if (mFile.FieldReadBegin("DrawComponent")) {
                // The three flags are stored in sequence; if the field holds fewer, the remaining
                // ones become false.
                for (bool& flag : gobo.flags)
                    flag = mFile.FieldReadGetRemainingCount() > 0 && mFile.FieldReadBool();
                mFile.FieldReadEnd();
            }
            gobos.push_back(gobo);
            mFile.FieldReadBlockEnd();
        }
        mFile.FieldReadEnd();
    }
    ZevNode* root = scene.GetRootNode();
    while (mFile.FieldReadBegin("LightGobo")) {
        const std::string lightName = StripPrefix(mFile.FieldReadString());
        const std::string goboName = StripPrefix(mFile.FieldReadString());
        // Both names have been copied by now, so the field is closed before the lookups and the
        // continue below cannot leave it open.
        mFile.FieldReadEnd();
        ZevNode* node = root ? root->FindChild(lightName.c_str(), true) : nullptr;
        ZevLight* light = node ? node->GetLight() : nullptr;
        if (!light)
            continue;
        for (const Zev5ReadGobo& gobo : gobos) {
            // The first gobo with the name is used. If none matches, the light's properties are
            // left alone.
            if (gobo.name != goboName)
                continue;
            light->FileName.Set(ZevString(gobo.path.c_str()));
            // The flags are taken by position in DrawComponent: ground projection, volumetric
            // light, then front-facing volumetric light.
            light->DrawGroundProjection.Set(gobo.flags[0]);
            light->DrawVolumetricLight.Set(gobo.flags[1]);
            light->DrawFrontFacingVolumetricLight.Set(gobo.flags[2]);
            break;
        }
    }
    mFile.FieldReadBlockEnd();
    mFile.FieldReadEnd();
}
