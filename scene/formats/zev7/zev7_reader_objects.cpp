// The Objects section on reading: the order of record kinds, each
// record's header, and the dispatch from kind and subtype to the class
// whose object the record fills.

#include "scene/animation/zev_anim_curve.h"
#include "scene/core/zev_log_msg.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_progress.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_string_list.h"
#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/formats/zev7/zev7_reader_state.h"
#include "scene/geometry/zev_boundary.h"
#include "scene/geometry/zev_line.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs_curve.h"
#include "scene/geometry/zev_nurbs_surface.h"
#include "scene/geometry/zev_patch.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_binding_table.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/geometry/zev_trim_nurbs_surface.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_container.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_media_clip.h"
#include "scene/model/zev_character_pose.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_control_set_plug.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_selection.h"
#include "scene/model/zev_scene.h"
#include "scene/io/zev_read_connections.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// How a record kind is handled: its class found by class name (the
// built-in class of the row), or a generic object under a base class.
struct Zev7DispatchRow {
    const char* kind;
    const char* subtype; // null: any
    // Such a row applies only when the record's container is a ZevScene. In any other document the
    // next flag decides what becomes of the record.
    bool sceneOnly;
    // Read only for sceneOnly rows. When false, a record outside a scene is dropped without an
    // object.
    bool elseGeneric; // in another container: a generic object
    // Looked up by name with ZevManager::FindClass when a record is met; if no class is found, the
    // record makes nothing.
    const char* className; // the row's class; null: generic under base
    // The class that the object of a generic row must derive from; CreateObjectOfRecordClass
    // refuses others.
    const char* baseClassName; // for generic rows
    // Passed on only for rows with a className; the generic path does not use it.
    const char* definitionClassName;
};

// Record kind (and subtype) to the class made for it; the first matching
// row wins, so subtyped rows come before their kind's catch-all.
constexpr Zev7DispatchRow kZev7DispatchRows[] = {
    {"Model", nullptr, false, false, "ZevNode", nullptr, ""},
    {"NodeAttribute", nullptr, false, false, nullptr, "ZevNodeAttribute", ""},
    {"Geometry", "Mesh", false, false, "ZevMesh", nullptr, ""},
    {"Geometry", "Nurb", false, false, "ZevNurbs", nullptr, ""},
    {"Geometry", "NurbsSurface", false, false, "ZevNurbsSurface", nullptr, ""},
    {"Geometry", "Patch", false, false, "ZevPatch", nullptr, ""},
    {"Geometry", "NurbsCurve", false, false, "ZevNurbsCurve", nullptr, ""},
    {"Geometry", "TrimNurbsSurface", false, false, "ZevTrimNurbsSurface", nullptr, ""},
    {"Geometry", "Boundary", false, false, "ZevBoundary", nullptr, ""},
    {"Geometry", "Line", false, false, "ZevLine", nullptr, ""},
    {"Geometry", "Shape", false, false, "ZevShape", nullptr, ""},
    {"Geometry", nullptr, false, false, nullptr, "ZevGeometry", ""},
    {"Texture", nullptr, false, false, "ZevFileTexture", nullptr, "RVZTextureDefinition"},
    {"Thumbnail", nullptr, false, false, "ZevThumbnail", nullptr, ""},
    {"Video", nullptr, false, false, "ZevVideo", nullptr, ""},
    {"Container", nullptr, true, true, "ZevContainer", nullptr, ""},
    {"Deformer", "Skin", true, false, "ZevSkin", nullptr, ""},
    {"Deformer", "Cluster", true, false, "ZevCluster", nullptr, ""},
    {"Deformer", "VertexCacheDeformer", true, false, "ZevVertexCacheDeformer", nullptr, ""},
    {"Deformer", "BlendShape", true, false, "ZevBlendShape", nullptr, ""},
    {"Deformer", "BlendShapeChannel", true, false, "ZevBlendShapeChannel", nullptr, ""},
    {"Deformer", nullptr, true, false, nullptr, "ZevDeformer", ""},
    {"GenericNode", nullptr, false, false, "ZevGenericNode", nullptr, ""},
    {"Constraint", nullptr, false, false, nullptr, "ZevConstraint", ""},
    {"Cache", nullptr, true, true, "ZevCache", nullptr, ""},
    {"Implementation", nullptr, false, false, "ZevImplementation", nullptr, ""},
    {"BindingTable", nullptr, false, false, "ZevBindingTable", nullptr, ""},
    {"BindingOperator", nullptr, false, false, "ZevBindingOperator", nullptr, ""},
    {"SelectionNode", nullptr, false, false, "ZevSelectionNode", nullptr, ""},
    {"Collection", "SelectionSet", false, false, "ZevSelectionSet", nullptr, ""},
    {"Collection", nullptr, false, false, "ZevCollection", nullptr, ""},
    {"Document", nullptr, false, false, "ZevDocument", nullptr, ""},
    {"LayeredTexture", nullptr, false, false, "ZevLayeredTexture", nullptr, ""},
    {"ProceduralTexture", nullptr, false, false, "ZevProceduralTexture", nullptr, ""},
    {"ObjectMetaData", nullptr, false, false, "ZevObjectMetaData", nullptr, ""},
    {"AnimationStack", nullptr, false, false, "ZevAnimStack", nullptr, ""},
    {"AnimationLayer", nullptr, false, false, "ZevAnimLayer", nullptr, ""},
    {"AnimationCurveNode", nullptr, false, false, "ZevAnimCurveNode", nullptr, ""},
    {"AnimationCurve", nullptr, false, false, "ZevAnimCurve", nullptr, ""},
    {"AudioLayer", nullptr, false, false, "ZevAudioLayer", nullptr, ""},
    {"Audio", nullptr, false, false, "ZevAudio", nullptr, ""},
    {"GeometryWeightedMap", nullptr, false, false, "ZevGeometryWeightedMap", nullptr, ""},
};

const Zev7DispatchRow* Zev7FindDispatchRow(const char* kind, const char* subtype)
{
    for (const Zev7DispatchRow& row : kZev7DispatchRows) {
        // A null subtype in the row matches whatever the record says. "Geometry" with "Mesh" stops
        // at the ZevMesh row, while "Geometry" with an unlisted subtype runs past the named rows
        // to the one based on ZevGeometry. An empty subtype can match only the catch-all rows,
        // which ReadObject makes use of. Null as the result sends the record down the generic path
        // under ZevObject.
        if (std::strcmp(row.kind, kind) == 0 && (!row.subtype || std::strcmp(row.subtype, subtype) == 0))
            return &row;
    }
    return nullptr;
}

void Zev7MoveToFront(std::vector<std::string>& names, const char* name)
{
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end())
        return;
    // Rotation moves one name and keeps the others in their order: A B C with C moved becomes C A
    // B.
    std::rotate(names.begin(), found, found + 1);
}

void Zev7MoveToBack(std::vector<std::string>& names, const char* name)
{
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end())
        return;
    // The mirror case: A B C with A moved becomes B C A.
    std::rotate(found, found + 1, names.end());
}

} // namespace

// A kind no class may be made for (a name too long, unprintable, or past
// the read's allowance) is skipped and said so.
void Zev7ReportSkippedKind(ZevManager& manager, const char* kind, const char* subtype)
{
    ZevLogMsg* message = ZevLogMsg::Create("ZevLogMsg:Warning");
    if (!message)
        return;
    message->SetValue(ZevLogMsg::kRawMessageKey, "Object record of unknown kind skipped.");
    message->SetValue("kind", kind);
    message->SetValue("subtype", subtype);
    manager.EmitMessage(message);
}

void Zev7FileReader::SayRead(const ZevString& detail) { ZevSayRead(*mManager, detail); }

void Zev7FileReader::SayRecountedArrays(const char* record)
{
    ZevStringList recounted;
    mImpl->fieldFile->TakeRecountedArrays(recounted);
    // The record's name and a colon go in front only if there is a name; ReadObjects passes null
    // for what was met before the first object.
    for (int i = 0; i < recounted.GetCount(); ++i)
        SayRead(record && *record ? ZevString(record) + ": " + recounted.GetStringAt(i)
                                  : ZevString(recounted.GetStringAt(i)));
}

void Zev7FileReader::SayRecountedArraysOf(const char* kind, const ZevString& name)
{
    ZevStringList recounted;
    mImpl->fieldFile->TakeRecountedArrays(recounted);
    if (recounted.GetCount() == 0)
        return;
    // Built only once there is something to say, since this runs after each object. A Geometry
    // record named Cube gives lines that begin with Geometry "Cube": and then the array.
    const ZevString record = ZevString(kind) + " \"" + name + "\"";
    for (int i = 0; i < recounted.GetCount(); ++i)
        SayRead(record + ": " + recounted.GetStringAt(i));
}

void Zev7FileReader::OrderObjectTypes(Zev7TypeNameList& typeNames)
{
    // Each name goes in front of those moved before it, so the list ends up in reverse:
    // NodeAttribute, Model, Material, ProceduralTexture, Texture, Video. Kinds that the file does
    // not have are passed over.
    for (const char* name : {"Video", "Texture", "ProceduralTexture", "Material", "Model", "NodeAttribute"})
        Zev7MoveToFront(typeNames.names, name);
    // These keep the order written here, with Folder last of all. Kinds in neither list stay
    // between the two groups in the order they came.
    for (const char* name : {"Constraint", "TimelineX", "TimelineXTrack", "Clip", "Folder"})
        Zev7MoveToBack(typeNames.names, name);
}

// The records are read kind by kind in the order of typeNames, not in file order. For each one the
// header is taken apart, the object it refers to and its container are found, and ReadObject does
// the rest with the block open. False means only that the read was aborted: a file without the
// section, or with one that has no block, is still a success.
bool Zev7FileReader::ReadObjects(ZevDocument* document, Zev7TypeNameList& typeNames, Zev7ReferenceList& references)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    if (!file.FieldReadBegin("Objects"))
        return !mImpl->aborted;
    if (!file.FieldReadBlockBegin()) {
        file.FieldReadEnd();
        return !mImpl->aborted;
    }
    // What the file layer met before the objects (its header, the top
    // level, the definitions, this block's own records) belongs to none.
    SayRecountedArrays(nullptr);
    // The ids are gathered before any object is made, and their number sizes the two maps. The
    // rewind that follows puts the block back at its start, so that the loop meets the records
    // from the first one on.
    ZevCollectRecordKeys(file, mImpl->recordIds);
    mImpl->objectsById.reserve(mImpl->objectsById.size() + mImpl->recordIds.size());
    mImpl->idsByObject.reserve(mImpl->idsByObject.size() + mImpl->recordIds.size());
    file.FieldReadRewind();
    OrderObjectTypes(typeNames);
    for (const std::string& kind : typeNames.names) {
        if (mImpl->aborted)
            break;
        const int count = file.FieldGetInstanceCount(kind.c_str());
        for (int i = 0; i < count && !mImpl->aborted; ++i) {
            if (!file.FieldReadBegin(kind.c_str()))
                break;
            // The header's values are read in sequence, so these calls cannot be reordered. After
            // id, name and subtype there may be "ReferenceTo" with a reference name, and then
            // "Doc" with the id of the holding document; either part may be absent, and whatever
            // follows a reference moves into the same variable for the "Doc" test.
            const int64_t id = file.FieldReadInt64();
            const ZevString name = ZevObject::StripPrefix(file.FieldReadString());
            const std::string subtype = file.FieldReadString();
            std::string fourth = file.FieldReadString();
            ZevObject* referenced = nullptr;
            if (fourth == "ReferenceTo") {
                const std::string referenceName = file.FieldReadString();
                // The first entry with the name wins. An external entry carries its object;
                // another one gives an id, which finds something only if that object is registered
                // already. Without a match the record is read as one that refers to nothing.
                for (const Zev7ReferenceEntry& entry : references.entries) {
                    if (entry.referenceName == referenceName.c_str()) {
                        referenced = entry.external ? entry.object : FindObject(entry.objectId);
                        break;
                    }
                }
                fourth = file.FieldReadString();
            }
            // The document being read stays the container unless the header names an id that is
            // already registered and belongs to a ZevDocument.
            ZevDocument* container = document;
            if (fourth == "Doc") {
                if (ZevObject* holder = FindObject(file.FieldReadInt64()))
                    if (holder->GetClassId().Is(ZevDocument::ClassId))
                        container = static_cast<ZevDocument*>(holder);
            }
            // Only a shape's record keeps its place, for a note after the read.
            mImpl->recordPlace = kind == "Geometry" && subtype == "Shape" ? file.FieldReadPlace() : ZevString();
            if (file.FieldReadBlockBegin()) {
                // Connections name objects by id: a second object of an id
                // is connected to nothing (a material not even made).
                const ZevObject* before = FindObject(id);
                // Copied before ReadObject runs, so the message below gives the name the earlier
                // object had at that point.
                const ZevString beforeName = before ? ZevString(before->GetName()) : ZevString();
                // The two sizes are compared after ReadObject, whose result does not tell whether
                // the record registered an object or added a node. A skipped record leaves both as
                // they were.
                const size_t registered = mImpl->idsByObject.size();
                const size_t nodes = mImpl->readNodes.size();
                ReadObject(container, kind.c_str(), subtype.c_str(), name.Buffer(), id, referenced, references);
                if (before && id != 0)
                    SayRead(ZevString(kind.c_str()) + " \"" + name + "\" has the id " + std::to_string(id).c_str() +
                            " of \"" + beforeName + "\" read before: the connections of that id go to the first");
                // In a scene, id 0 is the root node's: connections naming it
                // never reach an object of the file that has it too.
                if (id == 0 && mImpl->scene && mImpl->idsByObject.size() > registered)
                    SayRead(ZevString(kind.c_str()) + " \"" + name +
                            "\" has the id 0 of the scene's root node: the connections of that id go to the root");
                SayRecountedArraysOf(kind.c_str(), name);
                // A cancelled read stops both loops at their next test, but the block and the
                // field of this record are still closed on the way out.
                if (mImpl->progress)
                    mImpl->aborted = mImpl->progress->IsCancelled();
                file.FieldReadBlockEnd();
                // Its attribute comes with the connections: the record's kind
                // tells a switcher's node. The record's own field is current
                // again after its block.
                if (mImpl->readNodes.size() > nodes && subtype == "CameraSwitcher")
                    mImpl->switcherPlaces[mImpl->readNodes.back()] = file.FieldReadPlace();
            } else if (mStatus->GetCode() == ZevStatus::kInvalidFile) {
                // A record whose block does not open is passed over and the read goes on; only the
                // status kInvalidFile ends it.
                mImpl->aborted = true;
            }
            file.FieldReadEnd();
        }
    }
    file.FieldReadBlockEnd();
    file.FieldReadEnd();
    return !mImpl->aborted;
}

// Adds the manager and the file's property templates to the call, so that callers need not pass
// them.
ZevObject* Zev7FileReader::CreateObjectFromReference(const char* name, ZevObject* referencedObject,
                                                     const ZevClassId& classId)
{
    return Zev7CreateObjectFromReference(*mManager, name, referencedObject, classId, &mImpl->propertyTemplates);
}

ZevObject* Zev7FileReader::CreateObjectOfRecordClass(const char* name, ZevObject* referencedObject,
                                                     const ZevClassId& classId, const ZevClassId& base)
{
    ZevObject* object = nullptr;
    // The two ways differ in their templates: a new object gets its property template here, while
    // one made from a reference has the template map passed along to the function that makes it.
    if (referencedObject) {
        object = CreateObjectFromReference(name, referencedObject, classId);
    } else {
        object = mManager->CreateNewObjectFromClassId(classId, name);
        if (object)
            ApplyPropertyTemplate(object);
    }
    // Callers cast the result to the base class without a further test, so an object of another
    // class must not get out.
    if (object && !object->GetClassId().Is(base)) {
        // If the reference path hands back the referenced object itself, that object belongs to
        // others and must outlive this failure.
        if (object != referencedObject)
            object->Destroy();
        object = nullptr;
    }
    return object;
}

// True means that the record is dealt with, not that a pose was made: a container that is no
// scene, an unknown subtype and a failed creation all give true.
bool Zev7FileReader::ReadPoseRecord(ZevDocument* container, const char* subtype, const char* name, int64_t id)
{
    ZevScene* scene = ZevScene::Cast(container);
    if (!scene)
        return true;
    if (std::strcmp(subtype, "CharacterPose") == 0) {
        const int posesBefore = scene->GetCharacterPoseCount();
        const int index = scene->CreateCharacterPose(name);
        // Only an index at or past the old count is a new pose. With two poses before, 2 is new,
        // while 1 would be one that was there already and -1 a failure; both give null and nothing
        // is read over an existing pose.
        ZevCharacterPose* characterPose = index >= posesBefore ? scene->GetCharacterPose(index) : nullptr;
        if (characterPose) {
            // The scene holds the pose from its creation, so success only needs the id map, and a
            // failed read has to take the pose out of the scene again.
            if (ReadCharacterPose(characterPose))
                RegisterObject(id, characterPose);
            else
                scene->DestroyCharacterPose(index);
        }
        return true;
    }
    // Other kinds make nothing.
    const bool bind = std::strcmp(subtype, "BindPose") == 0;
    if (!bind && std::strcmp(subtype, "RestPose") != 0)
        return true;
    ZevPose* pose = ZevPose::Create(mManager, name);
    if (!pose)
        return true;
    // Set before the contents are read; ReadPose is told the same thing through its last argument.
    pose->SetIsBindPose(bind);
    ReadPose(scene, pose, bind);
    RegisterAndConnectObject(id, pose, container);
    return true;
}

// Kinds with rules of their own are handled first and return early. The others get an object
// through the dispatch table or as a generic one, are filled by the first reader that fits, and
// are registered and connected last. The result is true on every path, also for records that are
// skipped, so a caller cannot learn from it whether an object was made.
bool Zev7FileReader::ReadObject(ZevDocument* container, const char* kind, const char* subtype, const char* name,
                                int64_t id, ZevObject* referencedObject, Zev7ReferenceList&)
{
    // Reading one record may replace an error that was set before it. Where the status ends up
    // without an error, the earlier one is put back; a new error stays.
    ZevStatus remembered = *mStatus;
    ZevScene* scene = ZevScene::Cast(container);
    ZevStreamFieldFile& file = *mImpl->fieldFile;

    if (std::strcmp(kind, "SceneInfo") == 0)
        return true;
    // With another kind of container the test fails, and the record goes on to the general path,
    // where no row fits and it is handled as a generic object.
    if (std::strcmp(kind, "GlobalSettings") == 0 && scene) {
        ReadGlobalSettings(scene->GetGlobalSettings());
        return true;
    }
    if (std::strcmp(kind, "PluginParameters") == 0)
        ReadPluginParameters(name, subtype);

    if (std::strcmp(kind, "Pose") == 0)
        return ReadPoseRecord(container, subtype, name, id);
    if (std::strcmp(kind, "SceneReference") == 0) {
        const ZevClassId classId = ZevManager::FindClass("ZevSceneReference");
        ZevObject* reference = classId.IsNull() ? nullptr
                                                : Zev7CreateObjectOfClass(classId, *mManager, name, referencedObject,
                                                                          &mImpl->propertyTemplates, "");
        if (reference) {
            ReadObjectProperties(reference);
            // The manager's reference list takes the object; it is neither entered in the id map
            // nor connected to the container.
            mManager->AddReference(reference);
        }
        return true;
    }

    // Characters and control set plugs live in their container from the
    // start; the id map alone knows them.
    if (std::strcmp(kind, "Constraint") == 0 && std::strcmp(subtype, "Character") == 0) {
        ZevCharacter* character = ZevCharacter::Create(container, name);
        if (character) {
            ReadCharacter(character);
            RegisterObject(id, character);
        }
        return true;
    }
    if (std::strcmp(kind, "ControlSetPlug") == 0 && scene) {
        // Other subtypes are left out before anything is created, since a plug is in its container
        // as soon as it is made.
        if (std::strcmp(subtype, "ControlSetPlug") != 0)
            return true;
        ZevControlSetPlug* plug = ZevControlSetPlug::Create(container, name);
        if (plug) {
            file.FieldReadNamedInt("Version", 100);
            ReadObjectProperties(plug);
            RegisterObject(id, plug);
        }
        return true;
    }
    // A material is made from a referenced object only when that is a
    // material too.
    if (std::strcmp(kind, "Material") == 0 && referencedObject &&
        !referencedObject->GetClassId().Is(ZevSurfaceMaterial::ClassId))
        referencedObject = nullptr;

    if (std::strcmp(kind, "Material") == 0) {
        // A repeated id keeps its first material. Id 0 is a scene's root
        // node's, never a material's: that one is read, and said.
        if (mImpl->objectsById.count(id) != 0 && (id != 0 || !mImpl->scene))
            return true;
        // ReadMaterial both makes and fills the material, so null here means that there is nothing
        // to register.
        if (ZevSurfaceMaterial* material = ReadMaterial(name, subtype, referencedObject))
            RegisterAndConnectObject(id, material, container);
        if (!mStatus->IsError() && remembered.IsError())
            *mStatus = remembered;
        return true;
    }
    if (std::strcmp(kind, "NodeAttribute") == 0) {
        // Null also stands for an id of 0 and for a class that could not be found; neither leaves
        // anything in the id map.
        if (ZevNodeAttribute* attribute = ReadNodeAttribute(subtype, name, id, referencedObject))
            RegisterAndConnectObject(id, attribute, container);
        if (!mStatus->IsError() && remembered.IsError())
            *mStatus = remembered;
        return true;
    }

    // With shapes turned off, blend shapes and their channels make no object at all, while
    // Geometry records of subtype Shape are still read, but through another row.
    const bool shapesOn = Zev7ShapesOption(*mImpl, mIOSettings);
    const bool blendRecord = std::strcmp(kind, "Deformer") == 0 &&
                             (std::strcmp(subtype, "BlendShape") == 0 || std::strcmp(subtype, "BlendShapeChannel") == 0);
    if (!shapesOn && blendRecord)
        return true;
    const Zev7DispatchRow* row = Zev7FindDispatchRow(kind, subtype);
    // The empty subtype passes all named rows and lands on the Geometry catch-all, so the record
    // becomes a generic object under ZevGeometry. The record's own subtype is unchanged and still
    // goes to the class lookup and to ReadGeometryRecord.
    if (row && !shapesOn && std::strcmp(kind, "Geometry") == 0 && row->subtype && std::strcmp(row->subtype, "Shape") == 0)
        row = Zev7FindDispatchRow("Geometry", "");
    // Without a row the object may be of any class under ZevObject. A row without a className is
    // generic too, but narrows the base to the one it names.
    bool generic = !row;
    const char* baseName = "ZevObject";
    // Outside a scene a Deformer record ends here, while Container and Cache become generic
    // objects under ZevObject rather than under a class of the row.
    if (row && row->sceneOnly && !scene) {
        if (!row->elseGeneric)
            return true;
        generic = true;
    } else if (row && !row->className) {
        generic = true;
        baseName = row->baseClassName;
    }

    ZevObject* object = nullptr;
    if (!generic) {
        const ZevClassId classId = ZevManager::FindClass(row->className);
        if (classId.IsNull())
            return true;
        object = Zev7CreateObjectOfClass(classId, *mManager, name, referencedObject, &mImpl->propertyTemplates,
                                         row->definitionClassName);
    } else {
        const ZevClassId base = ZevManager::FindClass(baseName);
        // Finds the class for the kind and subtype under the given base, with the run-time class
        // table at hand. A null id is the one case in this method that is reported as a skipped
        // kind.
        const ZevClassId classId = Zev7ClassIdForZevType(base, kind, subtype, *mManager, &mImpl->runtimeClasses);
        if (classId.IsNull()) {
            Zev7ReportSkippedKind(*mManager, kind, subtype);
            return true;
        }
        // The base goes along a second time so that the finished object's class is checked against
        // it.
        object = CreateObjectOfRecordClass(name, referencedObject, classId, base);
    }
    if (!object)
        return true;
    // The first branch that fits does the reading, so the order counts. Model can use a static
    // cast because its one table row makes a ZevNode; most later branches go by the class of the
    // object, whatever kind the record states.
    if (std::strcmp(kind, "Model") == 0) {
        ReadModel(static_cast<ZevNode*>(object));
    } else if (std::strcmp(kind, "GenericNode") == 0) {
        ReadGenericNode(object);
    } else if (std::strcmp(kind, "Texture") == 0 && ZevFileTexture::Cast(object)) {
        ReadTexture(ZevFileTexture::Cast(object));
    } else if (ZevBindingTableBase* table = ZevBindingTableBase::Cast(object)) {
        ReadBindingTable(table);
    } else if (ZevSelectionNode* selectionNode = ZevSelectionNode::Cast(object)) {
        ReadSelectionNode(selectionNode);
    } else if (ZevSelectionSet* selectionSet = ZevSelectionSet::Cast(object)) {
        ReadSelectionSet(selectionSet);
    } else if (std::strcmp(kind, "Constraint") == 0 && ZevConstraint::Cast(object) &&
               ZevConstraint::Cast(object)->GetConstraintType() != ZevConstraint::eUnknown) {
        // Run-time constraint classes read their properties like any other.
        if (!ReadConstraint(ZevConstraint::Cast(object))) {
            // Destroyed before it is registered, so no id leads to it. Constraints of type
            // eUnknown do not come this way and are read further down.
            object->Destroy();
            return true;
        }
    } else if (ZevLayeredTexture* layered = ZevLayeredTexture::Cast(object)) {
        ReadLayeredTexture(layered);
    } else if (ZevVideo* video = ZevVideo::Cast(object)) {
        ReadVideo(video);
    } else if (ZevAudio* audio = ZevAudio::Cast(object)) {
        ReadAudio(audio);
    } else if (ZevThumbnail* thumbnail = ZevThumbnail::Cast(object)) {
        ReadThumbnail(thumbnail);
    } else if (ZevContainer* containerObject = ZevContainer::Cast(object)) {
        ReadContainer(containerObject);
    } else if (ZevAnimCurve* curve = ZevAnimCurve::Cast(object)) {
        ReadAnimationCurve(curve);
    } else if (ReadDeformerRecord(object, kind)) {
    } else if (std::strcmp(kind, "Geometry") != 0 || !ReadGeometryRecord(object, subtype)) {
        // The general reader, for objects that no branch took. The branch of ReadDeformerRecord is
        // empty because the call in its condition has already done the reading. A Geometry record
        // gets here only when ReadGeometryRecord returns false; for other kinds the first half of
        // the condition is enough and that method is not called.
        file.FieldReadNamedInt("Version", 100);
        ReadObjectProperties(object);
    }
    if (std::strcmp(kind, "Model") == 0) {
        // ReadObjects compares the length of this list before and after the call and takes its
        // last entry as the record's node, so a model is added exactly once, at the end.
        mImpl->readNodes.push_back(static_cast<ZevNode*>(object));
        mImpl->modelKinds[static_cast<ZevNode*>(object)] = subtype;
    }
    // Comes after the reading, so that the object is filled by the time it can be found by id or
    // is joined to its container.
    RegisterAndConnectObject(id, object, container);
    if (!mStatus->IsError() && remembered.IsError())
        *mStatus = remembered;
    return true;
}

// Both the subtype and the object's class must agree before a reader is chosen. An object made
// through the Geometry catch-all for subtype Shape that is not a ZevShape fails the cast, and
// false tells ReadObject to read the version and properties instead.
bool Zev7FileReader::ReadGeometryRecord(ZevObject* geometry, const char* subtype)
{
    const auto is = [subtype](const char* candidate) { return std::strcmp(subtype, candidate) == 0; };
    if (is("Mesh") && ZevMesh::Cast(geometry))
        ReadMesh(ZevMesh::Cast(geometry));
    else if (is("Nurb") && ZevNurbs::Cast(geometry))
        ReadNurbs(ZevNurbs::Cast(geometry));
    else if (is("NurbsSurface") && ZevNurbsSurface::Cast(geometry))
        ReadNurbsSurface(ZevNurbsSurface::Cast(geometry));
    else if (is("Patch") && ZevPatch::Cast(geometry))
        ReadPatch(ZevPatch::Cast(geometry));
    else if (is("NurbsCurve") && ZevNurbsCurve::Cast(geometry))
        ReadNurbsCurve(ZevNurbsCurve::Cast(geometry));
    else if (is("TrimNurbsSurface") && ZevTrimNurbsSurface::Cast(geometry))
        ReadTrimNurbsSurface(ZevTrimNurbsSurface::Cast(geometry));
    else if (is("Boundary") && ZevBoundary::Cast(geometry))
        ReadBoundary(ZevBoundary::Cast(geometry));
    else if (is("Line") && ZevLine::Cast(geometry))
        ReadLine(ZevLine::Cast(geometry));
    else if (is("Shape") && ZevShape::Cast(geometry))
        ReadShape(ZevShape::Cast(geometry));
    else
        return false;
    return true;
}
