// The document-level sections on writing: header, Documents, References,
// Definitions, Connections and Takes, and the ids records name objects by.

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_progress.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_flags.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/formats/zev7/zev7_property_block_writer.h"
#include "scene/formats/zev7/zev7_write_state.h"
#include "scene/io/zevfile/zev_file_header_info.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_library.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_scene.h"

#include <climits>
#include <string>

namespace {

// The rule under the section titles written by Zev7WriteSectionComments. WriteTakes prints its own
// title with the shorter rule below.
constexpr const char* kZev7SectionRule = "------------------------------------------------------------------";
constexpr const char* kZev7TakesRule = "----------------------------------------------------";

void Zev7WriteSectionComments(ZevStreamFieldFile& file, const char* title)
{
    file.WriteComment("");
    file.WriteComment(title);
    file.WriteComment(kZev7SectionRule);
    file.WriteComment("");
}

bool Zev7IsSavable(const ZevObject* object) { return object && object->GetObjectFlags(ZevObject::eZevObjectSavable); }

// A curve without keys gets no record (`WriteAnimationCurve`): nothing may
// name it, neither a definition count nor a connection.
bool Zev7HasRecord(const ZevObject* object)
{
    if (!Zev7IsSavable(object))
        return false;
    // For an object that is not a curve the cast gives null, and being savable is then enough.
    const ZevAnimCurve* curve = ZevAnimCurve::Cast(object);
    return !curve || curve->KeyGetCount() > 0;
}

// The classes whose objects have writers of their own (or none at all):
// the generic writer leaves them out.
const char* const kZev7NotGenericClasses[] = {
    "ZevSurfaceMaterial", "ZevVideo", "ZevTexture", "ZevImplementation", "ZevBindingTable", "ZevBindingOperator",
    "ZevFileTexture", "ZevLayeredTexture", "ZevProceduralTexture", "ZevCollection", "ZevSelectionNode",
    "ZevSelectionSet", "ZevThumbnail", "ZevCache", "ZevDocument", "ZevGeometry", "ZevMesh", "ZevNurbs", "ZevPatch",
    "ZevNurbsCurve", "ZevBoundary", "ZevNurbsSurface", "ZevGeometryWeightedMap", "ZevSkin", "ZevBlendShape",
    "ZevBlendShapeChannel", "ZevCluster", "ZevVertexCacheDeformer", "ZevConstraint", "ZevNode", "ZevCharacter",
    "ZevCharacterPose", "ZevControlSetPlug", "ZevPose", "ZevNodeAttribute", "ZevLayerContainer", "ZevGenericNode",
    "ZevGlobalSettings", "ZevDocumentInfo", "ZevAnimCurve", "ZevAnimCurveNode", "ZevAnimLayer", "ZevAnimStack",
    "ZevAudio", "ZevAudioLayer", "ZevContainer", "ZevSceneReference",
};

// A name the manager does not know gives a null class id and matches nothing, so an unregistered
// class in a table has no effect. Derived classes match as well, so naming a base class covers its
// subclasses.
bool Zev7ClassIsOrDerives(const ZevClassId& classId, const char* className)
{
    const ZevClassId named = ZevManager::FindClass(className);
    return !named.IsNull() && !classId.IsNull() && classId.Is(named);
}

// Walks outward from the document through its holders, then writes the names in reverse, outermost
// first. A library L held by scene S gives the path S, L. A null document gives an empty
// DocumentPath field.
void Zev7WriteDocumentPath(ZevStreamFieldFile& file, const ZevObject* document)
{
    std::vector<const ZevObject*> chain;
    for (const ZevObject* at = document; at; at = at->GetDocument())
        chain.push_back(at);
    file.FieldWriteBegin("DocumentPath");
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        file.FieldWriteZevString((*it)->GetNameWithoutNameSpace());
    file.FieldWriteEnd();
}

} // namespace

// Begins the record that names the file a document came from. On true both the record and its
// block are left open, so the caller can add fields and must then call FieldWriteBlockEnd and
// FieldWriteEnd. On false, when the document has no info or an empty source url, nothing has been
// written and nothing may be closed.
bool Zev7BeginFilePathUrl(ZevStreamFieldFile& file, const ZevDocument* source)
{
    const ZevDocumentInfo* info = source->GetDocumentInfo();
    const ZevString url = info ? info->SrcDocumentUrl.Get() : ZevString();
    if (url.IsEmpty())
        return false;
    const ZevString absolute = ZevPathUtils::GetFullPath(url.Buffer());
    file.FieldWriteBegin("FilePathUrl");
    file.FieldWriteString(file.GetRelativeFilePath(absolute.Buffer()));
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedString("ObjectType",
                               source->GetClassId() == ZevLibrary::ClassId ? "Library" : Zev7ZevTypeNameOf(source));
    return true;
}

// Gives the number that records, connections and poses use to name an object. An id is handed out
// on the first request and kept in mState->ids, so sections may ask in any order and still agree.
// With nextId at 1000, the first new object gets 1000 and the next 1001, and asking again for the
// first returns 1000.
int64_t Zev7FileWriter::GetObjectId(const ZevObject* object)
{
    if (!object)
        return -1;
    // Tested before the map, so the written scene's root node never uses up a number. Root nodes
    // of nested scenes do not match and get ordinary ids.
    if (mState->scene && object == mState->scene->GetRootNode())
        return 0;
    const auto found = mState->ids.find(object);
    if (found != mState->ids.end())
        return found->second;
    const int64_t id = mState->nextId++;
    mState->ids.emplace(object, id);
    return id;
}

// Writes the file header and the header extension, switches to the encrypted stream, and then
// writes the global settings. The order is part of the format: the extension is closed before the
// stream switch, and the settings come after it.
bool Zev7FileWriter::WriteHeader(ZevDocument* document)
{
    ZevStreamFieldFile& file = *mState->fieldFile;
    bool ok = file.WriteFileHeader();
    if (ok) {
        ZevFileHeaderInfo header;
        header.mFileVersion = 7500;
        file.WriteHeaderExtensionBegin();
        file.WriteHeaderExtensionFields(&header);
        if (document)
            WriteSceneInfo(document->GetDocumentInfo());
        file.WriteHeaderExtensionEnd();
        ok = file.BeginEncryptedStream();
        int major = 0, minor = 0, revision = 0;
        ZevStreamFieldFile::SplitVersionNumber(mState->fileVersion, major, minor, revision);
        // The global settings are written here only for a scene, and only if the minor or revision
        // part of the file version is above zero.
        if (ok && (minor > 0 || revision > 0) && mState->scene)
            WriteGlobalSettings(document);
        ok = ok && !mStatus->IsError();
    }
    // A failed step may not have set a status of its own. A general error is filled in then,
    // without overwriting a more precise one that is already there.
    if (!ok && !mStatus->IsError())
        mStatus->SetCode(ZevStatus::kUnknownError, "File is corrupted (or invalid)");
    return ok;
}

// The document argument is not used; the settings come from the scene in mState. Without a scene
// this counts as success and writes nothing.
bool Zev7FileWriter::WriteGlobalSettings(ZevDocument*)
{
    if (!mState->scene)
        return true;
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteBegin("GlobalSettings");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 1000);
    ZevGlobalSettings* settings = mState->scene->GetGlobalSettings();
    // Brings the axis system in line with the axis properties.
    settings->GetAxisSystem();
    WriteObjectPropertiesReportingProgress(settings);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

// Adds the document and then, depth first, the documents connected beneath it, so the starting
// document is always at index 0 of a list that began empty. The search through the list keeps a
// document reached by two routes from being listed twice, and it also ends the recursion if
// documents refer to each other in a circle.
void Zev7FileWriter::CollectDocuments(ZevArray<ZevDocument*>& list, ZevDocument* document)
{
    if (!document)
        return;
    for (ZevDocument* listed : list) {
        if (listed == document)
            return;
    }
    list.Add(document);
    const ZevProperty& root = document->GetRootProperty();
    const ZevCriteria documents = ZevCriteria::ObjectType(ZevDocument::ClassId);
    // The criteria let through documents only, which is what makes the static_cast valid.
    for (int i = 0; i < root.GetSrcObjectCount(documents); ++i)
        CollectDocuments(list, static_cast<ZevDocument*>(root.GetSrcObject(documents, i)));
}

bool Zev7FileWriter::WriteDocuments(ZevDocument* document)
{
    if (!document)
        return false;
    ZevArray<ZevDocument*> documents;
    CollectDocuments(documents, document);
    ZevStreamFieldFile& file = *mState->fieldFile;
    Zev7WriteSectionComments(file, " Documents Description");
    file.FieldWriteBegin("Documents");
    file.FieldWriteBlockBegin();
    // The count is written ahead of the records, so the full list has to be collected first.
    file.FieldWriteNamedInt("Count", documents.GetCount());
    // Index 0 is the document being written; later entries are sub-documents. After a failure the
    // loop stops, but the block and the record are still closed before the error is reported.
    for (int i = 0; i < documents.GetCount(); ++i) {
        if (!WriteDocument(documents[i], i > 0))
            break;
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return !mStatus->IsError();
}

bool Zev7FileWriter::WriteDocument(ZevDocument* document, bool isSubDocument)
{
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteBegin("Document");
    file.FieldWriteInt64(GetObjectId(document));
    file.FieldWriteString(document->GetName());
    file.FieldWriteString(Zev7ZevTypeNameOf(document));
    file.FieldWriteBlockBegin();
    ProgressStep(document->GetName());
    WriteObjectProperties(document);
    // For the scene being written this is 0, the fixed id of its root node. A nested scene's root
    // node gets an id of its own.
    if (ZevScene* scene = ZevScene::Cast(document))
        file.FieldWriteNamedInt64("RootNode", GetObjectId(scene->GetRootNode()));
    // The main document's info has already gone out in the header extension through WriteHeader,
    // so only sub-documents repeat it here.
    if (isSubDocument)
        WriteSceneInfo(document->GetDocumentInfo());
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return !mStatus->IsError();
}

// Goes over the referenced documents twice: first for the files they came from, then for the
// objects used from them. The second pass also registers each object under its reference name.
// WriteObjectHeader looks these names up, so this section has to be written before the objects.
bool Zev7FileWriter::WriteReferences(ZevDocument* document)
{
    ZevStreamFieldFile& file = *mState->fieldFile;
    Zev7WriteSectionComments(file, " Document References");
    file.FieldWriteBegin("References");
    file.FieldWriteBlockBegin();
    ZevArray<ZevDocument*> referenced;
    document->GetReferencedDocuments(referenced);
    for (ZevDocument* source : referenced) {
        // A source without a url has opened no record, so the closing calls below must be skipped.
        // Its objects are still listed in the second pass.
        if (!Zev7BeginFilePathUrl(file, source))
            continue;
        Zev7WriteDocumentPath(file, source);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    // Runs on across all sources, which keeps the names unique: if the first source has two
    // objects, the next source starts with Reference_3.
    int counter = 1;
    for (ZevDocument* source : referenced) {
        ZevArray<ZevObject*> objects;
        document->GetReferencedObjects(source, objects);
        // Internal when the written document is the source or holds it
        // (collapsed externals live below it).
        bool internal = false;
        ZevArray<ZevDocument*> sourcePath;
        source->GetDocumentPathToRootDocument(sourcePath, true);
        for (const ZevDocument* at : sourcePath)
            internal = internal || at == document;
        // The name stored by Append must be the same text as the one written here, since records
        // built on the object repeat it in their ReferenceTo field.
        for (ZevObject* object : objects) {
            ZevString name("Reference_");
            name += counter++;
            mState->references->Append(object, name);
            file.FieldWriteBegin("Reference");
            file.FieldWriteZevString(name);
            file.FieldWriteString(internal ? "Internal" : "External");
            file.FieldWriteBlockBegin();
            file.FieldWriteBegin("Object");
            // An id is written for internal objects only; external ones are found by name and
            // document path.
            if (internal)
                file.FieldWriteInt64(GetObjectId(object));
            file.FieldWriteZevString(object->GetNameWithPrefix());
            file.FieldWriteEnd();
            Zev7WriteDocumentPath(file, source);
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        }
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return !mStatus->IsError();
}

// Counts the objects directly connected to the document, going down into nested documents. The
// root node and objects without a record are left out, so that the counts follow what is written.
// A nested document is entered but gets no count itself.
void Zev7FileWriter::CountDefinitions(ZevDocument* document)
{
    if (!document)
        return;
    const bool characters = Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Character", true);
    const ZevScene* scene = ZevScene::Cast(document);
    const ZevProperty& root = document->GetRootProperty();
    for (int i = 0; i < root.GetSrcObjectCount(); ++i) {
        ZevObject* object = root.GetSrcObject(i);
        if ((scene && object == scene->GetRootNode()) || !Zev7HasRecord(object))
            continue;
        if (object->GetClassId().Is(ZevDocument::ClassId)) {
            CountDefinitions(static_cast<ZevDocument*>(object));
            continue;
        }
        const ZevConstraint* constraint = ZevConstraint::Cast(object);
        // Characters are counted under a type name of their own, and only with the Character
        // option on. The continue outside the inner test keeps them from being counted as ordinary
        // constraints when the option is off.
        if (constraint && constraint->GetConstraintType() == ZevConstraint::eCharacter) {
            if (characters)
                mState->definitions.AddDefinition("Character", object->GetRuntimeClassId(), true);
            continue;
        }
        mState->definitions.AddDefinitionForObject(object);
    }
}

// Adjusts the flags of the entries made by CountDefinitions, so it must run after the counting. An
// entry that matches none of the names keeps the flags it was added with.
void Zev7FileWriter::SetDefinitionFlags()
{
    for (int i = 0; i < mState->definitions.GetEntryCount(); ++i) {
        Zev7DefinitionEntry& entry = mState->definitions.GetEntry(i);
        // Tested ahead of the table because an exclusive collection could otherwise lose the flag
        // through a base class listed there, such as ZevCollection.
        if (Zev7ClassIsOrDerives(entry.classId, "ZevCollectionExclusive")) {
            entry.genericWrite = true;
        } else {
            for (const char* className : kZev7NotGenericClasses) {
                if (Zev7ClassIsOrDerives(entry.classId, className)) {
                    entry.genericWrite = false;
                    break;
                }
            }
        }
        // Entries of these three classes, or of classes derived from them, are written with their
        // count but without a property template.
        for (const char* className : {"ZevDocumentInfo", "ZevGlobalSettings", "ZevDocument"}) {
            if (Zev7ClassIsOrDerives(entry.classId, className))
                entry.propertyTemplate = false;
        }
    }
}

// Rebuilds the definition entries from nothing, so a repeated call does not add to old counts. The
// entries outlive this method: WriteGenericObjects filters by them later, so it depends on this
// call having been made.
void Zev7FileWriter::WriteDefinitions(ZevDocument* document)
{
    mState->definitions.Clear();
    CountDefinitions(document);
    SetDefinitionFlags();
    // Set for the whole section and cleared at the end. There is no early return in between; one
    // added later would have to clear it too, or the flag would stay on for the rest of the
    // writing.
    mState->progressSuppressed = true;
    ZevStreamFieldFile& file = *mState->fieldFile;
    Zev7WriteSectionComments(file, " Object definitions");
    file.FieldWriteBegin("Definitions");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 100);
    file.FieldWriteNamedInt("Count", mState->definitions.GetTotalCount());
    Zev7PropertyBlockWriter properties(file, Zev7RawChunkSizeOf(file));
    for (int i = 0; i < mState->definitions.GetEntryCount(); ++i) {
        const Zev7DefinitionEntry& entry = mState->definitions.GetEntry(i);
        file.FieldWriteBegin("ObjectType");
        file.FieldWriteZevString(entry.typeName);
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedInt("Count", entry.count);
        if (entry.propertyTemplate)
            properties.WritePropertyTemplate(entry.classId);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    mState->progressSuppressed = false;
}

// Puts a readable line above a connection in text files; binary files get none. The destination
// must not be null. A null source, used for connections from the document itself, leaves its place
// empty, so the text starts with a space, a comma and a space before the destination's name.
void Zev7FileWriter::WriteConnectionComment(const ZevObject* source, const ZevObject* destination)
{
    ZevStreamFieldFile& file = *mState->fieldFile;
    if (file.IsBinary())
        return;
    ZevString text(" ");
    if (source)
        text += source->GetNameWithPrefix();
    text += ", ";
    text += destination->GetNameWithPrefix();
    file.WriteComment("");
    file.WriteComment(text.Buffer());
}

// Writes the connections that end at this object, each as a C record with the source first and the
// destination second. The letters tell what the ends are: OO joins two objects, OP an object to a
// property, PP two properties, PO a property to an object, and EP the document itself to a
// property. A property end is written as the object's id followed by the property's hierarchical
// name.
void Zev7FileWriter::WriteObjectConnections(ZevDocument* document, ZevObject* object)
{
    if (!Zev7HasRecord(object))
        return;
    ZevStreamFieldFile& file = *mState->fieldFile;
    // A nested document gets only its link to the document holding it. Its contents are handled
    // when WriteConnections reaches that document in its own list, so going on here would write
    // them twice.
    if (object->GetClassId().Is(ZevDocument::ClassId)) {
        WriteConnectionComment(object, document);
        file.FieldWriteBegin("C");
        file.FieldWriteString("OO");
        file.FieldWriteInt64(GetObjectId(object));
        file.FieldWriteInt64(GetObjectId(document));
        file.FieldWriteEnd();
        return;
    }
    const bool models = Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Model", true);
    const ZevProperty& root = object->GetRootProperty();
    for (int i = 0; i < root.GetSrcObjectCount(); ++i) {
        ZevObject* source = root.GetSrcObject(i);
        // Besides lacking a record, a source is passed over if it is the object itself or belongs
        // to another document. The loops over properties below do not ask for the same document.
        if (!Zev7HasRecord(source) || source == object || source->GetDocument() != document)
            continue;
        // With the Model option off a scene's attributes are not written, so a link from one to
        // its node would name an id without a record.
        if (!models && ZevNode::Cast(object) && source->GetClassId().Is(ZevNodeAttribute::ClassId))
            continue;
        WriteConnectionComment(source, object);
        file.FieldWriteBegin("C");
        file.FieldWriteString("OO");
        file.FieldWriteInt64(GetObjectId(source));
        file.FieldWriteInt64(GetObjectId(object));
        file.FieldWriteEnd();
    }
    for (ZevProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property)) {
        if (property.GetFlag(ZevPropertyFlags::kNotSavable))
            continue;
        for (int i = 0; i < property.GetSrcPropertyCount(); ++i) {
            const ZevProperty source = property.GetSrcProperty(i);
            ZevObject* owner = source.GetZevObject();
            // Both ends must be savable: the destination property was tested above, and here the
            // source property and the object that owns it.
            if (source.GetFlag(ZevPropertyFlags::kNotSavable) || !Zev7HasRecord(owner))
                continue;
            WriteConnectionComment(owner, object);
            file.FieldWriteBegin("C");
            file.FieldWriteString("PP");
            file.FieldWriteInt64(GetObjectId(owner));
            file.FieldWriteZevString(source.GetHierarchicalName());
            file.FieldWriteInt64(GetObjectId(object));
            file.FieldWriteZevString(property.GetHierarchicalName());
            file.FieldWriteEnd();
        }
        for (int i = 0; i < property.GetSrcObjectCount(); ++i) {
            ZevObject* source = property.GetSrcObject(i);
            if (!Zev7HasRecord(source))
                continue;
            // A connection from the document is marked EP and carries no source id. It therefore
            // has one field fewer than an OP record, and a reader has to look at the marker first.
            const bool fromDocument = source == document;
            WriteConnectionComment(fromDocument ? nullptr : source, object);
            file.FieldWriteBegin("C");
            file.FieldWriteString(fromDocument ? "EP" : "OP");
            if (!fromDocument)
                file.FieldWriteInt64(GetObjectId(source));
            file.FieldWriteInt64(GetObjectId(object));
            file.FieldWriteZevString(property.GetHierarchicalName());
            file.FieldWriteEnd();
        }
    }
    // Properties connected to the object as a whole, through its root property. The destination is
    // written as an id alone, with no property name after it.
    for (int i = 0; i < root.GetSrcPropertyCount(); ++i) {
        const ZevProperty source = root.GetSrcProperty(i);
        ZevObject* owner = source.GetZevObject();
        if (source.GetFlag(ZevPropertyFlags::kNotSavable) || !Zev7HasRecord(owner))
            continue;
        WriteConnectionComment(owner, object);
        file.FieldWriteBegin("C");
        file.FieldWriteString("PO");
        file.FieldWriteInt64(GetObjectId(owner));
        file.FieldWriteZevString(source.GetHierarchicalName());
        file.FieldWriteInt64(GetObjectId(object));
        file.FieldWriteEnd();
    }
}

// Takes each document in the list and the objects directly connected to it, and lets
// WriteObjectConnections write what leads into them. The ids come from GetObjectId, so they agree
// with those in the object records.
void Zev7FileWriter::WriteConnections(ZevDocument* document)
{
    if (!document)
        return;
    ZevStreamFieldFile& file = *mState->fieldFile;
    Zev7WriteSectionComments(file, " Object connections");
    file.FieldWriteBegin("Connections");
    file.FieldWriteBlockBegin();
    ZevArray<ZevDocument*> documents;
    CollectDocuments(documents, document);
    for (ZevDocument* at : documents) {
        const ZevProperty& root = at->GetRootProperty();
        for (int i = 0; i < root.GetSrcObjectCount(); ++i)
            WriteObjectConnections(at, root.GetSrcObject(i));
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// Writes one Take record per animation stack, for scenes only; other documents get no Takes
// section. The time spans come from the stack if it has set them, otherwise from its curves,
// otherwise from the scene's default timeline.
void Zev7FileWriter::WriteTakes(ZevDocument* document)
{
    ZevScene* scene = ZevScene::Cast(document);
    if (!scene)
        return;
    ZevTimeSpan defaultSpan;
    scene->GetGlobalSettings()->GetTimelineDefaultTimeSpan(defaultSpan);
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.WriteComment("Takes section");
    file.WriteComment(kZev7TakesRule);
    file.WriteComment("");
    file.FieldWriteBegin("Takes");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedZevString("Current", scene->ActiveAnimStackName.Get());
    const ZevProperty& root = scene->GetRootProperty();
    const ZevCriteria stacks = ZevCriteria::ObjectType(ZevAnimStack::ClassId);
    const ZevCriteria layers = ZevCriteria::ObjectType(ZevAnimLayer::ClassId);
    const ZevCriteria curveNodes = ZevCriteria::ObjectType(ZevAnimCurveNode::ClassId);
    for (int s = 0; s < root.GetSrcObjectCount(stacks); ++s) {
        auto* stack = static_cast<ZevAnimStack*>(root.GetSrcObject(stacks, s));
        const ZevString name(stack->GetName());
        // A stack named exactly Default gets no record; the comparison is with the whole name.
        if (name == "Default")
            continue;
        bool animated = false;
        // The limits start reversed so that the first interval replaces both. Intervals of 10 to
        // 50 and 30 to 80 give 10 to 80. If no curve node yields an interval, stop stays below
        // start, and that is how the case is recognised further down.
        int64_t start = LLONG_MAX;
        int64_t stop = LLONG_MIN;
        for (int l = 0; l < stack->GetMemberCount(layers); ++l) {
            const ZevObject* layer = stack->GetMember(layers, l);
            const ZevProperty& layerRoot = layer->GetRootProperty();
            for (int c = 0; c < layerRoot.GetSrcObjectCount(curveNodes); ++c) {
                // Set by the mere presence of a curve node, before its interval is known. A stack
                // whose curve nodes have no interval is thus animated with reversed limits, which
                // differs from a stack with no curve nodes.
                animated = true;
                ZevTimeSpan span;
                auto* node = static_cast<ZevAnimCurveNode*>(layerRoot.GetSrcObject(curveNodes, c));
                if (node->GetAnimationInterval(span)) {
                    start = std::min(start, span.GetStart().Get());
                    stop = std::max(stop, span.GetStop().Get());
                }
            }
        }
        ZevTimeSpan interval = defaultSpan;
        if (animated) {
            // An animated stack without any interval gets a span of one second from time zero. The
            // default timeline is kept only for stacks that have no curve nodes.
            interval = stop < start ? ZevTimeSpan(ZevTime(0), ZevTime(ZevTime::kTicksPerSecond))
                                    : ZevTimeSpan(ZevTime(start), ZevTime(stop));
        }
        // Changing either end is enough for the stack's own span to be used, and then both ends
        // come from the stack. The local and the reference span are decided separately.
        const bool ownLocal = stack->LocalStart.IsModified() || stack->LocalStop.IsModified();
        const bool ownReference = stack->ReferenceStart.IsModified() || stack->ReferenceStop.IsModified();
        const ZevTimeSpan local = ownLocal ? stack->GetLocalTimeSpan() : interval;
        const ZevTimeSpan reference = ownReference ? stack->GetReferenceTimeSpan() : interval;
        // Only the file name is changed; the Take record keeps the name as it is. A stack called
        // Take 001 gets the file name Take_001.tak, with tabs replaced in the same way as spaces.
        std::string fileName = name.Buffer();
        for (char& c : fileName) {
            if (c == ' ' || c == '\t')
                c = '_';
        }
        fileName += ".tak";
        file.FieldWriteBegin("Take");
        file.FieldWriteZevString(name);
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedString("FileName", fileName.c_str());
        file.FieldWriteNamedTimeSpan("LocalTime", local.GetStart(), local.GetStop());
        file.FieldWriteNamedTimeSpan("ReferenceTime", reference.GetStart(), reference.GetStop());
        const ZevString description = stack->Description.Get();
        // An empty description writes no Comments field at all.
        if (!description.IsEmpty())
            file.FieldWriteNamedZevString("Comments", description);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}
