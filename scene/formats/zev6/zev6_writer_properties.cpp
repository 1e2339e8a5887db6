// Property blocks of ZEV 6 records ("Properties60", or "Properties70" for
// the version name that asks for the newer block), the class templates of
// the Definitions, and the generic-node records.

#include "scene/core/zev_class_id.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_flags.h"
#include "scene/formats/zev6/zev6_file_writer.h"
#include "scene/formats/zev7/zev7_property_block_writer.h"
#include "scene/formats/zev7/zev7_property_flags.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_scene.h"

#include <vector>

// Writes the properties of ZEV 6 records, both in object records and in the class templates of the
// Definitions, with WriteProperty as the common last step. An object's block leaves out properties
// that match its template object and, when mPropertyTemplates is set, unmodified ones, since
// WritePropertyTemplates covers the class defaults. A node's block also takes in the properties of
// its first attribute unless that is separate geometry. mNewPropertyBlocks picks the block name
// and record form throughout, so templates and objects agree.
bool Zev6FileWriter::WriteObjectProperties(ZevObject* object)
{
    if (!object || !mFieldFile)
        return true;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteBegin(mNewPropertyBlocks ? "Properties70" : "Properties60");
    file.FieldWriteBlockBegin();
    const ZevObject* templateObject = object->GetPropertyTemplateObject();
    const auto writeProperties = [&](ZevObject* owner, bool belongsToNodeAttribute) {
        for (ZevProperty property = owner->GetFirstProperty(); property.IsValid();
             property = owner->GetNextProperty(property)) {
            if (templateObject && Zev7PropertyMatchesTemplate(templateObject, property))
                continue;
            // Without templates in the file a default value would appear nowhere, so unmodified
            // properties are dropped only when mPropertyTemplates is set.
            if (mPropertyTemplates && !property.IsModified())
                continue;
            WriteProperty(property, belongsToNodeAttribute);
        }
    };
    writeProperties(object, false);
    if (ZevNode* node = ZevNode::Cast(object)) {
        // Index 0 is the one attribute merged into the node. Its properties follow the node's in
        // the same block, and the N flag is what tells the two apart.
        ZevNodeAttribute* attribute = node->GetNodeAttributeByIndex(0);
        if (attribute && static_cast<ZevObject*>(attribute) != object && !IsSeparateGeometry(attribute))
            writeProperties(attribute, true);
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

// Record writers call this rather than WriteObjectProperties, so that each object advances the
// progress under its own name.
void Zev6FileWriter::WriteObjectPropertiesReportingProgress(ZevObject* object)
{
    if (object)
        ProgressStep(object->GetName());
    WriteObjectProperties(object);
}

// Prepares the flag text and leaves the record itself to the ZEV 7 block writer. The letters are
// cut down before they are encoded, and N is appended last.
void Zev6FileWriter::WriteProperty(const ZevProperty& property, bool belongsToNodeAttribute)
{
    if (!property.IsValid() || !mFieldFile)
        return;
    // ZEV 6 records have no letters for locked or muted members.
    Zev7PropertyFlagLetters letters = Zev7PropertyFlagLettersOf(property);
    letters.lockedMembers = 0;
    letters.mutedMembers = 0;
    ZevString flags = Zev7EncodePropertyFlagLetters(letters);
    if (belongsToNodeAttribute)
        flags += "N";
    Zev7PropertyBlockWriter writer(*mFieldFile, Zev7RawChunkSizeOf(*mFieldFile));
    writer.WritePropertyRecord(property, "Property", mNewPropertyBlocks, flags);
}

// Writes the template of one class and, for the node class, goes on to the attribute classes. The
// caller keeps done for the whole Definitions section, so that second step happens once per file.
void Zev6FileWriter::WritePropertyTemplates(const ZevClassId& classId, ZevDocument* document, bool& done)
{
    const ZevPropertyHandle* rootHandle = classId.GetClassRootProperty();
    // A class without a valid root property gets no PropertyTemplate, but control still reaches
    // the node step below.
    if (rootHandle && rootHandle->IsValid()) {
        const ZevProperty root(*rootHandle);
        const ZevProperty first = root.GetFirstDescendent();
        if (first.IsValid() && !first.GetFlag(ZevPropertyFlags::kNotSavable)) {
            // Gives template entries of attribute classes the same N flag that merged attribute
            // properties carry in a node's record.
            const bool attributeClass = classId.Is(ZevNodeAttribute::ClassId);
            ZevStreamFieldFile& file = *mFieldFile;
            file.FieldWriteBegin("PropertyTemplate");
            file.FieldWriteString(classId.GetName());
            file.FieldWriteBlockBegin();
            file.FieldWriteBegin(mNewPropertyBlocks ? "Properties70" : "Properties60");
            file.FieldWriteBlockBegin();
            for (ZevProperty property = first; property.IsValid(); property = root.GetNextDescendent(property))
                WriteProperty(property, attributeClass);
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        }
    }
    if (!classId.Is(ZevNode::ClassId) || done || !document)
        return;
    // Set before the recursive calls below, so none of them can start this collection again.
    done = true;
    // The attributes written inside their models' records take their
    // templates from here: each class once.
    std::vector<ZevClassId> met;
    const ZevProperty& documentRoot = document->GetRootProperty();
    const ZevCriteria attributes = ZevCriteria::ObjectType(ZevNodeAttribute::ClassId);
    for (int i = 0; i < documentRoot.GetSrcObjectCount(attributes); ++i) {
        ZevObject* attribute = documentRoot.GetSrcObject(attributes, i);
        if (HasOwnRecord(attribute))
            continue;
        const ZevClassId runtime = attribute->GetRuntimeClassId();
        bool seen = false;
        // Compares runtime classes, not objects: three attributes of one class lead to a single
        // template.
        for (const ZevClassId& earlier : met)
            seen = seen || earlier == runtime;
        if (seen)
            continue;
        met.push_back(runtime);
        WritePropertyTemplates(runtime, document, done);
    }
}

void Zev6FileWriter::WriteGenericNodes(ZevScene* scene)
{
    if (!scene)
        return;
    ZevStreamFieldFile& file = *mFieldFile;
    for (int i = 0; i < scene->GetGenericNodeCount(); ++i) {
        ZevGenericNode* node = scene->GetGenericNode(i);
        // A false header has opened nothing, so there is nothing to close. After a true one the
        // GenericNode field stays open until the FieldWriteEnd below.
        if (!node || !WriteObjectHeader(node, "GenericNode"))
            continue;
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedInt("Version", 100);
        WriteObjectPropertiesReportingProgress(node);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
}
