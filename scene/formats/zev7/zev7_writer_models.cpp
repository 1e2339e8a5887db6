// Model, NodeAttribute and GenericNode records on writing.

#include "scene/core/zev_manager.h"
#include "scene/core/zev_string_list.h"
#include "scene/formats/zev7/zev7_class_families.h"
#include "scene/formats/zev7/zev7_definitions.h"
#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/formats/zev7/zev7_write_state.h"
#include "scene/geometry/zev_geometry_base.h"
#include "scene/geometry/zev_light.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_camera_stereo.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_skeleton.h"

namespace {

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
    const double values[3] = {value[0], value[1], value[2]};
    file.FieldWriteNamedDouble3(name, values);
}

void Zev7WriteStringList(ZevFieldFile& file, const char* name, const ZevStringList& list)
{
    file.FieldWriteBegin(name);
    for (int i = 0; i < list.GetCount(); ++i)
        file.FieldWriteString(list.GetStringAt(i));
    file.FieldWriteEnd();
}

} // namespace

bool Zev7FileWriter::WriteModels(ZevDocument* document, bool allNodes)
{
    if (!document)
        return false;
    if (allNodes)
        return WriteObjectsOfClass(ZevNode::ClassId, document);
    ZevScene* scene = ZevScene::Cast(document);
    const Zev7ExcludeObjectFilter skipRoot(scene ? scene->GetRootNode() : nullptr);
    Zev7CollectedObjectList list;
    Zev7CollectObjectsOfClass(ZevNode::ClassId, document, list, &skipRoot);
    for (const Zev7CollectedObject& entry : list) {
        if (mState->cancelled)
            break;
        WriteModel(static_cast<ZevNode*>(entry.object));
    }
    return true;
}

bool Zev7FileWriter::WriteModel(ZevNode* node)
{
    if (!WriteObjectHeader(node, "Model", node->GetTypeName()))
        return false;
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 232);
    WriteModelProperties(node);
    WriteModelShading(node);
    WriteModelCulling(node);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

bool Zev7FileWriter::WriteModelProperties(ZevNode* node)
{
    node->UpdatePropertiesFromPivotsAndLimits();
    WriteObjectPropertiesReportingProgress(node);
    return true;
}

bool Zev7FileWriter::WriteModelShading(ZevNode* node)
{
    static const char kLetters[] = {0, 'W', 'F', 'Y', 'T', 'U'};
    const int mode = node->GetShadingMode();
    if (mode >= 1 && mode <= 5)
        mState->fieldFile->FieldWriteNamedCharacter("Shading", kLetters[mode]);
    return true;
}

bool Zev7FileWriter::WriteModelCulling(ZevNode* node)
{
    mState->fieldFile->FieldWriteNamedString("Culling", Zev7CullingName(node->GetCullingMode()));
    return true;
}

bool Zev7FileWriter::WriteNodeAttribute(ZevNodeAttribute* attribute)
{
    const bool runtime = attribute->GetAttributeType() == ZevNodeAttribute::eUnknown;
    const char* kind = attribute->GetClassId().Is(ZevGeometryBase::ClassId) ? "Geometry" : "NodeAttribute";
    bool headed = false;
    if (runtime) {
        const char* ownType = attribute->GetClassId().GetZevTypeName(false);
        headed = WriteObjectHeader(attribute, ownType && ownType[0] ? ownType : kind, attribute->GetClassId().GetName());
    } else {
        headed = WriteObjectHeader(attribute, kind, attribute->GetTypeName());
    }
    if (!headed)
        return false;
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteBlockBegin();
    WriteObjectPropertiesReportingProgress(attribute);
    if (!runtime)
        WriteNodeAttributeContent(attribute);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

bool Zev7FileWriter::WriteTypeFlags(ZevObject* object)
{
    if (object)
        Zev7WriteStringList(*mState->fieldFile, "TypeFlags", object->GetTypeFlags());
    return true;
}

bool Zev7FileWriter::WriteNodeAttributeContent(ZevNodeAttribute* attribute)
{
    ZevStreamFieldFile& file = *mState->fieldFile;
    const int type = attribute->GetAttributeType();
    if (type == ZevNodeAttribute::eNull)
        return WriteNull();
    if (!attribute->GetObjectFlags(ZevObject::eZevObjectSavable))
        return true;
    const bool wasLoaded = attribute->IsContentLoaded();
    if (!wasLoaded)
        attribute->LoadContent();
    const bool models = Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Model", true);
    const bool plain = type == ZevNodeAttribute::eMarker || type == ZevNodeAttribute::eSkeleton ||
                       type == ZevNodeAttribute::eCamera || type == ZevNodeAttribute::eLight;
    const bool silent = type == ZevNodeAttribute::eUnknown || type == ZevNodeAttribute::eLODGroup ||
                        type == ZevNodeAttribute::eCachedEffect;
    if (!models && !plain) {
        if (!silent)
            file.FieldWriteNamedString("TypeFlags", "Null");
    } else {
        switch (type) {
        case ZevNodeAttribute::eMarker:
            if (attribute->GetNode())
                WriteTypeFlags(attribute->GetNode());
            break;
        case ZevNodeAttribute::eSkeleton:
            WriteSkeleton(static_cast<ZevSkeleton*>(attribute));
            break;
        case ZevNodeAttribute::eCamera:
            WriteCamera(static_cast<ZevCamera*>(attribute));
            break;
        case ZevNodeAttribute::eCameraStereo:
            WriteCameraStereo(static_cast<ZevCameraStereo*>(attribute));
            break;
        case ZevNodeAttribute::eCameraSwitcher:
            WriteCameraSwitcher(static_cast<ZevCameraSwitcher*>(attribute));
            break;
        case ZevNodeAttribute::eLight:
            WriteLight(static_cast<ZevLight*>(attribute));
            break;
        default:
            WriteGeometryContent(attribute);
            break;
        }
    }
    if (!wasLoaded && type != ZevNodeAttribute::eShape)
        attribute->UnloadContent();
    return true;
}

bool Zev7FileWriter::WriteNull()
{
    mState->fieldFile->FieldWriteNamedString("TypeFlags", "Null");
    return true;
}

bool Zev7FileWriter::WriteSkeleton(ZevSkeleton* skeleton)
{
    const int type = skeleton->GetSkeletonType();
    if (type >= ZevSkeleton::eRoot && type <= ZevSkeleton::eEffector && skeleton->GetNode())
        WriteTypeFlags(skeleton->GetNode());
    return true;
}

bool Zev7FileWriter::WriteCamera(ZevCamera* camera)
{
    if (!camera || !camera->GetNode())
        return false;
    ZevStreamFieldFile& file = *mState->fieldFile;
    WriteTypeFlags(camera->GetNode());
    file.FieldWriteNamedInt("GeometryVersion", 124);
    Zev7WriteNamedDouble3(file, "Position", camera->Position.Get());
    Zev7WriteNamedDouble3(file, "Up", camera->UpVector.Get());
    Zev7WriteNamedDouble3(file, "LookAt", camera->InterestPosition.Get());
    file.FieldWriteNamedBool("ShowInfoOnMoving", camera->ShowInfoOnMoving.Get());
    file.FieldWriteNamedBool("ShowAudio", camera->ShowAudio.Get());
    Zev7WriteNamedDouble3(file, "AudioColor", camera->AudioColor.Get());
    file.FieldWriteNamedDouble("CameraOrthoZoom", camera->OrthoZoom.Get());
    return true;
}

bool Zev7FileWriter::WriteCameraStereo(ZevCameraStereo* stereo)
{
    if (!stereo->GetNode())
        return true;
    ZevStreamFieldFile& file = *mState->fieldFile;
    WriteTypeFlags(stereo->GetNode());
    file.FieldWriteNamedInt("Version", 100);
    if (Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|EMBEDDED", false)) {
        const ZevString absolute = stereo->PrecompFileName.Get();
        const ZevString relative = stereo->RelativePrecompFileName.Get();
        file.FieldWriteBegin("PrecompFileContent");
        file.FieldWriteEmbeddedFile(absolute.Buffer(), relative.Buffer());
        file.FieldWriteEnd();
    }
    for (ZevCamera* camera : {stereo->GetLeftCamera(), stereo->GetRightCamera()}) {
        if (camera && camera->GetNode())
            WriteCamera(camera);
    }
    return true;
}

bool Zev7FileWriter::WriteLight(ZevLight*)
{
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteNamedString("TypeFlags", "Light");
    file.FieldWriteNamedInt("GeometryVersion", 124);
    return true;
}

bool Zev7FileWriter::WriteCameraSwitcher(ZevCameraSwitcher* switcher)
{
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteNamedInt("Version", 101);
    file.FieldWriteNamedString("Name", "Model::Camera Switcher");
    file.FieldWriteNamedInt("CameraId", switcher->GetDefaultCameraIndex());
    file.FieldWriteNamedInt("CameraName", 100);
    file.FieldWriteBegin("CameraIndexName");
    for (int i = 0; i < switcher->GetCameraNameCount(); ++i)
        file.FieldWriteString(switcher->GetCameraName(i));
    file.FieldWriteEnd();
    return true;
}

bool Zev7FileWriter::WriteGenericNode(ZevObject* object)
{
    if (!WriteObjectHeader(object, "GenericNode"))
        return false;
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 100);
    WriteObjectPropertiesReportingProgress(object);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}
