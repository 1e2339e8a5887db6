// The document-level sections on reading: scene information, global
// settings, Documents, References, Definitions, Connections and Takes,
// and the id maps every record registers in.

#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev7/zev7_events.h"
#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/formats/zev7/zev7_reader_fixups.h"
#include "scene/formats/zev7/zev7_reader_state.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zev_read_connections.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_take_info.h"

#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <cstdio>
#include <cstring>
#include <string>

// Reads a document path in either of two forms: one "DocumentPath" field holding a value per
// level, or "Document" fields nested inside each other. Both give the outermost name in rootName
// and all the names joined by "::" in path, root included. Levels "Main" and "Props" give rootName
// "Main" and path "Main::Props". With neither form present both stay empty.
void Zev7ReadDocumentPath(ZevStreamFieldFile& file, ZevString& rootName, ZevString& path)
{
    rootName = "";
    path = "";
    if (file.FieldReadBegin("DocumentPath")) {
        const int count = file.FieldReadGetValueCount();
        for (int i = 0; i < count; ++i) {
            const char* name = file.FieldReadString();
            if (i == 0)
                rootName = name;
            else
                path += "::";
            path += name;
        }
        file.FieldReadEnd();
        return;
    }
    // Counts the nested fields whose blocks are still open, so that the closing loop can undo
    // exactly that many.
    int entered = 0;
    // Bounds how deep a file can make this loop go. Levels below the limit are left out of the
    // path, and the levels already entered are still closed.
    constexpr int kZev7MaximumPathDepth = 256;
    while (entered < kZev7MaximumPathDepth && file.FieldReadBegin("Document")) {
        const char* name = file.FieldReadString();
        if (entered == 0)
            rootName = name;
        else
            path += "::";
        path += name;
        ++entered;
        // A "Document" without a block is the innermost level. Its name is already in the path,
        // but it has to be ended here and taken off the count, or the closing loop would end a
        // block that was never begun.
        if (!file.FieldReadBlockBegin()) {
            file.FieldReadEnd();
            --entered;
            break;
        }
    }
    // Closes from the innermost level outwards, block before field, which puts the reader back
    // where the caller had it.
    for (; entered > 0; --entered) {
        file.FieldReadBlockEnd();
        file.FieldReadEnd();
    }
}

namespace {

// Builds the path of a loaded document in the same "::" form that Zev7ReadDocumentPath yields, so
// ReadReferences can match the two by plain string comparison. The owners are collected from the
// inside out and then joined in reverse, outermost first.
ZevString Zev7DocumentPathOf(const ZevObject* document)
{
    ZevString path;
    std::vector<const ZevObject*> chain;
    for (const ZevObject* at = document; at; at = at->GetDocument())
        chain.push_back(at);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.IsEmpty())
            path += "::";
        path += (*it)->GetNameWithoutNameSpace();
    }
    return path;
}

// Handed to the connection record's Link by ReadConnection. Just two pairings pass: a texture
// going into a layered texture, and a surface material going into a node.
bool Zev7ConnectionMayRepeat(const ZevObject* source, const ZevObject* destination)
{
    return (destination->GetClassId().Is(ZevLayeredTexture::ClassId) && source->GetClassId().Is(ZevTexture::ClassId)) ||
           (destination->GetClassId().Is(ZevNode::ClassId) && source->GetClassId().Is(ZevSurfaceMaterial::ClassId));
}

// Works on whichever file it is given: Zev7PreReadTakes calls it with the scene file or with a
// take's own separate file, and in both cases the reader must already stand where the take's
// fields are.
void Zev7ReadTakeValues(ZevStreamFieldFile& file, ZevTakeInfo& take)
{
    take.mDescription = file.FieldReadNamedString("Comments", "");
    ZevTime start, stop;
    file.FieldReadNamedTimeSpan("LocalTime", start, stop);
    take.mLocalTimeSpan.Set(start, stop);
    file.FieldReadNamedTimeSpan("ReferenceTime", start, stop);
    take.mReferenceTimeSpan.Set(start, stop);
}

} // namespace

bool Zev7TypeNameList::Contains(const std::string& name) const
{
    // A linear search, which keeps the names in the order they were added.
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The result tells a new name from a repeated one. Zev7ReadDefinitionsSection relies on it to skip
// the block of an object type it has met before.
bool Zev7TypeNameList::Add(const std::string& name)
{
    if (Contains(name))
        return false;
    names.push_back(name);
    return true;
}

// ---- id maps

void Zev7FileReader::RegisterObject(int64_t id, ZevObject* object)
{
    if (!object)
        return;
    // The two maps mirror each other: one serves lookups by id, the other lets ForgetObject get
    // from an object back to its id. An entry made in just one of them would break that.
    mImpl->objectsById.emplace(id, object);
    mImpl->idsByObject.emplace(object, id);
}

// Registers the object and also makes it a member of the document by connecting it to the root
// property. A document is not connected to itself, and an object that is already a member is not
// connected a second time.
void Zev7FileReader::RegisterAndConnectObject(int64_t id, ZevObject* object, ZevDocument* document)
{
    if (!object)
        return;
    RegisterObject(id, object);
    if (document && object != document && !document->GetRootProperty().IsConnectedSrcObject(object))
        document->GetRootProperty().ConnectSrcObject(object);
}

void Zev7FileReader::ForgetObject(ZevObject* object)
{
    const int64_t* found = mImpl->idsByObject.find(object);
    if (!found)
        return;
    // Copied out because found points into the map that is erased from below.
    const int64_t id = *found;
    ZevObject* const* byId = mImpl->objectsById.find(id);
    // The id may by now stand for a different object. Its entry is removed only while it still
    // points to the object being forgotten, so the other object can still be found.
    if (byId && *byId == object)
        mImpl->objectsById.erase(id);
    mImpl->idsByObject.erase(object);
}

// Id 0 stands for the scene's root node and is answered before the map is consulted, so with a
// scene set an object registered under 0 is not reachable here. An id that is not registered gives
// null, which callers have to check.
ZevObject* Zev7FileReader::FindObject(int64_t id) const
{
    if (id == 0 && mImpl->scene)
        return mImpl->scene->GetRootNode();
    ZevObject* const* found = mImpl->objectsById.find(id);
    return found ? *found : nullptr;
}

// ---- scene information and global settings

void Zev7ReadSceneInfoMetaData(ZevStreamFieldFile& file, ZevDocumentInfo& info)
{
    // Without the "MetaData" field the info keeps the values it had. With a block present, all six
    // strings are assigned.
    if (!file.FieldReadBegin("MetaData"))
        return;
    if (file.FieldReadBlockBegin()) {
        file.FieldReadNamedInt("Version", 100);
        info.mTitle = file.FieldReadNamedString("Title", "");
        info.mSubject = file.FieldReadNamedString("Subject", "");
        info.mAuthor = file.FieldReadNamedString("Author", "");
        info.mKeywords = file.FieldReadNamedString("Keywords", "");
        info.mRevision = file.FieldReadNamedString("Revision", "");
        info.mComment = file.FieldReadNamedString("Comment", "");
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
}

// Reads the "SceneInfo" field of the block the reader currently stands in; ReadDocuments calls it
// inside each document's own block. Null comes back when the field or its block is absent, when
// the type is not "UserData" in any letter case, or when the object could not be created. The
// caller attaches the result to its document.
ZevDocumentInfo* Zev7FileReader::ReadSceneInfo()
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    if (!file.FieldReadBegin("SceneInfo"))
        return nullptr;
    ZevDocumentInfo* info = nullptr;
    if (file.FieldReadBlockBegin()) {
        const ZevString type(file.FieldReadNamedString("Type", ""));
        if (strcasecmp(type.Buffer(), "UserData") == 0) {
            info = ZevDocumentInfo::Create(mManager, "");
            file.FieldReadNamedInt("Version", 100);
            if (info)
                info->SetSceneThumbnail(ReadThumbnailBlock());
            if (info)
                Zev7ReadSceneInfoMetaData(file, *info);
            if (info)
                ReadObjectProperties(info);
        }
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    return info;
}

bool Zev7FileReader::ReadGlobalSettings(ZevGlobalSettings* settings)
{
    // Read for its place in the record only; the value is not used, and this happens even when
    // settings is null.
    mImpl->fieldFile->FieldReadNamedInt("Version", 1000);
    if (settings)
        ReadObjectProperties(settings);
    return true;
}

// ---- Documents

ZevDocument* Zev7FileReader::CreateDocument(const char* typeName, const char* name, bool hasRootNode)
{
    // The type name from the file decides the class only if it resolves to a kind of document.
    // Otherwise the fallback depends on the root node: a record that names one becomes a scene,
    // the rest become plain documents.
    ZevClassId classId = Zev7FindClassForZevType(ZevObject::ClassId, typeName, "");
    if (classId.IsNull() || !classId.Is(ZevDocument::ClassId))
        classId = hasRootNode ? ZevScene::ClassId : ZevDocument::ClassId;
    ZevObject* created = mManager->CreateNewObjectFromClassId(classId, name);
    // Makes the static_cast below valid. An object of another class is destroyed, and a failed
    // creation passes through as null, which ReadDocuments turns into a failed read.
    if (created && !created->GetClassId().Is(ZevDocument::ClassId)) {
        created->Destroy();
        return nullptr;
    }
    return static_cast<ZevDocument*>(created);
}

// Makes the id from the file lead to the document's root node. A scene already has such a node, so
// it is only registered; for another document one is created first. Later lookups of that id then
// work alike for both.
void Zev7FileReader::CreateDocumentRootNode(ZevDocument* document, int64_t id)
{
    if (ZevScene* scene = ZevScene::Cast(document)) {
        RegisterObject(id, scene->GetRootNode());
        return;
    }
    ZevNode* root = ZevNode::Create(document, "RootNode");
    RegisterObject(id, root);
}

// Reads the first "Document" record into the document passed in and creates a new document for
// each later one. A file without the section is accepted. After a failure no further records are
// read, but the open blocks and fields are still closed so that the reader's position stays
// consistent.
bool Zev7FileReader::ReadDocuments(ZevDocument* document)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    if (!file.FieldReadBegin("Documents"))
        return true;
    bool result = true;
    // A binary file names the record's byte, an ASCII one its line.
    const bool binary = file.FieldReadRecordPosition() >= 0;
    // Taken while the reader is still on the section's field, before its block is entered, so that
    // the message points at "Documents" itself.
    const ZevString place = file.FieldReadPlace();
    if (file.FieldReadBlockBegin()) {
        // "Count" is tested only for being positive. The loop runs over the "Document" fields
        // actually present, so a "Count" of 3 with a single record reads one document without an
        // error.
        if (const int count = file.FieldReadNamedInt("Count", 0); count <= 0) {
            if (binary)
                mStatus->SetCode(ZevStatus::kInvalidFile,
                                 "File is corrupted %s: \"Documents\" at %s gives its \"Count\" as %d",
                                 file.GetFileBaseName(), place.Buffer(), count);
            else
                mStatus->SetCode(ZevStatus::kInvalidFile,
                                 "File is corrupted %s: %s: \"Documents\" gives its \"Count\" as %d",
                                 file.GetFileBaseName(), place.Buffer(), count);
            result = false;
        }
        const int records = result ? file.FieldGetInstanceCount("Document") : 0;
        for (int i = 0; i < records && result; ++i) {
            if (!file.FieldReadBegin("Document"))
                break;
            // The three values are consumed in file order: id, name, type. Swapping these reads
            // would assign the wrong value to each.
            const int64_t id = file.FieldReadInt64();
            const ZevString name = ZevObject::StripPrefix(file.FieldReadString());
            const ZevString typeName(file.FieldReadString());
            if (file.FieldReadBlockBegin()) {
                const int64_t rootNodeId = file.FieldReadNamedInt64("RootNode", -1);
                ZevDocument* target = i == 0 ? document : CreateDocument(typeName.Buffer(), name.Buffer(), rootNodeId != -1);
                if (!target) {
                    result = false;
                } else {
                    // The name is set and the ids registered before the properties and scene
                    // information are read, so the document and its root node can be found by id
                    // from then on.
                    target->SetInitialName(name.Buffer());
                    target->SetName(name.Buffer());
                    RegisterObject(id, target);
                    if (rootNodeId != -1)
                        CreateDocumentRootNode(target, rootNodeId);
                    ReadObjectProperties(target);
                    if (ZevDocumentInfo* info = ReadSceneInfo())
                        target->SetDocumentInfo(info);
                }
                file.FieldReadBlockEnd();
            } else if (i > 0) {
                // A record without a block is tolerated for the first document, which exists
                // already, but fails the read for a later one, since nothing was created for it.
                result = false;
            }
            file.FieldReadEnd();
        }
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    return result;
}

// ---- References

// A referenced document's file is named for listeners of the document
// read, when an external reference points into it.
void Zev7FileReader::ReadReferencedDocumentUrls(ZevDocument* document, const Zev7ReferenceList& references)
{
    // ReadReferences calls this with the "References" block still open and the entry list
    // complete. It goes by the external flag as the file stated it, because matching against
    // loaded documents comes afterwards.
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    const int count = file.FieldGetInstanceCount("FilePathUrl");
    for (int i = 0; i < count; ++i) {
        if (!file.FieldReadBeginInstance("FilePathUrl", i))
            break;
        const ZevString url(file.FieldReadString());
        ZevString objectType;
        ZevString rootName;
        ZevString path;
        if (file.FieldReadBlockBegin()) {
            objectType = file.FieldReadNamedString("ObjectType", "");
            Zev7ReadDocumentPath(file, rootName, path);
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
        // A url whose path no external entry points into is passed over without an event.
        bool referenced = false;
        for (const Zev7ReferenceEntry& entry : references.entries)
            referenced = referenced || (entry.external && entry.documentPath == path);
        if (!referenced)
            continue;
        const std::string full(path.Buffer());
        const size_t separator = full.rfind("::");
        // Splits the path at its last "::", and the 2 skips the separator itself.
        // "Main::Props::Lamp" gives leaf "Lamp" and parent "Main::Props"; a path of one level is
        // all leaf with an empty parent.
        const ZevString leaf(separator == std::string::npos ? full.c_str() : full.c_str() + separator + 2);
        const ZevString parent(separator == std::string::npos ? "" : full.substr(0, separator).c_str());
        document->GetEmitter().Emit(ZevEventReferencedDocument(leaf, objectType, parent, url));
    }
}

// Works in two passes: first the entries are read from the file, then they are matched by document
// path and prefixed object name against the documents the manager already holds. The result is
// true either way; an external reference left without an object shows only in the status.
bool Zev7FileReader::ReadReferences(ZevDocument* document, Zev7ReferenceList& references)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    if (!file.FieldReadBegin("References"))
        return true;
    if (file.FieldReadBlockBegin()) {
        const int count = file.FieldGetInstanceCount("Reference");
        for (int i = 0; i < count; ++i) {
            if (!file.FieldReadBegin("Reference"))
                break;
            Zev7ReferenceEntry entry;
            entry.referenceName = file.FieldReadString();
            entry.external = std::strcmp(file.FieldReadString(), "External") == 0;
            if (file.FieldReadBlockBegin()) {
                if (file.FieldReadBegin("Object")) {
                    // Only a non-external reference stores an id ahead of the object's name.
                    // Reading an id for an external one would use up the value that holds its
                    // name.
                    if (!entry.external)
                        entry.objectId = file.FieldReadInt64();
                    entry.objectName = file.FieldReadString();
                    file.FieldReadEnd();
                }
                Zev7ReadDocumentPath(file, entry.rootDocumentName, entry.documentPath);
                file.FieldReadBlockEnd();
            }
            references.entries.push_back(entry);
            file.FieldReadEnd();
        }
        // Has to follow the loop above, since each url is compared with the finished entries, and
        // precede the end of the block, since the urls are fields inside it.
        ReadReferencedDocumentUrls(document, references);
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    // Entries are resolved against the manager's other documents.
    for (int d = 0; d < mManager->GetDocumentCount(); ++d) {
        ZevDocument* other = mManager->GetDocument(d);
        if (!other || other == document)
            continue;
        const ZevString otherPath = Zev7DocumentPathOf(other);
        // Being external is decided anew for a matched entry: an object in a document under the
        // same root document counts as internal, whatever the file said.
        const bool differentRoots = other->GetRootDocument() != document->GetRootDocument();
        const ZevProperty& members = other->GetRootProperty();
        for (int m = 0; m < members.GetSrcObjectCount(); ++m) {
            ZevObject* member = members.GetSrcObject(m);
            const ZevString prefixed = member->GetNameWithPrefix();
            for (Zev7ReferenceEntry& entry : references.entries) {
                // The search goes on after a match, so when several members fit one entry, the
                // last one found is kept.
                if (entry.documentPath == otherPath && entry.objectName == prefixed) {
                    entry.object = member;
                    entry.external = differentRoots;
                }
            }
        }
    }
    for (const Zev7ReferenceEntry& entry : references.entries) {
        // One unresolved entry is enough to set the status, so the loop stops there. Entries that
        // are not external are not reported.
        if (entry.external && !entry.object) {
            mStatus->SetCode(ZevStatus::kUnknownError, "Unresolved external references");
            break;
        }
    }
    return true;
}

// ---- Definitions

void Zev7ReadDefinitionsSection(ZevStreamFieldFile& file, ZevManager& manager, Zev7TypeNameList& typeNames,
                                Zev7PropertyTemplateMap& templates,
                                const std::function<bool(ZevObject*)>& readTemplateProperties)
{
    if (!file.FieldReadBegin("Definitions"))
        return;
    if (file.FieldReadBlockBegin()) {
        file.FieldReadNamedInt("Version", 100);
        const int count = file.FieldGetInstanceCount("ObjectType");
        for (int i = 0; i < count; ++i) {
            if (!file.FieldReadBegin("ObjectType"))
                break;
            std::string typeName = file.FieldReadString();
            // Both names share one entry in typeNames. If a file lists "Character" and
            // "Constraint", whichever comes second counts as a repeat and its block is skipped.
            if (typeName == "Character")
                typeName = "Constraint";
            // The order of the two tests matters: Add must run first, so that a block is entered
            // only for a new type. For a repeated type the templates inside are skipped as well.
            if (typeNames.Add(typeName) && file.FieldReadBlockBegin()) {
                const int templateCount = file.FieldGetInstanceCount("PropertyTemplate");
                for (int t = 0; t < templateCount; ++t) {
                    if (!file.FieldReadBegin("PropertyTemplate"))
                        break;
                    const std::string className = file.FieldReadString();
                    const ZevClassId classId = ZevManager::FindClass(className.c_str());
                    // A second template of one class is not read.
                    if (!classId.IsNull() && !templates.Find(classId) && file.FieldReadBlockBegin()) {
                        const std::string templateName = className + "_TemplateObject";
                        ZevObject* templateObject = manager.CreateNewObjectFromClassId(classId, templateName.c_str());
                        if (templateObject) {
                            // The template is made through the manager but taken out of it before
                            // its properties are read. From here it goes either into the templates
                            // map or, if the callback refuses it, to Destroy. A refused class has
                            // no entry in the map, so a later template for it can still be read.
                            manager.RemoveObject(templateObject);
                            if (readTemplateProperties(templateObject))
                                templates.Add(classId, templateObject);
                            else
                                templateObject->Destroy();
                        }
                        file.FieldReadBlockEnd();
                    }
                    file.FieldReadEnd();
                }
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
        }
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
}

bool Zev7FileReader::ReadDefinitions(ZevDocument*, Zev7TypeNameList& typeNames)
{
    // A template is kept whatever its property block held.
    Zev7ReadDefinitionsSection(*mImpl->fieldFile, *mManager, typeNames, mImpl->propertyTemplates,
                               [this](ZevObject* object) {
                                   ReadProperties(object);
                                   return true;
                               });
    return true;
}

// Draws on the templates that ReadDefinitions stored, so it has nothing to apply until that
// section has been read.
bool Zev7FileReader::ApplyPropertyTemplate(ZevObject* object) { return mImpl->propertyTemplates.ApplyTo(object); }

// ---- Connections

bool Zev7FileReader::ReadConnections(ZevDocument* document)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    if (!file.FieldReadBegin("Connections"))
        return true;
    if (file.FieldReadBlockBegin()) {
        const int count = file.FieldGetInstanceCount("C");
        for (int i = 0; i < count; ++i) {
            if (!file.FieldReadBegin("C"))
                break;
            ReadConnection(document);
            file.FieldReadEnd();
        }
        // Called after the last "C" has been ended but before the block closes, while the
        // section's fields are still within reach of the reader.
        ZevSayStrayConnectionFields(file, "C", *mManager);
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    return true;
}

// Links one "C" record. In the kind, the first letter describes the source and the second the
// destination, with P marking a property: "OP" joins an object to a property of another object.
// "EP" takes the document being read as its source instead of looking one up by id.
// ReadConnections begins and ends the field around this call, so returning early is fine.
void Zev7FileReader::ReadConnection(ZevDocument* document)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    // Cuts the kind to 31 characters, which also limits what an unknown kind can put into the
    // message.
    const std::string kind = std::string(file.FieldReadString()).substr(0, 31);
    const bool sourceProperty = kind == "PO" || kind == "PP";
    const bool destinationProperty = kind == "OP" || kind == "PP" || kind == "EP";
    if (kind != "OO" && kind != "OD" && !sourceProperty && !destinationProperty) {
        ZevConnectionRecord::SayUnknownKind(file, kind.c_str(), *mManager);
        return;
    }
    const bool fromDocument = kind == "EP";
    ZevConnectionRecord record(file, kind.c_str(), true, sourceProperty, destinationProperty, fromDocument);
    ZevReadConnectionEnds ends;
    // Both ends come from the id maps, so the objects must be registered before connections are
    // read. Id 0 resolves to the scene's root node through FindObject.
    ends.source = fromDocument ? document : record.source.read ? FindObject(record.source.id) : nullptr;
    ends.destination = record.destination.read ? FindObject(record.destination.id) : nullptr;
    // The second argument tells an id that is among the file's record ids, though no object was
    // found for it, from one that is not among them at all.
    if (!ends.source)
        record.NotFound(record.source, mImpl->recordIds.count(record.source.id) > 0);
    if (!ends.destination)
        record.NotFound(record.destination, mImpl->recordIds.count(record.destination.id) > 0);
    // Link and the message after it run even if an end is null; the record has been told of the
    // missing end by then.
    record.Link(ends, mImpl->scene ? mImpl->scene->GetRootNode() : nullptr, Zev7ConnectionMayRepeat, true,
                &mImpl->linkPlaces);
    record.SayWhenLeftOut(file, *mManager);
}

// ---- Takes

void Zev7PreReadTakes(ZevStreamFieldFile& file, ZevIOSettings* settings, ZevArray<ZevTakeInfo*>& takes)
{
    // The list owns its takes. Deleting them first allows a repeated call, but pointers to takes
    // from an earlier call are invalid afterwards.
    for (ZevTakeInfo* take : takes)
        delete take;
    takes.Clear();
    const char* currentOption = "Import|AdvOptGrp|FileFormat|Zev|Current_Take_Name";
    // Cleared up front, so a file without "Takes" does not leave the current take of an earlier
    // file in the settings.
    Zev7SetOptionString(settings, currentOption, "");
    if (!file.FieldReadBegin("Takes"))
        return;
    ZevString current;
    if (file.FieldReadBlockBegin()) {
        current = file.FieldReadNamedString("Current", "");
        Zev7SetOptionString(settings, currentOption, current.Buffer());
        const int count = file.FieldGetInstanceCount("Take");
        for (int i = 0; i < count; ++i) {
            if (!file.FieldReadBegin("Take"))
                break;
            auto* take = new ZevTakeInfo;
            take->mName = file.FieldReadString();
            if (file.FieldReadBlockBegin()) {
                // Presence is judged by counting the field, not by the text it holds, because the
                // fallback below treats a missing "FileName" differently from one that could not
                // be opened.
                const bool hasFileName = file.FieldGetInstanceCount("FileName") > 0;
                const ZevString takeFile(file.FieldReadNamedString("FileName", ""));
                bool fromTakeFile = false;
                if (hasFileName) {
                    const std::string path = file.GetFilePathInsideFolder(takeFile.Buffer());
                    ZevStreamFieldFile separate(false, nullptr);
                    if (!path.empty() && separate.OpenAuxiliaryFile(path.c_str())) {
                        Zev7ReadTakeValues(separate, *take);
                        separate.Close();
                        fromTakeFile = true;
                    }
                }
                // The scene file's own values are used when the take names no separate file, or
                // when that file could not be opened and the scene file is of version 2000 or
                // later. In an older file such a take stays in the list with its name but no
                // values read.
                if (!fromTakeFile && (!hasFileName || file.IsVersion2000OrLater()))
                    Zev7ReadTakeValues(file, *take);
                file.FieldReadBlockEnd();
            }
            take->mImportName = take->mName;
            takes.Add(take);
            file.FieldReadEnd();
        }
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    // Makes sure the option names a take that exists. With takes "Walk" and "Run" and a current
    // take "Jump", the option becomes "Walk"; with no takes at all it becomes empty.
    bool found = false;
    for (const ZevTakeInfo* take : takes)
        found = found || take->mName == current;
    if (!found)
        Zev7SetOptionString(settings, currentOption,
                            takes.GetCount() > 0 ? takes[0]->mName.Buffer() : "");
}

// Fills the take list that ReadTakes later matches against, so it has to run before that.
void Zev7FileReader::PreReadTakes() { Zev7PreReadTakes(*mImpl->fieldFile, mIOSettings, mImpl->takeInfos); }

namespace {

// The take's animation (and so its span) moved by its import offset.
ZevTakeInfo Zev7ShiftedTake(ZevDocument& document, const ZevTakeInfo& take)
{
    // The shift is made on a copy, so the take from the first pass keeps its original span. If no
    // stack has the take's name, the copy is returned unchanged.
    ZevTakeInfo shifted(take);
    for (int i = 0; i < document.GetSrcObjectCount<ZevAnimStack>(); ++i) {
        ZevAnimStack* stack = document.GetSrcObject<ZevAnimStack>(i);
        if (take.mName != stack->GetName())
            continue;
        // The start is noted before the offset is applied, and the shift is then measured on the
        // stack instead of taken from mImportOffset, whose effect depends on the offset type. If
        // the start moves from 100 to 150, a take span of 0 to 200 becomes 50 to 250. The
        // reference span is not moved.
        const ZevTime before = stack->GetLocalTimeSpan().GetStart();
        Zev7ApplyTakeImportOffset(&document, stack, take.mImportOffsetType, take.mImportOffset);
        const int64_t moved = stack->GetLocalTimeSpan().GetStart().Get() - before.Get();
        shifted.mLocalTimeSpan.Set(ZevTime(take.mLocalTimeSpan.GetStart().Get() + moved),
                                   ZevTime(take.mLocalTimeSpan.GetStop().Get() + moved));
        break;
    }
    return shifted;
}

} // namespace

// Reads only the names here; the values come from the list PreReadTakes filled. Each selected take
// is shifted and set on the document, which needs the animation stacks to exist already. Without a
// scene nothing is read, and the result is still true.
bool Zev7FileReader::ReadTakes(ZevDocument* document)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    if (!mImpl->scene || !file.FieldReadBegin("Takes"))
        return true;
    if (file.FieldReadBlockBegin()) {
        const int count = file.FieldGetInstanceCount("Take");
        for (int i = 0; i < count; ++i) {
            if (!file.FieldReadBegin("Take"))
                break;
            const ZevString name(file.FieldReadString());
            if (!name.IsEmpty()) {
                for (const ZevTakeInfo* take : mImpl->takeInfos) {
                    if (take->mName == name) {
                        if (take->mSelect)
                            document->SetTakeInfo(Zev7ShiftedTake(*document, *take));
                        // Only the first take of that name is considered, so if it is not
                        // selected, a later one with the same name is not tried.
                        break;
                    }
                }
            }
            file.FieldReadEnd();
        }
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    return true;
}
