// The ZEV 6 Objects section (kinds in the order of the Definitions, one
// reader per kind, generic objects for the rest), the Connections section
// and the texture file-name fix-up after the objects.

#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev6/zev6_file_reader.h"
#include "scene/formats/zev6/zev6_reader_guards.h"
#include "scene/formats/zev6/zev6_reference_list.h"
#include "scene/formats/zev7/zev7_reader_state.h"
#include "scene/geometry/zev_boundary.h"
#include "scene/geometry/zev_cache.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs.h"
#include "scene/geometry/zev_nurbs_curve.h"
#include "scene/geometry/zev_nurbs_surface.h"
#include "scene/geometry/zev_patch.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_texture.h"
#include "scene/geometry/zev_trim_nurbs_surface.h"
#include "scene/geometry/zev_vertex_cache_deformer.h"
#include "scene/io/zev_read_connections.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_object_meta_data.h"
#include "scene/model/zev_scene.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The connection kinds: exactly two letters.
bool Zev6IsConnectionKind(const char* kind, const char* expected)
{
    // The length test is needed because strncmp looks at two characters only: "OOX" would
    // otherwise pass as "OO".
    return std::strlen(kind) == 2 && std::strncmp(kind, expected, 2) == 0;
}

} // namespace

// A null object or name is ignored, so callers can hand over the result of a failed creation
// without testing it. An empty name is not null and is entered like the others.
void Zev6FileReader::EnterObject(const char* fullName, ZevObject* object)
{
    if (object && fullName)
        mObjectTable.emplace(fullName, object);
}

// Searches by object rather than by name, and runs through the whole table because one object may
// stand under several names. The iterator returned by erase must be used, since the erased one is
// no longer valid.
void Zev6FileReader::ForgetObject(ZevObject* object)
{
    for (auto entry = mObjectTable.begin(); entry != mObjectTable.end();) {
        if (entry->second == object)
            entry = mObjectTable.erase(entry);
        else
            ++entry;
    }
}

// Finds only objects entered so far, so during the Objects section the answer depends on the order
// in which records are read. Null means a null name or no such entry.
ZevObject* Zev6FileReader::FindReadObject(const char* fullName) const
{
    if (!fullName)
        return nullptr;
    const auto found = mObjectTable.find(fullName);
    return found == mObjectTable.end() ? nullptr : found->second;
}

// An external reference already carries its object; an internal one gives a name that must have
// been entered by an earlier record. Either way the result may be null, and the record is then
// created without a source.
ZevObject* Zev6FileReader::ReferencedObject(const char* referenceName, Zev6ReferenceList& references) const
{
    ZevString objectName;
    bool external = false;
    ZevObject* object = nullptr;
    if (!references.Find(referenceName, objectName, external, object))
        return nullptr;
    return external ? object : FindReadObject(objectName.Buffer());
}

// Reads type by type in the order of typeNames, not in file order, so an object can be found by
// name only by records of the same or a later type. Each record passes its names and reference to
// ReadObject, which creates the object and enters it in the table that ReadConnections searches
// afterwards. A missing or empty section is no error: each path returns true.
bool Zev6FileReader::ReadObjects(ZevDocument* document, Zev7TypeNameList& typeNames, Zev6ReferenceList& references)
{
    ZevStreamFieldFile& file = *mFieldFile;
    if (!file.FieldReadBegin("Objects"))
        return true;
    if (!file.FieldReadBlockBegin()) {
        file.FieldReadEnd();
        return true;
    }
    // Collected before any record is read, so that ReadConnection can tell a name whose record
    // exists but gave no object from a name with no record at all.
    ZevCollectRecordKeys(file, mRecordNames);
    for (const std::string& type : typeNames.names) {
        const int count = file.FieldGetInstanceCount(type.c_str());
        for (int i = 0; i < count; ++i) {
            if (!file.FieldReadBeginInstance(type.c_str(), i))
                break;
            const ZevString fullName(file.FieldReadString());
            const ZevString subtype(file.FieldReadString());
            ZevObject* referenced = nullptr;
            // The values on the record line are read strictly in order: full name, subtype, then a
            // third string. Only when that one is "ReferenceTo" is a fourth read, as the name of
            // the reference.
            if (std::strcmp(file.FieldReadString(), "ReferenceTo") == 0)
                referenced = ReferencedObject(file.FieldReadString(), references);
            const ZevString name = ZevObject::StripPrefix(fullName);
            if (file.FieldReadBlockBegin()) {
                // The count before reading shows whether this very record added a node. With 3
                // models before and 4 after, back() is the new node; with 3 after, back() belongs
                // to an earlier record and must not be given this place.
                const size_t models = mModelList.size();
                ReadObject(document, type.c_str(), subtype.Buffer(), name.Buffer(), fullName.Buffer(), referenced,
                           references);
                file.FieldReadBlockEnd();
                // The record's own field is current again after its block.
                if (mModelList.size() > models && mModelList.back()->GetCameraSwitcher())
                    mSwitcherPlaces[mModelList.back()] = file.FieldReadPlace();
            }
            file.FieldReadEnd();
        }
    }
    file.FieldReadBlockEnd();
    file.FieldReadEnd();
    return true;
}

// Subtype and class must both fit: a "Mesh" record whose object is not a ZevMesh reads nothing and
// gives false, as does a subtype not listed here.
bool Zev6FileReader::ReadGeometryRecord(ZevObject* geometry, const char* subtype)
{
    const auto is = [subtype](const char* candidate) { return std::strcmp(subtype, candidate) == 0; };
    if (is("Mesh") && ZevMesh::Cast(geometry))
        return ReadMesh(ZevMesh::Cast(geometry));
    if (is("Nurb") && ZevNurbs::Cast(geometry))
        return ReadNurbs(ZevNurbs::Cast(geometry));
    if (is("NurbsSurface") && ZevNurbsSurface::Cast(geometry))
        return ReadNurbsSurface(ZevNurbsSurface::Cast(geometry));
    if (is("Patch") && ZevPatch::Cast(geometry))
        return ReadPatch(ZevPatch::Cast(geometry));
    if (is("NurbsCurve") && ZevNurbsCurve::Cast(geometry))
        return ReadNurbsCurve(ZevNurbsCurve::Cast(geometry));
    if (is("TrimNurbsSurface") && ZevTrimNurbsSurface::Cast(geometry))
        return ReadTrimNurbsSurface(ZevTrimNurbsSurface::Cast(geometry));
    if (is("Boundary") && ZevBoundary::Cast(geometry))
        return ReadBoundary(ZevBoundary::Cast(geometry));
    return false;
}

// Creates an object of the class found for type and subtype, reads its properties and hands it to
// the document. It does not enter it in the object table; the caller does that with the full name.
// Returns null when no class fits, which is reported, or when creation fails.
ZevObject* Zev6FileReader::ReadGenericObject(ZevDocument* document, const ZevClassId& base, const char* type,
                                             const char* subtype, const char* name, ZevObject* referencedObject)
{
    const ZevClassId classId = Zev7ClassIdForZevType(base, type, subtype, *mManager, &mRuntimeClasses);
    if (classId.IsNull()) {
        Zev7ReportSkippedKind(*mManager, type, subtype);
        return nullptr;
    }
    ZevObject* object = nullptr;
    if (referencedObject) {
        object = CreateObjectOfClassId(*mManager, name, referencedObject, classId, &mPropertyTemplates);
    } else {
        object = mManager->CreateNewObjectFromClassId(classId, name);
        // Creation by class id alone takes no templates, unlike the call for a referenced object
        // above. They must be applied before ReadObjectProperties so that the file's values
        // replace the template's and not the reverse.
        ApplyPropertyTemplate(object);
    }
    if (!object)
        return nullptr;
    ReadObjectProperties(object, *mFieldFile, true);
    Zev6OwnObject(document, object);
    return object;
}

// Chooses the reader by kind and always returns true, so a record that gives no object does not
// stop the section. Branches that also ask for a scene are passed over when the document is not
// one, and such a record goes on to the last two branches.
bool Zev6FileReader::ReadObject(ZevDocument* document, const char* type, const char* subtype, const char* name,
                                const char* fullName, ZevObject* referencedObject, Zev6ReferenceList& references)
{
    // Kept because readers called below may set the status back to success; the end of the method
    // then restores an earlier failure.
    const ZevStatus statusAtEntry = *mStatus;
    ZevScene* scene = ZevScene::Cast(document);
    ZevStreamFieldFile& file = *mFieldFile;
    const std::string kind(type ? type : "");
    const std::string sub(subtype ? subtype : "");
    // Entered under the full name and owned by the document.
    const auto keep = [&](ZevObject* object) {
        EnterObject(fullName, object);
        Zev6OwnObject(document, object);
    };
    // Only enters the object, since ReadGenericObject has already given it to the document; keep
    // would do that a second time.
    const auto generic = [&](const ZevClassId& base) {
        EnterObject(fullName, ReadGenericObject(document, base, type, subtype, name, referencedObject));
    };

    if (kind == "PluginParameters") {
        ReadPluginParameters(name, subtype);
    } else if (kind == "SceneInfo") {
        if (ZevDocumentInfo* info = ReadSceneInfo(subtype))
            document->SetDocumentInfo(info);
    } else if (kind == "Model") {
        ZevNode* node = CreateObjectOfClass<ZevNode>(*mManager, name, referencedObject, &mPropertyTemplates, "");
        if (node) {
            // The model is read before it is entered, so while its own fields are being read its
            // name does not yet lead to it. Its attribute, by contrast, is entered during this
            // call. The node is kept whatever ReadModel returns.
            ReadModel(node, ModelSubtype(subtype, name), &references);
            mModelList.push_back(node);
            keep(node);
        }
    } else if (kind == "NodeAttribute") {
        ReadNodeAttributeRecord(document, subtype, name, fullName, referencedObject);
    } else if (kind == "Geometry") {
        ZevObject* geometry = ReadGenericObject(document, ZevGeometry::ClassId, type, subtype, name, referencedObject);
        if (geometry) {
            // The generic read has already gone through the block for the properties, so the
            // geometry reader has to start again from its beginning.
            file.FieldReadRewind();
            ReadGeometryRecord(geometry, sub.c_str());
        }
        // The document owns the geometry already, so it is only entered. A geometry whose subtype
        // has no reader of its own is entered too, with just its properties.
        EnterObject(fullName, geometry);
    } else if (kind == "Deformer" && scene) {
        ZevObject* deformer = nullptr;
        if (sub == "Skin") {
            ZevSkin* skin = CreateObjectOfClass<ZevSkin>(*mManager, name, referencedObject, &mPropertyTemplates, "");
            if (skin)
                ReadSkin(skin);
            deformer = skin;
        } else if (sub == "Cluster") {
            ZevCluster* cluster =
                CreateObjectOfClass<ZevCluster>(*mManager, name, referencedObject, &mPropertyTemplates, "");
            if (cluster)
                ReadCluster(cluster);
            deformer = cluster;
        } else if (sub == "VertexCacheDeformer") {
            ZevVertexCacheDeformer* cacheDeformer = CreateObjectOfClass<ZevVertexCacheDeformer>(
                *mManager, name, referencedObject, &mPropertyTemplates, "");
            if (cacheDeformer)
                ReadVertexCacheDeformer(cacheDeformer);
            deformer = cacheDeformer;
        } else {
            // The generic read enters its object itself, so deformer stays null here and the keep
            // below has nothing to enter.
            generic(ZevDeformer::ClassId);
        }
        keep(deformer);
    } else if (kind == "Pose") {
        ReadPoseRecord(scene, subtype, name);
    } else if (kind == "Constraint" && scene && sub != "Character") {
        // Looks for the constraint's class by subtype first. "Character" is left out by the
        // condition above because the next branch reads it from its own kind of record.
        const ZevClassId classId = ZevManager::FindClassByZevType("Constraint", subtype);
        ZevObject* object = classId.IsNull() ? nullptr : mManager->CreateNewObjectFromClassId(classId, name);
        if (ZevConstraint* constraint = ZevCast<ZevConstraint>(object)) {
            ApplyPropertyTemplate(constraint);
            // A constraint that cannot be read is destroyed before it is entered, so no connection
            // can find it by name.
            if (ReadConstraint(constraint))
                keep(constraint);
            else
                constraint->Destroy();
        } else {
            // The class found was not a constraint; this object has to go before the generic read
            // makes another under the same name.
            if (object)
                object->Destroy();
            generic(ZevConstraint::ClassId);
        }
    } else if (kind == "Constraint" && scene) {
        ReadCharacterRecord(scene, name, fullName);
    } else if (kind == "Cache" && scene) {
        ZevCache* cache = CreateObjectOfClass<ZevCache>(*mManager, name, referencedObject, &mPropertyTemplates, "");
        if (cache) {
            ReadCache(cache);
            keep(cache);
        }
    } else if (kind == "GlobalSettings" && scene) {
        ReadGlobalSettings(scene->GetGlobalSettings());
    } else if (kind == "ObjectMetaData") {
        ZevObjectMetaData* metaData =
            CreateObjectOfClass<ZevObjectMetaData>(*mManager, name, referencedObject, &mPropertyTemplates, "");
        if (metaData) {
            ReadObjectProperties(metaData, file, true);
            keep(metaData);
        }
    } else if (kind == "AnimationStack" || kind == "AnimationLayer") {
        ZevObject* collection = nullptr;
        if (kind == "AnimationStack")
            collection = ZevAnimStack::Create(document, name);
        else
            collection = ZevAnimLayer::Create(document, name);
        // Both kinds are created in the document directly, so the collection is entered without
        // the ownership step of keep. The template again comes before the properties, so that the
        // file's values win.
        if (collection) {
            ApplyPropertyTemplate(collection);
            ReadObjectProperties(collection, file, true);
            EnterObject(fullName, collection);
        }
    } else if (ReadShadingOrMediaObject(document, type, subtype, name, fullName, referencedObject)) {
        // Shading, media, collection, container and binding kinds.
    } else {
        // Last resort for kinds no branch above has taken, including scene-only kinds such as
        // Cache when the document is not a scene.
        generic(ZevObject::ClassId);
    }
    // A success of this record does not hide an earlier failure. If the status was a failure on
    // entry and is success now, the old one returns; if this record failed itself, its newer
    // status stays.
    if (mStatus->GetCode() == ZevStatus::kSuccess && statusAtEntry.GetCode() != ZevStatus::kSuccess)
        *mStatus = statusAtEntry;
    return true;
}

// Has to run after ReadObjects, because both ends of a connection are looked up by name in the
// object table. Like there, a missing section counts as read.
bool Zev6FileReader::ReadConnections(ZevDocument* document)
{
    ZevStreamFieldFile& file = *mFieldFile;
    if (!file.FieldReadBegin("Connections"))
        return true;
    if (file.FieldReadBlockBegin()) {
        const int count = file.FieldGetInstanceCount("Connect");
        for (int i = 0; i < count; ++i) {
            if (!file.FieldReadBeginInstance("Connect", i))
                break;
            ReadConnection(document);
            file.FieldReadEnd();
        }
        ZevSayStrayConnectionFields(file, "Connect", *mManager);
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    return true;
}

// Turns one record into a link: the kind says which ends are properties, the names lead to
// objects, and some destinations move from the node to its attribute. An end that is not found is
// noted in the record, which reports at the end if the link was left out.
void Zev6FileReader::ReadConnection(ZevDocument* document)
{
    ZevStreamFieldFile& file = *mFieldFile;
    const std::string kind(file.FieldReadString());
    const char* text = kind.c_str();
    // Each kind sets its own flags. "OP" has an object as source and a property as destination,
    // "PO" the reverse, "PP" a property at both ends, and "EP" the document as source with a
    // property as destination. "OO" and "OD" set neither property flag.
    const bool objects = Zev6IsConnectionKind(text, "OO") || Zev6IsConnectionKind(text, "OD");
    const bool sourceProperty = Zev6IsConnectionKind(text, "PO") || Zev6IsConnectionKind(text, "PP");
    const bool fromDocument = Zev6IsConnectionKind(text, "EP");
    const bool destinationProperty =
        Zev6IsConnectionKind(text, "OP") || Zev6IsConnectionKind(text, "PP") || fromDocument;
    if (!objects && !sourceProperty && !destinationProperty) {
        ZevConnectionRecord::SayUnknownKind(file, text, *mManager);
        return;
    }
    ZevConnectionRecord record(file, text, false, sourceProperty, destinationProperty, fromDocument);
    ZevReadConnectionEnds ends;
    // For "EP" the document itself is the source, so no name is looked up. Otherwise an end whose
    // fields were not read, or whose name is not in the table, becomes null.
    ends.source = fromDocument ? document : record.source.read ? FindReadObject(record.source.name.c_str()) : nullptr;
    ends.destination = record.destination.read ? FindReadObject(record.destination.name.c_str()) : nullptr;
    // The second argument tells whether the Objects section had a record of that name, which
    // separates a record that gave no object from a name the file never defines.
    if (!ends.source)
        record.NotFound(record.source, mRecordNames.count(record.source.name) > 0);
    if (!ends.destination)
        record.NotFound(record.destination, mRecordNames.count(record.destination.name) > 0);
    const std::string& property = record.destination.property;
    // Remembers the destination as the file named it. After the redirect below, Link gets
    // mLinkPlaces only if the destination is still this object.
    ZevObject* named = ends.destination;
    // Links between objects may be meant for the attribute rather than the node, and so may the
    // two camera textures, though these arrive as "OP". Other "OP" links keep the node as their
    // destination.
    if (objects || (Zev6IsConnectionKind(text, "OP") &&
                    (property == "Background Texture" || property == "Foreground Texture"))) {
        // The redirect may set the destination to null, so the node is kept to name it in the
        // reason given for leaving the link out.
        ZevObject* node = ends.destination;
        RedirectConnectionToAttribute(ends.source, ends.destination);
        if (node && !ends.destination)
            record.Because(ZevHoldsNothingFor(*node, "attribute", *ends.source));
    }
    const ZevScene* scene = ZevScene::Cast(document);
    // Nodes sharing an attribute each link their deformer to it: a link
    // redirected there is no line given twice.
    record.Link(ends, scene ? scene->GetRootNode() : nullptr, nullptr, true,
                ends.destination == named ? &mLinkPlaces : nullptr);
    record.SayWhenLeftOut(file, *mManager);
}

// Works in two passes over the document's members, so it needs the objects read and owned first.
// The first normalizes each texture's file name and notes which media name it goes with; the
// second uses these pairs to give cameras and lights a file name in place of a media name.
void Zev6FileReader::FixTextureFileNames(ZevDocument* document)
{
    if (!document || !mFieldFile)
        return;
    std::vector<std::pair<ZevString, ZevString>> fileByMedia;
    const ZevProperty& members = document->GetRootProperty();
    const ZevCriteria textures = ZevCriteria::ObjectType(ZevFileTexture::ClassId);
    for (int i = 0; i < members.GetSrcObjectCount(textures); ++i) {
        auto* texture = static_cast<ZevFileTexture*>(members.GetSrcObject(textures, i));
        const ZevString normalized = ZevPathUtils::Normalize(texture->GetFileName());
        texture->SetFileName(normalized.Buffer());
        // A relative name from the file is left alone; only an empty one is derived, from the name
        // just normalized.
        if (texture->GetRelativeFileName()[0] == '\0')
            texture->SetRelativeFileName(mFieldFile->GetRelativeFilePath(normalized.Buffer()));
        fileByMedia.emplace_back(normalized, ZevString(texture->GetMediaName()));
    }
    // The textures of a document that is not a scene are fixed as well, but cameras and lights are
    // looked at only in a scene, and only if there was a texture to match.
    if (!ZevScene::Cast(document) || fileByMedia.empty())
        return;
    const auto fileOf = [&fileByMedia](const char* media) -> const ZevString* {
        if (!media)
            return nullptr;
        // The first match wins: if two textures share a media name, the one listed earlier
        // supplies the file name. The returned pointer leads into fileByMedia, so the list must
        // not grow once the lookups begin.
        for (const auto& pair : fileByMedia)
            if (pair.second == media)
                return &pair.first;
        return nullptr;
    };
    const ZevCriteria cameras = ZevCriteria::ObjectType(ZevCamera::ClassId);
    for (int i = 0; i < members.GetSrcObjectCount(cameras); ++i) {
        auto* camera = static_cast<ZevCamera*>(members.GetSrcObject(cameras, i));
        if (const ZevString* fileName = fileOf(camera->GetBackgroundMediaName()))
            camera->SetBackgroundFileName(fileName->Buffer());
        if (const ZevString* fileName = fileOf(camera->GetForegroundMediaName()))
            camera->SetForegroundFileName(fileName->Buffer());
    }
    const ZevCriteria lights = ZevCriteria::ObjectType(ZevLight::ClassId);
    for (int i = 0; i < members.GetSrcObjectCount(lights); ++i) {
        ZevObject* light = members.GetSrcObject(lights, i);
        // Until here a light's "FileName" holds a media name. It is replaced by the texture's file
        // name when one matches and otherwise left as it was.
        ZevProperty property = light->FindProperty("FileName");
        if (!property.IsValid())
            continue;
        const ZevString media = property.Get<ZevString>();
        // Without this, a light with no media name would match a texture whose media name is empty
        // too.
        if (media.IsEmpty())
            continue;
        if (const ZevString* fileName = fileOf(media.Buffer()))
            property.Set(*fileName);
    }
}
