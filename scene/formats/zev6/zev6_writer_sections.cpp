// The document-level sections of a ZEV 6 file on writing: the flattening of
// sub-documents around the write, Document, References, Definitions, the
// frame of Objects with its generic objects, record headers, Connections.

#include "scene/core/zev_array.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_plugin.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_flags.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev6/zev6_file_writer.h"
#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_control_set_plug.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_scene.h"

#include <cstring>
#include <vector>

namespace {

// Null counts as not savable, so callers can pass on what a connection query returns without
// testing it first.
bool Zev6IsSavable(const ZevObject* object) { return object && object->GetObjectFlags(ZevObject::eZevObjectSavable); }

// Copies the direct sub-documents into a vector, so the caller can change connections while it
// walks them without shifting the indices of the query.
std::vector<ZevDocument*> Zev6SubDocumentsOf(ZevDocument* document)
{
    std::vector<ZevDocument*> documents;
    const ZevProperty& root = document->GetRootProperty();
    const ZevCriteria criteria = ZevCriteria::ObjectType(ZevDocument::ClassId);
    for (int i = 0; i < root.GetSrcObjectCount(criteria); ++i)
        documents.push_back(static_cast<ZevDocument*>(root.GetSrcObject(criteria, i)));
    return documents;
}

// Records the members of every sub-document, deepest first, under names
// qualified by the document's path below the root.
void Zev6GatherSubDocumentMembers(ZevDocument* document, Zev6DocumentRenameList& list)
{
    for (ZevDocument* sub : Zev6SubDocumentsOf(document)) {
        // Nested documents go first because their paths run through this one: they are read while
        // this document's own members are still connected.
        Zev6GatherSubDocumentMembers(sub, list);
        const ZevString path = sub->GetPathToRootDocument();
        // Drops everything up to the first "::", which is the root's part. A path "Root::A::B"
        // gives the prefix "A::B", and a member "Cube" becomes "A::B::Cube". A path without a
        // separator is used whole.
        const char* separator = std::strstr(path.Buffer(), "::");
        const ZevString prefix(separator ? separator + 2 : path.Buffer());
        // Runs from the last member down, because DisconnectMember shortens the list and an upward
        // loop would skip the member that moves into the freed place.
        for (int i = sub->GetMemberCount() - 1; i >= 0; --i) {
            ZevObject* member = sub->GetMember(i);
            if (!member)
                continue;
            const ZevString former = member->GetNameWithoutNameSpace();
            ZevString renamed = prefix;
            renamed += "::";
            renamed += former;
            sub->DisconnectMember(member);
            // The entry keeps the sub-document as the member's home: RestoreSubDocuments
            // reconnects it there, and WriteConnections names it as the target of the OD record.
            list.Add(member, sub, former, renamed);
        }
    }
}

} // namespace

void Zev6FileWriter::WriteSectionComments(const char* title)
{
    ZevStreamFieldFile& file = *mFieldFile;
    file.WriteComment("");
    file.WriteComment(title);
    file.WriteComment("------------------------------------------------------------------");
    file.WriteComment("");
}

// Moves the members of all sub-documents up to the root document, so that sections walking the
// root's sources meet them too. The names carry the former path, which keeps equal names from
// different sub-documents apart. RestoreSubDocuments has to follow once the last section that uses
// these names is written.
void Zev6FileWriter::FlattenSubDocuments(ZevDocument* document)
{
    if (!document || !mRenameList)
        return;
    Zev6GatherSubDocumentMembers(document, *mRenameList);
    for (int i = 0; i < mRenameList->GetCount(); ++i) {
        ZevObject* object = mRenameList->GetObject(i);
        // The initial and the current name change together, here as in RestoreSubDocuments and for
        // the root node in WriteConnections, so the two don't disagree while records are written.
        object->SetInitialName(mRenameList->GetNewName(i).Buffer());
        object->SetName(mRenameList->GetNewName(i).Buffer());
        document->ConnectMember(object);
    }
}

// Undoes FlattenSubDocuments from the same list: former name back, out of the root, into the home
// document. It does nothing without a rename list.
void Zev6FileWriter::RestoreSubDocuments(ZevDocument* document)
{
    if (!document || !mRenameList)
        return;
    // Members were recorded last to first, so walking the list backwards reconnects them first to
    // last. Members 0, 1, 2 were recorded as 2, 1, 0 and come back as 0, 1, 2.
    for (int i = mRenameList->GetCount() - 1; i >= 0; --i) {
        ZevObject* object = mRenameList->GetObject(i);
        object->SetInitialName(mRenameList->GetFormerName(i).Buffer());
        object->SetName(mRenameList->GetFormerName(i).Buffer());
        document->DisconnectMember(object);
        mRenameList->GetDocument(i)->ConnectMember(object);
    }
}

// The result comes from SectionFailed once the record is closed, not from the single field writes.
bool Zev6FileWriter::WriteDocumentDescription(ZevDocument* document)
{
    ZevStreamFieldFile& file = *mFieldFile;
    WriteSectionComments(" Document Description");
    file.FieldWriteBegin("Document");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedZevString("Name", ZevString(document->GetName()));
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return !SectionFailed();
}

// Writes the chain of documents as nested Document records, entry 0 outermost. With three entries
// the first two open a block to hold the next one and the third has only its name. An empty chain
// writes nothing.
void Zev6FileWriter::WriteDocumentPath(ZevDocument* document)
{
    ZevArray<ZevDocument*> chain;
    document->GetDocumentPathToRootDocument(chain, true);
    ZevStreamFieldFile& file = *mFieldFile;
    for (int i = 0; i < chain.GetCount(); ++i) {
        file.FieldWriteBegin("Document");
        file.FieldWriteZevString(chain[i]->GetNameWithoutNameSpace());
        if (i + 1 < chain.GetCount())
            file.FieldWriteBlockBegin();
    }
    // Closes from the inside out. The test mirrors the one above: the innermost record opened no
    // block, so it gets only its FieldWriteEnd.
    for (int i = chain.GetCount() - 1; i >= 0; --i) {
        if (i + 1 < chain.GetCount()) {
            file.FieldWriteBlockEnd();
        }
        file.FieldWriteEnd();
    }
}

// Works in two passes over the referenced documents: first a file record for each source that has
// one, then a Reference record for each object used from it. The second pass also fills
// mReferenceList, which WriteObjectHeader searches, so this section has to be written before any
// record of an object with a template object.
bool Zev6FileWriter::WriteReferences(ZevDocument* document)
{
    ZevStreamFieldFile& file = *mFieldFile;
    WriteSectionComments(" Document References");
    file.FieldWriteBegin("References");
    file.FieldWriteBlockBegin();
    ZevArray<ZevDocument*> referenced;
    document->GetReferencedDocuments(referenced);
    for (ZevDocument* source : referenced) {
        // A true result leaves a record and its block open, which the two closing calls below end.
        // A false one must skip them.
        if (!Zev7BeginFilePathUrl(file, source))
            continue;
        WriteDocumentPath(source);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    // Counts on across all sources instead of restarting, so the names Reference_1, Reference_2
    // and so on stay unique in the file.
    int counter = 1;
    for (ZevDocument* source : referenced) {
        ZevArray<ZevObject*> objects;
        document->GetReferencedObjects(source, objects);
        bool internal = false;
        // Climbs from the source through its owning documents. The reference is internal when the
        // written document is the source itself or lies anywhere above it.
        for (const ZevObject* at = source; at; at = at->GetDocument())
            internal = internal || at == document;
        for (ZevObject* object : objects) {
            ZevString name("Reference_");
            name += counter++;
            // Must be the same text as the record name below, because object headers repeat it
            // after "ReferenceTo" to point back here.
            mReferenceList->Append(object, name);
            file.FieldWriteBegin("Reference");
            file.FieldWriteZevString(name);
            file.FieldWriteString(internal ? "Internal" : "External");
            file.FieldWriteBlockBegin();
            file.FieldWriteBegin("Object");
            file.FieldWriteZevString(object->GetNameWithPrefix());
            file.FieldWriteBlockBegin();
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
            WriteDocumentPath(source);
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        }
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return !SectionFailed();
}

// Writes one ObjectType for each entry of the definition table, with the class templates inside
// when mPropertyTemplates is set, and a last one for the plugins, which are taken from the manager
// and not from the table.
void Zev6FileWriter::WriteDefinitions(ZevDocument* document, Zev6DefinitionTable& definitions)
{
    ZevArray<ZevPlugin*> plugins;
    mManager->GetPlugins(plugins);
    ZevStreamFieldFile& file = *mFieldFile;
    WriteSectionComments(" Object definitions");
    file.FieldWriteBegin("Definitions");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 100);
    file.FieldWriteNamedInt("Count", definitions.GetTotalCount() + (plugins.GetCount() > 0 ? 1 : 0));
    // Lives across the whole loop and is passed by reference, so the templates of embedded
    // attributes are written under one entry at most.
    bool nodeTemplatesDone = false;
    for (int i = 0; i < definitions.GetEntryCount(); ++i) {
        const Zev6DefinitionEntry& entry = definitions.GetEntry(i);
        file.FieldWriteBegin("ObjectType");
        file.FieldWriteZevString(entry.typeName);
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedInt("Count", entry.count);
        if (mPropertyTemplates)
            WritePropertyTemplates(entry.classId, document, nodeTemplatesDone);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    if (plugins.GetCount() > 0) {
        file.FieldWriteBegin("ObjectType");
        file.FieldWriteString("PluginParameters");
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedInt("Count", plugins.GetCount());
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// Frames the Objects section and calls the writer of each kind of object in turn. A scene and any
// other document take different branches, and both end in WriteGenericObjects for the types the
// table marks for it.
void Zev6FileWriter::WriteObjects(ZevDocument* document, Zev6DefinitionTable& definitions)
{
    ZevStreamFieldFile& file = *mFieldFile;
    WriteSectionComments(" Object properties");
    // Cleared for the length of this section and set again at its end. An early return added in
    // between would leave it cleared.
    mProgressSuppressed = false;
    file.FieldWriteBegin("Objects");
    file.FieldWriteBlockBegin();
    if (ZevScene* scene = ZevScene::Cast(document)) {
        const bool models = Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Model", true);
        const bool characters = Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Character", true);
        const bool constraints = Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Constraint", true);
        WriteSubDocuments(document);
        WritePluginParameters(file, false);
        if (scene->GetRootNode())
            WriteModels(scene, false);
        // The Model option holds back the attributes and weighted maps, while the models
        // themselves depend only on there being a root node.
        if (models) {
            WriteNodeAttributes(scene);
            WriteGeometryWeightedMaps(scene);
        }
        WriteGenericNodes(scene);
        WriteContainers(scene);
        WriteSceneInfo(document->GetDocumentInfo());
        WritePoses(scene);
        WriteSelectionNodes(scene);
        WriteSelectionSets(scene);
        WriteCollections(document);
        WriteMaterials(document);
        WriteDeformers(scene);
        WriteVideos(document);
        WriteTextures(document);
        WriteCaches(document);
        WriteImplementations(document);
        WriteBindingTables(document);
        WriteBindingOperators(document);
        if (characters) {
            WriteCharacterPoses(scene);
            WriteControlSetPlugs(scene);
        }
        // A character is a constraint of type eCharacter, as WriteConnections tells them apart, so
        // either option is reason enough to go in.
        if (constraints || characters)
            WriteConstraints(scene);
        WriteGlobalSettings(scene->GetGlobalSettings());
    } else {
        WriteSceneInfo(document->GetDocumentInfo());
        WriteMaterials(document);
        WriteVideos(document);
        WriteTextures(document);
        WriteImplementations(document);
        WriteBindingTables(document);
        WriteBindingOperators(document);
        // Has to stay after WriteTextures, which resets and fills the list of layered textures
        // this call uses to avoid writing one twice.
        WriteLayeredTextures(document);
        WriteCollections(document);
        WriteThumbnails(document);
        WriteDocumentModels(document);
        WriteNodeAttributes(document);
    }
    WriteGenericObjects(document, definitions);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    mProgressSuppressed = true;
}

// Writes the objects whose table entry has genericWrite set. The entry is looked up by the type
// name of the runtime class, and an object without an entry gets no record.
void Zev6FileWriter::WriteGenericObjects(ZevDocument* document, Zev6DefinitionTable& definitions)
{
    ZevStreamFieldFile& file = *mFieldFile;
    const ZevProperty& root = document->GetRootProperty();
    for (int i = 0; i < root.GetSrcObjectCount(); ++i) {
        ZevObject* object = root.GetSrcObject(i);
        if (!Zev6IsSavable(object))
            continue;
        // The same name serves for the table lookup and for the record, which keeps the record in
        // line with its ObjectType in the Definitions.
        const char* typeName = object->GetRuntimeClassId().GetZevTypeName(true);
        const Zev6DefinitionEntry* entry = definitions.FindDefinition(typeName);
        if (!entry || !entry->genericWrite)
            continue;
        if (!WriteObjectHeader(object, typeName))
            continue;
        file.FieldWriteBlockBegin();
        WriteObjectPropertiesReportingProgress(object);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
}

// Opens an object's record with its prefixed name, its type name and, for an object made from a
// template object, the reference to it. On true the field is left open: the caller writes the
// block and must call FieldWriteEnd. On false nothing has been written, because all tests come
// before the first write.
bool Zev6FileWriter::WriteObjectHeader(ZevObject* object, const char* typeName)
{
    if (!object || !typeName)
        return false;
    ZevString referenceName;
    const ZevObject* templateObject = object->GetPropertyTemplateObject();
    // Without an entry from WriteReferences there is no name to point to, so the whole object is
    // left out.
    if (templateObject && (!mReferenceList || !mReferenceList->Find(templateObject, referenceName)))
        return false;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteBegin(typeName);
    file.FieldWriteZevString(object->GetNameWithPrefix());
    file.FieldWriteString(object->GetTypeName());
    if (templateObject) {
        file.FieldWriteString("ReferenceTo");
        file.FieldWriteZevString(referenceName);
    }
    return true;
}

// ---- connections

bool Zev6FileWriter::WritesAttributeConnection(ZevObject* source, ZevObject* destination) const
{
    // Tests the source alone: its first node decides, whatever node the destination is.
    ZevNodeAttribute* attribute = ZevNodeAttribute::Cast(source);
    ZevNode* node = attribute ? attribute->GetNode(0) : nullptr;
    // The limits below concern only an attribute linked to a node. Other pairs are written, as is
    // an attribute whose node has a subdiv.
    if (!node || !ZevNode::Cast(destination) || node->GetSubdiv())
        return true;
    // An attribute kept inside its model's record is tied to the node by that, so only separate
    // geometry needs a connection, and only when the Model option lets it be written.
    return Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Model", true) && IsSeparateGeometry(source);
}

// An attribute merged into its node's record can't be named as a target, so the link is moved to
// the node. Separate geometry and attributes without a node stay as they are.
ZevObject* Zev6FileWriter::ConnectionDestination(ZevObject* destination) const
{
    ZevNodeAttribute* attribute = ZevNodeAttribute::Cast(destination);
    ZevNode* node = attribute ? attribute->GetNode(0) : nullptr;
    if (node && !IsSeparateGeometry(destination))
        return node;
    return destination;
}

// Writes an object-to-object link, source before destination, after dropping self links and
// attribute links that need no record.
void Zev6FileWriter::WriteConnectOO(ZevObject* source, ZevObject* destination)
{
    if (!source || !destination || source == destination || !WritesAttributeConnection(source, destination))
        return;
    destination = ConnectionDestination(destination);
    // Tested again because the redirection can make both ends equal: a node linked into its own
    // merged attribute now points to itself.
    if (source == destination)
        return;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("Connect");
    file.FieldWriteString("OO");
    file.FieldWriteZevString(source->GetNameWithPrefix());
    file.FieldWriteZevString(destination->GetNameWithPrefix());
    file.FieldWriteEnd();
}

// Writes an object linked to a property, as the source's name, the owner's name and the property's
// hierarchical name.
void Zev6FileWriter::WriteConnectOP(ZevObject* source, const ZevProperty& destination)
{
    ZevObject* owner = destination.IsValid() ? destination.GetZevObject() : nullptr;
    if (!source || !owner)
        return;
    // The document being written gets the code EP as a source, any other object OP.
    const bool fromDocument = source == mDocument;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("Connect");
    file.FieldWriteString(fromDocument ? "EP" : "OP");
    file.FieldWriteZevString(source->GetNameWithPrefix());
    file.FieldWriteZevString(owner->GetNameWithPrefix());
    file.FieldWriteZevString(destination.GetHierarchicalName());
    file.FieldWriteEnd();
}

// Writes a property linked to an object. Here the property's name belongs to the first object
// named, the reverse of the OP record.
void Zev6FileWriter::WriteConnectPO(const ZevProperty& source, ZevObject* destination)
{
    ZevObject* owner = source.IsValid() ? source.GetZevObject() : nullptr;
    if (!owner || !destination)
        return;
    // An attribute gives way to its first node as destination, and one without a node is named
    // itself.
    ZevNodeAttribute* attribute = ZevNodeAttribute::Cast(destination);
    if (attribute && attribute->GetNode(0))
        destination = attribute->GetNode(0);
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("Connect");
    file.FieldWriteString("PO");
    file.FieldWriteZevString(owner->GetNameWithPrefix());
    file.FieldWriteZevString(source.GetHierarchicalName());
    file.FieldWriteZevString(destination->GetNameWithPrefix());
    file.FieldWriteEnd();
}

// Writes a property linked to a property as two pairs of owner and hierarchical name, source
// first. An invalid property has no owner here, so the record is left out.
void Zev6FileWriter::WriteConnectPP(const ZevProperty& source, const ZevProperty& destination)
{
    ZevObject* sourceOwner = source.IsValid() ? source.GetZevObject() : nullptr;
    ZevObject* destinationOwner = destination.IsValid() ? destination.GetZevObject() : nullptr;
    if (!sourceOwner || !destinationOwner)
        return;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("Connect");
    file.FieldWriteString("PP");
    file.FieldWriteZevString(sourceOwner->GetNameWithPrefix());
    file.FieldWriteZevString(source.GetHierarchicalName());
    file.FieldWriteZevString(destinationOwner->GetNameWithPrefix());
    file.FieldWriteZevString(destination.GetHierarchicalName());
    file.FieldWriteEnd();
}

// Notes which sub-document a flattened object came from. The names are the ones in force now, so
// it must run before RestoreSubDocuments takes back the qualified names.
void Zev6FileWriter::WriteConnectOD(ZevObject* object, ZevDocument* homeDocument)
{
    if (!object || !homeDocument || homeDocument == mDocument)
        return;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("Connect");
    file.FieldWriteString("OD");
    file.FieldWriteZevString(object->GetNameWithPrefix());
    file.FieldWriteZevString(homeDocument->GetNameWithPrefix());
    file.FieldWriteEnd();
}

// Writes the links that arrive at one object, in the order OO, then PP and OP for each property,
// then PO. Only sources are walked, so a link is written from its destination's side and not again
// from its source's.
void Zev6FileWriter::WriteObjectConnections(ZevDocument* document, ZevObject* object)
{
    if (!Zev6IsSavable(object))
        return;
    const ZevProperty& root = object->GetRootProperty();
    for (int i = 0; i < root.GetSrcObjectCount(); ++i) {
        ZevObject* source = root.GetSrcObject(i);
        // An object source must belong to the written document as well. The property loops below
        // don't ask for that.
        if (Zev6IsSavable(source) && source->GetDocument() == document)
            WriteConnectOO(source, object);
    }
    for (ZevProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property)) {
        // A property that isn't saved has no entry in the file that a connection could name, so
        // its links go with it.
        if (property.GetFlag(ZevPropertyFlags::kNotSavable))
            continue;
        for (int i = 0; i < property.GetSrcPropertyCount(); ++i) {
            const ZevProperty source = property.GetSrcProperty(i);
            if (!source.GetFlag(ZevPropertyFlags::kNotSavable) && Zev6IsSavable(source.GetZevObject()))
                WriteConnectPP(source, property);
        }
        for (int i = 0; i < property.GetSrcObjectCount(); ++i) {
            ZevObject* source = property.GetSrcObject(i);
            if (Zev6IsSavable(source))
                WriteConnectOP(source, property);
        }
    }
    for (int i = 0; i < root.GetSrcPropertyCount(); ++i) {
        const ZevProperty source = root.GetSrcProperty(i);
        if (!source.GetFlag(ZevPropertyFlags::kNotSavable))
            WriteConnectPO(source, object);
    }
}

// Writes the Connections section: ordinary objects first, then control set plugs and constraints
// as the options allow, then the OD records of flattened members. It relies on the rename list, so
// it belongs between FlattenSubDocuments and RestoreSubDocuments.
void Zev6FileWriter::WriteConnections(ZevDocument* document)
{
    ZevStreamFieldFile& file = *mFieldFile;
    WriteSectionComments(" Object connections");
    file.FieldWriteBegin("Connections");
    file.FieldWriteBlockBegin();
    ZevScene* scene = ZevScene::Cast(document);
    ZevNode* rootNode = scene ? scene->GetRootNode() : nullptr;
    ZevString rootInitialName;
    ZevString rootName;
    if (rootNode) {
        rootInitialName = rootNode->GetInitialName();
        rootName = rootNode->GetName();
        // Links to the root node are written under the fixed name "Scene". The real names are kept
        // above and put back at the end, so any new exit from this method has to restore them too.
        rootNode->SetInitialName("Scene");
        rootNode->SetName("Scene");
    }
    const ZevProperty& root = document->GetRootProperty();
    for (int i = 0; i < root.GetSrcObjectCount(); ++i) {
        ZevObject* object = root.GetSrcObject(i);
        // Held back here because the scene part below writes them subject to the Character and
        // Constraint options. Without this test they would be written twice.
        if (ZevIsOf(object, ZevControlSetPlug::ClassId) || ZevIsOf(object, ZevConstraint::ClassId))
            continue;
        WriteObjectConnections(document, object);
    }
    if (scene) {
        const bool characters = Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Character", true);
        const bool constraints = Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Constraint", true);
        const ZevCriteria plugs = ZevCriteria::ObjectType(ZevControlSetPlug::ClassId);
        if (characters) {
            for (int i = 0; i < root.GetSrcObjectCount(plugs); ++i)
                WriteObjectConnections(document, root.GetSrcObject(plugs, i));
        }
        const ZevCriteria constraintCriteria = ZevCriteria::ObjectType(ZevConstraint::ClassId);
        for (int i = 0; i < root.GetSrcObjectCount(constraintCriteria); ++i) {
            auto* constraint = static_cast<ZevConstraint*>(root.GetSrcObject(constraintCriteria, i));
            const bool character = constraint->GetConstraintType() == ZevConstraint::eCharacter;
            // Each constraint follows its own option: with Character off and Constraint on, an
            // eCharacter one is skipped and the others are written.
            if (character ? characters : constraints)
                WriteObjectConnections(document, constraint);
        }
    }
    // The list may be null, so that is tested in the condition before the count is read.
    for (int i = 0; mRenameList && i < mRenameList->GetCount(); ++i)
        WriteConnectOD(mRenameList->GetObject(i), mRenameList->GetDocument(i));
    if (rootNode) {
        rootNode->SetInitialName(rootInitialName.Buffer());
        rootNode->SetName(rootName.Buffer());
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}
