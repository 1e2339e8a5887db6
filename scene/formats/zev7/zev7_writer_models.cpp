// Model, NodeAttribute and GenericNode records on writing.

#include "scene/core/zev_manager.h"
#include "scene/formats/zev7/zev7_attribute_fields.h"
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

// Writes node and node attribute records. A record follows one path: WriteObjectHeader opens it or
// refuses, a block is opened, the properties go out with any fields of its kind, and then the
// block and the record are closed in that order. WriteModels gathers the nodes of a document and
// hands them to WriteModel; WriteNodeAttribute leaves the fields of built-in types to
// WriteNodeAttributeContent, which picks a writer by attribute type. The methods write through the
// field file held in mState. With allNodes off, the scene's root node goes to the collecting step
// as the one to skip, since records name it by id 0 instead.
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
        // Cancelling is looked at between records only, so a record that was begun is also closed.
        // The method still returns true then, and callers have to test the flag themselves.
        if (mState->cancelled)
            break;
        WriteModel(static_cast<ZevNode*>(entry.object));
    }
    return true;
}

// The caller must pass a node, since its type name is read before the header can check anything.
// When the header is refused nothing has been written, so returning at once leaves the file
// balanced.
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
    // Brings the properties in line with the pivots and limits of the node, so it has to come
    // before the properties are written. It changes the node itself, not a copy.
    node->UpdatePropertiesFromPivotsAndLimits();
    WriteObjectPropertiesReportingProgress(node);
    return true;
}

bool Zev7FileWriter::WriteModelShading(ZevNode* node)
{
    Zev7WriteModelShadingField(*mState->fieldFile, *node);
    return true;
}

bool Zev7FileWriter::WriteModelCulling(ZevNode* node)
{
    Zev7WriteModelCullingField(*mState->fieldFile, *node);
    return true;
}

// Attributes of type eUnknown are treated as runtime classes: they get a header made from their
// own class names and a property block, but no content fields. The others get the kind Geometry or
// NodeAttribute, their type name as subtype, and then their content.
bool Zev7FileWriter::WriteNodeAttribute(ZevNodeAttribute* attribute)
{
    const bool runtime = attribute->GetAttributeType() == ZevNodeAttribute::eUnknown;
    const char* kind = attribute->GetClassId().Is(ZevGeometryBase::ClassId) ? "Geometry" : "NodeAttribute";
    bool headed = false;
    if (runtime) {
        // The record kind falls back to Geometry or NodeAttribute when the class has no type name
        // or an empty one, because WriteObjectHeader refuses an empty kind.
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
        Zev7WriteTypeFlagsField(*mState->fieldFile, *object);
    return true;
}

// Writes the fields between the properties and the end of the attribute's block. It opens no
// record, so the caller must have a block open. Content that is not in memory is loaded for the
// duration of the call.
bool Zev7FileWriter::WriteNodeAttributeContent(ZevNodeAttribute* attribute)
{
    ZevStreamFieldFile& file = *mState->fieldFile;
    const int type = attribute->GetAttributeType();
    // Null attributes are answered before the savable test and before any loading, so they get
    // their fields whatever their flags say.
    if (type == ZevNodeAttribute::eNull)
        return WriteNull();
    if (!attribute->GetObjectFlags(ZevObject::eZevObjectSavable))
        return true;
    // Remembered so that only content loaded here is unloaded at the end; content the caller
    // already had in memory stays there.
    const bool wasLoaded = attribute->IsContentLoaded();
    if (!wasLoaded)
        attribute->LoadContent();
    const bool models = Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Model", true);
    // The plain types keep their own fields even when the Model option is off. The others are then
    // reduced to a placeholder TypeFlags of Null, except for the silent types, which get no field
    // at all. For example, a mesh gets the placeholder, a light its normal fields, and an LOD
    // group nothing.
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
            // A marker's flags are taken from the node that carries it, so a marker without a node
            // writes none.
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
        // Types without a case of their own end here, including LOD groups and cached effects when
        // the Model option is on.
        default:
            WriteGeometryContent(attribute);
            break;
        }
    }
    // Shapes keep their content even if it was loaded by this call; other types go back to the
    // unloaded state they were found in.
    if (!wasLoaded && type != ZevNodeAttribute::eShape)
        attribute->UnloadContent();
    return true;
}

bool Zev7FileWriter::WriteNull()
{
    Zev7WriteNullFields(*mState->fieldFile);
    return true;
}

bool Zev7FileWriter::WriteSkeleton(ZevSkeleton* skeleton)
{
    Zev7WriteSkeletonFields(*mState->fieldFile, *skeleton);
    return true;
}

bool Zev7FileWriter::WriteCamera(ZevCamera* camera)
{
    return camera && Zev7WriteCameraFields(*mState->fieldFile, *camera);
}

bool Zev7FileWriter::WriteCameraStereo(ZevCameraStereo* stereo)
{
    Zev7WriteCameraStereoFields(*mState->fieldFile, *stereo,
                                Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|EMBEDDED", false));
    return true;
}

// The light itself is not consulted: the fields written here are the same for every light, and its
// settings can only reach the file through the property block.
bool Zev7FileWriter::WriteLight(ZevLight*)
{
    Zev7WriteLightFields(*mState->fieldFile);
    return true;
}

bool Zev7FileWriter::WriteCameraSwitcher(ZevCameraSwitcher* switcher)
{
    Zev7WriteCameraSwitcherFields(*mState->fieldFile, *switcher);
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
