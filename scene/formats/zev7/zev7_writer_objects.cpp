// The Objects section on writing: the fixed order of object kinds, the
// record header, and the records of objects whose kinds have no writer of
// their own yet (header and properties).

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev7/zev7_class_families.h"
#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/formats/zev7/zev7_write_state.h"
#include "scene/geometry/zev_binding_operator.h"
#include "scene/geometry/zev_binding_table.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cache.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_vertex_cache_deformer.h"
#include "scene/geometry/zev_implementation.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_collection.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_container.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_media_clip.h"
#include "scene/model/zev_scene_reference.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_selection.h"

#include <cstring>

namespace {

void Zev7WriteObjectsComments(ZevStreamFieldFile& file)
{
    file.WriteComment("");
    file.WriteComment(" Object properties");
    file.WriteComment("------------------------------------------------------------------");
    file.WriteComment("");
}

// Class names in the order a scene's kinds are written.
const char* const kZev7SceneModelOrder[] = {"ZevNodeAttribute"};
// WriteObjects walks these tables from left to right, so moving a name moves its records in the
// file. Names are resolved through ZevManager::FindClass at run time; one that yields a null class
// id is passed over without an error. An object is written once for each listed class it matches,
// derived classes included, so a new entry should not be a base or a subclass of another.
const char* const kZev7SceneObjectOrder[] = {
    "ZevGenericNode", "ZevPose", "ZevSurfaceMaterial", "ZevSkin", "ZevCluster", "ZevVertexCacheDeformer",
    "ZevBlendShape", "ZevBlendShapeChannel", "ZevVideo", "ZevFileTexture", "ZevCache", "ZevImplementation",
    "ZevBindingTable", "ZevBindingOperator", "ZevLayeredTexture", "ZevProceduralTexture",
};
const char* const kZev7SceneLateOrder[] = {"ZevContainer", "ZevSelectionNode", "ZevSelectionSet", "ZevSceneReference"};
// Used when the document written is not a scene. Attributes and nodes come from this table too,
// near its end, and the Model option is not asked before they are written.
const char* const kZev7DocumentOrder[] = {
    "ZevSurfaceMaterial", "ZevVideo", "ZevFileTexture", "ZevImplementation", "ZevBindingTable", "ZevBindingOperator",
    "ZevLayeredTexture", "ZevProceduralTexture", "ZevCollection", "ZevThumbnail", "ZevNodeAttribute", "ZevNode",
};
// Shared by scenes and plain documents. WriteAnimation stops at the first name that cannot be
// resolved, so the names after it would be dropped as well.
const char* const kZev7AnimationOrder[] = {"ZevAnimStack", "ZevAnimCurve", "ZevAnimCurveNode",
                                           "ZevAnimLayer", "ZevAudioLayer", "ZevAudio"};

} // namespace

// Takes the object's own type name as the subtype. A null object yields a null subtype, which the
// longer overload refuses.
bool Zev7FileWriter::WriteObjectHeader(ZevObject* object, const char* recordKind)
{
    return WriteObjectHeader(object, recordKind, object ? object->GetTypeName() : nullptr);
}

// Opens a record and writes its id, prefixed name and subtype. On true the record is still open,
// and the caller must close it with FieldWriteEnd after its own block. On false nothing was
// written, so the caller must not close anything. An empty subtype is accepted, a null one is not.
bool Zev7FileWriter::WriteObjectHeader(ZevObject* object, const char* recordKind, const char* subtype)
{
    if (!object || !recordKind || !recordKind[0] || !subtype)
        return false;
    // Decided before anything is written, so a refused object leaves no
    // half record behind.
    ZevString referenceName;
    const ZevObject* templateObject = object->GetPropertyTemplateObject();
    // An object built on a template can only be written if WriteReferences has already registered
    // that template under a name. The references therefore have to be written before the objects,
    // or such objects are refused here.
    if (templateObject && (!mState->references || !mState->references->Find(templateObject, referenceName)))
        return false;
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteBegin(recordKind);
    file.FieldWriteInt64(GetObjectId(object));
    file.FieldWriteZevString(object->GetNameWithPrefix());
    file.FieldWriteString(subtype);
    if (templateObject) {
        file.FieldWriteString("ReferenceTo");
        file.FieldWriteZevString(referenceName);
    }
    ZevObject* holder = object->GetDocument();
    // Only objects held by another document than the one being written carry the Doc field with
    // that holder's id. Objects of the main document, or of none, go without it.
    if (holder && holder != mState->document) {
        file.FieldWriteString("Doc");
        file.FieldWriteInt64(GetObjectId(holder));
    }
    return true;
}

// The fallback for classes without a writer of their own: the class's type name becomes the record
// kind, and the block holds the properties and nothing else.
bool Zev7FileWriter::WritePropertiesOnlyRecord(ZevObject* object)
{
    if (!WriteObjectHeader(object, Zev7ZevTypeNameOf(object)))
        return false;
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteBlockBegin();
    WriteObjectPropertiesReportingProgress(object);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

// Picks the writer by the first cast that succeeds, so a class that derives from another one
// tested here must come before it to reach its own writer. The object must not be null, because
// the later tests read its class id. Results of the writers are dropped: a refused record is
// simply absent and the next object goes on.
void Zev7FileWriter::WriteRecordOfObject(ZevObject* object)
{
    if (ZevNodeAttribute* attribute = ZevNodeAttribute::Cast(object))
        WriteNodeAttribute(attribute);
    else if (ZevNode* node = ZevNode::Cast(object))
        WriteModel(node);
    else if (object->GetClassId().Is(ZevGenericNode::ClassId))
        WriteGenericNode(object);
    else if (ZevSurfaceMaterial* material = ZevSurfaceMaterial::Cast(object))
        WriteMaterial(material);
    else if (ZevFileTexture* texture = ZevFileTexture::Cast(object))
        WriteTexture(texture);
    else if (ZevProceduralTexture* procedural = ZevProceduralTexture::Cast(object))
        WriteProceduralTexture(procedural);
    else if (ZevImplementation* implementation = ZevImplementation::Cast(object))
        WriteImplementation(implementation);
    else if (ZevBindingTable* table = ZevBindingTable::Cast(object))
        WriteBindingTable(table);
    else if (ZevBindingOperator* op = ZevBindingOperator::Cast(object))
        WriteBindingOperator(op);
    else if (ZevSkin* skin = ZevSkin::Cast(object))
        WriteSkin(skin);
    else if (ZevCluster* cluster = ZevCluster::Cast(object))
        WriteCluster(cluster);
    else if (ZevBlendShape* blendShape = ZevBlendShape::Cast(object))
        WriteBlendShape(blendShape);
    else if (ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Cast(object))
        WriteBlendShapeChannel(channel);
    else if (ZevVertexCacheDeformer* deformer = ZevVertexCacheDeformer::Cast(object))
        WriteVertexCacheDeformer(deformer);
    else if (ZevCache* cache = ZevCache::Cast(object))
        WriteCache(cache);
    else if (ZevLayeredTexture* layered = ZevLayeredTexture::Cast(object))
        WriteLayeredTexture(layered);
    else if (ZevThumbnail* thumbnail = ZevThumbnail::Cast(object))
        WriteThumbnail(thumbnail);
    else if (ZevAudio* audio = ZevAudio::Cast(object))
        WriteAudio(audio);
    else if (ZevContainer* container = ZevContainer::Cast(object))
        WriteContainer(container);
    else if (ZevSceneReference* reference = ZevSceneReference::Cast(object))
        WriteSceneReference(reference);
    else if (ZevAnimStack* stack = ZevAnimStack::Cast(object))
        WriteAnimationStack(stack);
    else if (ZevAnimCurve* curve = ZevAnimCurve::Cast(object))
        WriteAnimationCurve(curve);
    else if (ZevPose* pose = ZevPose::Cast(object))
        WritePose(pose);
    else if (ZevSelectionNode* selectionNode = ZevSelectionNode::Cast(object))
        WriteSelectionNode(selectionNode);
    else if (ZevSelectionSet* selectionSet = ZevSelectionSet::Cast(object))
        WriteSelectionSet(selectionSet);
    else if (object->GetClassId() == ZevCollection::ClassId)
        WriteVersionedPropertiesRecord(object, "Collection", "Version");
    else
        WritePropertiesOnlyRecord(object);
}

// Collects the objects of a class in the document and writes those that match the class and are
// savable. False means that nothing was attempted: already cancelled, no document, or a null class
// id. Cancelling halfway still returns true.
bool Zev7FileWriter::WriteObjectsOfClass(const ZevClassId& classId, ZevDocument* document,
                                         const Zev7CollectFilter* filter)
{
    if (mState->cancelled || !document || classId.IsNull())
        return false;
    Zev7CollectedObjectList list;
    Zev7CollectObjectsOfClass(classId, document, list, filter);
    for (const Zev7CollectedObject& entry : list) {
        if (mState->cancelled)
            break;
        ZevObject* object = entry.object;
        if (object && object->GetClassId().Is(classId) && object->GetObjectFlags(ZevObject::eZevObjectSavable))
            WriteRecordOfObject(object);
    }
    return true;
}

void Zev7FileWriter::WriteAnimation(ZevDocument* document)
{
    for (const char* className : kZev7AnimationOrder) {
        if (!WriteObjectsOfClass(ZevManager::FindClass(className), document))
            break;
    }
}

// Writes the objects that the other passes leave over. The filter works from the definition
// entries, so WriteDefinitions must have filled them and set their flags before this runs.
bool Zev7FileWriter::WriteGenericObjects(ZevDocument* document)
{
    if (!document)
        return false;
    Zev7CollectedObjectList list;
    const Zev7GenericObjectFilter filter(&mState->definitions);
    Zev7CollectObjectsOfClass(ZevObject::ClassId, document, list, &filter);
    for (const Zev7CollectedObject& entry : list) {
        if (mState->cancelled)
            break;
        WritePropertiesOnlyRecord(entry.object);
    }
    return true;
}

// Writes the whole Objects section. Once cancelled is set the remaining passes are skipped one by
// one, yet control still reaches the end, so the section's block and record are closed on that
// path too.
void Zev7FileWriter::WriteObjects(ZevDocument* document)
{
    if (!document)
        return;
    ZevStreamFieldFile& file = *mState->fieldFile;
    Zev7WriteObjectsComments(file);
    file.FieldWriteBegin("Objects");
    file.FieldWriteBlockBegin();
    // The generic parameter keeps each table's array type, so one lambda loops over tables of
    // different lengths. Its return leaves only the lambda; that is why the code after each call
    // tests the cancelled flag again.
    auto writeClasses = [&](const auto& classNames) {
        for (const char* className : classNames) {
            if (mState->cancelled)
                return;
            // Videos are written savable or not.
            if (std::strcmp(className, "ZevVideo") == 0)
                WriteVideos(document);
            else
                WriteObjectsOfClass(ZevManager::FindClass(className), document);
        }
    };
    if (mState->scene) {
        WritePluginParameters(file, true);
        // With the Model option off, a scene's attributes and weighted maps are left out, but its
        // nodes are still written below. WriteObjectConnections tests the same option, so that no
        // connection names an attribute that was left out.
        if (Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Model", true)) {
            writeClasses(kZev7SceneModelOrder);
            if (!mState->cancelled)
                WriteGeometryWeightedMaps(document);
        }
        if (!mState->cancelled)
            WriteModels(document, false);
        writeClasses(kZev7SceneObjectOrder);
        if (!mState->cancelled && Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Character", true)) {
            WriteCharacterPoses(mState->scene);
            WriteControlSetPlugs(mState->scene);
        }
        writeClasses(kZev7SceneLateOrder);
        // Either option is enough to enter the constraint pass, because characters are constraints
        // as well: CountDefinitions recognises them by their constraint type.
        if (!mState->cancelled && (Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Constraint", true) ||
                                   Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Character", true)))
            WriteConstraints(mState->scene);
        if (!mState->cancelled)
            WriteAnimation(document);
    } else {
        writeClasses(kZev7DocumentOrder);
        if (!mState->cancelled)
            WriteAnimation(document);
    }
    // Runs last in both branches, after the passes for the known kinds.
    if (!mState->cancelled)
        WriteGenericObjects(document);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}
